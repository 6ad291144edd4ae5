/*
 * Checks the cipher helpers against fixed known answers and round trips. It covers raw Blowfish
 * blocks and the string form with its padding and Base64 text, a lenient Base64 decoder, AES-128
 * in Base64 and hex form with a JSON wrapper, cipher keys read from a settings file, and the
 * StrCipher1 text and file cipher. Several tests need process-wide state to be set first.
 * UseTestKeys writes the keys into a temporary folder. SetSystemCodePage decides how QString text
 * becomes bytes before it is ciphered. The last test runs on a SmallDisk that it fills and frees.
 */
#include "foundation/core/blowfish.h"
#include "foundation/core/cache.h"
#include "foundation/core/crypto_utils.h"
#include "foundation/core/strings_cipher.h"
#include "foundation/core/utils_ciphers.h"
#include "foundation/core/utils_environment.h"
#include "foundation/core/utils_files.h"
#include "platform/codepage.h"
#include "platform/exception.h"
#include "support/small_disk.h"
#include "test_keys.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

// Known answers computed with python3-cryptography and with
// "openssl enc -bf-ecb -K <hex key> -provider legacy -provider default | base64".

TEST(BlowfishTest, BlockKnownAnswers) {
    // Each case holds hex text: the key bytes, one 8-byte plain block and the expected cipher
    // block.
    struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    for (const auto& c : cases) {
        const TBlowfish bf(QByteArray::fromHex(c.key));
        const QByteArray plain = QByteArray::fromHex(c.plain);
        // The block is split into two 32-bit halves read big-endian, so printing them with
        // %08X%08X gives the block's hex back in byte order. For example, plain "0123456789ABCDEF"
        // gives l = 0x01234567 and r = 0x89ABCDEF.
        uint32_t l = qFromBigEndian<quint32>(plain.constData()),
                 r = qFromBigEndian<quint32>(plain.constData() + 4);
        // EncryptBlock and DecryptBlock change l and r in place and are called on a const object,
        // so everything they use is fixed when the key is given to the constructor.
        bf.EncryptBlock(l, r);
        EXPECT_EQ(QString::asprintf("%08X%08X", l, r), QString::fromLatin1(c.cipher)) << c.key;
        // Deciphering the cipher halves must give the plain block back, which shows the two
        // directions are inverse for the same key.
        bf.DecryptBlock(l, r);
        EXPECT_EQ(QString::asprintf("%08X%08X", l, r), QString::fromLatin1(c.plain)) << c.key;
    }
    // A non-zero initial value selects the counter mode, which deciphers in the same direction.
    const QByteArray data = "counter mode text";
    const QByteArray ctr = BlowfishEncryptStr(data, "key", 7);
    // The call without the third argument must give other bytes, so the default and counter paths
    // differ. Deciphering with the same value 7 brings the data back.
    EXPECT_NE(ctr, BlowfishEncryptStr(data, "key"));
    EXPECT_EQ(BlowfishDecryptStr(ctr, "key", 7), data);
}

TEST(BlowfishTest, MadSifreleMatchesKnownAnswers) {
    // The lengths show the padding. "A" and "1234567" each become one 8-byte block, which is 12
    // Base64 characters. "12345678" and "123456789" become two blocks, 24 characters. The 19-byte
    // Turkish text becomes three blocks, 32 characters. The two inputs starting "12345678" share
    // their first ten cipher characters, which cover 60 of the first block's 64 bits.
    struct {
        QByteArray data, password;
        QString cipher;
    } cases[] = {
        {"A", "secretkey", "atzptL3N9Ns="},
        {"1234567", "secretkey", "CrunC+PSQNY="},
        {"12345678", "secretkey", "UerE54SuCFqnxVLgGU7GEo=="}, // a whole block gains a block of padding
        {"123456789", "secretkey", "UerH02GdMAdearsoRh3L6D=="},
        {"Hello", "0123456789abcdef", "zb7AsWeaUkw="},
        {"Merhaba D\xfcnya 12345", "0123456789abcdef", "rmq3VXppQZyQ4xhwoUfojPhc40E6z80T"},
        {"short key", "ab", "vRAfUVDHm25vw3aUjkxHOS=="}, // a short password cycles: "ab" is "abab"
        {"", "secretkey", ""},
    };
    for (const auto& c : cases) {
        // MadSifreCoz returns a QString, so UnicodeToAnsi turns it back into bytes under the
        // current code page before it is compared with the byte input.
        EXPECT_EQ(TUtils::MadSifrele(c.data, c.password), c.cipher) << c.data.constData();
        EXPECT_EQ(UnicodeToAnsi(TUtils::MadSifreCoz(c.cipher.toLatin1(), c.password)), c.data)
            << c.data.constData();
    }
}

