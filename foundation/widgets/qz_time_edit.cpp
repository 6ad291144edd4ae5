/*
 * Is a line edit with fixed places, "hh:mm" or "hh:mm:ss", whose separators sit at positions 2 and
 * 5 and whose blank places show the mask character. All edits go through Plain, which reads the
 * text as digits and spaces, and SetPlain, which writes it back with separators and mask
 * characters, so the key handler changes single places and the layout never shifts. Normalize, run
 * on focus loss and after any format change, completes half-typed parts and zeroes those out of
 * range. GetTime and SetTime convert to TDateTime, with 1.0 meaning empty.
 */
#include "foundation/widgets/qz_time_edit.h"

#include <QKeyEvent>
#include <algorithm>

namespace {
bool Blank(const QString& part) {
    return part.trimmed().isEmpty();
}

// One two-character part: a lone digit is completed with a '0' on the blank side.
QString Fill(QString part) {
    // The part must have two characters; callers take them with mid from text padded to 8. "1 "
    // becomes "10" and " 1" becomes "01".
    if (part[0] != QLatin1Char(' ') && part[1] == QLatin1Char(' '))
        part[1] = QLatin1Char('0');
    if (part[1] != QLatin1Char(' ') && part[0] == QLatin1Char(' '))
        part[0] = QLatin1Char('0');
    return part;
}

QString Limited(const QString& part, const QString& maximum) {
    // Both sides have two digits, so comparing strings compares numbers: "24" > "23" gives "00".
    return part > maximum ? QStringLiteral("00") : part;
}

int PartValue(const QString& part) {
    bool ok = false;
    const int v = part.trimmed().toInt(&ok);
    // A part that is blank or not a number counts as 0.
    return ok ? v : 0;
}

QString TwoDigits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

TQzTimeEdit::TQzTimeEdit(QWidget* AParent, TComponent* AOwner) : QLineEdit(AParent), TComponent(AOwner) {
    MaskChanged();
}

void TQzTimeEdit::SetTimeSeperator(QChar Value) {
    if (Value == FTimeSeperator)
        return;
    // Read with the old settings: Plain uses the current length and mask character. A switch from
    // seconds to hh:mm turns "12:34:56" into "12:34".
    const QString plain = Plain();
    FTimeSeperator = Value;
    SetPlain(plain);
    MaskChanged();
}

void TQzTimeEdit::SetMaskChar(QChar Value) {
    if (Value == FMaskChar)
        return;
    const QString plain = Plain();
    FMaskChar = Value;
    SetPlain(plain);
    MaskChanged();
}

void TQzTimeEdit::SetTimeFormat(TQzTimeFormat Value) {
    if (Value == FTimeFormat)
        return;
    const QString plain = Plain();
    FTimeFormat = Value;
    SetPlain(plain);
    MaskChanged();
}

QString TQzTimeEdit::EditMask() const {
    const QString sep = FTimeSeperator;
    const QString places = FTimeFormat == TQzTimeFormat::AtfSSDDSS
                               ? QStringLiteral("!99") + sep + "99" + sep + "99"
                               : QStringLiteral("!99") + sep + "99";
    return places + QStringLiteral(";1;") + FMaskChar;
}

void TQzTimeEdit::MaskChanged() {
    // The maximum length follows the format: 5 or 8.
    setMaxLength(Length());
    Normalize();
}

QString TQzTimeEdit::Plain() const {
    // Any non-digit, including the mask character, becomes a space; the separator places always
    // hold the separator.
    QString plain = text().left(Length()).leftJustified(Length(), QLatin1Char(' '));
    for (int i = 0; i < plain.size(); ++i)
        if (IsSeparatorAt(i))
            plain[i] = FTimeSeperator;
        else if (plain[i] == FMaskChar || !plain[i].isDigit())
            plain[i] = QLatin1Char(' ');
    return plain;
}

void TQzTimeEdit::SetPlain(const QString& Plain) {
    QString shown = Plain.left(Length()).leftJustified(Length(), QLatin1Char(' '));
    for (int i = 0; i < shown.size(); ++i)
        if (IsSeparatorAt(i))
            shown[i] = FTimeSeperator;
        else if (shown[i] == QLatin1Char(' '))
            shown[i] = FMaskChar;
    // setText moves the caret to the end, so its old place is restored, capped at the new length.
    const int cursor = cursorPosition();
    setText(shown);
    setCursorPosition(std::min(cursor, int(shown.size())));
}

QString TQzTimeEdit::NormalizeText(const QString& Text, QChar Seperator, TQzTimeFormat Format) {
    // Padded to 8 so the minute and second substrings exist for the 5-place format too.
    const QString t = Text.leftJustified(8, QLatin1Char(' '));
    const bool seconds = Format == TQzTimeFormat::AtfSSDDSS;
    QString hh = Limited(Fill(t.mid(0, 2)), QStringLiteral("23"));
    QString mm = t.mid(3, 2);
    QString ss = t.mid(6, 2);
    // A blank hour clears the whole time. Otherwise blank later parts become "00". For example, "1
    // :3 " turns into "10:30".
    if (!Blank(hh)) {
        mm = Blank(mm) ? QStringLiteral("00") : Limited(Fill(mm), QStringLiteral("59"));
        if (seconds)
            ss = Blank(ss) ? QStringLiteral("00") : Limited(Fill(ss), QStringLiteral("59"));
    } else {
        mm = ss = QStringLiteral("  ");
    }
    return hh + Seperator + mm + (seconds ? Seperator + ss : QString());
}

bool TQzTimeEdit::InRange() const {
    // Blank parts count as 0 and so are within range.
    const QString plain = Plain().leftJustified(8, QLatin1Char(' '));
    const bool seconds = FTimeFormat == TQzTimeFormat::AtfSSDDSS;
    return PartValue(Fill(plain.mid(0, 2))) <= 23 && PartValue(Fill(plain.mid(3, 2))) <= 59 &&
           (!seconds || PartValue(Fill(plain.mid(6, 2))) <= 59);
}

void TQzTimeEdit::Normalize() {
    SetPlain(NormalizeText(Plain(), FTimeSeperator, FTimeFormat));
}

TDateTime TQzTimeEdit::GetTime() const {
    const QString plain = Plain().leftJustified(8, QLatin1Char(' '));
    // Parts are read as they stand, without Fill: an unnormalized "1 :3 " reads as 01:03.
    if (Blank(plain.mid(0, 2)))
        return 1.0;
    const int ss = FTimeFormat == TQzTimeFormat::AtfSSDDSS ? PartValue(plain.mid(6, 2)) : 0;
    return EncodeTime(PartValue(plain.mid(0, 2)), PartValue(plain.mid(3, 2)), ss, 0);
}

void TQzTimeEdit::SetTime(TDateTime Value) {
    if (Value == 1.0) {
        SetPlain(QString());
        return;
    }
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(Value, h, m, s, ms);
    // Seconds are always written; SetPlain cuts them off in the hh:mm format.
    SetPlain(TwoDigits(h) + FTimeSeperator + TwoDigits(m) + FTimeSeperator + TwoDigits(s));
}

bool TQzTimeEdit::IsTyping(const QKeyEvent* e) {
    const QString typed = e->text();
    return !typed.isEmpty() && typed[0] >= QLatin1Char(' ') && typed[0] != QChar(0x7F) &&
           !(e->modifiers() & Qt::ControlModifier);
}

// Keys the X server gives a text of control characters (Ctrl+A "\x01", Delete "\x7f", Enter "\r")
// are keys, not characters: only printable ones and Backspace fill places.
void TQzTimeEdit::keyPressEvent(QKeyEvent* e) {
    // Blanks the place under the caret and leaves the caret where it is. On a separator, nothing
    // changes.
    if (e->key() == Qt::Key_Delete) { // clears the place under the caret, as a mask does
        QString plain = Plain();
        const int pos = cursorPosition();
        if (pos < plain.size() && !IsSeparatorAt(pos))
            plain[pos] = QLatin1Char(' ');
        SetPlain(plain);
        return;
    }
    // Anything else, such as arrows and Home, goes to QLineEdit.
    if (!IsTyping(e) && e->key() != Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString typed = e->text();
    const QChar c = typed.isEmpty() ? QChar() : typed[0];
    QString plain = Plain();
    int pos = cursorPosition();
    if (c.isDigit() && hasSelectedText()) {
        // Typing over a selection blanks its places and starts at its first, as a mask does.
        pos = selectionStart();
        for (int i = pos; i < std::min(pos + int(selectedText().size()), int(plain.size())); ++i)
            if (!IsSeparatorAt(i))
                plain[i] = QLatin1Char(' ');
    }
    if (c.isDigit()) {
        // A digit typed on a separator lands after it. With the caret at the end the digit is
        // dropped, so a full field is never lengthened.
        if (pos < plain.size() && IsSeparatorAt(pos))
            ++pos;
        if (pos >= plain.size())
            return;
        plain[pos] = c;
        SetPlain(plain);
        // The caret skips the next separator: typing at place 1 leaves it at 3.
        setCursorPosition(pos + 1 < plain.size() && IsSeparatorAt(pos + 1) ? pos + 2 : pos + 1);
    } else if (e->key() == Qt::Key_Backspace) {
        // Backspace after a separator blanks the digit before it, e.g. from place 3 it clears
        // place 1.
        if (pos > 0 && IsSeparatorAt(pos - 1))
            --pos;
        if (pos == 0)
            return;
        plain[pos - 1] = QLatin1Char(' ');
        SetPlain(plain);
        setCursorPosition(pos - 1);
    } else if (c == QLatin1Char('.') || c == QLatin1Char(':') || c == FTimeSeperator) {
        // Jump to the next part; right after a separator the typed one is that separator.
        if (pos > 0 && IsSeparatorAt(pos - 1))
            return;
        int next = pos;
        while (next < plain.size() && !IsSeparatorAt(next))
            ++next;
        setCursorPosition(std::min(next + 1, int(plain.size())));
    }
    // Every other key is dropped.
}

void TQzTimeEdit::focusOutEvent(QFocusEvent* e) {
    // The text is completed before the base class handles the focus change.
    Normalize();
    QLineEdit::focusOutEvent(e);
}
