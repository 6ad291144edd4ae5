/*
 * Saves and applies run-time layout changes to forms. Each control gets a numeric identity on
 * first request, kept both as a dynamic property and in a map of guarded pointers, so the designed
 * layout can be saved as fixed records of control, parent and visibility in the "_org.rfd" file.
 * FormLayoutApply reads the user's INI-style "_cust.rfd" file to reparent, move, resize and hide
 * controls, then compares each control's present parent with its designed record to decide whether
 * a moved control must stay hidden. The most recently built designer is the global instance and
 * layout service while it lives.
 */
#include "ui/designer/qz_rt_designer.h"

#include "platform/component.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "ui/shell/ui_text.h"

#include <QFile>
#include <QHash>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>

namespace {
TQzRTDesigner* gDesigner = nullptr;
// Each record holds 4 bytes of control identity, 4 of parent identity, 1 visibility byte and 3
// zero bytes, with integers stored low byte first.
constexpr int RecordSize = 12;
const char* const IdentityProperty = "qzLayoutIdentity";

QHash<uint32_t, QPointer<QWidget>>& Identities() {
    // Guarded pointers become null when a control is deleted, so a stale identity resolves to no
    // control and its number can be given out again.
    static QHash<uint32_t, QPointer<QWidget>> map;
    return map;
}

// The tab widget of a tab page, or null.
QTabWidget* TabWidgetOf(const QWidget* Page) {
    // A tab page is a child of the tab widget's internal QStackedWidget, so the tab widget is two
    // levels up.
    auto* stack = qobject_cast<QStackedWidget*>(Page->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// Qt's own inner widgets ("qt_..." names) are not controls; of them only the page stack of a tab
// widget and the viewport of a scroll area hold controls of the form.
bool HoldsFormControls(const QWidget* Inner) {
    if (qobject_cast<const QStackedWidget*>(Inner) && qobject_cast<const QTabWidget*>(Inner->parentWidget()))
        return true;
    return Inner->objectName() == QLatin1String("qt_scrollarea_viewport");
}

// Plain widgets: the named ones, depth first in creation order.
void CollectNamed(QWidget* Parent, QList<QWidget*>& Controls) {
    for (QObject* child : Parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        if (w->objectName().startsWith(QLatin1String("qt_"))) {
            if (HoldsFormControls(w))
                CollectNamed(w, Controls);
            continue;
        }
        // Unnamed widgets are not collected, but their children still are.
        if (!w->objectName().isEmpty())
            Controls << w;
        CollectNamed(w, Controls);
    }
}

QWidget* FindOnForm(QWidget* Form, const QString& Name) {
    for (QWidget* w : FormLayout::Controls(Form))
        if (ComponentName(w).compare(Name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// A control that the layout shows although it was moved: it stays hidden when it was hidden as
// designed, or when its designed parent lies (directly or further up) in a hidden control.
bool HiddenByDesignedPlace(const TFormLayoutRecord& Designed) {
    if (!Designed.Visible)
        return true;
    // Walks up from the designed parent; windows are skipped rather than ending the walk, and an
    // unknown designed parent means no hidden ancestor.
    for (QWidget* w = FormLayout::ControlOf(Designed.Parent); w; w = FormLayout::LayoutParent(w)) {
        if (w->isWindow())
            continue;
        if (!FormLayout::Shown(w))
            return true;
    }
    return false;
}
} // namespace

namespace FormLayout {
QList<QWidget*> Controls(QWidget* Form) {
    QList<QWidget*> controls;
    // A form that is a component lists its registered components; any other form falls back to
    // collecting named widgets.
    if (auto* owner = dynamic_cast<TComponent*>(Form)) {
        for (TComponent* c : owner->ComponentList())
            if (auto* w = dynamic_cast<QWidget*>(c))
                controls << w;
        return controls;
    }
    CollectNamed(Form, controls);
    return controls;
}

uint32_t Identity(QWidget* Control) {
    if (!Control)
        return 0;
    const QVariant id = Control->property(IdentityProperty);
    if (id.isValid())
        return id.toUInt();
    static uint32_t next = 0;
    // Skipping 0 and any number still held by a live control keeps identities unique among live
    // controls even after the 32-bit counter wraps.
    do
        ++next;
    while (next == 0 || Identities().value(next));
    Control->setProperty(IdentityProperty, next);
    Identities().insert(next, Control);
    return next;
}

QWidget* ControlOf(uint32_t AIdentity) {
    return AIdentity ? Identities().value(AIdentity).data() : nullptr;
}

QWidget* LayoutParent(QWidget* Control) {
    if (QTabWidget* tabs = TabWidgetOf(Control))
        return tabs;
    return Control->parentWidget();
}

bool Shown(const QWidget* Control) {
    // A tab page's visibility is its tab's, since the tab widget itself hides every page but the
    // current one.
    if (QTabWidget* tabs = TabWidgetOf(Control))
        return tabs->isTabVisible(tabs->indexOf(const_cast<QWidget*>(Control)));
    return !Control->isHidden();
}

void SetShown(QWidget* Control, bool Value) {
    if (QTabWidget* tabs = TabWidgetOf(Control))
        tabs->setTabVisible(tabs->indexOf(Control), Value);
    else
        Control->setVisible(Value);
}

QByteArray Encode(const std::vector<TFormLayoutRecord>& Records) {
    QByteArray bytes(static_cast<qsizetype>(Records.size()) * RecordSize, '\0');
    for (size_t i = 0; i < Records.size(); ++i) {
        char* r = bytes.data() + i * RecordSize;
        for (int b = 0; b < 4; ++b) {
            // Byte b holds bits 8b to 8b+7, so identity 0x00000102 is written as 02 01 00 00.
            r[b] = static_cast<char>((Records[i].Control >> (8 * b)) & 0xFF);
            r[4 + b] = static_cast<char>((Records[i].Parent >> (8 * b)) & 0xFF);
        }
        r[8] = Records[i].Visible ? 1 : 0;
    }
    return bytes;
}

std::vector<TFormLayoutRecord> Decode(const QByteArray& Bytes) {
    std::vector<TFormLayoutRecord> records;
    // Only whole records are read; a trailing partial record is ignored, and an empty array yields
    // none.
    for (qsizetype at = 0; at + RecordSize <= Bytes.size(); at += RecordSize) {
        auto u32 = [&](qsizetype o) {
            uint32_t v = 0;
            for (int b = 0; b < 4; ++b)
                v |= uint32_t(uint8_t(Bytes[at + o + b])) << (8 * b);
            return v;
        };
        records.push_back({u32(0), u32(4), Bytes[at + 8] != 0});
    }
    return records;
}
} // namespace FormLayout

TQzRTDesigner::TQzRTDesigner() {
    gDesigner = this;
    TUiServices::SetFormLayouts(this);
}

TQzRTDesigner::~TQzRTDesigner() {
    if (gDesigner == this)
        gDesigner = nullptr;
    // Each pointer is cleared only while it still refers to this designer, so destroying an older
    // instance leaves a newer one registered.
    if (&TUiServices::FormLayouts() == this)
        TUiServices::SetFormLayouts(nullptr);
}

TQzRTDesigner* TQzRTDesigner::Instance() {
    return gDesigner;
}

bool TQzRTDesigner::DesignerActive() const {
    return Active && !IniDizini.trimmed().isEmpty();
}

void TQzRTDesigner::SaveOriginal(QWidget* Form) {
    FormLayoutSaveOriginal(*this, Form);
}

void TQzRTDesigner::Apply(QWidget* Form) {
    FormLayoutApply(*this, Form);
}

QString TQzRTDesigner::FileName(QWidget* Form, const QString& Ending) const {
    if (IniDizini.trimmed().isEmpty())
        throw Exception(QStringLiteral("Not assigned IniDizini"));
    const QString folder =
        ResolveLocalPath(IncludeTrailingPathDelimiter(IniDizini) + QStringLiteral("FormDesign/"));
    if (!ForceDirectories(folder))
        throw Exception(QStringLiteral("Klasör oluşturulamadı: %1").arg(folder));
    // A form with a FormDurumKodu property gets one file set per state: state 3 of TMainForm gives
    // TMainForm_3_org.rfd in the FormDesign folder.
    QString suffix;
    const QVariant state = Form->property("FormDurumKodu");
    if (state.isValid())
        suffix = QStringLiteral("_") + QString::number(state.toInt());
    return IncludeTrailingPathDelimiter(folder) + QString::fromLatin1(Form->metaObject()->className()) +
           suffix + Ending;
}

QStringList TQzRTDesigner::HiddenControlsLines() const {
    QStringList lines;
    for (int i = 0; i < HiddenControls.size(); ++i)
        lines << QStringLiteral("%1 - %2").arg(i + 1).arg(ComponentName(HiddenControls[i]));
    return lines;
}

void FormLayoutSaveOriginal(TQzRTDesigner& Designer, QWidget* Form) {
    const QString name = Designer.FileName(Form, QStringLiteral("_org.rfd"));
    std::vector<TFormLayoutRecord> records;
    for (QWidget* c : FormLayout::Controls(Form))
        records.push_back({FormLayout::Identity(c), FormLayout::Identity(FormLayout::LayoutParent(c)),
                           FormLayout::Shown(c)});
    QFile::remove(name);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(FormLayout::Encode(records)) < 0 || !file.flush())
        throw Exception(QStringLiteral("Dosya yazılamadı: %1 (%2)").arg(name, file.errorString()));
}

void FormLayoutApply(TQzRTDesigner& Designer, QWidget* Form) {
    const QString custName = Designer.FileName(Form, QStringLiteral("_cust.rfd"));
    // Without a customised layout nothing changes; a missing original file only skips the
    // designed-record checks below.
    if (!FileExists(custName))
        return;
    std::vector<TFormLayoutRecord> designed;
    const QString orgName = Designer.FileName(Form, QStringLiteral("_org.rfd"));
    if (FileExists(orgName)) {
        QFile org(orgName);
        if (!org.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Dosya okunamadı: %1 (%2)").arg(orgName, org.errorString()));
        designed = FormLayout::Decode(org.readAll());
    }
    const TMemIniFile ini(custName, TIniEncoding::Utf8);
    bool hiddenListChanged = false;
    for (QWidget* c : FormLayout::Controls(Form)) {
        const QString section = ComponentName(c);
        if (section.isEmpty() || !ini.SectionExists(section))
            continue;
        const bool wasShown = FormLayout::Shown(c);
        // Reparenting needs a different control found on the form by name; setParent hides a
        // widget, so its earlier visibility is restored.
        if (QWidget* parent = FindOnForm(Form, ini.ReadString(section, QStringLiteral("Parent"), QString()));
            parent && parent != c && parent != c->parentWidget()) {
            c->setParent(parent);
            c->setVisible(wasShown);
        }
        const QRect g = c->geometry();
        // Missing keys keep the current value, so a section with only Left=20 moves the control
        // horizontally and keeps its top and size.
        c->setGeometry(ini.ReadInteger(section, QStringLiteral("Left"), g.left()),
                       ini.ReadInteger(section, QStringLiteral("Top"), g.top()),
                       ini.ReadInteger(section, QStringLiteral("Width"), g.width()),
                       ini.ReadInteger(section, QStringLiteral("Height"), g.height()));
        if (!ini.ReadBool(section, QStringLiteral("Visible"), true)) {
            // In design mode hidden controls stay visible for editing and are listed instead; each
            // is listed once, and OnHiddenControlsChanged runs once at the end only if a new entry
            // was added.
            if (Designer.DesignMode) {
                if (!Designer.HiddenControls.contains(c)) {
                    Designer.HiddenControls << c;
                    hiddenListChanged = true;
                }
            } else {
                FormLayout::SetShown(c, false);
            }
        }
        const uint32_t id = FormLayout::Identity(c);
        const uint32_t parentNow = FormLayout::Identity(FormLayout::LayoutParent(c));
        for (const TFormLayoutRecord& r : designed) {
            if (r.Control != id)
                continue;
            // A control moved away from its designed parent stays hidden when its designed place
            // would hide it; in design mode the designed visibility is then applied anyway.
            if (FormLayout::Shown(c) && r.Parent != parentNow && HiddenByDesignedPlace(r))
                FormLayout::SetShown(c, false);
            if (Designer.DesignMode)
                FormLayout::SetShown(c, r.Visible);
        }
    }
    if (hiddenListChanged && Designer.OnHiddenControlsChanged)
        Designer.OnHiddenControlsChanged();
}