TEST(BlowfishTest, AnsiTextOverloadsUseTheCodePage) {
    // The code page is set for the whole process before the QString overloads run. They turn text
    // into bytes and back through it, so the expected cipher holds only under code page 1254.
    SetSystemCodePage(1254);
    const QString cipher =
        TUtils::MadSifrele(QStringLiteral("Şifreli metin ğüı"), QStringLiteral("Parola-Ş"));
    EXPECT_EQ(cipher, QStringLiteral("00+M56NMW3+z4PoDJ8IW57CBauaz57Sm"));
    EXPECT_EQ(TUtils::MadSifreCoz(cipher, QStringLiteral("Parola-Ş")), QStringLiteral("Şifreli metin ğüı"));
}

TEST(BlowfishTest, BadInputNeverFails) {
    const QByteArray key = "secretkey";
    // Malformed input gives an empty string rather than an exception.
    EXPECT_EQ(TUtils::MadSifreCoz(QByteArray("abcde"), key), QString()); // length not a multiple of 4
    // Four characters outside the Base64 alphabet still yield one zero byte, and MadSifreCoz
    // returns it without failing.
    EXPECT_EQ(UnicodeToAnsi(TUtils::MadSifreCoz(QByteArray("@@@@"), key)), QByteArray(1, '\0'));
    // Short of a block: the bytes stay as decoded.
    EXPECT_EQ(UnicodeToAnsi(TUtils::MadSifreCoz(QByteArray("QUJD"), key)), QByteArray("ABC"));
    // A wrong password gives other bytes, padding kept when it does not check.
    EXPECT_NE(UnicodeToAnsi(TUtils::MadSifreCoz(QByteArray("atzptL3N9Ns="), "wrong")), QByteArray("A"));
    // Of these inputs, only an empty password raises Exception.
    EXPECT_THROW(BlowfishEncryptStr("data", ""), Exception);
}

TEST(BlowfishTest, LenientBase64StopsAtTheFirstForeignCharacter) {
    // Whole groups of four decode to three bytes each. A trailing "==" or "=" leaves one or two
    // bytes of the last group, as the next two lines show.
    EXPECT_EQ(Base64DecodeStr(QStringLiteral("QUJDREVG")), QByteArray("ABCDEF"));
    EXPECT_EQ(Base64DecodeStr(QStringLiteral("QUJDRA==")), QByteArray("ABCD"));
    EXPECT_EQ(Base64DecodeStr(QStringLiteral("QUJDREU=")), QByteArray("ABCDE"));
    // Decoding ends at "!!!!", so the second "QUJD" adds nothing, yet one zero byte follows "ABC",
    // as with "@@@@" above.
    EXPECT_EQ(Base64DecodeStr(QStringLiteral("QUJD!!!!QUJD")), QByteArray("ABC\0", 4));
    // Nine characters, not a multiple of four, give nothing at all. An empty string does the same.
    EXPECT_EQ(Base64DecodeStr(QStringLiteral("QUJDREVGR")), QByteArray());
    EXPECT_EQ(Base64DecodeStr(QString()), QByteArray());
}

