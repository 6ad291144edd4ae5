/*
 * Asks which installation type this computer takes and which drive first installations use. The
 * three type buttons and the cancel button all lead to Choose. Choose stores the tag in InstallRes
 * and the picked drive letter in SelectedDrive, then closes with accept, or with reject for
 * cancel. The drive choices are the letters linked in the Wine prefix's dosdevices folder.
 */
#include "installer/install_type_dialog.h"

#include "foundation/widgets/message_presenter.h"
#include "installer/help_window.h"
#include "installer/installer_context.h"
#include "platform/drives.h"
#include "platform/safe_call.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QStringList TK_KurulumTipF::DriveLetters() {
    // C is offered even when the folder is missing or empty.
    QStringList letters{QStringLiteral("C")};
    const QDir devices(WinePrefix() + QStringLiteral("/dosdevices"));
    // QDir::System also lists links whose targets are missing, so those drives are offered too.
    for (const QString& name : devices.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        // Only names like "d:" count; longer entries are skipped. "d:" and "D:" both give "D" and
        // are kept once.
        if (name.size() == 2 && name[1] == QLatin1Char(':') && name[0].isLetter()) {
            const QString letter = name.left(1).toUpper();
            if (!letters.contains(letter))
                letters << letter;
        }
    }
    // Sorted, e.g. found C, E, D gives C, D, E.
    letters.sort();
    return letters;
}

TK_KurulumTipF::TK_KurulumTipF(const QString& AStoredDrive, QWidget* AParent) : QDialog(AParent) {
    QVBoxLayout* layout =
        Installer().PrepareDialog(*this, QStringLiteral("Kurulum Şeklini Seçiniz"), 508, 400);
    auto addButton = [&](const QString& ACaption, int ATag) {
        auto* button = new QPushButton(Tr(ACaption), this);
        button->setMinimumHeight(40);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, ATag] { SafeCall([&] { Choose(ATag); }); });
        return button;
    };
    sButton1 = addButton(QStringLiteral("Bu bilgisayar sunucu (server) bilgisayar olarak kullanılacak"), 1);
    sButton2 = addButton(QStringLiteral("Bu bilgisayar istemci (client) bilgisayar olarak kullanılacak"), 2);
    sButton3 =
        addButton(QStringLiteral("Bu bilgisayar hem sunucu hem istemci bilgisayar olarak kullanılacak"), 3);

    auto* driveRow = new QHBoxLayout;
    sLabel1 = new QLabel(Tr(QStringLiteral("İlk Kurulum İçin Tercih Edilen Disk Sürücüsü")), this);
    JvDriveCombo1 = new QComboBox(this);
    for (const QString& letter : DriveLetters())
        JvDriveCombo1->addItem(letter + QLatin1Char(':'), letter);
    // A stored "d" is matched as "D". A value that is empty, longer or not offered leaves the
    // first item selected.
    if (AStoredDrive.size() == 1) {
        const int index = JvDriveCombo1->findData(AStoredDrive.toUpper());
        if (index >= 0)
            JvDriveCombo1->setCurrentIndex(index);
    }
    driveRow->addWidget(sLabel1);
    driveRow->addWidget(JvDriveCombo1);
    layout->addLayout(driveRow);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    ButtonYardim = new QPushButton(Tr(QStringLiteral("Bu program nasıl kullanılır ?")), this);
    connect(ButtonYardim, &QPushButton::clicked, this, [this] {
        SafeCall([this] {
            TYardimF help(this);
            MessagePresenter().Execute(help);
        });
    });
    sButton4 = new QPushButton(Tr(QStringLiteral("Vazgeç")), this);
    connect(sButton4, &QPushButton::clicked, this, [this] { SafeCall([&] { Choose(0); }); });
    bottom->addWidget(ButtonYardim);
    bottom->addStretch(1);
    bottom->addWidget(sButton4);
    layout->addLayout(bottom);
}

void TK_KurulumTipF::Choose(int ATag) {
    InstallRes = ATag;
    // The drive is read on cancel too. InstallRes 0 is what marks the cancel.
    SelectedDrive = JvDriveCombo1->currentData().toString();
    if (ATag == 0)
        reject();
    else
        accept();
}
