#include "installer/installer_context.h"

#include "foundation/widgets/file_search.h"
#include "foundation/widgets/qz_genel_cmp.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

TInstallerContext& Installer() {
    static TInstallerContext context;
    return context;
}

QString Tr(const QString& AText) {
    return Installer().TranslateText(AText);
}

QString TInstallerContext::TranslateText(const QString& AText) const {
    const QString encoded = TQzGenelCmp::EncodeLineBreak(AText, QStringLiteral("^M"));
    QString found = encoded;
    TFileSearch* translator = FWindow ? FWindow->Translator() : nullptr;
    if (translator && !translator->Filename().isEmpty())
        found = translator->Find(encoded, true);
    return TQzGenelCmp::DecodeLineBreak(found, QStringLiteral("^M"));
}

QVBoxLayout* TInstallerContext::PrepareDialog(QDialog& ADialog, const QString& AHeader, int AWidth,
                                              int AHeight) const {
    ADialog.setWindowTitle(FWindow ? FWindow->Window()->windowTitle() : QString());
    ADialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    ADialog.setFixedSize(AWidth, AHeight);
    auto* layout = new QVBoxLayout(&ADialog);
    auto* header = new QLabel(TranslateText(AHeader), &ADialog);
    QFont font(QStringLiteral("Tahoma"), 13);
    font.setBold(true);
    header->setFont(font);
    header->setStyleSheet(QStringLiteral("background: #1f3b5b; color: white; padding: 8px;"));
    layout->addWidget(header);
    return layout;
}

TQzGenelCmp* TInstallerContext::Genel() const {
    return FWindow ? FWindow->Genel() : nullptr;
}

bool TInstallerContext::IsClient() const {
    return FWindow && FWindow->InstallType() == itClient;
}

void TInstallerContext::Detach(const IInstallerWindow* AWindow) {
    if (FWindow == AWindow)
        FWindow = nullptr;
}

namespace MakerSite {
QString Home() {
    return Installer().TurkishInterface ? QStringLiteral("https://www.korventa.com.tr")
                                        : QStringLiteral("https://www.korventa.com");
}
QString ProductPage(const QString& ACode) {
    return Home() + QStringLiteral("/programlar/prg.php?id=") + ACode;
}
QString ReleaseNotes(const QString& ACode) {
    return Home() +
           (Installer().TurkishInterface ? QStringLiteral("/medya-merkezi/program-haberleri.php")
                                         : QStringLiteral("/media-center/program-news.php")) +
           QStringLiteral("?detay=") + ACode;
}
} // namespace MakerSite
