// TQzGenelCmp's sort members: the sort page, its combos filled from the field origins, the form's record of
// "FilterSort.Ini" and the ORDER BY clause.
#include "data/db/dataset.h"
#include "data/qz_ad_query.h"
#include "data/qz_ib_query.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/forms/form_walk.h"
#include "data/widgets/forms/key_press_hook.h"
#include "data/widgets/sort/filter_sort_file.h"
#include "data/widgets/sort/fr_filtre_siralama.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/qz_owned.h"

#include <QCheckBox>
#include <QCollator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

const QString SortFileName = QStringLiteral("FilterSort.Ini");

struct TSortEntry {
    QString Text;
    QString Origin;
};

// Pairs each item text with the origin at the same index; an item without a value gets an empty
// origin.
std::vector<TSortEntry> Entries(const QComboBox& ACombo, const TStringList& AValues) {
    std::vector<TSortEntry> entries;
    for (int i = 0; i < ACombo.count(); ++i)
        entries.push_back({ACombo.itemText(i), i < AValues.Count() ? AValues[i] : QString()});
    return entries;
}

// Rebuilds the combo and its values in the entries' order, so item i and value i stay paired.
void Refill(QComboBox& ACombo, TStringList& AValues, const std::vector<TSortEntry>& AEntries) {
    ACombo.clear();
    AValues.Clear();
    for (const TSortEntry& entry : AEntries) {
        ACombo.addItem(entry.Text);
        AValues.Add(entry.Origin);
    }
}

// The display text of a user-defined field ("OZELALANTANIM_<code>"): its title in the custom-field query.
QString CustomFieldTitle(TComponent* AQuery, const TField& AField, const QString& AText) {
    auto* query = dynamic_cast<TDataSet*>(AQuery);
    if (!query || !query->Active())
        return AText;
    // The code is what follows the first underscore of the field name: "OZELALANTANIM_12" gives
    // "12".
    const QString code = AField.FieldName().section(QLatin1Char('_'), 1);
    if (!query->Locate(QStringLiteral("BLKODU"), code))
        return AText;
    return query->FieldByName(QStringLiteral("BASLIK"))->AsString();
}

QString SortKey(TComponent* AForm, const QString& APrefix) {
    // A sort frame is keyed by the form that holds it, so the frame and its form share one record.
    TComponent* keyed = dynamic_cast<TFR_FiltreSiralama*>(AForm) ? ParentForm(AForm) : AForm;
    // The key is cut to the file's key length, so the key looked up equals the key stored.
    return (APrefix + ComponentClassName(keyed)).left(TFilterSortFile::KeyLength);
}

} // namespace

// The sheet and the frame are owned by the owner of the tab widget; PageIndex -1 appends the tab,
// any other index inserts it there.
QWidget* TQzGenelCmp::CreateFilterSortPage(QTabWidget* Page, int PageIndex, const TKeyPressEvent& KeyPress) {
    auto* pageComponent = dynamic_cast<TComponent*>(Page);
    TComponent* owner = pageComponent ? pageComponent->Owner() : nullptr;
    auto* sheet = new TQzOwned<QWidget>(owner);
    sheet->SetName(QStringLiteral("TabSIRA"));
    const QString caption = _(QStringLiteral("Sıralama"));
    if (PageIndex == -1)
        Page->addTab(sheet, caption);
    else
        Page->insertTab(PageIndex, sheet, caption);
    auto* frame = new TFR_FiltreSiralama(owner, sheet);
    frame->SetName(QStringLiteral("FR_FilterSort1"));
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(frame);
    layout->addStretch();
    // Each of the five combos and reverse boxes gets the caller's key handler.
    for (int i = 0; i < 5; ++i) {
        SetKeyPressHandler(frame->ComboSIRA[size_t(i)], KeyPress);
        SetKeyPressHandler(frame->CheckTERS[size_t(i)], KeyPress);
    }
    return sheet;
}

