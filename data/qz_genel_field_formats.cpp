// TQzGenelCmp: field precisions and formats, field replacements, text into records and record templates,
// the memory-table text and the user-defined extra fields of a module.
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/db/field_type.h"
#include "data/db/qz_memory_data.h"
#include "data/db/variants.h"
#include "data/memory_table_text.h"
#include "data/qz_ad_query.h"
#include "data/qz_genel_data_types.h"
#include "data/text_template.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/format_float.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QDoubleSpinBox>
#include <memory>

namespace {

// Observers hear nothing while it lives.
class TQuiet {
public:
    // Each DisableControls is matched by exactly one EnableControls, even when an exception leaves
    // the scope; copying is forbidden so the pair runs only once.
    explicit TQuiet(TDataSet* Ds) : FDs(Ds) { FDs->DisableControls(); }
    ~TQuiet() { FDs->EnableControls(); }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

private:
    TDataSet* FDs;
};

TMemoryRecordText RecordText(const TDataSet* Ds) {
    // The record is keyed by its number, for example "RecNo3", with each field's name and encoded
    // value.
    TMemoryRecordText record{QStringLiteral("RecNo%1").arg(Ds->RecNo()), {}};
    for (const TField* f : Ds->Fields())
        record.Values.emplace_back(f->FieldName(), EncodeMemoryValue(*f));
    return record;
}

// The kinds of user-defined extra fields (OZELALANTANIM.VERITIPI).
std::optional<TFieldType> OzelAlanType(int Kind, bool Memory, bool Unicode) {
    // Kinds 1, 7 and 8 are text, wide on a Unicode database. Kinds 4 and 5 are a date or a time on
    // a memory table and a timestamp elsewhere. Any other kind gives nullopt, and the field is
    // skipped.
    switch (Kind) {
    case 1:
    case 7:
    case 8:
        return Unicode ? TFieldType::ftWideString : TFieldType::ftString;
    case 2:
        return TFieldType::ftInteger;
    case 3:
        return TFieldType::ftFloat;
    case 4:
        return Memory ? TFieldType::ftDate : TFieldType::ftTimeStamp;
    case 5:
        return Memory ? TFieldType::ftTime : TFieldType::ftTimeStamp;
    case 6:
        return TFieldType::ftSmallint;
    default:
        return std::nullopt;
    }
}

} // namespace

// ---- precision ----

void TQzGenelCmp::FieldHassAyarla(const std::vector<TField*>& Field, const QString& DisplayFormat,
                                  const QString& EditFormat) {
    // Null entries and fields that are neither numeric nor date/time keep their formats.
    for (TField* f : Field)
        if (f && (IsNumericType(f->DataType()) || IsDateTimeType(f->DataType()))) {
            f->DisplayFormat = DisplayFormat;
            f->EditFormat = EditFormat;
        }
}

void TQzGenelCmp::JvCalcHassAyarla(const std::vector<QWidget*>& JvCalc, const QString& DisplayFormat,
                                   int DecimalPlaces) {
    // Only QDoubleSpinBox widgets change; the display format is kept as a dynamic property.
    for (QWidget* w : JvCalc)
        if (auto* calc = qobject_cast<QDoubleSpinBox*>(w)) {
            calc->setDecimals(DecimalPlaces);
            calc->setProperty("DisplayFormat", DisplayFormat);
        }
}

void TQzGenelCmp::HassasiyetBul(QString& DispVar, QString& EditVar, int16_t& DecimalVar, int BasamakSayisi) {
    // At most ten zeros, and none for a negative count. Example: 2 gives ",0.00;-,0.00" and
    // "0.00;-0.00", with DecimalVar 2; DecimalVar keeps BasamakSayisi as given.
    const QString zeros = QStringLiteral("0000000000").left(std::max(BasamakSayisi, 0));
    DispVar = QStringLiteral(",0.%1;-,0.%1").arg(zeros);
    EditVar = QStringLiteral("0.%1;-0.%1").arg(zeros);
    DecimalVar = static_cast<int16_t>(BasamakSayisi);
}

void TQzGenelCmp::HassasiyetKopyala(TDataSet* SourceDs, TDataSet* DestDs) {
    // Only float fields are copied, matched by name; a field missing from DestDs is skipped.
    for (const TField* from : SourceDs->Fields()) {
        if (from->DataType() != TFieldType::ftFloat)
            continue;
        if (TField* to = DestDs->FindField(from->FieldName())) {
            to->DisplayFormat = from->DisplayFormat;
            to->EditFormat = from->EditFormat;
        }
    }
}

