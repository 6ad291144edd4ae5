/*
 * Builds a grouped table from the dataset behind a grid and hands it to a chart form. SetComponent
 * stores the components and reads the report names from the ini file; IniFileYukle turns one saved
 * report into GroupField and VerilerList, resolving stored names through AlanBul, while the second
 * Onizleme builds the same state from columns it is given. Onizleme fills the series arrays,
 * creates or reuses the chart form and, when shown modally, calls Filtrele. Filtrele runs
 * PrepareTable, which takes its rows from one grouped query when the source is a connected query
 * and a statement can be made, and otherwise groups in memory by walking the source. The table
 * lives in FDescDs, and every group and value field must be resolved before Filtrele runs.
 */
#include "ui/reports/qz_grid_grf_rapor.h"

#include "data/db/qz_memory_data.h"
#include "data/qz_ad_query.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/format.h"
#include "platform/string_list.h"
#include "ui/charts/qz_grafik_f.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/reports/grf_group_labels.h"
#include "ui/reports/grf_memory_grouping.h"
#include "ui/reports/grf_rapor_file.h"
#include "ui/reports/grf_rapor_sql.h"

#include <algorithm>

namespace {

// The name a field goes into a statement with: its origin, else its field name; none for calculated
// fields and names that are no column references.
QString SqlName(const TField* Field) {
    // A null or calculated field gives an empty name.
    if (!Field || Field->IsCalculated())
        return {};
    const QString origin = Field->Origin.trimmed();
    // A set origin decides on its own: an origin that is no column reference gives an empty name
    // and does not fall back to the field name.
    if (!origin.isEmpty())
        return IsGrfColumnRef(origin) ? origin : QString();
    return IsGrfColumnRef(Field->FieldName()) ? Field->FieldName() : QString();
}

// A column of the grouped table made like a source column: same class (a timestamp becomes a date-time),
// layout, formats and text handler.
TField* CopyColumn(const TField& Source, const QString& Name, TFieldType Type = TFieldType::ftUnknown) {
    // ftUnknown means "take the source's class"; a timestamp source gives a date-time column.
    if (Type == TFieldType::ftUnknown)
        Type = Source.DataType() == TFieldType::ftTimeStamp ? TFieldType::ftDateTime : Source.DataType();
    TField* field = NewFieldLike(Source, Type);
    field->SetFieldName(Name);
    // The copy belongs to the grouped table, so it carries no origin from the source statement.
    field->Origin.clear();
    // Keeping the text handler makes grouped values display the way the source column's values do.
    field->OnGetText = Source.OnGetText;
    return field;
}

// A value column: a count holds whole numbers, a sum of whole numbers a 64-bit one (a sum outgrows the
// source's own size), any other sum the source's class.
TField* ValueColumn(const TField& Source, const QString& Name, int IslemTuru) {
    // Every kind other than 1 is treated as a count: a plain integer with no text handler or
    // display format, since a count has none of the source value's meaning.
    if (IslemTuru != 1) {
        TField* field = CopyColumn(Source, Name, TFieldType::ftInteger);
        field->OnGetText = nullptr;
        field->DisplayFormat.clear();
        return field;
    }
    // An ftInteger source summed gives ftLargeint; a source whose type IsFloatType accepts keeps
    // that type; any other type becomes ftFloat.
    if (IsIntegerType(Source.DataType()))
        return CopyColumn(Source, Name, TFieldType::ftLargeint);
    return CopyColumn(Source, Name, IsFloatType(Source.DataType()) ? Source.DataType() : TFieldType::ftFloat);
}

// True only for date-time classes that are neither ftDate nor ftTime; the result goes to the
// grouped statement as the group's third value.
bool IsDayField(const TField* Field) {
    return Field && IsDateTimeType(Field->DataType()) && Field->DataType() != TFieldType::ftDate &&
           Field->DataType() != TFieldType::ftTime;
}

} // namespace

TQzGridGrfRapor::TQzGridGrfRapor(TComponent* AOwner) : TComponent(AOwner) {}

// The form is closed before the table is released, because the form was given a raw pointer into
// FDescDs by GrafikAyarla.
TQzGridGrfRapor::~TQzGridGrfRapor() {
    CloseChartForm();
    FDescDs.reset();
}

QString TQzGridGrfRapor::Translate(const QString& Text) const {
    return QzGenel ? QzGenel->_(Text) : Text;
}

