#pragma once

#include "platform/component.h"

#include <QLineEdit>

class QToolButton;

// An edit with a button at its right end that keeps its text on one line.
class TQzBtnEdit : public QLineEdit, public TComponent {
public:
    explicit TQzBtnEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString About() const { return QStringLiteral("s1.04"); }
    virtual QString GetTanim() const;

    QToolButton* Button() const { return FButton; }
    // The button's width when it is shown, else 0.
    int ButtonWidth() const;
    bool AutoSelect = true;
    // Pastes the clipboard over the selection without line breaks; the caret follows the pasted text.
    void Paste();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void RemoveLineBreaks();
    QToolButton* FButton;
};
