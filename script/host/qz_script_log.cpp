/*
 * One "Script Log" window exists at a time, held in a function-local static guarded pointer. Log
 * creates and shows the window when there is none, and AddLogScr appends a row to the memory table
 * Log_M. Log_M's AfterInsert handler stamps each new row with its time and number. The grid and
 * the memo both read Log_M through Log_S. The window deletes itself when closed, and its
 * destructor clears the pointer, so the next Log builds a fresh, empty window.
 */
#include "script/host/qz_script_log.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/date_time.h"
#include "platform/safe_call.h"
#include "ui/grid/qz_db_memo.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The pointer is built on first use and is shared by Current, Log and the destructor.
QPointer<TF_LogScrF>& LogWindow() {
    static QPointer<TF_LogScrF> window;
    return window;
}

// The length of the log type, as the table's field holds it.
constexpr int kLogTypeSize = 20;

TField* AddField(TQzMemoryData& ATable, const QString& AName, TFieldType AType, const QString& ALabel,
                 int ASize = 0) {
    // Every field is attached to Log_M before Log_M.Open below, so the table opens with all four
    // fields.
    TField* f = NewField(AType);
    f->SetFieldName(AName);
    f->SetDisplayLabel(ALabel);
    // A size of 0 keeps the field type's own size; only LOG_TYPE passes one.
    if (ASize > 0)
        f->SetSize(ASize);
    f->SetDataSet(&ATable);
    return f;
}

} // namespace

TF_LogScrF::TF_LogScrF() : QWidget(nullptr) {
    // Closing the window deletes it, and with it the table and every logged row.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Script Log"));
    setObjectName(QStringLiteral("F_LogScrF"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setBold(true);
    setFont(f);
    resize(640, 480);

    // the grid's columns, in its order: BLKODU, LOG_TIME, LOG_TYPE; the message shows below
    AddField(Log_M, QStringLiteral("BLKODU"), TFieldType::ftLargeint, QStringLiteral("Sıra No"));
    // the original kept only the time of day here; the date stays too
    AddField(Log_M, QStringLiteral("LOG_TIME"), TFieldType::ftDateTime, QStringLiteral("Loglama Zamanı"))
        ->DisplayFormat = QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz");
    AddField(Log_M, QStringLiteral("LOG_TYPE"), TFieldType::ftString, QStringLiteral("Log Türü"),
             kLogTypeSize);
    // The message is hidden from the grid and shown only in the memo, which is bound to LOG_MSG
    // further down.
    AddField(Log_M, QStringLiteral("LOG_MSG"), TFieldType::ftMemo, QStringLiteral("LOG_MSG"))->Visible =
        false;
    // Each Append in AddLogScr runs Log_MAfterInsert, which fills in the time and the number
    // before the type and message are set.
    Log_M.AfterInsert = TDataSetNotifyEvent::Bind(this, &TF_LogScrF::Log_MAfterInsert);
    Log_S.SetDataSet(&Log_M);

    auto* panel = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    FSplitter = new QSplitter(Qt::Vertical, panel);
    FGrid = new TQZRXDBGrid(FSplitter);
    FGrid->SetName(QStringLiteral("QZRXDBGrid1"));
    FGroup = new QGroupBox(QStringLiteral("Log Mesajı"), FSplitter);
    auto* groupLayout = new QVBoxLayout(FGroup);
    FMemo = new TQzDBMemo(FGroup);
    FMemo->setFrameShape(QFrame::NoFrame);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMemo->setReadOnly(true);
    groupLayout->addWidget(FMemo);
    FSplitter->addWidget(FGrid);
    FSplitter->addWidget(FGroup);
    // The grid gets three parts of any extra height and the message box one part.
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(1, 1);
    FBtnCRSTFYT = new QPushButton(QStringLiteral("Temizle"), panel);
    FBtnCRSTFYT->setCursor(Qt::PointingHandCursor);
    QObject::connect(FBtnCRSTFYT, &QPushButton::clicked, this,
                     [this] { SafeCall([this] { BtnCRSTFYTClick(); }); });
    layout->addWidget(FSplitter, 1);
    layout->addWidget(FBtnCRSTFYT);

    // FormCreate
    Log_M.Open();
    // When GlobalQzGenel is null, the grid is left without it.
    if (GlobalQzGenel)
        FGrid->SetQzGenel1(GlobalQzGenel);
    FGrid->SetDataSource(&Log_S);
    FMemo->Bind(&Log_S, QStringLiteral("LOG_MSG"));
    // The window is centred on its screen's available area; when screen() is null, it keeps its
    // default position.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

TF_LogScrF::~TF_LogScrF() {
    // FormDestroy: the next line opens a new window
    if (LogWindow() == this)
        LogWindow() = nullptr;
    // The memo and the grid are unbound and deleted here, inside the body, while the members Log_M
    // and Log_S still exist, because members are destroyed only after the body ends.
    FMemo->Bind(nullptr, QString());
    FGrid->SetDataSource(nullptr);
    // the grid and the memo go before the table they show
    delete FSplitter;
}

TF_LogScrF* TF_LogScrF::Current() {
    return LogWindow();
}

// Only the first call after a close creates a window; later calls reuse the open one.
void TF_LogScrF::Log(const QString& ALogType, const QString& ALogMsg) {
    if (!LogWindow()) {
        LogWindow() = new TF_LogScrF;
        LogWindow()->show();
    }
    LogWindow()->AddLogScr(ALogType, ALogMsg);
}

void TF_LogScrF::AddLogScr(const QString& ALogType, const QString& ALogMsg) {
    // This records whether the user was on the last row. With 5 rows on row 5, the new row 6
    // becomes current; on row 3, the bookmark brings the user back to row 3.
    const bool last = Log_M.RecordCount() == Log_M.RecNo();
    const TBookmark mark = Log_M.GetBookmark();
    // The guard's destructor runs after Post or during an exception from Append, the field writes
    // or Post. It first cancels an insert that was never posted, then restores the row. Its own
    // exceptions are swallowed, because a destructor that throws ends the program.
    struct Back {
        TF_LogScrF& F;
        bool Last;
        // The reference stays valid because mark is declared before back and is therefore
        // destroyed after it.
        const TBookmark& Mark;
        ~Back() {
            try {
                if (F.Log_M.State() != TDataSetState::dsBrowse)
                    F.Log_M.Cancel();
                if (Last)
                    F.Log_M.Last();
                else if (F.Log_M.BookmarkValid(Mark))
                    F.Log_M.GotoBookmark(Mark);
            } catch (const std::exception&) {
                // the row stays where it is
            }
        }
    } back{*this, last, mark};
    Log_M.Append();
    // A type longer than 20 characters keeps only its first 20, which is the field's size.
    Log_M.FieldByName(QStringLiteral("LOG_TYPE"))->SetAsString(ALogType.left(kLogTypeSize));
    Log_M.FieldByName(QStringLiteral("LOG_MSG"))->SetAsString(ALogMsg);
    Log_M.Post();
}

void TF_LogScrF::Log_MAfterInsert(TDataSet* DataSet) {
    DataSet->FieldByName(QStringLiteral("LOG_TIME"))->SetAsDateTime(Now());
    // The new row is numbered from the row count plus one: with 4 rows it gets 5, and in an empty
    // table it gets 1.
    DataSet->FieldByName(QStringLiteral("BLKODU"))->SetAsLargeInt(DataSet->RecordCount() + 1);
}

void TF_LogScrF::BtnCRSTFYTClick() {
    // After the table is emptied, the count is 0, so the next row is numbered 1 again.
    Log_M.EmptyTable();
}
