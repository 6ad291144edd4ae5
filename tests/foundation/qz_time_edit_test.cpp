/*
 * Tests TQzTimeEdit, a masked line edit for HH:MM or HH:MM:SS times. The static NormalizeText
 * turns half-typed text into a valid time or an all-blank one. Normalize applies the same rules to
 * the editor's text, reads the mask character as a blank, and also runs when focus leaves. GetTime
 * reads the text as a time value and raises EConvertError for out-of-range text that was not
 * normalised.
 */
#include "foundation/widgets/qz_time_edit.h"
#include "platform/exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {
// Sends one key press per character. The backspace character maps to Qt::Key_Backspace, and any
// other character to the code of its upper-case form, with the character as the event text.
void Type(QWidget& w, const QString& keys) {
    for (QChar c : keys) {
        const int key = c == '\b' ? int(Qt::Key_Backspace) : int(c.toUpper().unicode());
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&w, &e);
    }
}
} // namespace

TEST(TimeEdit, NormalisesHalfTypedParts) {
    const struct {
        QString text, expected;
        TQzTimeFormat format;
    } cases[] = {
        {" 5: 7", "05:07", TQzTimeFormat::AtfSSDD},
        {" 5:7 ", "05:00", TQzTimeFormat::AtfSSDD}, // the minutes become 70, out of range
        {"25:30", "00:30", TQzTimeFormat::AtfSSDD},
        {"12:75", "12:00", TQzTimeFormat::AtfSSDD},
        {"1 :  ", "10:00", TQzTimeFormat::AtfSSDD},
        {"  :45", "  :  ", TQzTimeFormat::AtfSSDD}, // no hour: all blank
        {"09:05:3 ", "09:05:30", TQzTimeFormat::AtfSSDDSS},
        {"09:  :99", "09:00:00", TQzTimeFormat::AtfSSDDSS},
        {"23:59", "23:59:00", TQzTimeFormat::AtfSSDDSS},
    };
    // Each case uses ':' as the separator. A blank digit becomes 0 (' 5' gives 05, '1 ' gives 10).
    // A part out of range becomes 00. A blank hour blanks everything. A short text gains the
    // missing seconds as 00.
    for (const auto& c : cases)
        EXPECT_EQ(TQzTimeEdit::NormalizeText(c.text, ':', c.format), c.expected) << c.text.toStdString();
}

TEST(TimeEdit, EditorShowsBlanksAsMaskCharacters) {
    TQzTimeEdit edit;
    // The mask has two digits per part, the separator, and '_' as the blank character.
    EXPECT_EQ(edit.EditMask(), "!99:99;1;_");
    edit.setText("_5:_7");
    // '_' counts as a blank, so the half-typed parts are padded as spaces are in NormalizeText.
    edit.Normalize();
    EXPECT_EQ(edit.text(), "05:07");
    EXPECT_FALSE(edit.IsEmpty());
    EXPECT_DOUBLE_EQ(edit.GetTime(), EncodeTime(5, 7, 0, 0));

    edit.setText("__:30");
    edit.Normalize();
    // With no hour the whole text is blanked, and an empty editor reads as date 0.
    EXPECT_EQ(edit.text(), "__:__");
    EXPECT_TRUE(edit.IsEmpty());
    EXPECT_EQ(edit.GetDate(), 0);

    edit.SetTimeFormat(TQzTimeFormat::AtfSSDDSS);
    edit.SetTimeSeperator('.');
    edit.SetMaskChar('*');
    // Each setter rebuilds the mask, and the text turns into blanks in the new layout.
    EXPECT_EQ(edit.EditMask(), "!99.99.99;1;*");
    EXPECT_EQ(edit.text(), "**.**.**");
}

TEST(TimeEdit, SetTimeWritesTwoDigitParts) {
    TQzTimeEdit edit;
    edit.SetTimeFormat(TQzTimeFormat::AtfSSDDSS);
    edit.SetTime(EncodeTime(9, 5, 3, 0));
    EXPECT_EQ(edit.text(), "09:05:03");
    EXPECT_DOUBLE_EQ(edit.GetTime(), EncodeTime(9, 5, 3, 0));
    // SetTime(1.0) leaves the editor blank and empty.
    edit.SetTime(1.0);
    EXPECT_EQ(edit.text(), "__:__:__");
    EXPECT_TRUE(edit.IsEmpty());
}

TEST(TimeEdit, OutOfRangeTextRaisesOnRead) {
    TQzTimeEdit edit;
    edit.setText("99:99"); // not normalised yet
    // GetTime does not normalise first, so 99:99 raises.
    EXPECT_THROW(edit.GetTime(), EConvertError);
}

TEST(TimeEdit, KeysFillPlacesAndOthersAreDropped) {
    TQzTimeEdit edit;
    edit.setCursorPosition(0);
    // Letters and '-' are dropped, and digits fill the next free places, with the cursor skipping
    // the separator.
    Type(edit, "1a4-3");
    EXPECT_EQ(edit.text(), "14:3_");
    Type(edit, "\b\b");
    // Each backspace blanks the digit to the left of the cursor.
    EXPECT_EQ(edit.text(), "1_:__");
    edit.setCursorPosition(0);
    // ':' moves the cursor past the separator, so 7 lands in the minutes and the hour keeps its 1.
    Type(edit, ":7");
    EXPECT_EQ(edit.text(), "1_:7_");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out); // leaving normalises
    // Normalising pads the parts: 1_ becomes 10, and 7_ becomes 70, which is out of range and so
    // turns into 00.
    EXPECT_EQ(edit.text(), "10:00");
}