TEST(AesTest, KnownAnswers) {
    struct {
        QString plain, password, cipher;
    } cases[] = {
        {"abc", "parola", "rHWqL9z1ETo22ijFDMoZYw=="},
        {"{\"a\":1}", "5C1D0E3A-8B7F-4F7A-9E61-2D4B6A8C0F13", "vYD6dm6OYhuj41Ol7pExUA=="},
        {"Şifre ğüşiöç 1234567890", "Gizli",
         "O9vcv2xPp741BTqcjC7/SUlvxNmRAAuETlVEGq0wEiX+/NPbAfnIwmlJgg+RAgbD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUtils::AES128_Encrypt(c.plain, c.password), c.cipher);
        EXPECT_EQ(TUtils::AES128_Decrypt(c.cipher, c.password), c.plain);
    }
    // The hex form is StrToHexUnits of the same Base64 cipher text, so both forms carry identical
    // cipher bytes and the hex one also round-trips.
    EXPECT_EQ(AES128DecryptHex(AES128EncryptHex("abc", "parola"), "parola"), QStringLiteral("abc"));
    EXPECT_EQ(AES128EncryptHex("abc", "parola"), StrToHexUnits(QStringLiteral("rHWqL9z1ETo22ijFDMoZYw==")));
}

TEST(AesTest, EdgesAndErrors) {
    // Leading and trailing spaces of the plain text do not survive the round trip.
    EXPECT_EQ(TUtils::AES128_Decrypt(TUtils::AES128_Encrypt("  abc  ", "p"), "p"), QStringLiteral("abc"));
    EXPECT_EQ(TUtils::AES128_Encrypt("", "p"), QString());
    // A wrong password and text that is not Base64 both give an empty QString. Only the empty
    // password on encryption throws.
    EXPECT_EQ(TUtils::AES128_Decrypt("rHWqL9z1ETo22ijFDMoZYw==", "wrong"), QString());
    EXPECT_EQ(TUtils::AES128_Decrypt("not base64!", "parola"), QString());
    EXPECT_THROW(TUtils::AES128_Encrypt("abc", ""), Exception);
}

TEST(AesTest, JsonWrapping) {
    const QString wrapped =
        TUtils::Json_Encrypt(QStringLiteral("{\"a\": 1, \"b\": \"ç\"}"), QStringLiteral("k"));
    EXPECT_TRUE(wrapped.startsWith(QStringLiteral("{\"data\":\"")) &&
                wrapped.endsWith(QStringLiteral("\"}")));
    // Json_Decrypt returns the JSON in compact form: the spaces of the input are gone after the
    // round trip.
    EXPECT_EQ(TUtils::Json_Decrypt(wrapped, QStringLiteral("k")), QStringLiteral("{\"a\":1,\"b\":\"ç\"}"));
    const QString notJson = TUtils::Json_Encrypt(QStringLiteral("plain words"), QStringLiteral("k"));
    // Each of these gives an empty string: text that is not JSON, a "data" member that is not a
    // string, a wrapped text whose plain text is not JSON, and a text enciphered under another
    // key.
    for (const QString& bad : {QStringLiteral("not json"), QStringLiteral("{\"data\":5}"), notJson,
                               TUtils::Json_Encrypt(QStringLiteral("{}"), QStringLiteral("other"))})
        EXPECT_EQ(TUtils::Json_Decrypt(bad, QStringLiteral("k")), QString()) << bad.toStdString();
}

TEST(CipherKeysTest, KeysComeFromSettings) {
    TempFolder folder;
    UseTestKeys(folder);
    EXPECT_EQ(GetCipherKey(0), QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    // The last character of key 3 is 0x1A. Test MissingKeyIsAClearErrorAndFileKeyIsKept shows a
    // generated key keeps that ending too.
    EXPECT_EQ(GetCipherKey(3), QStringLiteral("ABCDEFGHIJKLMNOPQR\x1A"));
    ASSERT_FALSE(TUtils::IsTestServer());
    // Key -1 is the same as key 1 only because the code is not on the test server, which the
    // ASSERT above makes sure of.
    EXPECT_EQ(GetCipherKey(-1), GetCipherKey(1));
    // The default key of the web-service texts is key 1 on the live server.
    const QString wrapped = TUtils::Json_Encrypt(QStringLiteral("{\"x\":true}"));
    EXPECT_EQ(TUtils::Json_Decrypt(wrapped, GetCipherKey(1)), QStringLiteral("{\"x\":true}"));
    // Held enciphered in memory: no cache entry holds a key in the clear.
    for (const auto& [name, value] : GlobalCipherKeyCache()->Dic()) {
        // "ABCDEFGHIJ" is the start of key 3 as set up by UseTestKeys, so each value is checked
        // not to carry that key's text.
        EXPECT_TRUE(name.startsWith(QString::fromUtf8(TCipherKeys::RunKey())));
        EXPECT_FALSE(value.toString().contains(QStringLiteral("ABCDEFGHIJ")));
    }
    // Index 4 is past the keys the settings provide and raises Exception.
    EXPECT_THROW(GetCipherKey(4), Exception);
}

TEST(CipherKeysTest, MissingKeyIsAClearErrorAndFileKeyIsKept) {
    TempFolder folder;
    const QString file = folder.Write(QStringLiteral("settings.ini"), "[Other]\r\nx=1\r\n");
    TCipherKeys::SetSettingsFile(file);
    try {
        // A missing Key1 entry raises an error, and its message must name "Key1".
        GetCipherKey(1);
        FAIL() << "no error for a missing key";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Key1"))) << e.Message().toStdString();
    }
    // Unlike key 1, a missing key 3 is generated instead of raising: 19 characters ending in 0x1A.
    const QString generated = GetCipherKey(3);
    EXPECT_EQ(generated.size(), 19);
    EXPECT_EQ(generated.back(), QChar(0x1A));
    // Kept with the settings: a new start reads the same key, the foreign section stays.
    TCipherKeys::SetSettingsFile(file);
    EXPECT_EQ(GetCipherKey(3), generated);
    const QByteArray ini = folder.Read(QStringLiteral("settings.ini"));
    EXPECT_TRUE(ini.contains("[Other]")) << ini.constData();
    // The file holds the key without its final 0x1A character, so the 18 leading characters follow
    // "Key3=".
    EXPECT_TRUE(ini.contains("Key3=" + generated.chopped(1).toLatin1())) << ini.constData();
}

TEST(VigenereTest, KnownAnswers) {
    TempFolder folder;
    UseTestKeys(folder);
    SetSystemCodePage(1254);
    // With the second argument true the text is enciphered, with false it is deciphered. The third
    // argument must match between the two calls of a round trip.
    EXPECT_EQ(TUtils::StrCipher1(QStringLiteral("Merhaba Dünya"), true, true),
              QStringLiteral("jqe1rKaoqGiNRrnFrg=="));
    EXPECT_EQ(TUtils::StrCipher1(QStringLiteral("jqe1rKaoqGiNRrnFrg=="), false, true),
              QStringLiteral("Merhaba Dünya"));
    // Line-break marks of the plain text come back as CR and LF.
    EXPECT_EQ(TUtils::StrCipher1(QStringLiteral("or6hdXjCw6Z6eseu"), false, true), QStringLiteral("a\r\nb"));
    // Text that cannot be deciphered gives an empty string rather than an error.
    EXPECT_EQ(TUtils::StrCipher1(QStringLiteral("%%%"), false, true), QString());
    const QString plain = QStringLiteral("Düz metin");
    // The round trip also holds with the third argument false, though this test checks no fixed
    // cipher text for that form.
    EXPECT_EQ(TUtils::StrCipher1(TUtils::StrCipher1(plain, true, false), false, false), plain);
}

TEST(VigenereTest, StringsCipherFileFormat) {
    TempFolder folder;
    UseTestKeys(folder);
    const QString file = folder.File(QStringLiteral("sub/dir/list.txt"));
    TUtils::StrToFile(file, QStringLiteral("satir1\r\nsatir2"), true);
    // The mark, each line's CR LF and every byte enciphered from the file's first byte.
    EXPECT_EQ(folder.Read(QStringLiteral("sub/dir/list.txt")).toHex(),
              QByteArray("30fd02b7a6bab0ba7a5755bfaec2b8c2835f24"));
    // Reading back deciphered gives every line ending in CR LF, including the last, which was
    // written without one. Reading without deciphering gives other text.
    EXPECT_EQ(TUtils::FileToStr(file, true), QStringLiteral("satir1\r\nsatir2\r\n"));
    EXPECT_NE(TUtils::FileToStr(file, false), QStringLiteral("satir1\r\nsatir2\r\n"));

    // The list loads the file deciphered and splits it into its two lines. It remembers the path,
    // so Save can write there again.
    TStringsCipher list(file, true);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.LastLoadFile(), file);
    list.Add(QStringLiteral("satir3"));
    EXPECT_TRUE(list.Save(false));
    EXPECT_EQ(TUtils::FileToStr(file, true), QStringLiteral("satir1\r\nsatir2\r\nsatir3\r\n"));
    TStringsCipher empty;
    // A missing file makes LoadFile return false. A list that never loaded a file has nowhere to
    // save, so Save returns false.
    EXPECT_FALSE(empty.LoadFile(folder.File(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(empty.Save(true));
}

TEST(VigenereTest, StrToFileOnAFullDiskKeepsTheOldFileAndRaises) {
    SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    TempFolder keys;
    UseTestKeys(keys);
    const QString file = disk.File(QStringLiteral("cache.json"));
    TUtils::StrToFile(file, QStringLiteral("{\"old\":1}"), true);
    const QByteArray old = disk.Read(QStringLiteral("cache.json"));
    // Fill leaves no free space, so the next writes cannot complete.
    disk.Fill();
    // StrToFile reports the failed write by throwing, while TStringsCipher::Save below returns
    // false instead.
    EXPECT_THROW(TUtils::StrToFile(file, QStringLiteral("{\"new\":2}"), true), Exception);
    TStringsCipher list(file, true);
    list.Add(QStringLiteral("more"));
    EXPECT_FALSE(list.Save(false));
    disk.Free();
    // After both failed writes, the file still holds the bytes written before the disk was filled.
    EXPECT_EQ(disk.Read(QStringLiteral("cache.json")), old);
    EXPECT_EQ(TUtils::FileToStr(file, true), QStringLiteral("{\"old\":1}\r\n"));
}
