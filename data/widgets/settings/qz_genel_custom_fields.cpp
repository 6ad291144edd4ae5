// TQzGenelCmp's custom filter fields: a group box of editors per field the user added, kept per form in
// "FilterCustField.ini" (or the one field of a "ComboOZEL" combo in "FilterCustCriter.ini").
#include "data/db/dataset.h"
#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/filter/qz_filtre_time_edit.h"
#include "data/widgets/forms/form_walk.h"
#include "data/widgets/forms/key_press_hook.h"
#include "data/widgets/settings/filter_settings.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/qz_owned.h"
#include "platform/ini_file.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The kind decides the editors. Text gets one edit and Number two calc edits. Date, Time and
// TimeStamp get two rows of date and/or time edits. None gets only the group box.
enum class TCustomKind { Text, Number, Date, Time, TimeStamp, None };

TCustomKind KindOf(TFieldType AType) {
    switch (AType) {
    case TFieldType::ftString:
    // Smallint fields get a text edit, set later to the integer field type and right-aligned.
    case TFieldType::ftSmallint:
    case TFieldType::ftWideString:
        return TCustomKind::Text;
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: // fixed-point numbers are what the servers give for NUMERIC columns
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return TCustomKind::Number;
    case TFieldType::ftDate:
        return TCustomKind::Date;
    case TFieldType::ftTime:
        return TCustomKind::Time;
    case TFieldType::ftTimeStamp:
    case TFieldType::ftDateTime:
        return TCustomKind::TimeStamp;
    default:
        return TCustomKind::None;
    }
}

// Only integer and largeint get 0 decimal places. Every other type, including smallint if it
// reached here, gets 2 and ",0.00".
bool Fractional(TFieldType AType) {
    return AType != TFieldType::ftInteger && AType != TFieldType::ftLargeint;
}

// The name a custom editor of the field gets: the field with "." as "_".
QString EditorName(const QString& APrefix, const QString& AField, const QString& ARow = QString()) {
    // Example: prefix "QzFiltreCalc_", field "T.AMOUNT" and row "_1" give
    // "QzFiltreCalc_T_AMOUNT_1".
    return APrefix + QString(AField).replace(QLatin1Char('.'), QLatin1Char('_')) + ARow;
}

// Whether the form already has the field's editors: the text edit, the first number edit, or the first
// date or time edit.
bool HasEditorsOf(const TComponent* AOwner, TCustomKind AKind, const QString& AField) {
    const auto has = [&](const char* APrefix, const char* ARow) {
        return TQzGenelCmp::FindComponent(AOwner, EditorName(QString::fromLatin1(APrefix), AField,
                                                             QString::fromLatin1(ARow))) != nullptr;
    };
    switch (AKind) {
    case TCustomKind::Text:
        return has("QzFiltre_", "");
    case TCustomKind::Number:
        return has("QzFiltreCalc_", "_1");
    case TCustomKind::Date:
    case TCustomKind::Time:
    case TCustomKind::TimeStamp:
        // A Date field has only "D" edits and a Time field only "T" edits, so either one counts.
        return has("QzFiltreD_", "_1") || has("QzFiltreT_", "_1");
    case TCustomKind::None:
        break;
    }
    return false;
}

// The widget the group boxes stack in, top to bottom: the scroll box's content.
QWidget* StackOf(QWidget* AParent) {
    QWidget* stack = AParent;
    // A scroll area gets a resizable content widget on first use, so the boxes follow the area's
    // width.
    if (auto* scroll = qobject_cast<QScrollArea*>(AParent)) {
        if (!scroll->widget()) {
            scroll->setWidget(new QWidget);
            scroll->setWidgetResizable(true);
        }
        stack = scroll->widget();
    }
    if (!stack->layout()) {
        auto* layout = new QVBoxLayout(stack);
        layout->setContentsMargins(0, 0, 0, 0);
        // The trailing stretch keeps the boxes packed at the top.
        layout->addStretch();
    }
    return stack;
}

