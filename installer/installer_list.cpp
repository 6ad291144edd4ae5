#include "installer/installer_list.h"

#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "installer/app_panel.h"
#include "installer/installer_context.h"
#include "installer/product_table.h"
#include "platform/exception.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <set>

namespace {

TAppPanel* PanelOf(const TAppInfoRef& ARecord) {
    return dynamic_cast<TAppPanel*>(ARecord->TempObject());
}

// The folder picker: the chosen folder when it exists, else empty.
QString SelectDirectoryDlg(const QString& ATitle) {
    IInstallerWindow* mainWindow = Installer().MainWindow();
    QFileDialog dialog(mainWindow ? mainWindow->Window() : nullptr, ATitle);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return !chosen.isEmpty() && QFileInfo(chosen.first()).isDir() ? chosen.first() : QString();
}

void Bilgi(const QString& AText) {
    if (TQzGenelCmp* genel = Installer().Genel())
        genel->MesajBilgi(AText);
    else
        ShowMessageBox(AText, QString(), MB_ICONASTERISK);
}

QScrollArea* PanelList() {
    IInstallerWindow* mainWindow = Installer().MainWindow();
    return mainWindow ? mainWindow->PanelList() : nullptr;
}

void ScrollTo(int APosition) {
    if (QScrollArea* list = PanelList())
        list->verticalScrollBar()->setValue(APosition);
}

// Brings the panel to the top of the list (as far as the list scrolls), once the panels' heights of the
// walk are laid out.
void ScrollToPanel(const QWidget* APanel) {
    QScrollArea* list = PanelList();
    if (!list || !list->widget() || !list->widget()->isAncestorOf(APanel))
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = list->widget()->layout())
        layout->activate();
    list->verticalScrollBar()->setValue(APanel->mapTo(list->widget(), QPoint(0, 0)).y());
}

// Drawing of the list stops until the guard goes.
auto SuspendList() {
    IInstallerWindow* mainWindow = Installer().MainWindow();
    QWidget* list = mainWindow ? mainWindow->PanelList() : nullptr;
    const bool redraw = list && list->updatesEnabled();
    if (list)
        list->setUpdatesEnabled(false);
    return qScopeGuard([list, redraw] {
        if (list)
            list->setUpdatesEnabled(redraw);
    });
}

} // namespace

TInstallerList& InstallerList() {
    static TInstallerList list;
    return list;
}

