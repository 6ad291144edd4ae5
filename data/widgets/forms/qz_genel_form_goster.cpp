/*
 * Shows a data window. FormGoster either reuses an open form of the class or creates one, then
 * walks the new form's owned components with TFormPreparer. The preparer sets each component up by
 * kind and records in TFormParts what later steps need: navigator buttons, the status bar, the
 * ActionKS list and storage components. Those parts then drive the navigator captions, the filter
 * button on "f_" forms and storage creation. The loaded message is then sent, and the form is
 * shown in the MDI area or on its own. AStepState hears each stage.
 */
#include "data/debug_trace_channel.h"
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/filter/qz_filtre_time_edit.h"
#include "data/widgets/forms/qz_form_base.h"
#include "foundation/widgets/combo_drop_down.h"
#include "foundation/widgets/custom_context_menu.h"
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/form_storage.h"
#include "foundation/widgets/frame.h"
#include "foundation/widgets/qz_db_navigator.h"
#include "foundation/widgets/qz_form_header.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_owned.h"
#include "foundation/widgets/ui_services.h"
#include "platform/message_event.h"
#include "platform/safe_call.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <array>

namespace {

// A component's own name wins over the Qt object name; null gives an empty string.
QString NameOf(const QObject* AObject) {
    if (const auto* component = dynamic_cast<const TComponent*>(AObject))
        return component->Name();
    return AObject ? AObject->objectName() : QString();
}

// Counts both declared Q_PROPERTY members and dynamic properties set at run time.
bool HasProperty(const QObject* AObject, const char* AName) {
    return AObject->metaObject()->indexOfProperty(AName) >= 0 ||
           AObject->dynamicPropertyNames().contains(AName);
}

// The record buttons a form may have, in the navigator's order.
const std::array<QString, 4> NavigatorButtonNames = {QStringLiteral("BtnFirst"), QStringLiteral("BtnPrior"),
                                                     QStringLiteral("BtnNext"), QStringLiteral("BtnLast")};

// A navigator button wider than this shows its caption beside the icon; at or below it, the icon
// only.
constexpr int NavigatorCaptionWidth = 84;

// What the preparation of one form finds on the way.
struct TFormParts {
    // Parent of the Ctrl+G action added to filter forms.
    QObject* ActionKS = nullptr;
    // Indexed like NavigatorButtonNames; a slot stays null when the form has no button of that
    // name.
    std::array<QAbstractButton*, 4> NavigatorButtons{};
    // The first status bar met; later ones are ignored.
    QStatusBar* StatusBar = nullptr;
    // When set, FormGoster calls SetFormShortCut for the form.
    bool PageControl = false;
    // Handed to TabSheetAccelerator for each tab sheet of the form in turn.
    QString Accelerators;
    TJvFormStorage* FormStorage = nullptr;
    // True when any ini storage is found; no storage is then created for the form.
    bool IniStorage = false;
};

// The page control of a tab sheet (a page of a tab widget), or null.
QTabWidget* PagesOf(QWidget* ASheet) {
    // A page's parent is the tab widget's internal stack, whose parent is the tab widget; indexOf
    // confirms the widget really is one of its pages.
    auto* stack = ASheet ? qobject_cast<QStackedWidget*>(ASheet->parentWidget()) : nullptr;
    auto* pages = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return pages && pages->indexOf(ASheet) >= 0 ? pages : nullptr;
}

// Any QObject that is neither a widget nor an action counts here; the names ActionKS and ActionDS
// then pick the lists that are used.
bool IsActionList(const TComponent* AComponent) {
    const auto* object = dynamic_cast<const QObject*>(AComponent);
    return object && !qobject_cast<const QWidget*>(object) && !qobject_cast<const QAction*>(object);
}

// A form with default flags can maximize; with customized flags, only when the maximize hint is
// set.
bool CanMaximize(const QWidget* AForm) {
    return !AForm->windowFlags().testFlag(Qt::CustomizeWindowHint) ||
           AForm->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
}

// The popup itself when it is a menu, else the first menu among its descendants.
QMenu* MenuOf(TComponent* APopup) {
    auto* object = dynamic_cast<QObject*>(APopup);
    if (!object)
        return nullptr;
    if (auto* menu = qobject_cast<QMenu*>(object))
        return menu;
    return object->findChild<QMenu*>();
}

class TFormPreparer {
public:
    // A form counts as a filter form when its name starts with "f_" in any case.
    TFormPreparer(TQzGenelCmp& AGenel, QWidget* AForm, bool APerformansKSY, bool APerformansVKEND)
        : FGenel(AGenel), FForm(AForm), FKSY(APerformansKSY), FVKEND(APerformansVKEND),
          FFilterForm(NameOf(AForm).startsWith(QStringLiteral("f_"), Qt::CaseInsensitive)),
          FTurkish(AGenel.TurkceAraYuz()) {}

