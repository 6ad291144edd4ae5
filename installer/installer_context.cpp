/*
 * Holds the run's single installer context and the helpers built on it. TInstallerContext reaches
 * the main window only through the pointer that Attach sets and Detach clears. Without a window
 * every service falls back: texts stay untranslated, dialogs get an empty caption and messages go
 * to a plain message box. Tr is the free shorthand the dialogs use. The file also draws the
 * maker's logo and builds the maker's web addresses in the interface's language.
 */
#include "installer/installer_context.h"

#include "foundation/widgets/file_search.h"
#include "foundation/widgets/qz_genel_cmp.h"

#include "foundation/widgets/message_presenter.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

TInstallerContext& Installer() {
    // Function-local static: one context for the whole run, created on first use.
    static TInstallerContext context;
    return context;
}

QString Tr(const QString& AText) {
    return Installer().TranslateText(AText);
}

QString TInstallerContext::TranslateText(const QString& AText) const {
    // A multi-line text is matched as one line of the language file. Without a translator, or one
    // with no file loaded, the text is encoded and decoded back unchanged.
    const QString encoded = TQzGenelCmp::EncodeLineBreak(AText, QStringLiteral("^M"));
    QString found = encoded;
    TFileSearch* translator = FWindow ? FWindow->Translator() : nullptr;
    if (translator && !translator->Filename().isEmpty())
        found = translator->Find(encoded, true);
    return TQzGenelCmp::DecodeLineBreak(found, QStringLiteral("^M"));
}

QVBoxLayout* TInstallerContext::PrepareDialog(QDialog& ADialog, const QString& AHeader, int AWidth,
                                              int AHeight) const {
    // Without a main window the caption is empty.
    ADialog.setWindowTitle(FWindow ? FWindow->Window()->windowTitle() : QString());
    // The fixed size together with the fixed-size hint keeps the user from resizing.
    ADialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    ADialog.setFixedSize(AWidth, AHeight);
    // The layout is owned by the dialog. Callers add their widgets below the header, or reach it
    // later through layout().
    auto* layout = new QVBoxLayout(&ADialog);
    auto* header = new QLabel(TranslateText(AHeader), &ADialog);
    QFont font(QStringLiteral("Tahoma"), 13);
    font.setBold(true);
    header->setFont(font);
    header->setStyleSheet(QStringLiteral("background: #1f3b5b; color: white; padding: 8px;"));
    layout->addWidget(header);
    return layout;
}

bool TInstallerContext::OpenLink(const QUrl& AUrl) const {
    QString failure;
    // A local file is checked first, so the opener is never asked for a missing file; web
    // addresses skip this check.
    if (AUrl.isLocalFile() && !QFileInfo::exists(AUrl.toLocalFile()))
        failure = TranslateText(QStringLiteral("Dosya bulunamadı:"));
    else if (!(LinkOpener ? LinkOpener(AUrl) : QDesktopServices::openUrl(AUrl)))
        failure = TranslateText(QStringLiteral("Bağlantı açılamadı:"));
    if (failure.isEmpty())
        return true;
    // PreferLocalFile shows a plain path, e.g. "Dosya bulunamadı:" then C:/x.pdf on the next line,
    // not the file: form.
    const QString text = failure + QLatin1Char('\n') + AUrl.toDisplayString(QUrl::PreferLocalFile);
    // With the main window's general component the text goes to its message; otherwise it goes to
    // a plain message box.
    if (TQzGenelCmp* genel = Genel())
        genel->MesajBilgi(text, 1);
    else
        ShowMessageBox(text, QString(), MB_ICONASTERISK);
    return false;
}

TQzGenelCmp* TInstallerContext::Genel() const {
    return FWindow ? FWindow->Genel() : nullptr;
}

bool TInstallerContext::IsClient() const {
    // False when no window is attached.
    return FWindow && FWindow->InstallType() == itClient;
}

void TInstallerContext::Detach(const IInstallerWindow* AWindow) {
    // A window that closes after another has attached leaves the newer one in place.
    if (FWindow == AWindow)
        FWindow = nullptr;
}

QPixmap MakerLogo() {
    // 150 by 40, transparent outside a rounded rectangle inset by 1 pixel with radius 8, filled
    // with a vertical gradient, with white bold text centred.
    QPixmap logo(150, 40);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, logo.height());
    fill.setColorAt(0, QColor(0xf2, 0x8c, 0x28));
    fill.setColorAt(1, QColor(0xc8, 0x5a, 0x0a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(1, 1, logo.width() - 2, logo.height() - 2), 8, 8);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(20);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("KORVENTA"));
    return logo;
}

namespace MakerSite {
QString Home() {
    // Depends on TurkishInterface, so the address changes once a language file is loaded.
    return Installer().TurkishInterface ? QStringLiteral("https://www.korventa.com.tr")
                                        : QStringLiteral("https://www.korventa.com");
}
QString ProductPage(const QString& ACode) {
    // The code is appended as given, e.g. "X" gives Home followed by "/programlar/prg.php?id=X".
    return Home() + QStringLiteral("/programlar/prg.php?id=") + ACode;
}
QString ReleaseNotes(const QString& ACode) {
    // Both the path and the host follow the interface's language, and the code goes after
    // "?detay=".
    return Home() +
           (Installer().TurkishInterface ? QStringLiteral("/medya-merkezi/program-haberleri.php")
                                         : QStringLiteral("/media-center/program-news.php")) +
           QStringLiteral("?detay=") + ACode;
}
} // namespace MakerSite
