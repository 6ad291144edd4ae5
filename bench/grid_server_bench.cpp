// The data grid over a 1,000,000-row Firebird query against Qt's QSqlQueryModel in a QTableView over the
// QIBASE driver, on the same database of a throw-away server on 127.0.0.1, in the same run. Three steps,
// each timed until the view has painted and every visible value (and footer figure) was read:
//   - "Open": the query opens in the view with the summary footer on, timed twice from the same start:
//     until the first screen shows, and until the footer's figures were read too. Ours works out the
//     sums of two columns beside the grid; Qt's footer is the one a Qt programmer adds, one SELECT SUM
//     over the same query run before the view shows, so its first screen and footer come together;
//   - "Sort": a click on the AMOUNT title (ours: the grid's title sort; Qt's: setQuery with ORDER BY);
//   - "End": Ctrl+End (ours: the key sent to the grid; Qt's: fetchMore until done, then scrollToBottom);
//   - "Text sort": then a click on the NAME title (ours: the grid's title sort in the Turkish order, worked
//     out on the client; Qt's: setQuery with ORDER BY NAME, the server's plain order of the texts).
// Each side runs warm (repetitions in this process) and fresh (each run in a new process of this program).
// Goal: ours at least as fast on each step. Usage: bench_grid_server_bench [--rows=N] [--runs=N]
// [--server-mode=Super|SuperClassic|Classic] [--parts=N] [--open-only]: with a server whose sessions scan at
// once (not Super, the default), our footer's aggregate runs in parts on several sessions; --parts sets how
// many; --open-only times the "Open" step alone.

#include "bench_firebird.h"
#include "bench_support.h"
#include "data/db/connection.h"
#include "data/db/data_source.h"
#include "data/db/query.h"
#include "data/db/sql_script.h"
#include "support/firebird_server.h"
#include "ui/grid/qz_columns.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

int Rows = 1000000;
int Runs = 3;
QString ServerMode;
int Parts = -1; // --parts: the footer's parts; -1 leaves the query's default (auto with a server not Super)
bool OpenOnly = false;
const char* const Select = "SELECT ID, NAME, AMOUNT, QTY, CREATED FROM BENCH";
const char* const TargetVariable = "QZ_GRID_SERVER_BENCH_TARGET";

QzBench::TFirebirdTarget Target;

void Connect(TConnection& db, const QString& mode = QStringLiteral("Open")) {
    Target.Connect(db, mode, QStringLiteral("UTF8"));
}