int64_t TQzGenelCmp::FieldOldValueInt(const TField* Field, int64_t Default) {
    const QVariant old = Field->OldValue();
    // An empty or Null old value gives the current value when Default is -1, and 0 otherwise.
    // Example: a new record with value 5 gives 5 for Default -1 and 0 for Default 7.
    if (VarIsNull(old) || VarToStr(old).trimmed().isEmpty())
        return Default == -1 ? VarToInt64(Field->Value()) : 0;
    return VarToInt64(old);
}

// ---- field replacement and classes ----

void TQzGenelCmp::DataSetTimeStampToDate(TDataSet* Ds, const TFieldClass* FieldClass) {
    if (!FieldClass)
        throw EDatabaseError(QStringLiteral("DataSetTimeStampToDate: alan sınıfı verilmedi"));
    const TDataSetState state = Ds->State();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
        throw EDatabaseError(
            QStringLiteral("%1: kayıt düzenlenirken alanlar değiştirilemez").arg(Ds->Name()));
    // Each replacement is moved back to the same index i, so walking down from the last field
    // leaves the lower, unvisited fields where they were.
    for (int i = Ds->FieldCount() - 1; i >= 0; --i) {
        TField* old = Ds->Fields()[i];
        if (old->DataType() != TFieldType::ftTimeStamp)
            continue;
        std::unique_ptr<TField> field(NewField(FieldClass->DataType, Ds));
        field->SetFieldName(old->FieldName());
        field->SetFieldKind(old->FieldKind());
        field->Origin = old->Origin;
        field->ProviderFlags = old->ProviderFlags;
        field->SetDisplayLabel(old->DisplayLabel());
        field->Visible = old->Visible;
        // The component name is read before the old field is deleted and set afterwards, so the
        // two fields never hold it together.
        const QString name = old->Name();
        delete old;
        field->SetName(name);
        field->SetDataSet(Ds);
        // After SetDataSet the dataset holds the field, so the unique_ptr lets go of it.
        field.release()->SetIndex(i);
    }
}

const TFieldClass* TQzGenelCmp::StrToFieldClass(const QString& FieldClass) {
    return FindFieldClass(FieldClass);
}

QVariant TQzGenelCmp::DBDateValueAktar(TDateTime Date) {
    // Dates of 0 or less mean no date: a Null value, or a cleared field in DBDateValueAktar2.
    return Date > 0 ? QVariant(DateTimeToQDateTime(Date)) : QVariant();
}

void TQzGenelCmp::DBDateValueAktar2(TField* Field, TDateTime Date) {
    if (Date > 0)
        Field->SetAsDateTime(Date);
    else
        Field->Clear();
}

// ---- text into records and templates ----

void TQzGenelCmp::StringToDataSet(TDataSet* aDs, const QString& aFieldName, const QString& AValue,
                                  const QString& aBreakChar, int MaxSize) {
    TField* field = aDs->FieldByName(aFieldName);
    // MaxSize 0 wraps at the field's size. Each wrapped line is trimmed and becomes a record of
    // its own.
    const int width = MaxSize == 0 ? field->Size() : MaxSize;
    TStringList lines;
    lines.SetText(WrapText(AValue, QStringLiteral("\r\n"), aBreakChar, width));
    for (int i = 0; i < lines.Count(); ++i) {
        aDs->Append();
        field->SetAsString(lines[i].trimmed());
        aDs->Post();
    }
}

QString TQzGenelCmp::StringToDataSetReplace(const QString& AText, TDataSet* ADataSet) {
    return FillTextTemplate(AText, [ADataSet](const TTemplatePlaceholder& P) -> std::optional<QString> {
        const TField* field = ADataSet->FindField(P.Name);
        if (!field)
            return std::nullopt;
        // With a format, BCD fields are formatted from their BCD value and others as floats.
        // Without one, blobs give their whole text and other fields their display text; an unknown
        // name gives nullopt.
        if (!P.Format.isEmpty())
            return field->IsBcd() ? FormatFloat(P.Format, field->AsBCD())
                                  : FormatFloat(P.Format, field->AsFloat());
        return field->IsBlob() ? field->AsString() : field->DisplayText();
    });
}

// ---- memory-table text ----