// A wait form is used only when the chart is shown on its own (not embedded) and a grid is set; it
// is the grid's top-level window.
QWidget* TQzGridGrfRapor::WaitForm() const {
    return QzGrid && !FParentKontrol ? QzGrid->window() : nullptr;
}

// ---- small routines

QString TQzGridGrfRapor::AfterDot(const QString& Name) {
    // Only the first dot splits: "T.TUTAR" gives "TUTAR", "a.b.c" gives "b.c", and a name with no
    // dot comes back whole.
    const qsizetype dot = Name.indexOf(u'.');
    return dot < 0 ? Name : Name.mid(dot + 1);
}

QString TQzGridGrfRapor::AlanBaslik(const TField* Field) const {
    if (!Field)
        return {};
    // Only the first grid column bound to the field is consulted; a blank title there stops the
    // search and falls through to the translated field name rather than trying later columns.
    if (QzGrid)
        for (int i = 0; i < QzGrid->GridColumns().Count(); ++i) {
            const TQzColumn* column = QzGrid->GridColumns().Items(i);
            if (column->Field() == Field) {
                if (!column->Look.TitleCaption.trimmed().isEmpty())
                    return column->Look.TitleCaption;
                break;
            }
        }
    return Translate(Field->FieldName());
}

TField* TQzGridGrfRapor::AlanBul(const QString& Name) const {
    if (!SourceDS)
        return nullptr;
    // Every field is checked and the loop does not stop at a match, so when several fields match,
    // the last one in field order wins.
    const QString first = GrfPiece(Name, 1, u'.');
    TField* found = nullptr;
    for (TField* field : SourceDS->Fields())
        if (field->FieldName().compare(first, Qt::CaseInsensitive) == 0 ||
            (!field->Origin.isEmpty() && field->Origin.compare(Name, Qt::CaseInsensitive) == 0))
            found = field;
    return found;
}

// ---- report file

void TQzGridGrfRapor::SetComponent(TQzGenelCmp* AQzGenel, TDataSet* ADataSet, TQZRXDBGrid* AQzGrid,
                                   const QString& AIniFilename) {
    // With no component given, the process-wide one is used.
    QzGenel = AQzGenel ? AQzGenel : GlobalQzGenel;
    SourceDS = ADataSet;
    QzGrid = AQzGrid;
    FIniFilename = AIniFilename;
    // The list of names is rebuilt on every call, so a new ini file name takes effect at once.
    LoadRaporlar();
}

void TQzGridGrfRapor::LoadRaporlar() {
    // Only the names are read here; a report's definition is read later by IniFileYukle.
    RaporlarList.clear();
    for (const QString& name : TGrfRaporFile(FIniFilename).RaporAdlari()) {
        auto rapor = std::make_unique<TRapor>();
        rapor->RaporAdi = name;
        RaporlarList.push_back(std::move(rapor));
    }
}

void TQzGridGrfRapor::RaporStringsYukle(QStringList& AStrings, bool Sorted) const {
    AStrings.clear();
    for (const auto& rapor : RaporlarList)
        AStrings << rapor->RaporAdi;
    if (Sorted)
        AStrings.sort(Qt::CaseInsensitive);
}

void TQzGridGrfRapor::IniFileYukle(const QString& ARaporAdi) {
    // RaporAdi is set and the values are cleared even when the file has no entry; AnalizTipi and
    // GroupField then keep what they held before.
    RaporAdi = ARaporAdi;
    VerilerList.clear();
    const QString value = TGrfRaporFile(FIniFilename).Value(ARaporAdi);
    if (value.isEmpty())
        return;
    const TGrfRaporTanim tanim = ParseGrfRaporValue(ARaporAdi, value);
    AnalizTipi = tanim.AnalizTipi;
    GroupField.GrupFieldName = tanim.GrupFieldName;
    // A name that resolves to no field leaves SourceField null; PrepareTable throws later, naming
    // the stored name.
    GroupField.SourceField = AlanBul(tanim.GrupFieldName);
    for (const TGrfRaporDeger& d : tanim.Degerler) {
        auto veri = std::make_unique<TVeri>();
        veri->FieldName = d.FieldName;
        veri->Islem_Turu = d.IslemTuru;
        veri->Color = d.Color;
        veri->SourceField = AlanBul(d.FieldName);
        VerilerList.push_back(std::move(veri));
    }
}