    TFormParts Parts;

    // Unlike ForEachFormComponent, a frame's components are prepared first and then the frame
    // itself.
    void Prepare(const TComponent* AOwner) {
        const std::vector<TComponent*> owned = AOwner->ComponentList();
        for (TComponent* component : owned) {
            if (dynamic_cast<TFrame*>(component))
                Prepare(component);
            PrepareComponent(component);
        }
    }

private:
    void PrepareComponent(TComponent* AComponent) {
        if (dynamic_cast<QTabWidget*>(AComponent))
            Parts.PageControl = true;
        if (IsActionList(AComponent)) {
            auto* list = dynamic_cast<QObject*>(AComponent);
            if (AComponent->Name() == QStringLiteral("ActionKS")) {
                Parts.ActionKS = list;
                FGenel.KisayolAktarForm(list);
            } else if (AComponent->Name() == QStringLiteral("ActionDS")) {
                FGenel.KisayolAktarNavigator(list);
            }
        }
        // Only the first form storage is kept.
        if (auto* storage = dynamic_cast<TJvFormStorage*>(AComponent); storage && !Parts.FormStorage)
            Parts.FormStorage = storage;
        Parts.IniStorage |= dynamic_cast<TJvAppIniFileStorage*>(AComponent) != nullptr;
        PrepareKind(AComponent);
        if (auto* calc = dynamic_cast<TQzFiltreCalcEdit*>(AComponent))
            calc->DecimalPlacesAlwaysShown = true;
        auto* widget = dynamic_cast<QWidget*>(AComponent);
        // Matched by property name only, so any widget with an F_Collate property, declared or
        // dynamic, gets the database collation.
        if (widget && HasProperty(widget, "F_Collate"))
            widget->setProperty("F_Collate", FGenel.DBCollate);
        // Toolbar widths are adjusted only for a non-Turkish interface.
        if (!FTurkish)
            if (auto* toolBar = dynamic_cast<QToolBar*>(AComponent))
                TQzGenelCmp::SetToolBarWidth(toolBar);
        // Runs once per component, and is passed the form rather than the component.
        FGenel.AfterFormComponentCreateTrigger(dynamic_cast<TObject*>(FForm));
    }

    // The branches are exclusive and tried in order, so a tab sheet or combo that matched an
    // earlier kind gets no later treatment.
    void PrepareKind(TComponent* AComponent) {
        if (auto* navigator = dynamic_cast<TQzDBNavigator*>(AComponent)) {
            FGenel.NavigatorResimAktar(navigator);
        } else if (auto* button = dynamic_cast<QToolButton*>(AComponent)) {
            for (size_t i = 0; i < NavigatorButtonNames.size(); ++i)
                if (AComponent->Name() == NavigatorButtonNames[i])
                    Parts.NavigatorButtons[i] = button;
        } else if (auto* action = dynamic_cast<QAction*>(AComponent)) {
            if (AComponent->Name() == QStringLiteral("KAYIT_SAYISI")) {
                // With Performans_KSY the record-count action is hidden and disabled.
                action->setVisible(!FKSY);
                action->setEnabled(!FKSY);
            }
        } else if (auto* grid = dynamic_cast<IQzDataGrid*>(AComponent)) {
            PrepareGrid(*grid);
        } else if (QTabWidget* pages = PagesOf(dynamic_cast<QWidget*>(AComponent))) {
            PrepareTabSheet(pages, dynamic_cast<QWidget*>(AComponent));
        } else if (auto* statusBar = dynamic_cast<QStatusBar*>(AComponent)) {
            if (!Parts.StatusBar)
                Parts.StatusBar = statusBar;
        } else if (auto* combo = dynamic_cast<QComboBox*>(AComponent)) {
            // A combo that already has a drop-down handler keeps it.
            if (!HasComboDropDown(combo))
                SetComboDropDown(combo, [this](QComboBox* Combo) { FGenel.ComboDropDown(Combo); });
        } else if (auto* edit = dynamic_cast<TQzFiltreEdit*>(AComponent)) {
            edit->DatabaseType = FGenel.DatabaseType;
        } else if (auto* date = dynamic_cast<TQzFiltreDateEdit*>(AComponent)) {
            date->DatabaseType = FGenel.DatabaseType;
            date->F_FieldType = FGenel.DBDateType;
        } else if (auto* time = dynamic_cast<TQzFiltreTimeEdit*>(AComponent)) {
            time->DatabaseType = FGenel.DatabaseType;
        }
    }

