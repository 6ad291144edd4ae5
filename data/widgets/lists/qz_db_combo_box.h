#pragma once

#include "data/widgets/forms/data_aware_control.h"
#include "platform/component.h"
#include "platform/event.h"
#include "platform/string_list.h"

#include <QColor>
#include <QComboBox>
#include <memory>

class TDataSource;
class TField;
class TFieldDataLink;

// Lets the owner change the text and colour of the value the box shows.
using TOutValueControlEvent = TEvent<void(QString& AValue, QColor& AColor)>;

// A data-aware combo box whose entries may stand for stored codes: with EnableValues the field holds
// Values[i] for entry i. A stored code that is no entry selects nothing; with OutItemControl the closed
// box still shows it, in OutItemColor. An editable box has the drop-down style, a fixed one the
// drop-down-list style.
class TQzDBComboBox : public QComboBox, public TComponent, public IQzDataAwareControl {
public:
    explicit TQzDBComboBox(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQzDBComboBox() override;
    QString About() const { return QStringLiteral("s1.01"); }

    TDataSource* DataSource() const override;
    void SetDataSource(TDataSource* ASource);
    QString DataField() const;
    void SetDataField(const QString& AName);
    TField* Field() const;

    TStringList& Values() { return FValues; }
    void SetValues(const TStringList& AValues) { FValues.Assign(AValues); }
    bool EnableValues() const { return FEnableValues; }
    // Switching it on also fixes the list (drop-down-list style).
    void SetEnableValues(bool AValue);
    // A read-only box shows its field's value and takes no other: its list does not open, and keys or a
    // choice made anyway give the field's value back.
    bool ReadOnly() const;
    void SetReadOnly(bool AValue);
    QColor OutItemColor = QColor(255, 0, 0);
    bool OutItemControl = false;
    TOutValueControlEvent OutValueControl;
    TNotifyEvent OnDataChange; // after the box wrote its field

    // Shows the field's value again.
    void RefreshData();
    // The value text as last shown and the colour a value outside the list is drawn in.
    const QString& CurrentValue() const { return FCurrentValue; }
    const QColor& OutColor() const { return FOutColor; }
    // The redraw switch: while it is off, the box neither repaints nor takes a new item index.
    void SetRedraw(bool AOn);
    void SetItemIndex(int AIndex);

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    const QStringList CodeList() const;
    QString ChoiceCode() const;
    void DataChange();
    void ShowValue(const QString& AValue);
    void RestartKeyboardSearch();
    bool FieldWritable() const;
    void WriteField();

    std::unique_ptr<TFieldDataLink> FDataLink;
    TStringList FValues;
    bool FEnableValues = false;
    QString FCurrentValue;
    QColor FOutColor = QColor(255, 0, 0);
    bool FItemChange = true;
    bool FDropped = false;
    bool FShowing = false; // showing the field's value: the box writes nothing back
};
