/*
 * Fills combo boxes, their value lists, string lists and grid pick lists from the rows of a SQL
 * query. Each public method creates its query through QueryCreate or QueryCreateIB and holds it in
 * a unique_ptr that frees it on return. The filling itself is shared: ComboVeriAktarBase for plain
 * combos, FillLangCombos for language combos, FirstColumn for pick lists. Every row goes to every
 * non-null target, so the targets stay index-aligned.
 */
#include "data/db/connection.h"
#include "data/qz_ad_query.h"
#include "data/qz_ib_query.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/ui_services.h"
#include "platform/string_list.h"

#include <QComboBox>

namespace {

// Item lists and their value lists from the rows of a query: field 0 is the text, field 1 the value
// (field 0 when the row has only one).
void FillLangCombos(TDataSet& Rows, const std::vector<TQzLangComboBox*>& Combos, bool Bos) {
    for (TQzLangComboBox* combo : Combos) {
        if (!combo)
            continue;
        // The item list and FieldList are cleared together. When Bos is set, both get an empty
        // first entry, so item index i still matches value index i.
        combo->clear();
        combo->FieldList().Clear();
        if (Bos) {
            combo->addItem(QString());
            combo->FieldList().Add(QString());
        }
    }
    // With a single field, for example a query selecting only NAME, the text also serves as the
    // value.
    const int valueField = Rows.FieldCount() > 1 ? 1 : 0;
    for (Rows.First(); !Rows.Eof(); Rows.Next())
        for (TQzLangComboBox* combo : Combos) {
            if (!combo)
                continue;
            combo->addItem(Rows.Fields()[0]->AsString());
            combo->FieldList().Add(Rows.Fields()[valueField]->AsString());
        }
}

QStringList FirstColumn(TDataSet& Rows) {
    // Collects field 0 of every row, starting from the first row.
    QStringList values;
    for (Rows.First(); !Rows.Eof(); Rows.Next())
        values << Rows.Fields()[0]->AsString();
    return values;
}

} // namespace

void TQzGenelCmp::ComboVeriAktarBase(TDataSet* DataSet, const std::vector<QComboBox*>& Combos,
                                     TStringList* Values, bool Bos) {
    // A null dataset returns before anything is cleared, so the combos keep their old items.
    if (!DataSet)
        return;
    for (QComboBox* combo : Combos)
        if (combo)
            combo->clear();
    if (Values)
        Values->Clear();
    // Values gets one blank per non-null combo, not one overall. For example, two combos with Bos
    // and three rows give Values 2 + 6 = 8 entries.
    for (QComboBox* combo : Combos) {
        if (!combo || !Bos)
            continue;
        combo->addItem(QStringLiteral(" "));
        if (Values)
            Values->Add(QStringLiteral(" "));
    }
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
        for (QComboBox* combo : Combos) {
            if (!combo)
                continue;
            combo->addItem(DataSet->Fields()[0]->AsString());
            // A row with one field adds an empty value, unlike FillLangCombos, which reuses field
            // 0.
            if (Values)
                Values->Add(DataSet->FieldCount() > 1 ? DataSet->Fields()[1]->AsString() : QString());
        }
    // The dataset is closed after reading, including one passed in by the caller.
    DataSet->Close();
}

void TQzGenelCmp::ComboVeriAktar(TConnection* Connection, const QString& SQL, TStringList* Values, bool Bos,
                                 const std::vector<QComboBox*>& Combos) {
    // The query is freed when this method returns, after ComboVeriAktarBase has read and closed
    // it.
    std::unique_ptr<TQzAdQuery> query = QueryCreate(Connection, SQL);
    ComboVeriAktarBase(query.get(), Combos, Values, Bos);
}

void TQzGenelCmp::ComboVeriAktarIB(TConnection* Connection, const QString& SQL, TStringList* Values, bool Bos,
                                   const std::vector<QComboBox*>& Combos) {
    std::unique_ptr<TQzIBQuery> query = QueryCreateIB(Connection, SQL);
    ComboVeriAktarBase(query.get(), Combos, Values, Bos);
}

void TQzGenelCmp::ComboVeriAktarB(TConnection* Connection, const QString& SQL,
                                  const std::vector<TQzLangComboBox*>& Combos) {
    std::unique_ptr<TQzAdQuery> query = QueryCreate(Connection, SQL);
    FillLangCombos(*query, Combos, false);
}

void TQzGenelCmp::ComboVeriAktarC(TConnection* Connection, const QString& SQL, bool Bos,
                                  const std::vector<TQzLangComboBox*>& Combos) {
    std::unique_ptr<TQzAdQuery> query = QueryCreate(Connection, SQL);
    FillLangCombos(*query, Combos, Bos);
}

void TQzGenelCmp::StringsVeriAktar(TConnection* Connection, const QString& SqlStr, bool Bos,
                                   const std::vector<TStringList*>& Strings) {
    // Field n goes to list n. Lists beyond the field count get only the Bos blank, and fields
    // beyond the list count are ignored. BeginUpdate and EndUpdate bracket all the changes.
    std::unique_ptr<TQzAdQuery> query = QueryCreate(Connection, SqlStr);
    for (TStringList* list : Strings) {
        if (!list)
            continue;
        list->BeginUpdate();
        list->Clear();
        if (Bos)
            list->Add(QString());
    }
    for (query->First(); !query->Eof(); query->Next())
        for (int n = 0; n < int(Strings.size()) && n < query->FieldCount(); ++n)
            if (TStringList* list = Strings[size_t(n)])
                list->Add(query->Fields()[n]->AsString());
    for (TStringList* list : Strings)
        if (list)
            list->EndUpdate();
}

void TQzGenelCmp::PickListVeriAktar(TConnection* Connection, const QString& SQLStr, IQzDataGrid* Grid,
                                    int Column) {
    if (!Grid)
        return;
    // The pick list is cleared before the query is created, so the column is left empty if query
    // creation throws.
    Grid->SetColumnPickList(Column, {});
    std::unique_ptr<TQzAdQuery> query = QueryCreate(Connection, SQLStr);
    Grid->SetColumnPickList(Column, FirstColumn(*query));
}

void TQzGenelCmp::PickListVeriAktarIB(TConnection* Connection, const QString& SQLStr, IQzDataGrid* Grid,
                                      int Column) {
    if (!Grid)
        return;
    // Same as PickListVeriAktar, but the rows come from QueryCreateIB.
    Grid->SetColumnPickList(Column, {});
    std::unique_ptr<TQzIBQuery> query = QueryCreateIB(Connection, SQLStr);
    Grid->SetColumnPickList(Column, FirstColumn(*query));
}
