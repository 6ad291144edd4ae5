#pragma once

#include "platform/component.h"
#include "platform/date_time.h"

#include <QLineEdit>

enum class TQzTimeFormat { AtfSSDD, AtfSSDDSS };

// A time edit with fixed places: "hh:mm" or "hh:mm:ss", blanks shown as the mask character. The
// empty time is 1.0 (one whole day), never 0.
class TQzTimeEdit : public QLineEdit, public TComponent {
public:
    explicit TQzTimeEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString About() const { return QStringLiteral("s1.03"); }

    QChar TimeSeperator() const { return FTimeSeperator; }
    void SetTimeSeperator(QChar Value);
    QChar MaskChar() const { return FMaskChar; }
    void SetMaskChar(QChar Value);
    TQzTimeFormat TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(TQzTimeFormat Value);
    // The mask in its stored form, e.g. "!99:99;1;_".
    QString EditMask() const;

    TDateTime GetTime() const;
    void SetTime(TDateTime Value);
    TDateTime GetDate() const { return IsEmpty() ? 0 : GetTime(); }
    bool IsEmpty() const { return GetTime() == 1.0; }

    // Completes half-typed parts and clears out-of-range ones (run when the edit is left).
    void Normalize();
    // Whether every typed part is within its range once completed (no 24:00, no 12:60).
    bool InRange() const;
    // The rule on a text whose blanks are spaces.
    static QString NormalizeText(const QString& Text, QChar Seperator, TQzTimeFormat Format);
    // A printable character typed without Ctrl (what fills a place).
    static bool IsTyping(const QKeyEvent* e);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int Length() const { return FTimeFormat == TQzTimeFormat::AtfSSDDSS ? 8 : 5; }
    bool IsSeparatorAt(int Pos) const { return Pos == 2 || Pos == 5; }
    // The text with blanks as spaces, padded to the full length.
    QString Plain() const;
    void SetPlain(const QString& Plain);
    void MaskChanged();

    QChar FTimeSeperator = QLatin1Char(':');
    QChar FMaskChar = QLatin1Char('_');
    TQzTimeFormat FTimeFormat = TQzTimeFormat::AtfSSDD;
};
