#pragma once

#include "foundation/widgets/ui_services.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

// Saved form layouts. Every time a form is shown its designed layout is recorded in
// "<class>[_<state>]_org.rfd" (12-byte records: control, parent, visibility) and the user's layout,
// "<class>[_<state>]_cust.rfd" (an ini file, one section per control), is applied over it. Both lie in
// "FormDesign" under the designer's settings folder. The designer registers itself with the
// foundation while it exists, so that form display calls these routines.
class TQzRTDesigner : public IFormLayouts {
public:
    TQzRTDesigner();
    ~TQzRTDesigner() override;
    TQzRTDesigner(const TQzRTDesigner&) = delete;
    TQzRTDesigner& operator=(const TQzRTDesigner&) = delete;

    // The process-wide designer, or null.
    static TQzRTDesigner* Instance();

    QString IniDizini; // with a trailing delimiter
    bool Active = true;
    // While set the designer edits forms: hidden controls are collected instead of being hidden.
    bool DesignMode = false;
    QList<QPointer<QWidget>> HiddenControls;
    // Called when the hidden-controls list changed (the designer window refreshes its list).
    std::function<void()> OnHiddenControlsChanged;

    bool DesignerActive() const override;
    void SaveOriginal(QWidget* Form) override;
    void Apply(QWidget* Form) override;

    // "<folder>FormDesign/<class><suffix><Ending>"; the folder is created. Raises when IniDizini is blank.
    QString FileName(QWidget* Form, const QString& Ending) const;
    // The designer window's lines: position from 1, " - ", component name.
    QStringList HiddenControlsLines() const;
};

// One record of the designed-layout file.
struct TFormLayoutRecord {
    uint32_t Control = 0;
    uint32_t Parent = 0;
    bool Visible = true;
};

void FormLayoutSaveOriginal(TQzRTDesigner& Designer, QWidget* Form);
void FormLayoutApply(TQzRTDesigner& Designer, QWidget* Form);

// The layout routines' view of a form: its controls in component order, a control's identity (a
// per-process handle), its layout parent and whether it is shown as the designer sees it.
namespace FormLayout {
QList<QWidget*> Controls(QWidget* Form);
uint32_t Identity(QWidget* Control);
QWidget* ControlOf(uint32_t Identity);
QWidget* LayoutParent(QWidget* Control);
bool Shown(const QWidget* Control);
void SetShown(QWidget* Control, bool Value);
QByteArray Encode(const std::vector<TFormLayoutRecord>& Records);
std::vector<TFormLayoutRecord> Decode(const QByteArray& Bytes);
} // namespace FormLayout