QString TQzGenelCmp::JvMemorySaveToFile(TDataSet* MemT, const QString& FileName, bool AllRecords) {
    QStringList lines;
    // Every record is walked with controls off and the bookmark restored when still valid;
    // otherwise only the current record is written. Non-empty text ends with CRLF, and the file
    // gets a UTF-8 byte-order mark.
    if (AllRecords) {
        TQuiet quiet(MemT);
        const TBookmark mark = MemT->GetBookmark();
        for (MemT->First(); !MemT->Eof(); MemT->Next())
            lines << MemoryRecordLines(RecordText(MemT));
        if (MemT->BookmarkValid(mark))
            MemT->GotoBookmark(mark);
    } else {
        lines << MemoryRecordLines(RecordText(MemT));
    }
    const QString text =
        lines.join(QStringLiteral("\r\n")) + (lines.isEmpty() ? QString() : QStringLiteral("\r\n"));
    if (!FileName.trimmed().isEmpty()) {
        // The file is replaced only once the new text is written whole.
        SaveFileAtomic(FileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    }
    return text;
}

// The text is read and checked whole before the table changes, so a damaged file costs no record.
void TQzGenelCmp::JvMemoryLoadFromFile(TDataSet* MemT, const QString& FileName, const QString& Value,
                                       bool AEmptyTable) {
    std::vector<TMemoryRecordText> records;
    bool source = true;
    // Value comes before FileName. With neither, the table is still opened and emptied when asked,
    // and nothing is added.
    if (!Value.trimmed().isEmpty()) {
        TStringList lines;
        lines.SetText(Value);
        records = ParseMemoryTableText(lines.ToStringList());
    } else if (!FileName.trimmed().isEmpty() && FileExists(FileName)) {
        records = ParseMemoryTableText(ReadMemoryTableFile(FileName));
    } else {
        source = false;
    }
    if (!MemT->Active())
        MemT->Open();
    // Only a TQzMemoryData is emptied; other datasets keep their rows.
    if (AEmptyTable)
        if (auto* memory = dynamic_cast<TQzMemoryData*>(MemT))
            memory->EmptyTable();
    if (!source)
        return;

    TQuiet quiet(MemT);
    for (const TMemoryRecordText& record : records) {
        MemT->Append();
        for (const auto& [name, value] : record.Values) {
            TField* field = MemT->FindField(name);
            // Unknown field names and empty values are skipped, leaving the field as Append made
            // it.
            if (!field || value.isEmpty())
                continue;
            try {
                DecodeMemoryValue(*field, value);
            } catch (const std::exception&) { // one bad value does not stop the record
            }
        }
        try {
            // A failed Post cancels that append and ends the load; records posted before it stay.
            MemT->Post();
        } catch (...) {
            MemT->Cancel();
            throw;
        }
    }
    MemT->First();
}

// ---- user-defined extra fields ----

void TQzGenelCmp::OzelAlanTanimCreate(TConnection* Connection, TDataSet* FDataset, const QString& Modul,
                                      IOzelAlanGrid* Grid) {
    // The query is made unopened from blank SQL, gets its text and parameter, and is then opened;
    // it is freed on return.
    auto query = QueryCreate(Connection, QString(), false, nullptr);
    query->SQL().SetText(QStringLiteral(
        "SELECT MODUL, OT.BLKODU BLTANIMKODU, UZUNLUK, VERITIPI, OT.BASLIK, SECENEKLER FROM OZELALANGRUP OG, "
        "OZELALANTANIM OT WHERE OG.BLKODU=OT.BLGRUPKODU AND MODUL=:MODUL"));
    query->ParamByName(QStringLiteral("MODUL")).SetAsString(Modul);
    query->Open();
    // Memory datasets get date and time fields instead of timestamps.
    const bool memory = dynamic_cast<TQzMemoryData*>(FDataset) != nullptr;
    for (query->First(); !query->Eof(); query->Next()) {
        const QString name =
            QStringLiteral("OZELALANTANIM_") + query->FieldByName(QStringLiteral("BLTANIMKODU"))->AsString();
        // A field already present is skipped, so a second call adds nothing twice; BLTANIMKODU 12
        // gives OZELALANTANIM_12.
        if (FDataset->FindField(name))
            continue;
        const int kind = int(query->FieldByName(QStringLiteral("VERITIPI"))->AsLargeInt());
        const auto type = OzelAlanType(kind, memory, DBIsUnicode());
        if (!type)
            continue;
        const QString caption = query->FieldByName(QStringLiteral("BASLIK"))->AsString();
        std::unique_ptr<TField> field(NewField(*type, FDataset));
        field->SetFieldName(name);
        // Only text fields take their length from UZUNLUK.
        if (IsStringType(*type))
            field->SetSize(int(query->FieldByName(QStringLiteral("UZUNLUK"))->AsLargeInt()));
        field->SetDisplayLabel(caption);
        field->SetDataSet(FDataset);
        field.release(); // the dataset has it now
        if (Grid) {
            TStringList choices;
            choices.SetText(query->FieldByName(QStringLiteral("SECENEKLER"))->AsString());
            // Kind 4 columns are 70 wide and kind 5 columns 55, with 99 drop-down rows; others
            // keep the grid's defaults. SECENEKLER gives one choice per line.
            TOzelAlanKolon column{name, caption,
                                  kind == 4   ? 70
                                  : kind == 5 ? 55
                                              : -1,
                                  kind == 5 ? 99 : -1, choices.ToStringList()};
            Grid->AddOzelAlanColumn(column);
        }
    }
}
