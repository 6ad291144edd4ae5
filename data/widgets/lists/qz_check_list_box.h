#pragma once

#include "platform/component.h"
#include "platform/string_list.h"

#include <QListWidget>

// A check-list box whose checked items are read and written as a separated list of codes: Values holds
// the code of each item (an item without one stands for its text).
class TQzCheckListBox : public QListWidget, public TComponent {
public:
    explicit TQzCheckListBox(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);

    TStringList& Values() { return FValues; }
    void SetValues(const TStringList& AValues) { FValues.Assign(AValues); }

    bool Checked(int AIndex) const;
    void SetChecked(int AIndex, bool AChecked);

    // The checked codes joined by the separator (a blank one means ",").
    QString GetChecked(const QString& ASeparator) const;
    // Checks exactly the items whose code is in the list (ignoring case).
    void SetChecked(const QString& ACodes, const QString& ASeparator);
    int GetCheckedCount() const;

    // Each checked code followed by ","; writing it checks the items listed and unchecks the others.
    QString Qz_CheckedValues() const;
    void SetQz_CheckedValues(const QString& AValue);

private:
    QString CodeOf(int AIndex) const;
    void CheckExactly(const QStringList& ACodes);

    TStringList FValues;
};
