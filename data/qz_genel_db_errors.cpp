// TQzGenelCmp: database error messages.
#include "data/db/connection.h"
#include "data/db_error_messages.h"
#include "data/program_exit.h"
#include "data/qz_ad_query.h"
#include "foundation/widgets/qz_genel_cmp.h"

namespace {

// A connection that is already gone may fail to close as well; it is closed as far as it goes.
void CloseQuietly(TConnection* Connection) {
    if (!Connection)
        return;
    try {
        Connection->Close();
    } catch (const std::exception&) {
    }
}

// The context holds Genel by reference and MasterDB by pointer, so it must not outlive either.
// FirstRow returns the first row's values as text, and an empty list when there is no MasterDB or
// no row.
TDbErrorContext ErrorContext(TQzGenelCmp& Genel, TConnection* MasterDB) {
    TDbErrorContext context;
    context.SQLServer = Genel.DatabaseType == TDatabaseType::dbtSQLServer;
    context.Translate = [&Genel](const QString& Text) { return Genel._(Text); };
    context.FirstRow = [&Genel, MasterDB](const QString& Sql) {
        QStringList values;
        if (!MasterDB)
            return values;
        const auto query = Genel.QueryCreate(MasterDB, Sql, false, &Genel);
        if (!query->IsEmpty())
            for (int i = 0; i < query->FieldCount(); ++i)
                values << query->Fields()[i]->AsString();
        return values;
    };
    return context;
}

} // namespace

QString TQzGenelCmp::HataMesajBul(TConnection* MasterDB, TComponent* QzWSG, const QString& Mesaj) {
    const THataMesaj message = ::HataMesajBul(ErrorContext(*this, MasterDB), Mesaj);
    // The lookup's action decides whether the master connection is closed, and whether the main
    // form is closed as well; the message text is returned in every case.
    switch (message.Action) {
    case THataAction::CloseConnectionAndMainForm:
        CloseQuietly(MasterDB);
        ProgramExit(TProgramExit::peCloseMainForm);
        break;
    case THataAction::DisconnectConnection:
        CloseQuietly(MasterDB);
        break;
    case THataAction::None:
        break;
    }
    return message.Text;
}

QString TQzGenelCmp::UNIQUEMesajBul(TConnection* MasterDB, const QString& Mesaj) {
    return ::UNIQUEMesajBul(ErrorContext(*this, MasterDB), Mesaj);
}