// Fills the first combo from the dataset, sorts it, puts the empty choice first and copies the
// result into the other combos. If the list is empty or its first combo is null, it returns before
// touching any combo.
void TQzGenelCmp::FFormSiralamaComboAktar(TDataSet* DataSet, const std::vector<TQzLangComboBox*>& Combos) {
    if (Combos.empty() || !Combos.front())
        return;
    for (TQzLangComboBox* combo : Combos) {
        combo->clear();
        combo->FieldList().Clear();
        // Updates stay off until every combo is filled, then each is turned back on in the last
        // loop.
        combo->setUpdatesEnabled(false);
    }
    TQzLangComboBox& first = *Combos.front();
    if (DataSet) {
        std::set<QString> tables;
        const TFields& fields = DataSet->Fields();
        // Collects the distinct table parts (before the first '.') of all non-empty origins.
        for (int i = 0; i < fields.Count(); ++i)
            if (!fields[i]->Origin.trimmed().isEmpty())
                tables.insert(GetOrigin(fields[i]->Origin).section(QLatin1Char('.'), 0, 0));
        for (int i = 0; i < fields.Count(); ++i) {
            TField* field = fields[i];
            const QString origin = GetOrigin(field->Origin);
            // Fields without an origin and blob fields are never offered for sorting.
            if (field->Origin.trimmed().isEmpty() || field->IsBlob())
                continue;
            QString text = _(origin);
            // With two or more tables, each text names its table: origin "STOK.ADI" becomes its
            // text plus " (" and the text for "STOK" and ")".
            if (tables.size() >= 2)
                text += QStringLiteral(" (") + _(origin.section(QLatin1Char('.'), 0, 0)) + QLatin1Char(')');
            if (text.contains(QStringLiteral("OZELALANTANIM_")))
                text = CustomFieldTitle(OzelAlanQuery, *field, text);
            first.addItem(text);
            first.FieldList().Add(origin);
        }
    }
    // The list is sorted before "Yok" is inserted, so the empty choice always stays at index 0
    // with an empty origin.
    FFormSiraComboSirala(&first);
    first.insertItem(0, _(QStringLiteral("Yok")));
    first.FieldList().Insert(0, QString());
    for (TQzLangComboBox* combo : Combos) {
        if (combo != &first) {
            for (int i = 0; i < first.count(); ++i)
                combo->addItem(first.itemText(i));
            // The other combos share the first combo's texts and origins, so an index means the
            // same field in all five.
            combo->SetFieldList(first.FieldList());
        }
        combo->setUpdatesEnabled(true);
    }
}

// Only the two combo kinds with value lists are sorted; any other combo is left as it is.
void TQzGenelCmp::FFormSiraComboSirala(QComboBox* Combo) {
    TStringList* values = nullptr;
    if (auto* sortCombo = dynamic_cast<TQzLangComboBox*>(Combo))
        values = &sortCombo->FieldList();
    else if (auto* filterCombo = dynamic_cast<TQzFiltreComboBox*>(Combo))
        values = &filterCombo->Values();
    if (!values)
        return;
    std::vector<TSortEntry> entries = Entries(*Combo, *values);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, compares case-insensitively by locale and breaks ties by origin, so
    // equal texts from different tables keep a fixed order.
    std::stable_sort(entries.begin(), entries.end(), [&collator](const TSortEntry& a, const TSortEntry& b) {
        const int byText = collator.compare(a.Text, b.Text);
        return byText != 0 ? byText < 0 : collator.compare(a.Origin, b.Origin) < 0;
    });
    Refill(*Combo, *values, entries);
}

