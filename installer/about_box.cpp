/*
 * Runs the about dialog and its rolling team credits. TQZAbout::Execute builds a TAboutF on the
 * stack, copies its own name, version, caption and warning text into it, and loads the team lines
 * into the hidden MemoTeam. It then runs the dialog through MessagePresenter. Clicking the team
 * label starts a show: TimerTeamTimer puts one line at a time into PanelTeam with a fade-in, and
 * the one-second TimerTeam calls it again. CurrentIndex carries the position between ticks, and
 * LabelTeamClick turns the show on and off.
 */
#include "installer/about_box.h"

#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "installer/app_panel.h"
#include "installer/installer_context.h"
#include "platform/safe_call.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A label that acts on a click.
class TClickLabel : public QLabel {
public:
    TClickLabel(const QString& AText, QWidget* AParent, std::function<void()> AOnClick)
        : QLabel(AText, AParent), FOnClick(std::move(AOnClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Any mouse button runs the callback, and the event itself is not read.
    void mousePressEvent(QMouseEvent*) override {
        SafeCall([this] { FOnClick(); });
    }

private:
    std::function<void()> FOnClick;
};

} // namespace

// PanelUyari, LabelTeam, PanelTeam and MemoTeam start hidden; Execute decides which of the first
// two to show.
TAboutF::TAboutF(QWidget* AParent) : QDialog(AParent) {
    setFixedSize(460, 360);
    auto* layout = new QVBoxLayout(this);
    LabelTitle = new QLabel(this);
    LabelTitle->setFont(QFont(QStringLiteral("Tahoma"), 16, QFont::Bold));
    LabelVersion = new QLabel(this);
    PanelUyari = new QLabel(this);
    PanelUyari->setWordWrap(true);
    PanelUyari->hide();
    LabelLogo = new QLabel(this);
    LabelLogo->setPixmap(MakerLogo());
    auto* web = new TWebLabel(MakerSite::Home(), this);
    web->URL = MakerSite::Home(); // the label opens its own text
    web->setCursor(Qt::PointingHandCursor);
    LabelWeb = web;
    LabelRights =
        new QLabel(QStringLiteral("© Korventa. ") + Tr(QStringLiteral("Tüm hakları saklıdır.")), this);
    // The same handler both starts and stops the team show; the label's text changes to show which
    // one a click will do.
    LabelTeam = new TClickLabel(Tr(QStringLiteral("Yazılım Ekibi")), this, [this] { LabelTeamClick(); });
    LabelTeam->hide();
    PanelTeam = new QLabel(this);
    PanelTeam->setAlignment(Qt::AlignCenter);
    PanelTeam->setFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
    PanelTeam->hide();
    // MemoTeam is never added to the layout; it only stores the team lines that TimerTeamTimer
    // reads back.
    MemoTeam = new QPlainTextEdit(this);
    MemoTeam->hide();
    TimerTeam = new QTimer(this);
    TimerTeam->setInterval(1000);
    connect(TimerTeam, &QTimer::timeout, this, [this] { SafeCall([this] { TimerTeamTimer(); }); });
    ButtonTamam = new QPushButton(Tr(QStringLiteral("Tamam")), this);
    connect(ButtonTamam, &QPushButton::clicked, this, &QDialog::accept);

    layout->addWidget(LabelLogo);
    layout->addWidget(LabelTitle);
    layout->addWidget(LabelVersion);
    layout->addWidget(PanelUyari);
    // PanelTeam gets stretch 1 so the credit line fills the space the hidden logo leaves.
    layout->addWidget(PanelTeam, 1);
    layout->addStretch(1);
    layout->addWidget(LabelWeb);
    layout->addWidget(LabelRights);
    auto* row = new QHBoxLayout;
    row->addWidget(LabelTeam);
    row->addStretch(1);
    row->addWidget(ButtonTamam);
    layout->addLayout(row);
}

// Which way the toggle goes depends only on whether PanelTeam is hidden.
void TAboutF::LabelTeamClick() {
    if (PanelTeam->isHidden()) {
        LabelLogo->hide();
        ButtonTamam->hide();
        LabelTeam->setText(Tr(QStringLiteral("Gizle")));
        CurrentIndex = 0;
        // Calling the tick directly shows the first line at once instead of after the first
        // second.
        TimerTeamTimer();
        return;
    }
    PanelTeam->hide();
    TimerTeam->stop();
    LabelTeam->setText(Tr(QStringLiteral("Yazılım Ekibi")));
    LabelLogo->show();
    ButtonTamam->show();
}

void TAboutF::TimerTeamTimer() {
    // Stopping first means that ending the show through LabelTeamClick leaves the timer stopped;
    // otherwise each line gets a full second from the restart below.
    TimerTeam->stop();
    const QStringList lines = MemoTeam->toPlainText().split(QLatin1Char('\n'));
    // With three lines, indices 0, 1 and 2 show at 0, 1 and 2 seconds; at 3 seconds CurrentIndex
    // is 3 and the show ends.
    if (CurrentIndex >= lines.size() || MemoTeam->toPlainText().isEmpty()) {
        LabelTeamClick();
        return;
    }
    PanelTeam->setText(lines[CurrentIndex]);
    // Each tick installs a new effect; QWidget deletes the effect it replaces. The animation is
    // parented to PanelTeam and deletes itself when it finishes.
    auto* effect = new QGraphicsOpacityEffect(PanelTeam);
    PanelTeam->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", PanelTeam);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    PanelTeam->show();
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    ++CurrentIndex;
    TimerTeam->start();
}

// The form is local, so it is destroyed when the modal run returns.
void TQZAbout::Execute(QWidget* AParent) {
    TAboutF form(AParent);
    form.LabelTitle->setText(ProgramName);
    form.LabelVersion->setText(ProgramVersion);
    if (!UyariMetni.isEmpty()) {
        form.PanelUyari->setText(UyariMetni);
        form.PanelUyari->show();
    }
    form.setWindowTitle(Caption);
    for (const QString& line : Team)
        form.MemoTeam->appendPlainText(line);
    // The team link appears only when there are team lines to show.
    form.LabelTeam->setVisible(!Team.isEmpty());
    MessagePresenter().Execute(form);
}
