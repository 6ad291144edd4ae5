#pragma once

#include "data/db/connection.h"
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/db/sql_script.h"
#include "data/program_exit.h"
#include "data/sql_trace.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <mutex>
#include <vector>

// Points a connection at a database of the embedded Firebird engine (Create makes the file).
inline void ConnectFirebirdFile(TConnection& Db, const QString& File, bool Create = false) {
    Db.SetDriverName(QStringLiteral("IB"));
    Db.Params().SetValues(QStringLiteral("Database"), File);
    Db.Params().SetValues(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    Db.Params().SetValues(QStringLiteral("OpenMode"),
                          Create ? QStringLiteral("Create") : QStringLiteral("Open"));
    Db.Open();
    Db.Params().SetValues(QStringLiteral("OpenMode"), QStringLiteral("Open")); // copies open, not create
}

// A field of the given type added to a data set.
inline TField* AddField(TDataSet& Ds, const QString& Name, TFieldType Type, int Size = 0) {
    TField* f = NewField(Type);
    f->SetFieldName(Name);
    f->SetSize(Size);
    f->SetDataSet(&Ds);
    return f;
}

inline void ConnectSQLite(TConnection& Db, const QString& File) {
    Db.SetDriverName(QStringLiteral("SQLite"));
    Db.Params().SetValues(QStringLiteral("Database"), File);
    Db.Open();
}

inline void RunScript(TConnection& Db, const QString& Script) {
    TSQLScript script;
    script.Connection = &Db;
    script.SQL().SetText(Script);
    script.Execute();
}

// The dialect tests' schema run through the script runner, with its tables committed before they are
// filled (isql does that by itself).
inline void RunFirebirdDialectSchema(TConnection& Db, const QString& Schema) {
    QString script = Schema;
    script.replace(QStringLiteral("INSERT INTO T VALUES (1"),
                   QStringLiteral("COMMIT;\nINSERT INTO T VALUES (1"));
    RunScript(Db, script);
}

// What the program-exit hook was asked for while the recorder lives; the process goes on.
class TExitRecorder {
public:
    TExitRecorder() {
        FPrevious = SetProgramExitHook([this](TProgramExit Kind) {
            std::lock_guard lock(FLock);
            FKinds.push_back(Kind);
        });
    }
    ~TExitRecorder() { SetProgramExitHook(FPrevious); }

    std::vector<TProgramExit> Kinds() {
        std::lock_guard lock(FLock);
        return FKinds;
    }
    // Waits (pumping events) until the hook was called at least Count times.
    bool WaitFor(size_t Count, int TimeoutMs) {
        QDeadlineTimer deadline(TimeoutMs);
        while (Kinds().size() < Count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Kinds().size() >= Count;
    }

private:
    std::mutex FLock;
    std::vector<TProgramExit> FKinds;
    TProgramExitHook FPrevious;
};

// Answers every box at once and keeps its text.
class TRecordingPresenter : public IMessagePresenter {
public:
    TRecordingPresenter() { SetMessagePresenter(this); }
    ~TRecordingPresenter() override { SetMessagePresenter(nullptr); }
    int Execute(QDialog& Dialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog))
            Texts << box->text();
        return QMessageBox::Ok;
    }
    QStringList Texts;
};

// The library's traces go to the test's folder while it lives.
class TTraceFolder {
public:
    explicit TTraceFolder(const QString& Folder) { TQzSqlTrace::SetDefaultFolder(Folder); }
    ~TTraceFolder() { TQzSqlTrace::SetDefaultFolder(QString()); }
};
