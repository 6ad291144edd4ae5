#pragma once

#include <QString>
#include <QStringList>

// The forms in which secrets reach logs and traces, each holding the marker "S3CR" where the secret is:
// a writer of a log passes when, given every form, it writes no marker. None holds a single quote, so
// that each can stand in an SQL literal as it is.
inline const char* const SecretMarker = "S3CR";

inline QStringList SecretForms() {
    return {
        "https://ali:S3CR01@depo.example/paket.zip",
        "https://depo.example/paket.zip?v=1&access_token=S3CR02&x=1",
        "https://depo.blob.example/paket.zip?sv=2024&sig=S3CR03",
        "https://s3.example/paket.zip?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Signature=S3CR04",
        "Authorization: Bearer S3CR05x",
        "Authorization: Basic S3CR06==",
        "Authorization: Token S3CR07",
        "Authorization: ApiKey S3CR08",
        "Cookie: lang=tr; PHPSESSID=S3CR09",
        "Set-Cookie: session=S3CR10; Path=/; HttpOnly",
        R"({"user": "ali", "password": "S3CR11"})",
        R"({"data": "{\"sifre\":\"S3CR12\"}"})",
        "<Login><Password>S3CR13</Password></Login>",
        "Şifre=S3CR14",
        "kullanıcı=ali şifre=S3CR15",
        "ŞİFRE: S3CR16",
        "password=ab,S3CR17",
        "pwd=ab;S3CR18",
        "pass=ab#S3CR19",
        "passphrase=ab S3CR20",
        "pin=S3CR21",
        "otp: S3CR22",
        "PHPSESSID=S3CR23",
        "Ocp-Apim-Subscription-Key: S3CR24",
        "-----BEGIN RSA PRIVATE KEY-----\nMIIS3CR25\n-----END RSA PRIVATE KEY-----",
        "oturum eyJhbGciOiJIUzI1NiJ9.eyJTM0NSMjZ9.S3CR26 bitti",
        "client_secret=S3CR27",
        "X-Api-Key: ApiKey S3CR28",
        R"(<add key="DbPassword" value="S3CR29"/>)",
        R"(<Param name="sifre">S3CR30</Param>)",
        R"({"name":"password","value":"S3CR31"})",
        R"({"password":["S3CR32", "x"]})",
        "Kullanıcı şifresi: S3CR33",
        "istemci --password S3CR34 --verbose",
        "https://depo.example/paket.zip?key=S3CR35",
        "https://depo.example/api?code=S3CR36&x=1",
        "x-functions-key: S3CR37",
        "ali:S3CR38@sunucu:3050/veri.fdb",
        "https://ali:p@ssS3CR39@depo.example/paket.zip",
        "https://ali:p/S3CR40#?@depo.example/paket.zip",
        "password=ab<S3CR41",
        "pwd=ab&S3CR42>",
        "Could not resolve proxy: ali:S3CR43@vekil.example:3128",
        "-----BEGIN PGP PRIVATE KEY BLOCK-----\nlQS3CR44\n-----END PGP PRIVATE KEY BLOCK-----",
        "https://ali:p sS3CR45@depo.example/paket.zip",
    };
}

// Prose that names a secret without giving one: it reaches the log as it is.
inline const char* const SecretProse = "Invalid password: the account is locked";

// Texts that name secrets, or begin like their names, and give none: each reaches the log as it is.
inline QStringList ReadableForms() {
    return {
        SecretProse,
        "Şifre: en az 8 karakter olmalı",
        "Token: süresi dolmuş",
        "TicketNo=4711",
        "PassiveMode=true",
        "passed=12",
        "The bearer cheque",
        "mailto:ali@firma.example",
        "https://depo.example/paket.zip indirilemedi, yazın: ali@firma.example",
        "https://depo.example:8443 yanıt vermiyor, yazın: ali@firma.example",
    };
}