QString SafeFileName(const QString& AUrl) {
    QString name = AUrl;
    const qsizetype query = name.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (query >= 0)
        name.truncate(query);
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

bool LoadAppList() {
    TInstallerList& list = InstallerList();
    list.Add(InstallListCodes(), int(InstallListCodes().size()) - 1);
    IInstallerWindow* mainWindow = Installer().MainWindow();
    if (mainWindow && !mainWindow->KPAdres().isEmpty() && mainWindow->InstallType() == itClient)
        return list.LoadKPVersiyon(mainWindow->KPAdres());
    return list.LoadWebLastVersiyon();
}

bool TInstallerList::SetIndirmeModu(bool AValue) {
    // Unticking the panels still to do would skip them.
    if (FWalking)
        return AValue == FDownloadMode;
    FDownloadMode = AValue;
    for (const TAppInfoRef& record : List)
        if (TAppPanel* panel = PanelOf(record))
            panel->SetIndirmeModu(AValue);
    return true;
}

QString TInstallerList::CopyTarget(const TAppPanel& APanel) const {
    const QString name = SafeFileName(APanel.URL());
    bool shared = false;
    for (const TAppInfoRef& record : List) {
        const TAppPanel* other = PanelOf(record);
        shared = shared || (other && other != &APanel &&
                            SafeFileName(other->URL()).compare(name, Qt::CaseInsensitive) == 0);
    }
    if (!shared)
        return DownloadFolder + name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString target = DownloadFolder + QStringLiteral("%1 (%2)%3").arg(base, APanel.App()->_Code(), extension);
    for (int n = 2; FCopied.contains(target, Qt::CaseInsensitive); ++n)
        target = DownloadFolder +
                 QStringLiteral("%1 (%2 %3)%4").arg(base, APanel.App()->_Code()).arg(n).arg(extension);
    return target;
}

void TInstallerList::NoteCopied(const QString& ATarget) {
    FCopied << ATarget;
    ++FTotalDownload;
}

void TInstallerList::LoadPanel(QWidget* AOwner) {
    const bool client = Installer().IsClient();
    for (const TAppInfoRef& record : List) {
        delete PanelOf(record);
        record->SetTempObject(nullptr);
        if (client && record->vKpSetup().FURL.isEmpty())
            continue;
        TAppPanel* panel = TAppPanel::New(AOwner, record);
        if (FDownloadMode)
            panel->SetIndirmeModu(true);
    }
}

void TInstallerList::Arama(const QString& AStr) {
    const QString text = AStr.trimmed().toUpper();
    const auto resume = SuspendList();
    for (const TAppInfoRef& record : List)
        if (TAppPanel* panel = PanelOf(record))
            panel->setVisible(text.isEmpty() || record->NameApp().toUpper().contains(text));
}

void TInstallerList::_Clear() {
    const auto resume = SuspendList();
    for (const TAppInfoRef& record : List) {
        try {
            delete PanelOf(record);
        } catch (...) {
        }
        record->SetTempObject(nullptr);
    }
}

void TInstallerList::StartInstall() {
    if (FWalking)
        return;
    FWalking = true;
    if (IInstallerWindow* mainWindow = Installer().MainWindow())
        mainWindow->StartEvent(true);
    Iptal = false;
    DownloadFolder.clear();
    FCopied.clear();
    FTotalDownload = FTotalInstall = 0;
    TAppPanel* firstFailed = nullptr; // the list shows it under the summary and after
    const auto finish = qScopeGuard([this, &firstFailed] {
        if (!firstFailed)
            ScrollTo(0);
        FWalking = false;
        if (IInstallerWindow* mainWindow = Installer().MainWindow())
            mainWindow->StartEvent(false);
    });
    if (FDownloadMode) {
        const QString folder = SelectDirectoryDlg(Tr(QStringLiteral("Download Klasörü Seçiniz")));
        if (folder.isEmpty())
            return;
        DownloadFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
    QStringList failures;
    bool diskFull = false;
    int index = 0;
    for (const TAppInfoRef& record : WalkOrder()) {
        if (Iptal)
            return;
        TAppPanel* panel = PanelOf(record);
        // An unticked panel is not this walk's: what an earlier walk left on it is not reported again.
        if (!panel || !panel->CheckProcess->isChecked())
            continue;
        const qsizetype failed = failures.size();
        try {
            // Only an action carried out to its end is done: a cancelled or failed one keeps its tick,
            // so that the next walk resumes or retries it.
            if (panel->Download())
                panel->CheckProcess->setChecked(false);
            if (!panel->Failure().isEmpty())
                failures << record->NameApp() + QStringLiteral(": ") + panel->Failure();
            diskFull = panel->DiskFull();
            ScrollTo(index * 50);
        } catch (const std::exception& e) {
            // One application's failure never ends the walk; the summary names it.
            failures << record->NameApp() + QStringLiteral(": ") + ExceptionMessage(e);
        } catch (...) {
            failures << record->NameApp();
        }
        if (!firstFailed && failures.size() > failed)
            firstFailed = panel;
        // A full disk would fail every further download the same way, each leaving its own partial file.
        if (diskFull)
            break;
        ++index;
    }
    if (Iptal)
        return;
    if (firstFailed)
        ScrollToPanel(firstFailed);
    ReportOutcome(failures, diskFull);
}

std::vector<TAppInfoRef> TInstallerList::WalkOrder() const {
    // A record listed more than once (a client's list takes the control panel's entries at every
    // loading) has one panel, placed at its last entry: it is walked once, there. A copy, too: the walk
    // must not trip over a list that grows meanwhile.
    std::vector<TAppInfoRef> order;
    std::set<const TAppInfo*> seen;
    for (auto it = List.rbegin(); it != List.rend(); ++it)
        if (seen.insert(it->get()).second)
            order.push_back(*it);
    std::reverse(order.begin(), order.end());
    return order;
}

void TInstallerList::ReportOutcome(const QStringList& AFailures, bool ADiskFull) const {
    if (!AFailures.isEmpty()) {
        // The failed panels may be scrolled out of view: the message names them.
        QString text = Tr(QStringLiteral("Aşağıdaki programlarda işlem tamamlanamadı:"));
        for (const QString& failure : AFailures)
            text += QStringLiteral("\n- ") + failure;
        if (ADiskFull)
            text += QStringLiteral("\n\n") +
                    Tr(QStringLiteral("Diskte yer kalmadığı için işlem durduruldu; diskte yer açıp işleme "
                                      "yeniden başlayınız."));
        Bilgi(text + CopiedText());
        return;
    }
    if (FTotalDownload == 0 && FTotalInstall == 0)
        Bilgi(Tr(QStringLiteral("Yapılacak herhangi bir yükleme veya güncelleme işlemi bulunamadı.")));
    else if (FDownloadMode && FTotalDownload > 0)
        Bilgi(Tr(QStringLiteral("İndirme işlemi tamamlandı.")) + CopiedText());
}

QString TInstallerList::CopiedText() const {
    if (FCopied.isEmpty())
        return {};
    QString text = QStringLiteral("\n\n") + Tr(QStringLiteral("İndirilen dosyalar:"));
    for (const QString& file : FCopied)
        text += QStringLiteral("\n- ") + QDir::toNativeSeparators(file);
    return text;
}