void AddToStack(QWidget* AStack, QWidget* ABox) {
    auto* layout = qobject_cast<QBoxLayout*>(AStack->layout());
    // StackOf always leaves a layout, so one that is not a box layout just gets the box appended.
    if (!layout) {
        AStack->layout()->addWidget(ABox);
        return;
    }
    // Inserts before the last item, the stretch: with two boxes and the stretch, count 3 gives
    // index 2. max keeps an empty layout at index 0.
    layout->insertWidget(std::max(0, layout->count() - 1), ABox); // above the closing stretch
}

// What every custom editor gets.
struct TEditorSetup {
    TComponent* Owner;
    QGroupBox* Box;
    QString FieldName;
    QString FiltreGrubu;
    TKeyPressEvent KeyPress;

    template <typename Editor> Editor* Make(const QString& AName, const QRect& AGeometry) const {
        // The group box is the widget parent and the form the owner, so the editor is found by
        // name on the form and goes with the box.
        auto* editor = new Editor(Box, Owner);
        editor->SetName(AName);
        editor->F_Customized = true;
        editor->F_FieldName = FieldName;
        editor->F_FiltreGrubu = FiltreGrubu;
        SetKeyPressHandler(editor, KeyPress);
        // Text is set black on the editor itself, whatever colours the box's palette holds.
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Text, Qt::black);
        editor->setPalette(palette);
        editor->setGeometry(AGeometry);
        editor->setVisible(true);
        return editor;
    }
};

} // namespace