void TQzGridGrfRapor::RaporSil(const QString& ARaporAdi) {
    // Only the file changes; RaporlarList keeps the name until LoadRaporlar runs again.
    TGrfRaporFile(FIniFilename).Delete(ARaporAdi);
}

// ---- showing

QString TQzGridGrfRapor::ValueColumnName(const TVeri& Veri) const {
    // A field taken twice (its sum and its count) gets a column of its own each time: "_2", "_3", ...
    const auto base = [](const TVeri& V) {
        // The resolved field's name when there is one, else the stored name after its first dot.
        return V.SourceField ? V.SourceField->FieldName() : AfterDot(V.FieldName);
    };
    const QString name = base(Veri);
    // Only earlier entries are counted, case-insensitively. For [TUTAR sum, ADET, TUTAR count],
    // the third entry gets "TUTAR_2", and a fourth TUTAR would get "TUTAR_3". Because of this,
    // FillArrays, GroupedQuery, PrepareTable and SetChartCaptions all derive the same name. Veri
    // must be an entry of VerilerList; otherwise every entry is counted.
    int seen = 0;
    for (const auto& veri : VerilerList) {
        if (veri.get() == &Veri)
            break;
        seen += base(*veri).compare(name, Qt::CaseInsensitive) == 0;
    }
    return seen == 0 ? name : name + u'_' + QString::number(seen + 1);
}

void TQzGridGrfRapor::FillArrays() {
    // Series are ordered by caption, case-insensitively; the stable sort keeps list order among
    // equal captions.
    std::vector<std::pair<QString, int>> order;
    for (size_t i = 0; i < VerilerList.size(); ++i)
        order.emplace_back(AlanBaslik(VerilerList[i]->SourceField), int(i));
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    // The four lists run in parallel: position k of Values, Titles, VFormats and AColor describes
    // one series.
    Values.clear();
    Titles.clear();
    VFormats.clear();
    AColor.clear();
    for (const auto& [caption, index] : order) {
        const TVeri& veri = *VerilerList[size_t(index)];
        Values << ValueColumnName(veri);
        QString title = caption;
        // A given column bound to the same field overrides the caption; when several match, the
        // last one wins.
        for (const TGrfStnList& column : FGrfSutunList)
            if (column.Field && column.Field == veri.SourceField)
                title = column.Title;
        Titles << title;
        // An empty format is pushed for each series so that VFormats stays as long as the other
        // lists.
        VFormats << QString();
        AColor.push_back(TColor(veri.Color));
    }
}

void TQzGridGrfRapor::CloseChartForm() {
    if (!QzGrafikF)
        return;
    // The pointer is cleared before CloseEvent and delete, so code reached while closing sees no
    // form.
    TQzGrafikF* form = QzGrafikF;
    QzGrafikF = nullptr;
    form->CloseEvent();
    delete form;
}

void TQzGridGrfRapor::Onizleme(QWidget* AParentControl) {
    // A parent control means an embedded chart; without one the chart is shown modally and dropped
    // afterwards.
    FParentKontrol = AParentControl != nullptr;
    QWidget* waitForm = WaitForm();
    bool waiting = false;
    // endWait can be called any number of times: the flag makes sure a wait is ended only if it
    // was started.
    auto endWait = [&] {
        if (waiting && QzGenel)
            QzGenel->FFormFiltreBitir(waitForm, nullptr);
        waiting = false;
    };
    try {
        // The empty-data check applies only to the modal path.
        if (!FParentKontrol && (!SourceDS || !SourceDS->Active() || SourceDS->IsEmpty())) {
            if (QzGenel)
                QzGenel->MesajBilgi(Translate(QStringLiteral("Listelenmiş kayıt bulunamadı.")));
            return;
        }
        if (waitForm && QzGenel) {
            QzGenel->FFormFiltreBasla(waitForm, nullptr, QString());
            waiting = true;
        }
        // An existing form, for example one still embedded from an earlier call, is reused.
        if (!QzGrafikF) {
            QzGrafikF = new TQzGrafikF(this);
            if (QzGenel)
                QzGenel->ControlDilYukle(QzGrafikF);
        }
        QzGrafikF->FooterShow = FooterShow;
        FillArrays();
        // In the modal path the table is built before the wait ends and before ShowModal blocks;
        // with GrfShowing false the form is prepared but never shown, then closed below.
        if (!FParentKontrol) {
            QzGrafikF->setWindowState(Qt::WindowMaximized);
            QzGrafikF->StorageKontrolAyarla(RaporAdi, QzGrid);
            Filtrele();
            endWait();
            if (GrfShowing)
                QzGrafikF->ShowModal();
        }
        // The event fires on both paths; in the modal path it runs after ShowModal returns. In the
        // embedded path no table is built in this call.
        OnAfterGrfForm(QzGrafikF);
        if (FParentKontrol)
            QzGrafikF->ParentKontrolAyarla(AParentControl);
    } catch (const EAbort&) {
        endWait();
    } catch (const std::exception& e) {
        endWait();
        if (GrfShowing && QzGenel)
            QzGenel->MesajBilgi(Translate(QStringLiteral("Programda bir hatayla karşılaşıldı!..")) + u'\n' +
                                ExceptionMessage(e));
    }
    // After a modal show the form and its table are released; an embedded form keeps both.
    if (!FParentKontrol) {
        CloseChartForm();
        FDescDs.reset();
    }
    // This covers the normal path; the modal path has already ended its wait.
    endWait();
}

