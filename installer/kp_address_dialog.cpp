/*
 * Shows the control-panel address and update port from TQzStorage's KPIP and KPGUNCELLEMEPORT. On
 * "Tamam" it checks both, writes them back, saves and accepts; "Vazgeç" rejects and stores
 * nothing. A refused check ends the click before anything is stored, so the dialog stays open with
 * the field to fix in focus.
 */
#include "installer/kp_address_dialog.h"

#include "foundation/core/qz_storage.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "installer/installer_context.h"
#include "platform/exception.h"
#include "platform/safe_call.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The message, the focus on the field to fix, and the click ends there.
void Refuse(const QString& AText, QWidget* AField) {
    // With the installer's Genel component, its message routine shows the text and is given the
    // field to focus. Without it, the focus is set here and a plain box is shown.
    if (TQzGenelCmp* genel = Installer().Genel()) {
        genel->MesajBilgiExit(true, AText, 1, AField);
    } else {
        AField->setFocus();
        ShowMessageBox(AText, QString(), MB_ICONASTERISK);
    }
    Abort(); // also when a message hook took the box over
}

} // namespace

TK_KontrolPanelBilgiF::TK_KontrolPanelBilgiF(TQzStorage& AStorage, QWidget* AParent)
    : QDialog(AParent), FStorage(AStorage) {
    QVBoxLayout* layout =
        Installer().PrepareDialog(*this, QStringLiteral("Kontrol Panel Bilgileri"), 372, 286);
    auto* form = new QFormLayout;
    EditIP = new QLineEdit(FStorage.StoredValue(QStringLiteral("KPIP")).toString(), this);
    EditPORT = new QSpinBox(this);
    // The range starts at 0 so that 0 can stand for "not given".
    EditPORT->setRange(0, 65535);
    bool ok = false;
    const int port = FStorage.StoredValue(QStringLiteral("KPGUNCELLEMEPORT")).toString().toInt(&ok);
    // A stored port that is not a number or lies outside 1 to 65535 shows as 0. For example, a
    // stored "70000" converts, but being above 65535 it shows 0, and "Tamam" then refuses it until
    // a port is entered.
    EditPORT->setValue(ok && port >= 1 && port <= 65535 ? port : 0);
    form->addRow(Tr(QStringLiteral("Kontrol Panel IP")), EditIP);
    form->addRow(Tr(QStringLiteral("Güncelleme Portu")), EditPORT);
    layout->addLayout(form);
    auto* note = new QLabel(
        Tr(QStringLiteral(
            "Kuracağınız programlar için gerekli kurulum dosyaları Kontrol Paneli programından alınacaktır. "
            "Bu nedenle kullanacağınız programların Kontrol Paneli programının çalıştığı bilgisayara "
            "kurulmuş "
            "olması gereklidir.")),
        this);
    note->setWordWrap(true);
    layout->addWidget(note, 1);
    auto* buttons = new QHBoxLayout;
    sButton1 = new QPushButton(Tr(QStringLiteral("Tamam")), this);
    sButton2 = new QPushButton(Tr(QStringLiteral("Vazgeç")), this);
    buttons->addStretch(1);
    buttons->addWidget(sButton1);
    buttons->addWidget(sButton2);
    layout->addLayout(buttons);
    // The click runs inside SafeCall. When Refuse ends it, neither value is stored and accept is
    // not reached.
    connect(sButton1, &QPushButton::clicked, this, [this] { SafeCall([this] { sButton1Click(); }); });
    connect(sButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void TK_KontrolPanelBilgiF::sButton1Click() {
    if (EditIP->text().trimmed().isEmpty())
        Refuse(Tr(QStringLiteral("IP adresini giriniz")), EditIP);
    // The spin box caps values at 65535, so in practice this catches the 0 of "not given".
    if (EditPORT->value() < 1 || EditPORT->value() > 65535)
        Refuse(Tr(QStringLiteral("Güncelleme port numarasını giriniz")), EditPORT);
    FStorage.SetStoredValue(QStringLiteral("KPIP"), EditIP->text());
    FStorage.SetStoredValue(QStringLiteral("KPGUNCELLEMEPORT"), EditPORT->value());
    // Both values are set before a single save, so the file receives them together.
    FStorage.SaveValues();
    accept();
}
