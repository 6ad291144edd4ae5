#include "platform/soap/soap_string.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Utf8Of(const QString& AText) {
    return AText.toStdString();
}

} // namespace

// Texts inside the member, just past it, past the recycled block sizes, and Turkish ones: each comes back
// as it was given, as bytes and as a QString; only a text never set is null.
TEST(SoapString, TextsComeBackAsGiven) {
    const QString cases[] = {
        QString::fromUtf8(""),
        QStringLiteral("123456789012"),  // 12 bytes: the most the member holds itself
        QStringLiteral("1234567890123"), // 13 bytes: a block of its own
        QString::fromUtf8("Şirket İçi Ölçüm ğüı"),
        QString(600, QLatin1Char('x')), // past the largest recycled block
    };
    for (const QString& text : cases) {
        TSoapString s;
        EXPECT_TRUE(s.IsNull());
        s = text;
        EXPECT_FALSE(s.IsNull()) << Utf8Of(text);
        EXPECT_EQ(s.ToString(), text);
        EXPECT_FALSE(s.ToString().isNull()) << "an empty text stays empty, not null";
        EXPECT_EQ(std::string(s.View()), Utf8Of(text));
    }
    TSoapString never;
    EXPECT_TRUE(never.ToString().isNull());
    TSoapString cleared(QStringLiteral("a longer text than twelve"));
    cleared = QString();
    EXPECT_TRUE(cleared.IsNull());
}

// Copies are deep, moves leave a null text behind, and a text may be given a part of itself.
TEST(SoapString, CopiesMovesAndSelfAssignment) {
    for (const QString& text :
         {QString::fromUtf8("kısa"), QStringLiteral("urn:mail:defaultpk@ornek.com.tr")}) {
        TSoapString a(text);
        TSoapString b(a);
        a = QStringLiteral("other");
        EXPECT_EQ(b.ToString(), text);

        TSoapString c(std::move(b));
        EXPECT_EQ(c.ToString(), text);
        EXPECT_TRUE(b.IsNull()); // NOLINT(bugprone-use-after-move): a moved text is null

        const TSoapString& same = c;
        c = same;
        EXPECT_EQ(c.ToString(), text);
        a = std::move(c);
        EXPECT_EQ(a.ToString(), text);

        a.Assign(a.View().substr(1)); // both begin with one ASCII letter
        EXPECT_EQ(a.ToString(), text.mid(1));
    }
}
