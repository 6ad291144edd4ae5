// The one redaction of every log: each form of the table loses its secret and keeps what says where it
// was; prose, masks and names that hold no secret stay.
#include "platform/secret_redaction.h"
#include "support/secret_forms.h"

#include <gtest/gtest.h>

TEST(SecretRedaction, EveryFormLosesItsSecret) {
    for (const QString& form : SecretForms()) {
        const QString redacted = RedactSecrets(form);
        EXPECT_FALSE(redacted.contains(SecretMarker)) << redacted.toStdString();
        EXPECT_TRUE(redacted.contains(RedactionMask)) << redacted.toStdString();
        EXPECT_EQ(RedactSecrets(redacted), redacted) << "a second pass changes " << redacted.toStdString();
    }
    for (const QString& text : ReadableForms())
        EXPECT_EQ(RedactSecrets(text), text);
}

TEST(SecretRedaction, WhatStaysAroundTheSecret) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        // The scheme stays, the credentials go, to the end of the header line.
        {"Authorization: Token abc def\nnext", "Authorization: Token ***\nnext"},
        {"authorization=Basic dXNlcjpwYXNz; x", "authorization=Basic ***"},
        {"X-Api-Key: k1 clientSecret=c1", "X-Api-Key: ***"},
        {"ok bearer x9y8z7 ok", "ok bearer *** ok"},
        // Unquoted values run to the end of the line, not to the first "," ";" "#" or blank; in a
        // URL's query to the next blank, "&" or "#".
        {"password=ab,S3;x y\nnext", "password=***\nnext"},
        {"GET /a?token=t1&b=2#f HTTP/1.1", "GET /a?token=***&b=2#f HTTP/1.1"},
        {"f.zip?sig=abc: Couldn't connect", "f.zip?sig=*** Couldn't connect"},
        {"https://u:p@h/x and ftp://h/y", "https://***@h/x and ftp://h/y"},
        {"https://u:p s@h:8080/x and bob@h", "https://***@h:8080/x and bob@h"},
        {"https://u:p s\nbob@h", "https://u:p s\nbob@h"},
        {"https://u:p s@-h", "https://u:p s@-h"},
        // Quoted, JSON and JSON held in a string of JSON.
        {R"({"pin": 1234, "n": 1})", R"({"pin": ***, "n": 1})"},
        {R"({"Password": "a\"b", "n": "x"})", R"({"Password": "***", "n": "x"})"},
        {R"({"q": "a=1&password=abc", "n": 1})", R"({"q": "a=1&password=***", "n": 1})"},
        {R"({"d": "{\"token\":\"t\",\"n\":1}"})", R"({"d": "{\"token\":\"***\",\"n\":1}"})"},
        {"{'api_key': 'k', 'n': 1}", "{'api_key': '***', 'n': 1}"},
        {"<d>Authorization: Token t</d><n>1</n>", "<d>Authorization: Token ***</d><n>1</n>"},
        // Markup written as text, its quotes as entities or escaped.
        {"&lt;a:Password&gt;p&lt;/a:Password&gt;&lt;N&gt;1",
         "&lt;a:Password&gt;***&lt;/a:Password&gt;&lt;N&gt;1"},
        {"&lt;Sifre>p&lt;/Sifre>", "&lt;Sifre>***&lt;/Sifre>"},
        {"{&quot;token&quot;: &quot;t&quot;, &quot;n&quot;: 1}",
         "{&quot;token&quot;: &quot;***&quot;, &quot;n&quot;: 1}"},
        // Prose, comparisons and names that hold no secret stay.
        {"Invalid password: the account is locked", "Invalid password: the account is locked"},
        {"Şifre hatalı, tekrar deneyin", "Şifre hatalı, tekrar deneyin"},
        {"if password == other", "if password == other"},
        {"error_message: Vergi numarası bulunamadı; request_id=7",
         "error_message: Vergi numarası bulunamadı; request_id=7"},
        {"shipping=3&design=4&signal=5", "shipping=3&design=4&signal=5"},
        // An apostrophe inside a word opens no quote.
        {"Brivan'a bağlanılamadı: password='x' ok", "Brivan'a bağlanılamadı: password='***' ok"},
        {"Ali'nin kaydı: UPDATE K SET SIFRE = 'x' WHERE AD = 'ali'",
         "Ali'nin kaydı: UPDATE K SET SIFRE = '***' WHERE AD = 'ali'"},
        // What stays around the newer forms.
        {R"(<add key="DbPassword" value="x"/><add key="Port" value="3050"/>)",
         R"(<add key="DbPassword" value="***"/><add key="Port" value="3050"/>)"},
        {R"(<Param name="sifre">x</Param><Param name="ad">ali</Param>)",
         R"(<Param name="sifre">***</Param><Param name="ad">ali</Param>)"},
        {R"({"password": ["x", {"y": 1}], "n": 1})", R"({"password": [***], "n": 1})"},
        {"istemci --password x --verbose", "istemci --password *** --verbose"},
        {"https://ali:p@ss9w@host/x?a=1@2", "https://***@host/x?a=1@2"},
        {"https://host:443/users/@me", "https://host:443/users/@me"},
        {"ali:x@sunucu:3050/veri.fdb", "ali:***@sunucu:3050/veri.fdb"},
        {"password=a<b&c>d <x>", "password=*** <x>"},
        {"https://depo.example/f.zip#sig=abc: sunucu yanıt vermedi",
         "https://depo.example/f.zip#sig=*** sunucu yanıt vermedi"},
        // A key with no END line is masked to the end.
        {"-----BEGIN PRIVATE KEY-----\nMIIE", "-----BEGIN PRIVATE KEY-----***"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactSecrets(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected)) << c.Text;
}

TEST(SecretRedaction, SecretNamesCaseFoldedWithTurkishLetters) {
    for (const char* name : {"Şifre",
                             "şifre",
                             "ŞİFRE",
                             "ŞIFRE",
                             "eskiŞifresi",
                             "Parola",
                             "passphrase",
                             "pass",
                             "user_pass",
                             "pin",
                             "pinCode",
                             "USER_PIN",
                             "otp",
                             "TOTP",
                             "sig",
                             "X-Amz-Signature",
                             "PHPSESSID",
                             "JSESSIONID",
                             "ASP.NET_SessionId",
                             "Ocp-Apim-Subscription-Key",
                             "X-Amz-Security-Token",
                             "access_token",
                             "private_key",
                             "basic_auth",
                             "AuthKey"})
        EXPECT_TRUE(IsSecretName(QString::fromUtf8(name))) << name;
    for (const char* name : {"shipping", "spinner", "signal", "design", "Kullanıcı", "Sifa", "session",
                             "options", "Author", "AUTHORIZED", "GetUserAuthorization", "SEARCH_KEY"})
        EXPECT_FALSE(IsSecretName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(IsSecretName(QString(120, u'A') + "Password"));
    EXPECT_FALSE(IsSecretName(QString(121, u'A') + "Password")); // data, as a base64 document
}

// Without pairs (SQL's own grammar) only what stands on its own goes.
TEST(SecretRedaction, StandaloneFormsOnly) {
    EXPECT_EQ(RedactStandaloneSecrets("SET SIFRE = 'x', URL = 'https://u:p@h' -- Bearer abcd1234"),
              "SET SIFRE = 'x', URL = 'https://***@h' -- Bearer ***");
}