void TQzGridGrfRapor::Onizleme(const QString& ARaporAdi, int AAnalizTipi, QWidget* AParentControl,
                               const std::vector<TGrfStnList>& AGrfSutunList, const QString& AGroupTitle,
                               TField* AGroupField) {
    FParentKontrol = AParentControl != nullptr;
    RaporAdi = ARaporAdi;
    // This overload takes the component from SetQzGenel, not from SetComponent.
    QzGenel = SetQzGenel ? SetQzGenel : GlobalQzGenel;
    // The source is the group field's dataset; with no group field it stays null, and the modal
    // path then shows the empty-data message.
    SourceDS = AGroupField ? AGroupField->DataSet() : nullptr;
    AnalizTipi = AAnalizTipi;
    GroupField.GrupFieldName = AGroupField ? AGroupField->FieldName() : QString();
    GroupField.SourceField = AGroupField;
    GroupField.GrupFieldTitle = AGroupTitle;
    // The given columns are kept for the titles used by FillArrays and SetChartCaptions.
    FGrfSutunList = AGrfSutunList;
    VerilerList.clear();
    for (const TGrfStnList& column : AGrfSutunList) {
        auto veri = std::make_unique<TVeri>();
        veri->FieldName = column.Field ? column.Field->FieldName() : QString();
        veri->SourceField = column.Field;
        veri->Color = int(column.Color);
        veri->Islem_Turu = column.Islem_Turu;
        VerilerList.push_back(std::move(veri));
    }
    Onizleme(AParentControl);
}

// ---- the grouped table

void TQzGridGrfRapor::Filtrele() {
    if (!QzGrafikF)
        return;
    // The old table is released first, so when PrepareTable throws, FDescDs stays empty.
    FDescDs.reset();
    FDescDs = PrepareTable();
    QzGrafikF->GrafikAyarla(FDescDs.get(), GrfGroupColumn, RaporAdi, AColor, VFormats, Titles, Values);
    SetChartCaptions();
}

void TQzGridGrfRapor::SetChartCaptions() {
    TQZRXDBGrid* grid = QzGrafikF->QZRXDBGrid1;
    // Each caption goes both to the table field's display label and to the chart grid's column
    // title; either one may be missing.
    auto caption = [&](const QString& FieldName, const QString& Text) {
        if (TField* field = FDescDs ? FDescDs->FindField(FieldName) : nullptr)
            field->SetDisplayLabel(Text);
        if (TQzColumn* column = grid->GridColumns().FindFieldIgnoreCase(FieldName))
            column->Look.TitleCaption = Text;
    };
    // Value captions come first; the given columns' titles then override them by field name. For a
    // repeated field, only the un-numbered column is reached, because "TUTAR_2" is not the field's
    // name.
    for (const auto& veri : VerilerList)
        if (veri->SourceField)
            caption(ValueColumnName(*veri), AlanBaslik(veri->SourceField));
    for (const TGrfStnList& column : FGrfSutunList)
        if (column.Field)
            caption(column.Field->FieldName(), column.Title);
    // A non-blank given group title wins; otherwise the source group field's caption is used.
    caption(GrfGroupColumn, !GroupField.GrupFieldTitle.trimmed().isEmpty()
                                ? GroupField.GrupFieldTitle
                                : AlanBaslik(GroupField.SourceField));
    // The viewport is repainted because column titles were changed directly.
    grid->viewport()->update();
}

