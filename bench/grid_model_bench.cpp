// Opens a dataset of 1,000,000 rows in the data grid and scrolls it from the first row to the last, and
// does the same with a plain QStandardItemModel holding the same data in a QTableView, in the same run.
// The dataset (a memory table of five columns: integer, text, float, date-time, text) is made once,
// before either side is measured, as a query would have fetched it. "Open" gives it to a view: the grid
// takes the dataset as its model; the plain side copies every row's display texts into items first.
// "Scroll" then moves the view from top to bottom in 1,000 even steps and paints each page, so that
// every part of the data is asked for. "Sort" orders by the integer column descending (the grid's title
// click orders the dataset's rows; the plain model sorts its items) and scrolls again. Both views show
// the same rows and columns per page. heap_MB is what the view side holds on top of the dataset
// (malloc's count before and after); dataset_MB what the dataset itself holds. Goal: the grid at least
// as fast. Usage: bench_grid_model_bench [--rows=N] [benchmark options]

#include "bench_support.h"
#include "data/db/data_source.h"
#include "data/db/qz_memory_data.h"
#include "platform/date_time.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

int Rows = 1000000;
constexpr int ScrollSteps = 1000;
const char* const FieldNames[] = {"ID", "NAME", "AMOUNT", "CREATED", "CODE"};

double HeapMB() {
    return mallinfo2().uordblks / (1024.0 * 1024.0);
}

double DataSetMB = 0;

// The one dataset both sides show, made on first use.
TQzMemoryData& DataSet() {
    static std::unique_ptr<TQzMemoryData> table;
    if (table)
        return *table;
    const double before = HeapMB();
    table = std::make_unique<TQzMemoryData>();
    const TFieldType types[] = {TFieldType::ftInteger, TFieldType::ftString, TFieldType::ftFloat,
                                TFieldType::ftDateTime, TFieldType::ftString};
    for (int c = 0; c < 5; ++c) {
        TField* f = NewField(types[c]);
        f->SetFieldName(QString::fromLatin1(FieldNames[c]));
        f->SetSize(40);
        f->SetDataSet(table.get());
    }
    table->Open();
    table->FieldByName("AMOUNT")->DisplayFormat = QStringLiteral("#,##0.00");
    table->DisableControls();
    for (int i = 0; i < Rows; ++i)
        table->AppendRecord({i, QStringLiteral("Müşteri adı %1").arg(i), i * 1.25,
                             DateTimeToQDateTime(45000 + i / 1000.0),
                             QStringLiteral("K%1").arg(i % 9973, 5, 10, QLatin1Char('0'))});
    table->First();
    table->EnableControls();
    DataSetMB = HeapMB() - before;
    return *table;
}

void SameGeometry(QTableView& View) {
    View.resize(800, 600);
    View.verticalHeader()->setDefaultSectionSize(22);
    for (int column = 0; column < 5; ++column)
        View.setColumnWidth(column, 130);
}

// Moves the view from the first row to the last and paints each stop.
void ScrollEndToEnd(QTableView& View) {
    QImage canvas(View.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = View.verticalScrollBar();
    for (int step = 0; step <= ScrollSteps; ++step) {
        bar->setValue(static_cast<int>(static_cast<qint64>(bar->maximum()) * step / ScrollSteps));
        QPainter painter(&canvas);
        View.viewport()->render(&painter);
    }
}

struct TGridSide {
    TDataSource Source;
    std::unique_ptr<TQZRXDBGrid> Grid;
    void Open() {
        Source.SetDataSet(&DataSet());
        Grid = std::make_unique<TQZRXDBGrid>();
        Grid->SetDataSource(&Source);
        SameGeometry(*Grid);
        Grid->show();
        QCoreApplication::processEvents();
    }
    QTableView& View() { return *Grid; }
    void Sort() {
        Grid->TitleClick(0);
        Grid->TitleClick(0);
    }
    ~TGridSide() {
        Grid.reset();
        DataSet().SetIndexFieldNames(QString()); // the next run starts from the rows' own order
    }
};

struct TPlainSide {
    QStandardItemModel Model;
    std::unique_ptr<QTableView> View_;
    void Open() {
        TQzMemoryData& table = DataSet();
        Model.setColumnCount(5);
        Model.setRowCount(table.RecordCount());
        table.DisableControls();
        int row = 0;
        for (table.First(); !table.Eof(); table.Next(), ++row) {
            for (int c = 0; c < 5; ++c)
                Model.setItem(row, c, new QStandardItem(table.Fields()[c]->DisplayText()));
            Model.item(row, 0)->setData(table.Fields()[0]->AsInteger(), Qt::UserRole);
        }
        table.First();
        table.EnableControls();
        Model.setSortRole(Qt::UserRole);
        View_ = std::make_unique<QTableView>();
        View_->setModel(&Model);
        SameGeometry(*View_);
        View_->show();
        QCoreApplication::processEvents();
    }
    QTableView& View() { return *View_; }
    void Sort() { Model.sort(0, Qt::DescendingOrder); }
};

template <typename Side> void OpenAndScroll(benchmark::State& state) {
    DataSet();
    for (auto _ : state) {
        const double before = HeapMB();
        auto side = std::make_unique<Side>();
        side->Open();
        ScrollEndToEnd(side->View());
        state.counters["heap_MB"] = HeapMB() - before;
        state.counters["dataset_MB"] = DataSetMB;
        state.PauseTiming();
        side.reset();
        state.ResumeTiming();
    }
}

template <typename Side> void SortAndScroll(benchmark::State& state) {
    DataSet();
    for (auto _ : state) {
        state.PauseTiming();
        auto side = std::make_unique<Side>();
        side->Open();
        state.ResumeTiming();
        side->Sort();
        ScrollEndToEnd(side->View());
        state.PauseTiming();
        side.reset();
        state.ResumeTiming();
    }
}

void Register() {
    for (auto* b : {benchmark::RegisterBenchmark("GridModel/OpenAndScroll", OpenAndScroll<TGridSide>),
                    benchmark::RegisterBenchmark("PlainModel/OpenAndScroll", OpenAndScroll<TPlainSide>),
                    benchmark::RegisterBenchmark("GridModel/SortAndScroll", SortAndScroll<TGridSide>),
                    benchmark::RegisterBenchmark("PlainModel/SortAndScroll", SortAndScroll<TPlainSide>)})
        b->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics("min", QzBench::Min)
            ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            Rows = std::atoi(argv[i] + 7);
    Register();
    benchmark::Initialize(&argc, argv);
    QzBench::RunPicked(argv[0]);
    benchmark::Shutdown();
    return 0;
}
