/*
 * Handles two form-level tasks for TQzGenelCmp. When a form closes, a dataset still being edited
 * or inserted is resolved by asking the user to post, cancel or abort. Form creation timings are
 * also recorded, one row per form class, in a local table under the program's TEMP folder.
 * FormCreateTimeStep must be called with Step 0 before the later call, so that the elapsed time is
 * measured against a stored start.
 */
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/qz_genel_data_types.h"
#include "data/qz_temp_data.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"

#include <QDir>
#include <chrono>

bool TQzGenelCmp::FormClose_DsKontrol(TDataSet* Ds) {
    // A dataset that is not in Edit or Insert state has nothing to save, so the close goes ahead
    // without a question.
    if (!DsKontrol(Ds, TDsKontrolStateA::dksEditInsert))
        return true;
    // The confirmation defaults to its second button, and the reply is kept in the Cevap member.
    Cevap = uint16_t(MesajGosterONAY(TMesajGosterONAYTipi::mtFormClose, MB_DEFBUTTON2));
    // No discards the pending changes, Yes posts them, and any other reply calls Abort.
    if (Cevap == IDNO)
        Ds->Cancel();
    else if (Cevap == IDYES)
        Ds->Post();
    else
        Abort();
    return true;
}

// Null entries are skipped, and each dataset that is being edited gets its own question, in vector
// order.
bool TQzGenelCmp::FormClose_DsKontrolArray(const std::vector<TDataSet*>& Ds) {
    for (TDataSet* ds : Ds)
        if (ds)
            FormClose_DsKontrol(ds);
    return true;
}

namespace {
// Creates a field of the given type and attaches it to Ds before Open; the numeric timing fields
// pass Size 0.
TField* AddTimingField(TDataSet& Ds, const QString& Name, TFieldType Type, int Size = 0) {
    TField* field = NewField(Type);
    field->SetFieldName(Name);
    field->SetSize(Size);
    field->SetDataSet(&Ds);
    return field;
}
} // namespace

void TQzGenelCmp::FormCreateTimeStep(const QString& FormClassName, int Step) {
    // Timing is off unless AU_FormCreateTimeStep is set.
    if (!AU_FormCreateTimeStep)
        return;
    const QString folder = ProgramDizini() + QStringLiteral("TEMP");
    QDir().mkpath(folder);
    TQzTempData times;
    // Both delete flags are turned off, so the row stored for a form can be found again by Locate
    // on a later call.
    times.DatabaseDelete = false;
    times.TableDelete = false;
    times.SetDatabaseName(folder + QStringLiteral("/FormCreateTime.db"));
    times.SetTableName(QStringLiteral("FORMCREATE_TIME"));
    AddTimingField(times, QStringLiteral("TEMPBLKODU"), TFieldType::ftInteger);
    AddTimingField(times, QStringLiteral("FORM_NAME"), TFieldType::ftString, 50);
    for (const char* name : {"START_TIME", "END_TIME", "DIFF_TIME"})
        AddTimingField(times, QLatin1String(name), TFieldType::ftLargeint);
    times.QZ_SQL().SetText(QStringLiteral("SELECT * FROM FORMCREATE_TIME"));
    times.Open();
    // One row per form class: an existing row is edited in place, otherwise a new row is appended
    // with the name set.
    if (times.Locate(QStringLiteral("FORM_NAME"), FormClassName))
        times.Edit();
    else {
        times.Append();
        times.FieldByName(QStringLiteral("FORM_NAME"))->SetAsString(FormClassName);
    }
    // steady_clock gives a monotonic millisecond count, so only the difference between two ticks
    // has meaning.
    const qint64 tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // Example: a start at tick 1000 and an end at tick 1350 store DIFF_TIME 350. With no stored
    // start, toLongLong of the Null value gives 0, and DIFF_TIME equals the raw end tick.
    if (Step == 0) {
        times.FieldByName(QStringLiteral("START_TIME"))->SetValue(tick);
    } else {
        times.FieldByName(QStringLiteral("END_TIME"))->SetValue(tick);
        times.FieldByName(QStringLiteral("DIFF_TIME"))
            ->SetValue(tick - times.FieldByName(QStringLiteral("START_TIME"))->Value().toLongLong());
    }
    times.Post();
}