// The table, made once per run on the server by one insert loop.
void MakeDatabase() {
    TConnection db;
    Connect(db, QStringLiteral("Create"));
    TSQLScript script;
    script.Connection = &db;
    script.SQL().SetText(
        QStringLiteral(
            "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40),"
            " AMOUNT NUMERIC(18,4), QTY INTEGER, CREATED TIMESTAMP);\n"
            "COMMIT;\n"
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO BENCH VALUES (:I, 'Müşteri ' || :I, MOD(:I * 7919, 1000003) / 100.0 - 5000, "
            "MOD(:I, 97) - 40, DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00')); "
            "I = I + 1; END END^\n"
            "SET TERM ; ^\n"
            "COMMIT;")
            .arg(Rows));
    script.Execute();
}

struct TTimes {
    double First = 0, Footer = 0, Sort = 0, End = 0, TextSort = 0;
};

// The values the view shows now, each read as the view reads it.
int64_t TouchVisible(QTableView& view) {
    QCoreApplication::processEvents();
    QAbstractItemModel* model = view.model();
    const int top = std::max(view.rowAt(0), 0);
    int bottom = view.rowAt(view.viewport()->height() - 1);
    if (bottom < 0)
        bottom = model->rowCount() - 1;
    int64_t sink = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            sink += model->data(model->index(r, c)).toString().size();
    if (sink == 0)
        throw std::runtime_error("the view shows nothing");
    return sink;
}

double Timed(const std::function<void()>& body) {
    QElapsedTimer clock;
    clock.start();
    body();
    return double(clock.nsecsElapsed()) / 1e6;
}

void SameGeometry(QWidget& view) {
    view.resize(1000, 600);
}

class ISide {
public:
    virtual ~ISide() = default;
    virtual TTimes Run() = 0;
};

class TOurs : public ISide {
public:
    TOurs() { Connect(FDb); }
    TTimes Run() override {
        TTimes t;
        TQuery q;
        q.SetConnection(&FDb);
        q.SQL().SetText(QString::fromLatin1(Select));
        if (Parts >= 0)
            q.FigureOptions.Parts = Parts;
        else if (!ServerMode.isEmpty() &&
                 ServerMode.compare(QLatin1String("Super"), Qt::CaseInsensitive) != 0)
            q.FigureOptions.Parts = 0; // as many as the processors
        TDataSource source;
        source.SetDataSet(&q);
        auto grid = std::make_unique<TQZRXDBGrid>();
        for (const char* name : {"AMOUNT", "QTY"}) { // the footer's sums, as designed on the window
            TQz_SummaryFooterCollection& designed = grid->Qz_SummaryFooterMT();
            designed.Add();
            designed.SetFieldName(designed.Count() - 1, QString::fromLatin1(name));
            designed.Items(designed.Count() - 1).MathType = TMathType::mttoplami;
        }
        grid->SetDataSource(&source);
        SameGeometry(*grid);
        grid->show();
        grid->SetQz_SummaryFooter(true);
        QCoreApplication::processEvents();
        int64_t sink = 0;
        QElapsedTimer clock;
        clock.start();
        q.Open();
        sink += TouchVisible(*grid);
        t.First = double(clock.nsecsElapsed()) / 1e6;
        for (const char* name : {"AMOUNT", "QTY"})
            sink += grid->GetSummaryFooterCalcEdit(QString::fromLatin1(name))->FullText().size();
        t.Footer = double(clock.nsecsElapsed()) / 1e6;
        if (OpenOnly)
            return t;
        t.Sort = Timed([&] {
            grid->TitleClick(grid->GridColumns().FindField(QStringLiteral("AMOUNT"))->Logical());
            sink += TouchVisible(*grid);
        });
        t.End = Timed([&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(grid.get(), &key);
            sink += TouchVisible(*grid);
        });
        if (q.ViewCount() != Rows)
            throw std::runtime_error("ours: Ctrl+End did not reach the last row");
        t.TextSort = Timed([&] {
            grid->TitleClick(grid->GridColumns().FindField(QStringLiteral("NAME"))->Logical());
            sink += TouchVisible(*grid);
        });
        if (TDataSet::TRowScope first(q, 0); q.FieldByName(QStringLiteral("ID"))->AsInteger() != 1)
            throw std::runtime_error("ours: the text sort does not begin with the first name");
        benchmark::DoNotOptimize(sink);
        grid.reset();
        return t;
    }

private:
    TConnection FDb;
};

class TQtSide : public ISide {
public:
    TQtSide() { FDb = Target.OpenQibase(FName); }
    ~TQtSide() override {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    TTimes Run() override {
        TTimes t;
        auto model = std::make_unique<QSqlQueryModel>();
        auto view = std::make_unique<QTableView>();
        view->setModel(model.get());
        SameGeometry(*view);
        view->show();
        QCoreApplication::processEvents();
        int64_t sink = 0;
        auto query = [&](const QString& sql) {
            model->setQuery(sql, FDb);
            if (model->lastError().isValid())
                throw std::runtime_error("QIBASE: " + model->lastError().text().toStdString());
        };
        t.First = t.Footer = Timed([&] {
            query(QString::fromLatin1(Select));
            QSqlQuery sums(FDb);
            if (!sums.exec(
                    QStringLiteral("SELECT SUM(AMOUNT), SUM(QTY) FROM (%1) Q").arg(QLatin1String(Select))) ||
                !sums.next())
                throw std::runtime_error("QIBASE: " + sums.lastError().text().toStdString());
            sink += sums.value(0).toString().size() + sums.value(1).toString().size();
            sink += TouchVisible(*view);
        });
        if (OpenOnly)
            return t;
        t.Sort = Timed([&] {
            query(QString::fromLatin1(Select) + QStringLiteral(" ORDER BY AMOUNT"));
            sink += TouchVisible(*view);
        });
        t.End = Timed([&] {
            while (model->canFetchMore())
                model->fetchMore();
            view->scrollToBottom();
            sink += TouchVisible(*view);
        });
        if (model->rowCount() != Rows)
            throw std::runtime_error("QIBASE: fetchMore did not reach the last row");
        t.TextSort = Timed([&] {
            query(QString::fromLatin1(Select) + QStringLiteral(" ORDER BY NAME"));
            sink += TouchVisible(*view);
        });
        benchmark::DoNotOptimize(sink);
        view.reset();
        model.reset();
        return t;
    }

private:
    const QString FName = QStringLiteral("bench");
    QSqlDatabase FDb;
};

const char* const SideNames[] = {"Ours", "QSqlQueryModel"};

std::unique_ptr<ISide> MakeSide(const std::string& name) {
    if (name == "Ours")
        return std::make_unique<TOurs>();
    if (name == "QSqlQueryModel")
        return std::make_unique<TQtSide>();
    throw std::runtime_error("unknown side " + name);
}

using QzBench::Figures;
using QzBench::TFigures;

using TSeries = std::map<std::string, std::vector<TTimes>>;

TSeries RunWarm() {
    TSeries series;
    for (const char* name : SideNames) {
        std::unique_ptr<ISide> side = MakeSide(name);
        for (int i = 0; i < Runs; ++i)
            series[name].push_back(side->Run());
    }
    return series;
}

TSeries RunFresh(const QString& program) {
    TSeries series;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Target.Pass(env, TargetVariable);
    for (int i = 0; i < Runs; ++i)
        for (const char* name : SideNames) { // the sides take turns, so that a load on the machine hits both
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList arguments{
                QStringLiteral("--side=") + QLatin1String(name), QStringLiteral("--rows=%1").arg(Rows),
                QStringLiteral("--server-mode=") + ServerMode, QStringLiteral("--parts=%1").arg(Parts)};
            if (OpenOnly)
                arguments << QStringLiteral("--open-only");
            child.start(program, arguments);
            if (!child.waitForFinished(900000) || child.exitCode() != 0)
                QzBench::Fail(QStringLiteral("the fresh run of %1 failed").arg(QLatin1String(name)));
            const QStringList parts =
                QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
            if (parts.size() != 5)
                QzBench::Fail(QStringLiteral("the fresh run of %1 gave no times").arg(QLatin1String(name)));
            series[name].push_back({parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(),
                                    parts[3].toDouble(), parts[4].toDouble()});
        }
    return series;
}

int RunChild(const std::string& side) {
    Target.Receive(TargetVariable);
    const TTimes t = MakeSide(side)->Run();
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", t.First, t.Footer, t.Sort, t.End, t.TextSort);
    return 0;
}

void Summary(const char* title, TSeries& series) {
    std::printf("\n%s (%d rows, %d runs each; ms)\n", title, Rows, Runs);
    const std::pair<const char*, double TTimes::*> steps[] = {{"Open: first screen", &TTimes::First},
                                                              {"Open: footer shown", &TTimes::Footer},
                                                              {"Sort by a title", &TTimes::Sort},
                                                              {"Ctrl+End", &TTimes::End},
                                                              {"Sort by a text title", &TTimes::TextSort}};
    for (const auto& [what, member] : steps) {
        if (OpenOnly && member != &TTimes::First && member != &TTimes::Footer)
            continue;
        auto pick = [&](const char* side) {
            std::vector<double> values;
            for (const TTimes& t : series[side])
                values.push_back(t.*member);
            return Figures(values);
        };
        const TFigures ours = pick("Ours"), peer = pick("QSqlQueryModel");
        std::printf("  %-30s ours min %9.1f median %9.1f | QSqlQueryModel min %9.1f median %9.1f | "
                    "speed-up min %.2f median %.2f (goal >= 1)\n",
                    what, ours.Min, ours.Median, peer.Min, peer.Median, peer.Min / ours.Min,
                    peer.Median / ours.Median);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QzBench::TakeFilter(argc, argv, {"GridServer"});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string side;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            Rows = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            Runs = std::max(3, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--side=", 7) == 0)
            side = argv[i] + 7;
        else if (std::strncmp(argv[i], "--server-mode=", 14) == 0)
            ServerMode = QString::fromLatin1(argv[i] + 14);
        else if (std::strncmp(argv[i], "--parts=", 8) == 0)
            Parts = std::atoi(argv[i] + 8);
        else if (std::strcmp(argv[i], "--open-only") == 0)
            OpenOnly = true;
    }
    try {
        if (!side.empty())
            return RunChild(side);
        if (!FirebirdServer::Installed())
            QzBench::Fail(QStringLiteral("the Firebird 3 server (firebird3.0-server) is not installed"));
        FirebirdServer server(ServerMode);
        Target.Take(server, QStringLiteral("grid_bench.fdb"));
        QElapsedTimer made;
        made.start();
        MakeDatabase();
        std::printf("table of %d rows made in %.1f s (server mode %s)\n", Rows, made.elapsed() / 1e3,
                    ServerMode.isEmpty() ? "default" : qPrintable(ServerMode));
        TSeries fresh = RunFresh(QCoreApplication::applicationFilePath());
        Summary("Fresh: each run in a new process", fresh);
        TSeries warm = RunWarm();
        Summary("Warm: runs in this process", warm);
    } catch (const std::exception& e) {
        QzBench::Fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
