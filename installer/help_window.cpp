/*
 * Builds two help dialogs on the common frame that PrepareDialog gives. TYardimF shows a fixed
 * text about the installation types in a read-only editor. It keeps the English copy in a hidden
 * editor, and UseEnglish copies that copy over. TYardimPopup stacks one button per help topic.
 * Each click stores the button's tag in Durum and accepts, so the caller reads Durum once the
 * dialog returns.
 */
#include "installer/help_window.h"

#include "installer/installer_context.h"
#include "platform/safe_call.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Turkish text, shown by default; it is decoded with fromUtf8, so it must stay UTF-8.
const char* const HelpTr =
    "Brivan programları Firebird veya Microsoft SQL Server veritabanı ile çalışır. Firebird kurulum "
    "sırasında "
    "otomatik olarak kurulur; Microsoft SQL Server ayrıca kurulmalıdır.\n\n"
    "Kurulum programı üç şekilde çalışır:\n"
    "1. Sunucu (server): Bu bilgisayar sunucu olarak kullanılır. Kontrol Paneli programı ve diğer programlar "
    "kurulur.\n"
    "2. İstemci (client): Yalnızca bu bilgisayarda kullanılacak programlar kurulur. Bu programların sunucuda "
    "kurulu olması gerekir; kurulum dosyaları Kontrol Paneli programından alınır. Bunun için Kontrol "
    "Paneli'nin "
    "IP adresi ve güncelleme portu sorulur.\n"
    "3. Sunucu - İstemci: Sunucu ve istemci aynı bilgisayardadır.\n\n"
    "İstemci bilgisayarda güncelleme gereken bir program önce sunucuda güncellenir, ardından açıldığında "
    "kendini günceller.";

// English copy; it reaches the screen only through UseEnglish.
const char* const HelpEn =
    "The Brivan programs work with a Firebird or a Microsoft SQL Server database. Firebird is installed "
    "automatically; Microsoft SQL Server has to be installed separately.\n\n"
    "The installer works in three ways:\n"
    "1. Server: this computer is the server. The Control Panel program and the other programs are "
    "installed.\n"
    "2. Client: only the programs used on this computer are installed. They must already be installed on the "
    "server; their setups are taken from the Control Panel program, whose IP address and update port are "
    "asked "
    "for.\n"
    "3. Server - Client: server and client on one computer.\n\n"
    "On a client, a program that needs an update is updated on the server first and then updates itself when "
    "it is opened.";

} // namespace

TYardimF::TYardimF(QWidget* AParent) : QDialog(AParent) {
    QVBoxLayout* layout =
        Installer().PrepareDialog(*this, QStringLiteral("Kurulum Hakkında Önemli Bilgiler"), 681, 535);
    Memo1 = new QPlainTextEdit(QString::fromUtf8(HelpTr), this);
    Memo1->setReadOnly(true);
    // Never added to a layout. It is hidden because an unlaid-out child would otherwise be drawn
    // over the dialog's top-left corner.
    MemoEN = new QPlainTextEdit(QString::fromUtf8(HelpEn), this);
    MemoEN->hide();
    // Only the button caption goes through Tr; the help texts are swapped by UseEnglish instead.
    ButtonOK = new QPushButton(Tr(QStringLiteral("Tamam")), this);
    // Stretch factor 1 gives the editor all the height the button row leaves.
    layout->addWidget(Memo1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ButtonOK);
    layout->addLayout(row);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TYardimF::UseEnglish() {
    // Read-only blocks only the user, so the text can still be replaced here.
    Memo1->setPlainText(MemoEN->toPlainText());
}

TYardimPopup::TYardimPopup(QWidget* AParent) : QDialog(AParent) {
    // PrepareDialog installs the QVBoxLayout that layout() returns; AddButton and the stretch
    // below cast to it, so this call must come first.
    Installer().PrepareDialog(*this, QStringLiteral("Yardım Konuları"), 428, 299);
    ButtonYardim = AddButton(QStringLiteral("Bu Program Nasıl Kullanılır ?"), 1);
    ButtonbrivanYardim = AddButton(QStringLiteral("Brivan Nasıl Kurulur ? (Online)"), 2);
    sButton1 = AddButton(QStringLiteral("Brivan Nasıl Kurulur ? (PDF)"), 3);
    sButton2 = AddButton(QStringLiteral("Korventa Bilgi Bankası"), 4);
    sButton3 = AddButton(QStringLiteral("Korventa İletişim Bilgileri"), 5);
    ButtonBrivan7Upgrade = AddButton(QStringLiteral("Brivan 8 den Nasıl Upgrade Yaparım ?"), 6);
    // The trailing stretch keeps the buttons packed at the top.
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

QPushButton* TYardimPopup::AddButton(const QString& ACaption, int ATag) {
    auto* button = new QPushButton(Tr(ACaption), this);
    static_cast<QVBoxLayout*>(layout())->addWidget(button);
    // The tag is captured by value. Closing the dialog any other way leaves Durum at -1.
    connect(button, &QPushButton::clicked, this, [this, ATag] {
        Durum = ATag;
        accept();
    });
    return button;
}

void TYardimPopup::ShowOnlineButtons(bool AVisible) {
    // Only topics 2 and 6 are toggled; the other buttons stay visible.
    ButtonbrivanYardim->setVisible(AVisible);
    ButtonBrivan7Upgrade->setVisible(AVisible);
}
