/*
 * Checks the cipher helpers of TQzGenelCmp: a block cipher over bytes that must match TUtils byte
 * for byte and reverse itself, a character inversion that is its own inverse, and two database
 * calls whose texts are quoted into SQL. TRecordingConnection stands in for the database, keeping
 * each statement and answering with a preset value.
 */
#include "foundation/core/qz_connection.h"
#include "foundation/core/utils_ciphers.h"
#include "foundation/widgets/qz_genel_cmp.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A connection that records the statements it is given and answers with one value.
struct TRecordingConnection : IQzConnection {
    QVariant Answer;
    QStringList Statements;
    // Every statement is kept in order, so the test can compare the exact SQL each helper built.
    QVariant SingleValue(const QString& ASql) override {
        Statements << ASql;
        return Answer;
    }
};

} // namespace

TEST(GenelCiphers, MadSifreleRoundTripsAnsiBytesAsTUtilsDoes) {
    // Lengths around the eight-byte mark and bytes above 127 check both the padding and that
    // non-ASCII bytes survive the round trip.
    for (const QByteArray& data : {QByteArray("a"), QByteArray("1234567"), QByteArray("12345678"),
                                   QByteArray("123456789"), QByteArray("\xDE\xFE\xF0 g\xFC")}) {
        const QByteArray cipher = TQzGenelCmp::MadSifrele(data, "parola");
        // TUtils returns a QString, so the cipher bytes are widened through Latin-1 before
        // comparing.
        EXPECT_EQ(QString::fromLatin1(cipher), TUtils::MadSifrele(data, QByteArray("parola")));
        EXPECT_EQ(TQzGenelCmp::MadSifreCoz(cipher, "parola"), data) << data.toStdString();
    }
    EXPECT_EQ(TQzGenelCmp::MadSifrele("12345", "parola").size(), 12);    // one block
    EXPECT_EQ(TQzGenelCmp::MadSifrele("12345678", "parola").size(), 24); // a whole block of padding
    EXPECT_EQ(TQzGenelCmp::MadSifrele("", "parola"), "");
    EXPECT_EQ(TQzGenelCmp::MadSifreCoz("", "parola"), "");
    EXPECT_EQ(TQzGenelCmp::MadSifreCoz("abcde", "parola"), ""); // not a multiple of 4
}

TEST(GenelCiphers, EnDeCryptIsItsOwnInverse) {
    const QString text = QStringLiteral("Şifre: 123 ğüİ");
    const QString once = TQzGenelCmp::EnDeCrypt(text);
    EXPECT_NE(once, text);
    // Each character is replaced by its bitwise complement, so applying the function twice
    // restores the text and an empty string stays empty.
    EXPECT_EQ(once[0].unicode(), char16_t(~text[0].unicode()));
    EXPECT_EQ(TQzGenelCmp::EnDeCrypt(once), text);
    EXPECT_EQ(TQzGenelCmp::EnDeCrypt(QString()), QString());
}

TEST(GenelCiphers, DatabaseQueriesQuoteTheirTexts) {
    TQzGenelCmp genel;
    TRecordingConnection connection;
    connection.Answer = QStringLiteral("xyz");
    // The apostrophe in O'Brien is doubled inside the literal, and the parentheses and OR in the
    // file code end up as data inside one quoted string.
    EXPECT_EQ(genel.EnDeCryptDB(connection, QStringLiteral("O'Brien"), 3), "xyz");
    connection.Answer = 4;
    EXPECT_EQ(CountDosyaRows(connection, QStringLiteral("12') OR (1=1")), 4);
    EXPECT_EQ(connection.Statements,
              QStringList({"SELECT ENDECRYPT('O''Brien',3) FROM RDB$DATABASE",
                           "SELECT COUNT(*) FROM DOSYA WHERE BAGKODU='12'') OR (1=1'"}));
}