std::unique_ptr<TQuery> TQzGridGrfRapor::GroupedQuery() {
    auto* source = dynamic_cast<TQuery*>(SourceDS);
    // A grouped statement is possible only for a TQuery with a connection and a general component;
    // a null result makes the caller group in memory.
    if (!source || !source->Connection() || !QzGenel)
        return nullptr;
    TGrfSqlGrup grup{SqlName(GroupField.SourceField), AnalizTipi, IsDayField(GroupField.SourceField)};
    std::vector<TGrfSqlDeger> degerler;
    for (const auto& veri : VerilerList)
        degerler.push_back({SqlName(veri->SourceField), ValueColumnName(*veri), veri->Islem_Turu});
    TStringList lines(source->SQL().ToStringList());
    // The FROM part is taken from the source's statement after QueryMathAyarlaBase has processed
    // its lines.
    const QString from = GrfFromPart(QzGenel->QueryMathAyarlaBase(&lines));
    QString sql = GrfGroupedSql(QzGenel->DatabaseType, grup, degerler, from);
    // An empty text means no grouped statement could be made.
    if (sql.isEmpty())
        return nullptr;
    // For a TQzAdQuery, each name=value pair of its alias list is substituted into the statement.
    if (auto* ad = dynamic_cast<TQzAdQuery*>(SourceDS)) {
        QStringList names, aliases;
        for (int i = 0; i < ad->AliasList.Count(); ++i) {
            names << ad->AliasList.Names(i);
            aliases << ad->AliasList.ValueFromIndex(i);
        }
        sql = QzGenel->AliasReplaceStr(sql, names, aliases);
    }
    // Any error while creating or opening the query also returns null, so the rows are then
    // grouped in memory. LastGroupedSql is set only after a successful open.
    try {
        std::unique_ptr<TQuery> query = QzGenel->QueryCreate(source->Connection(), QString(), false, this);
        query->SQL().SetText(sql);
        // The source's filter values: the grouped text keeps its parameters.
        query->Params().AssignValues(source->Params());
        query->Open();
        query->Tag = 1;
        LastGroupedSql = sql;
        return query;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TQzMemoryData> TQzGridGrfRapor::PrepareTable() {
    // Cleared first, so it stays empty when the rows are grouped in memory.
    LastGroupedSql.clear();
    // Every field is checked before any column is built.
    if (!SourceDS)
        throw Exception(Translate(QStringLiteral("Listelenmiş kayıt bulunamadı.")));
    if (!GroupField.SourceField)
        throw Exception(Translate(QStringLiteral("Gruplanacak veri alanı bulunamadı: ")) +
                        GroupField.GrupFieldName);
    for (const auto& veri : VerilerList)
        if (!veri->SourceField)
            throw Exception(Translate(QStringLiteral("Veri alanı bulunamadı: ")) + veri->FieldName);
    // Only analysis types up to atHaftaninGunu try the grouped query; the others always group in
    // memory.
    std::unique_ptr<TQuery> grouped = AnalizTipi <= atHaftaninGunu ? GroupedQuery() : nullptr;

    auto table = std::make_unique<TQzMemoryData>(this);
    TField* groupColumn = nullptr;
    // Hour and weekday groups are integer keys, periods are fixed-size text keys, and any other
    // type copies the source group field.
    if (AnalizTipi == atSaatlik || AnalizTipi == atHaftaninGunu) {
        groupColumn = NewField(TFieldType::ftInteger);
        groupColumn->SetFieldName(GrfGroupColumn);
        groupColumn->SetDisplayLabel(Translate(QStringLiteral("Gruplama")));
    } else if (AnalizTipi >= atGunluk && AnalizTipi <= atYillik) {
        // The period key of the database's period function; the grouping in memory writes the same.
        groupColumn = NewField(TFieldType::ftString);
        groupColumn->SetFieldName(GrfGroupColumn);
        groupColumn->SetSize(GrfPeriodKeySize);
    } else {
        groupColumn = CopyColumn(*GroupField.SourceField, GrfGroupColumn);
    }
    // The columns are attached to the table before Open. The DescField pointers belong to the
    // table and stay valid only while it lives.
    groupColumn->SetDataSet(table.get());
    GroupField.DescField = groupColumn;
    std::vector<TField*> valueColumns;
    for (const auto& veri : VerilerList) {
        TField* column = ValueColumn(*veri->SourceField, ValueColumnName(*veri), veri->Islem_Turu);
        column->SetDataSet(table.get());
        veri->DescField = column;
        valueColumns.push_back(column);
    }
    table->Open();
    // Controls are disabled while rows are written; the catch re-enables them before rethrowing,
    // so every path re-enables them.
    table->DisableControls();
    try {
        if (grouped) {
            // Only as many grouped rows as a chart can show are read before the grouping is refused.
            grouped->SetRecNo(GrfMaxGroups + 1);
            if (grouped->ViewCount() > GrfMaxGroups)
                RefuseGrouping();
            grouped->First();
            table->LoadFromDataSet(grouped.get());
        } else
            GroupInMemory(*table, *groupColumn, valueColumns);
        // The query is released before the labels and the sort.
        grouped.reset();
        // Labels are installed for every non-negative analysis type.
        if (AnalizTipi >= 0)
            InstallGrfGroupLabels(*groupColumn, AnalizTipi, QzGenel);
        // Hour and weekday keys are always sorted by group; other types are sorted only when Sort
        // is set.
        if (AnalizTipi == atSaatlik || AnalizTipi == atHaftaninGunu || Sort)
            table->SortOnFields(GrfGroupColumn, true);
        table->First();
    } catch (...) {
        table->EnableControls();
        throw;
    }
    table->EnableControls();
    return table;
}

void TQzGridGrfRapor::RefuseGrouping() const {
    // The %d in the translated text is filled with GrfMaxGroups; this routine always throws.
    throw Exception(
        Format(Translate(QStringLiteral(
                   "Seçilen gruplama alanı %d'den fazla grup veriyor; bu kadar grup grafikte "
                   "gösterilemez. Daha az değer alan bir gruplama alanı ya da analiz tipi seçiniz.")),
               {GrfMaxGroups}));
}

void TQzGridGrfRapor::GroupInMemory(TQzMemoryData& Table, TField& GroupColumn,
                                    const std::vector<TField*>& ValueColumns) {
    std::vector<TGrfGrupDeger> degerler;
    for (const auto& veri : VerilerList)
        degerler.push_back({veri->SourceField, veri->Islem_Turu});
    // The grouping stops building groups once MaxGroups is passed, which TooManyGroups reports
    // afterwards.
    TGrfMemoryGrouping grouping(GroupField.SourceField, AnalizTipi, std::move(degerler));
    grouping.MaxGroups = GrfMaxGroups;
    // Events during the walk are tied to the chart form when it exists, else to the wait form.
    QObject* window = QzGrafikF ? static_cast<QObject*>(QzGrafikF.data()) : static_cast<QObject*>(WaitForm());
    bool completed = false;
    {
        // The walk is scoped so that it ends before the refusal, the abort or the fill.
        TQzDataSetWalk walk(window, SourceDS, {});
        QWidget* waitForm = WaitForm();
        const bool showWait = QzGenel && QzGenel->K_FiltreForm && !FParentKontrol;
        // For each progress step the wait text is rewritten only for a modal show with the filter
        // form enabled; Percent 40 gives "Lütfen Bekleyiniz..." followed by two line breaks and
        // "%40". A false result from Pump stops the walk and leaves completed false.
        completed = grouping.Walk(*SourceDS, [&](int Percent) {
            if (showWait)
                QzGenel->FFormFiltreBasla(waitForm, nullptr,
                                          Translate(QStringLiteral("Lütfen Bekleyiniz...")) +
                                              QStringLiteral("\n\n%") + QString::number(Percent));
            return walk.Pump();
        });
        // The source is moved back to its first record only if the walk is still alive.
        if (walk.Alive())
            SourceDS->First();
    }
    // Too many groups is checked before the incomplete walk, so the refusal message wins over a
    // quiet abort.
    if (grouping.TooManyGroups())
        RefuseGrouping();
    if (!completed)
        Abort();
    // Only a finished walk within the limit writes its groups into the table.
    grouping.Fill(Table, GroupColumn, ValueColumns);
}
