#pragma once

// What the Firebird benchmarks share: the database of the run's throw-away server, reached by our
// connection and by Qt's QIBASE driver, handed to a fresh child process through the environment (so that
// the password shows on no command line), and the min/median of a series of times.

#include "bench_support.h"
#include "data/db/connection.h"
#include "support/firebird_server.h"

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace QzBench {

struct TFirebirdTarget {
    int Port = 0;
    QString Path;
    QString User = QStringLiteral("SYSDBA");
    QString Password;

    void Take(const FirebirdServer& Server, const QString& FileName) {
        Port = Server.Port();
        Path = Server.DatabasePath(FileName);
        User = Server.User();
        Password = Server.Password();
    }
    // Puts the target into a child's environment under Variable, and reads it back there.
    void Pass(QProcessEnvironment& Env, const char* Variable) const {
        Env.insert(QString::fromLatin1(Variable), QStringLiteral("%1\n%2\n%3").arg(Port).arg(Path, Password));
    }
    void Receive(const char* Variable) {
        const QStringList target = qEnvironmentVariable(Variable).split(QLatin1Char('\n'));
        if (target.size() != 3)
            Fail(QStringLiteral("no target"));
        Port = target[0].toInt();
        Path = target[1];
        Password = target[2];
    }

    // Our connection; CharacterSet "" leaves the session's set to the driver.
    void Connect(TConnection& Db, const QString& Mode = QStringLiteral("Open"),
                 const QString& CharacterSet = QString()) const {
        Db.SetDriverName(QStringLiteral("IB"));
        Db.Params().SetValues(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        Db.Params().SetValues(QStringLiteral("Port"), QString::number(Port));
        Db.Params().SetValues(QStringLiteral("Database"), Path);
        Db.Params().SetValues(QStringLiteral("User_Name"), User);
        Db.Params().SetValues(QStringLiteral("Password"), Password);
        if (!CharacterSet.isEmpty())
            Db.Params().SetValues(QStringLiteral("CharacterSet"), CharacterSet);
        Db.Params().SetValues(QStringLiteral("OpenMode"), Mode);
        Db.Open();
    }

    // Qt's QIBASE connection named Name, in UTF8.
    QSqlDatabase OpenQibase(const QString& Name) const {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), Name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(Port);
        db.setDatabaseName(Path);
        db.setUserName(User);
        db.setPassword(Password);
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open())
            throw std::runtime_error("QIBASE: " + db.lastError().text().toStdString());
        return db;
    }
};

struct TFigures {
    double Min = 0, Median = 0;
};

inline TFigures Figures(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return {Values.front(), n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2};
}

} // namespace QzBench