    void PrepareGrid(IQzDataGrid& AGrid) {
        AGrid.KeyVK_END = FVKEND;
        AGrid.ThemeSwitch = false;
        AGrid.BooleanEditor = false;
        AGrid.TitleButtonColumnMove = true;
        // Graphics export is added only on filter forms.
        if (FFilterForm)
            AGrid.Qz_Options.insert(TQzOption::Export_Graphics);
        AGrid.SetQzGenel1(&FGenel);
    }

    void PrepareTabSheet(QTabWidget* APages, QWidget* ASheet) {
        const int index = APages->indexOf(ASheet);
        APages->setTabText(index,
                           TQzGenelCmp::TabSheetAccelerator(APages->tabText(index), Parts.Accelerators));
        // The property marks a tab widget as connected, so the sheets sharing it connect
        // currentChanged only once.
        if (APages->property("QzPageControlChange").toBool())
            return;
        APages->setProperty("QzPageControlChange", true);
        QObject::connect(APages, &QTabWidget::currentChanged, APages,
                         [APages] { SafeCall([APages] { TQzGenelCmp::PageControlChange(APages); }); });
    }

    TQzGenelCmp& FGenel;
    QWidget* FForm;
    bool FKSY, FVKEND, FFilterForm, FTurkish;
};

} // namespace

// ---- the steps of a new window