// Saves each combo's origin and box state under the form's key; a missing or null combo leaves its
// field empty, and a missing box counts as not reversed. Store's errors propagate.
void TQzGenelCmp::FFormSiralamaKaydet(TComponent* Form, const std::vector<TQzLangComboBox*>& Combos,
                                      const std::vector<QCheckBox*>& Checks, const QString& Prefix) {
    TFilterSortRecord record;
    record.Key = SortKey(Form, Prefix);
    for (size_t i = 0; i < record.Fields.size(); ++i) {
        if (i < Combos.size() && Combos[i])
            record.Fields[i] = Combos[i]->GetValue();
        record.Reverse[i] = i < Checks.size() && Checks[i] && Checks[i]->isChecked();
    }
    TFilterSortFile(IniDizini() + SortFileName).Store(record);
}

void TQzGenelCmp::FFormSiralamaYukle(TComponent* Form, const std::vector<TQzLangComboBox*>& Combos,
                                     const std::vector<QCheckBox*>& Checks, const QString& Prefix) {
    // Find raises read errors; a missing file or key gives no record.
    const std::optional<TFilterSortRecord> record =
        TFilterSortFile(IniDizini() + SortFileName).Find(SortKey(Form, Prefix));
    for (size_t i = 0; i < size_t(TFilterSortRecord::FieldCount); ++i) {
        if (i < Combos.size() && Combos[i]) {
            // Without a record every combo goes to the empty choice at index 0 and every box is
            // cleared.
            int index = 0;
            if (record) {
                const QStringList origins = Combos[i]->FieldList().ToStringList();
                // The saved origin is looked up in the combo's own origins, so it still works
                // after the list was sorted differently.
                index = int(origins.indexOf(record->Fields[i]));
            }
            Combos[i]->setCurrentIndex(index);
        }
        if (i < Checks.size() && Checks[i])
            Checks[i]->setChecked(record && record->Reverse[i]);
    }
}

// Builds the ORDER BY clause from the combos named with Prefix. For example, combo 1 "STOK.ADI"
// reversed and combo 2 "STOK.KOD" give "ORDER BY  STOK.ADI DESC, STOK.KOD". The clause is added to
// the query's SQL for either query kind and also returned, and an empty string is returned when
// nothing is chosen.
QString TQzGenelCmp::FFormSiralamaSQLAktar(TComponent* Form, TDataSet* DataSet, const QString& Prefix) {
    TComponent* container = SortContainer(Form);
    const auto combo = [&](int i) {
        return container ? dynamic_cast<TQzLangComboBox*>(
                               container->FindComponent(Prefix + QStringLiteral("ComboSIRA%1").arg(i)))
                         : nullptr;
    };
    // With no first combo there is no sort page, so nothing is built.
    if (!combo(1))
        return {};
    QStringList added;
    QString clause;
    for (int i = 1; i <= 5; ++i) {
        const TQzLangComboBox* sortCombo = combo(i);
        // Index 0 is the empty choice, and -1 means no choice.
        if (!sortCombo || sortCombo->currentIndex() <= 0)
            continue;
        const QString origin = sortCombo->GetValue();
        // Only an origin already in the clause is dropped, not one whose text holds another's.
        if (origin.trimmed().isEmpty() || added.contains(origin))
            continue;
        added << origin;
        // The container is never null here, because combo(1) was found in it.
        const auto* reverse =
            dynamic_cast<QCheckBox*>(container->FindComponent(Prefix + QStringLiteral("CheckTERS%1").arg(i)));
        clause += QLatin1Char(' ') + origin +
                  (reverse && reverse->isChecked() ? QStringLiteral(" DESC") : QString()) + QLatin1Char(',');
    }
    // Drops the trailing comma of the last item.
    clause.chop(1);
    if (clause.isEmpty())
        return {};
    const QString orderBy = QStringLiteral("ORDER BY ") + clause;
    if (auto* query = dynamic_cast<TQzAdQuery*>(DataSet))
        query->SQL().Add(orderBy);
    else if (auto* ibQuery = dynamic_cast<TQzIBQuery*>(DataSet))
        ibQuery->SQL().Add(orderBy);
    return orderBy;
}