void TQzGenelCmp::FFormOzelFiltreCreate(const QString& GoruntuAdi, const QString& FieldName,
                                        TFieldType FieldTyp, QWidget* ParentC, const TKeyPressEvent& KeyPress,
                                        const QString& FiltreGrubu) {
    auto* parent = dynamic_cast<TComponent*>(ParentC);
    TComponent* owner = parent ? parent->Owner() : nullptr;
    // ParentC must also be a component whose owner is the form; that owner owns the box and
    // editors.
    if (!ParentC || !owner)
        return;
    const TCustomKind kind = KindOf(FieldTyp);
    // Returns when the form already has the field's first editor, so loading and adding the same
    // field twice builds one set.
    if (HasEditorsOf(owner, kind, FieldName))
        return;

    QWidget* stack = StackOf(ParentC);
    auto* box = new TQzOwned<QGroupBox>(owner, GoruntuAdi, stack);
    // The tag marks the box for removal in FFormFiltreFree.
    box->Tag = CustomFieldGroupTag;
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    box->setPalette(palette);
    // 45 pixels hold one row at top 15; 63 hold two rows at tops 15 and 38.
    box->setFixedHeight(kind == TCustomKind::Text || kind == TCustomKind::None ? 45 : 63);
    AddToStack(stack, box);

    // Editor widths follow the parent's width. With width 300 a text edit is 260 wide. A date and
    // time row puts the date at 10..220 and the time at 225..270.
    const int width = ParentC->width();
    const TEditorSetup setup{owner, box, FieldName, FiltreGrubu, KeyPress};
    // The first row takes the first filter type and the second row the second.
    const std::array<TDateFilterType, 2> rowTypes = {TDateFilterType::dftBuyukEsit,
                                                     TDateFilterType::dftKucukEsit};
    const std::array<int, 2> rowTops = {15, 38};
    switch (kind) {
    case TCustomKind::Text: {
        auto* edit = setup.Make<TQzFiltreEdit>(EditorName(QStringLiteral("QzFiltre_"), FieldName),
                                               QRect(10, 15, width - 40, 21));
        edit->F_Collate = DBCollate;
        // Only the text edit or a first-row editor carries the saved tag, so FFormOzelKriterKaydet
        // writes one entry per field.
        edit->Tag = CustomFieldSavedTag;
        if (FieldTyp == TFieldType::ftSmallint) {
            edit->F_FieldType = TQzFFieldType::ftInteger;
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        break;
    }
    case TCustomKind::Number:
        for (size_t row = 0; row < 2; ++row) {
            auto* number = setup.Make<TQzFiltreCalcEdit>(
                EditorName(QStringLiteral("QzFiltreCalc_"), FieldName, QStringLiteral("_%1").arg(row + 1)),
                QRect(10, rowTops[row], width - 40, 21));
            number->F_FilterType = rowTypes[row];
            number->DecimalPlacesAlwaysShown = true;
            number->DecimalPlaces = Fractional(FieldTyp) ? 2 : 0;
            number->DisplayFormat = Fractional(FieldTyp) ? QStringLiteral(",0.00") : QString();
            // The edit starts at 0, which CriteriaValue saves as nothing until the user enters a
            // positive value.
            number->SetValue(0);
            if (row == 0)
                number->Tag = CustomFieldSavedTag;
        }
        break;
    case TCustomKind::Date:
    case TCustomKind::Time:
    case TCustomKind::TimeStamp:
        for (size_t row = 0; row < 2; ++row) {
            const QString suffix = QStringLiteral("_%1").arg(row + 1);
            // Date shows only a date edit, Time only a time edit, and TimeStamp both side by side.
            const bool withDate = kind != TCustomKind::Time;
            const bool withTime = kind != TCustomKind::Date;
            TQzFiltreDateEdit* date = nullptr;
            TQzFiltreTimeEdit* time = nullptr;
            if (withDate) {
                date =
                    setup.Make<TQzFiltreDateEdit>(EditorName(QStringLiteral("QzFiltreD_"), FieldName, suffix),
                                                  QRect(10, rowTops[row], width - (withTime ? 90 : 40), 21));
                date->F_FilterType = rowTypes[row];
                date->SetDate(0);
                date->DatabaseType = DatabaseType;
                date->F_FieldType = DBDateType;
                if (row == 0)
                    date->Tag = CustomFieldSavedTag;
            }
            if (withTime) {
                const QRect place = withDate ? QRect(width - 75, rowTops[row], 45, 21)
                                             : QRect(10, rowTops[row], width - 45, 21);
                time = setup.Make<TQzFiltreTimeEdit>(
                    EditorName(QStringLiteral("QzFiltreT_"), FieldName, suffix), place);
                time->F_FilterType = rowTypes[row];
                time->SetTime(1.0);
                time->DatabaseType = DatabaseType;
                // In a TimeStamp row the date edit carries the saved tag, so the time edit takes
                // it only when there is no date edit.
                if (row == 0 && !withDate)
                    time->Tag = CustomFieldSavedTag;
            }
            if (date && time) {
                // Each edit in a row holds the other, linking the date and time halves of one
                // bound.
                date->F_QzFltTimeEdit = time;
                time->F_QzFltDateEdit = date;
            }
        }
        break;
    case TCustomKind::None:
        break;
    }
    // Lets the stack grow to hold the new box, so the scroll area can scroll to it.
    stack->adjustSize();
    ParentC->update();
}

void TQzGenelCmp::FFormOzelKriterKaydet(TComponent* Form) {
    if (!Form)
        return;
    const QString section = FormSection(Form);
    // A form with the custom field scroll box saves its field list. Otherwise a "ComboOZEL" combo
    // saves its one selected value.
    if (TQzGenelCmp::FindComponent(Form, QStringLiteral("SCRL_OZEL"))) {
        TMemIniFile ini(IniDizini() + QStringLiteral("FilterCustField.ini"));
        // Erasing first drops fields the user removed, so they are not rebuilt on the next load.
        ini.EraseSection(section);
        ForEachFormComponent(Form, [&](TComponent* component) {
            auto* filter = dynamic_cast<TQzFiltreControl*>(component);
            // The key is the editor name, but FFormOzelKriterYukle reads only the value, the
            // field's origin.
            if (filter && component->Tag == CustomFieldSavedTag && !component->Name().isEmpty())
                ini.WriteString(section, component->Name(), filter->F_FieldName);
        });
        ini.UpdateFile();
    } else if (auto* combo = dynamic_cast<TQzLangComboBox*>(
                   TQzGenelCmp::FindComponent(Form, QStringLiteral("ComboOZEL")))) {
        // With nothing selected, the stored value stays as it was.
        if (combo->currentIndex() < 0)
            return;
        TMemIniFile ini(IniDizini() + QStringLiteral("FilterCustCriter.ini"));
        ini.WriteString(section, QStringLiteral("Value"), combo->GetValue());
        ini.UpdateFile();
    }
}

void TQzGenelCmp::FFormOzelKriterYukle(TComponent* Form, TQzLangComboBox* SiraCombo,
                                       const QStringList& TableNames, TDataSet* DataSet,
                                       const TKeyPressEvent& KeyPress, const QStringList& FiltreGruplari) {
    if (!Form)
        return;
    const QString section = FormSection(Form);
    if (auto* scroll =
            dynamic_cast<QWidget*>(TQzGenelCmp::FindComponent(Form, QStringLiteral("SCRL_OZEL")))) {
        const TMemIniFile ini(IniDizini() + QStringLiteral("FilterCustField.ini"));
        for (const QString& key : ini.ReadSection(section)) {
            const QString origin = ini.ReadString(section, key, QString());
            // The table part before the first dot picks the filter group by position. Example:
            // "ORD.DATE" with TableNames "CUST","ORD" and groups "A","B" gives "B". An unknown
            // table gives an empty group.
            const qsizetype table = TableNames.indexOf(origin.section(QLatin1Char('.'), 0, 0));
            const QString group =
                table >= 0 && table < FiltreGruplari.size() ? FiltreGruplari[table] : QString();
            TField* field = nullptr;
            // Takes the first dataset field whose origin matches, ignoring case; it supplies the
            // field type.
            for (int i = 0; DataSet && i < DataSet->Fields().Count() && !field; ++i)
                if (GetOrigin(DataSet->Fields()[i]->Origin).compare(origin, Qt::CaseInsensitive) == 0)
                    field = DataSet->Fields()[i];
            const int entry = SiraCombo ? SiraCombo->FieldList().IndexOf(origin) : -1;
            // The field the editors filter is the one the dataset offers, not the text of the file.
            if (field && entry >= 0)
                FFormOzelFiltreCreate(SiraCombo->itemText(entry), SiraCombo->FieldList()[entry],
                                      field->DataType(), scroll, KeyPress, group);
        }
    } else if (auto* combo = dynamic_cast<TQzLangComboBox*>(
                   TQzGenelCmp::FindComponent(Form, QStringLiteral("ComboOZEL")))) {
        // Without the sort combo there is nothing to copy, so the stored choice is not applied.
        if (!SiraCombo)
            return;
        try {
            // Signals stay blocked while the list is rebuilt, so listeners see no passing indexes.
            combo->blockSignals(true);
            combo->clear();
            combo->FieldList().Clear();
            // Starts at 1, skipping the sort combo's first entry. Missing field names are padded
            // with empty strings, keeping both lists the same length.
            for (int i = 1; i < SiraCombo->count(); ++i) {
                combo->addItem(SiraCombo->itemText(i));
                combo->FieldList().Add(i < SiraCombo->FieldList().Count() ? SiraCombo->FieldList()[i]
                                                                          : QString());
            }
            const TMemIniFile ini(IniDizini() + QStringLiteral("FilterCustCriter.ini"));
            const QString stored = ini.ReadString(section, QStringLiteral("Value"), QString());
            // A stored value not in the list gives -1, leaving no selection.
            combo->setCurrentIndex(int(combo->FieldList().ToStringList().indexOf(stored)));
            combo->blockSignals(false);
            // One change signal at the end, carrying the final index.
            emit combo->currentIndexChanged(combo->currentIndex());
        } catch (const std::exception&) {
            // Signals are unblocked even when filling fails, though the list may be left
            // part-filled.
            combo->blockSignals(false);
        }
    }
}