namespace {

void PrepareNavigatorButtons(TQzGenelCmp& AGenel, const TFormParts& AParts) {
    // Captions follow NavigatorButtonNames order and pass through the translation call.
    static const char* const captions[] = {"İlk Kayıt", "Önceki", "Sonraki", "Son Kayıt"};
    TQzDBNavigator* source = AGenel.DBNavigator32;
    if (!source)
        return;
    const QStringList hints = source->Hints();
    for (size_t i = 0; i < AParts.NavigatorButtons.size(); ++i) {
        QAbstractButton* button = AParts.NavigatorButtons[i];
        if (!button)
            continue;
        // Button i takes image FirstImageIndex + i: with a first index of 10, BtnPrior (i = 1)
        // gets image 11. An index out of range leaves the icon as it was.
        const int image = source->FirstImageIndex() + int(i);
        if (source->Images() && image >= 0 && image < source->Images()->size())
            button->setIcon(QIcon(source->Images()->at(image)));
        QFont font = button->font();
        font.setBold(false);
        button->setFont(font);
        button->setText(AGenel._(QString::fromUtf8(captions[i])));
        // A 100 px button shows its caption beside the icon; an 84 px one shows the icon only.
        if (auto* tool = qobject_cast<QToolButton*>(button))
            tool->setToolButtonStyle(button->width() > NavigatorCaptionWidth ? Qt::ToolButtonTextBesideIcon
                                                                             : Qt::ToolButtonIconOnly);
        // A missing hint yields an empty tooltip, since value returns an empty string past the
        // end.
        button->setToolTip(hints.value(int(i) + 0));
    }
}

void AddFilterButton(TQzGenelCmp& AGenel, QWidget* AForm, const TFormParts& AParts, TComponent* AQzExtPopup) {
    auto* form = dynamic_cast<TComponent*>(AForm);
    // The form must be a component and have a status bar.
    if (!form || !AParts.StatusBar)
        return;
    auto* button = new TQzOwned<QToolButton>(form, AParts.StatusBar);
    button->SetName(QStringLiteral("Button_FiltreKaydet"));
    // Named both as component and as Qt object, so either lookup finds it.
    button->setObjectName(QStringLiteral("Button_FiltreKaydet"));
    const QString caption = AGenel._(QStringLiteral("Filtreleme Seçenekleri"));
    button->setText(caption);
    button->setToolTip(caption + QStringLiteral(" (Ctrl+G)"));
    button->setFixedSize(180, 17);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With InstantPopup, a click opens the menu at once; a popup without a menu leaves a plain
    // button.
    if (QMenu* menu = MenuOf(AQzExtPopup)) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    AParts.StatusBar->addPermanentWidget(button);
    // Ctrl+G is added only when the form has an ActionKS list, and it fires only while focus is
    // within the form.
    if (AParts.ActionKS) {
        auto* ctrlG = new QAction(AParts.ActionKS);
        ctrlG->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
        ctrlG->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        AForm->addAction(ctrlG);
        QObject::connect(ctrlG, &QAction::triggered, ctrlG,
                         [&AGenel, ctrlG] { SafeCall([&] { AGenel.FFormKriterMenuAc(ctrlG); }); });
    }
    // The popup is remembered even when it held no menu.
    AGenel.FQzFFormExtPopup = AQzExtPopup;
}

// " (n)": the number of the class's windows open now, plus this one.
QString InstanceNumber(const TQzGenelCmp& AGenel, const TFormClass& AClass) {
    // Starting at 1 counts the window being created: with two matching windows open, the title
    // gets " (3)".
    int n = 1;
    for (QWidget* child : AGenel.MDIChildren())
        if (AClass.IsExactly(child))
            ++n;
    return QStringLiteral(" (%1)").arg(n);
}

} // namespace

