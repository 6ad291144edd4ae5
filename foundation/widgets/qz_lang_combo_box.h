#pragma once

#include "platform/component.h"
#include "platform/string_list.h"

#include <QComboBox>

// The language chooser: a combo box whose items have values in a parallel list (item i, value i).
class TQzLangComboBox : public QComboBox, public TComponent {
public:
    explicit TQzLangComboBox(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    TStringList& FieldList() { return FFieldList; }
    void SetFieldList(const TStringList& Value) { FFieldList.Assign(Value); }
    QString About() const { return QStringLiteral("s1.01"); }
    // The value of the selected item; "" when none is selected.
    QString GetValue() const;

private:
    TStringList FFieldList;
};