QWidget* TQzGenelCmp::FormGoster(const TFormClass& FClass, QPointer<QWidget>& Form, bool Showing,
                                 bool MultiCreate, const TBrivanFormYetkiKontrol& FormYetkiKontrol,
                                 const TNotifyEvent& AssignFormHeader, QObject* QzTabMenu,
                                 bool Performans_KSY, bool Performans_VKEND, TComponent* QzExtPopup,
                                 int16_t MultiCreateDurumKodu, bool SinirsizMultiForm, TComponent* FormOwner,
                                 const TStepStateEvent& AStepState) {
    DebugViewerTrace(FClass.ClassName, QStringLiteral("FormGoster-Before"));
    // Read before anything is created, so the later maximize check sees the window that was
    // active.
    QWidget* activeBefore = ActiveMDIChild();
    if (QzTabMenu)
        TabMenu = QzTabMenu;
    // A refused permission returns Form untouched, possibly null, and skips every step state.
    if (FormYetkiKontrol && !FormYetkiKontrol(FClass, MultiCreateDurumKodu))
        return Form;
    // With SinirsizMultiForm, Form keeps what the caller passed.
    if (MultiCreate && !SinirsizMultiForm && MultiCreateDurumKodu >= 0)
        Form = FindFormClass(FClass, MultiCreateDurumKodu);
    // MultiCreate with code -1 always builds a new window, numbered by InstanceNumber.
    if (!Form || (MultiCreate && MultiCreateDurumKodu == -1)) {
        AStepState(TStepState::ssBeforeCreate);
        FormCreateTimeStep(FClass.ClassName, 0);
        Form = FClass.Create(FormOwner);
        AStepState(TStepState::ssAfterCreate);
        QWidget* form = Form;
        auto* formComponent = dynamic_cast<TComponent*>(form);
        if (DBIsUnicode() && formComponent)
            FieldToUnicode(formComponent, false);
        TCustomContextMenu::AddComponentContextMenu(formComponent);
        // Only forms exposing FormDurumKodu get the code, for example any TQzFormBaseF.
        if (MultiCreateDurumKodu >= 0 && HasProperty(form, "FormDurumKodu"))
            form->setProperty("FormDurumKodu", int(MultiCreateDurumKodu));
        if (FileSearch && formComponent)
            FileSearch->DilDosyasiYukle(formComponent, false);

        auto* header =
            formComponent
                ? dynamic_cast<TQZFormHeader*>(formComponent->FindComponent(QStringLiteral("QzFormHeader1")))
                : nullptr;
        if (header) {
            AssignFormHeader(header);
            header->OnDblClick = TNotifyEvent::Bind(this, &TQzGenelCmp::FormMinimizeMaximize);
            if (MultiCreate && MultiCreateDurumKodu == -1)
                header->SetTitle(header->Title() + InstanceNumber(*this, FClass));
        }
        // Without a header the window title is empty.
        form->setWindowTitle(header ? header->Title() : QString());
        // A tab is added only when the form is shown, a tab menu is set, and no database language
        // job is running.
        if (Showing && TabMenu && !VeritabaniDilIslemi)
            if (auto* tabs = dynamic_cast<IFormTabs*>(TabMenu))
                tabs->AddForm(form);

        TFormPreparer preparer(*this, form, Performans_KSY, Performans_VKEND);
        if (formComponent)
            preparer.Prepare(formComponent);
        const TFormParts& parts = preparer.Parts;
        PrepareNavigatorButtons(*this, parts);
        // The filter button needs an "f_" form, a status bar and a popup.
        if (NameOf(form).startsWith(QStringLiteral("f_"), Qt::CaseInsensitive) && parts.StatusBar &&
            QzExtPopup)
            AddFilterButton(*this, form, parts, QzExtPopup);
        if (parts.FormStorage && !parts.IniStorage)
            CreateJvStorage(form, parts.FormStorage);

        AStepState(TStepState::ssLoaded);
        // Sent synchronously, so the form handles it before layouts are applied and before it is
        // shown.
        QEvent loaded(MessageEventType(QZ_MSG_FORMLOADED));
        QApplication::sendEvent(form, &loaded);
        if (TUiServices::FormLayouts().DesignerActive()) {
            // The original layout is saved before Apply changes it.
            TUiServices::FormLayouts().SaveOriginal(form);
            TUiServices::FormLayouts().Apply(form);
        }
        if (Showing) {
            if (QMdiArea* area = MainMdiArea()) {
                // When the previously active window is maximized and the new form cannot maximize,
                // the old one is restored first.
                if (activeBefore && activeBefore->parentWidget() &&
                    activeBefore->parentWidget()->isMaximized() && !CanMaximize(form))
                    activeBefore->parentWidget()->showNormal();
                // QzGenelB is set before the first show, so the form's setVisible sees it; a form
                // shown outside an MDI area never gets it here.
                if (auto* base = dynamic_cast<TQzFormBaseF*>(form))
                    base->QzGenelB = this;
                QMdiSubWindow* sub = area->addSubWindow(form);
                // The subwindow is deleted on close, which also clears the caller's Form pointer.
                sub->setAttribute(Qt::WA_DeleteOnClose);
                sub->show();
            } else {
                form->show();
            }
        }
        // Posted, so the form handles it from the event loop after this call returns.
        QApplication::postEvent(form, new QEvent(MessageEventType(QZ_MSG_FORMSHOWN)));
        FormCreateTimeStep(FClass.ClassName, 1);
        if (parts.PageControl)
            SetFormShortCut(form);
        AfterFormCreateTrigger(dynamic_cast<TObject*>(form));
    } else {
        QWidget* form = Form;
        // A reused form in a subwindow is restored if minimized, otherwise activated; either way
        // it then gets the reactivated event.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
            if (sub->isMinimized())
                sub->showNormal();
            else if (sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
        }
        QApplication::postEvent(form, new QEvent(MessageEventType(QZ_MSG_FORMREACTIVATED)));
    }
    // Reached on both paths, new or reused.
    AStepState(TStepState::ssCompleted);
    DebugViewerTrace(FClass.ClassName, QStringLiteral("FormGoster-After"));
    return Form;
}
