/*
 * A dialog that edits the skin settings of a TsSkinManagerQZ. Most controls apply their change to
 * the manager at once, so the effect is visible while the dialog is open. Tamam collects every
 * control into TSettings, saves them with AyarKaydet and accepts. Kapat, Escape or closing the
 * window go through CloseWithoutSaving, which reloads the stored settings with AyarYukle and so
 * undoes the live changes. The constructor builds the layout, connects the handlers and ends with
 * FormShow, which fills the controls from the manager with their signals blocked.
 */
#include "ui/skin/qz_skin_setting.h"

#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/safe_call.h"
#include "ui/shell/ui_text.h"
#include "ui/skin/s_skin_manager_qz.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>

namespace {
QSlider* TrackBar(QWidget* parent, int min, int max) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(min, max);
    // Ticks are every 36 units: ten intervals on the 0..360 hue range.
    s->setTickInterval(36);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}
} // namespace

TQzSkinSettingF::TQzSkinSettingF(TsSkinManagerQZ* AManager, QWidget* AParent)
    : QDialog(AParent), TComponent(nullptr), SkinManager(AManager) {
    setObjectName(QStringLiteral("QzSkinSettingF"));
    resize(398, 300);
    const TQzGenelCmp* genel = AManager ? AManager->Genel : nullptr;
    // Texts are translated through the manager's general component, else through UiText's
    // fallback.
    auto tr = [genel](const char* text) { return UiText(QString::fromUtf8(text), genel); };

    TitleLabel = new QLabel(tr("Tema Ayarları"), this);
    QFont big = TitleLabel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    TitleLabel->setFont(big);
    ComboTEMA = new QComboBox(this);
    sTrackBar1 = TrackBar(this, 0, 360);
    sLabel1 = new QLabel(QStringLiteral("0"), this);
    sTrackBar2 = TrackBar(this, -100, 100);
    sLabel2 = new QLabel(QStringLiteral("0"), this);
    DirEditTEMA = new QLineEdit(this);
    DirEditTEMA->setReadOnly(true);
    DirButton = new QPushButton(QStringLiteral("..."), this);
    CheckTema = new QCheckBox(tr("Tema Kullan"), this);
    CheckAnimation = new QCheckBox(tr("Pencere Animasyonlarını Kullan"), this);
    CheckBoxExtendedBorder = new QCheckBox(tr("Pencere Kenarlıklarında Gölge Göster"), this);
    sBitBtn1 = new QPushButton(tr("Tamam"), this);
    // Enter presses Tamam; Kapat must not take the default role when it has focus.
    sBitBtn1->setDefault(true);
    sBitBtn2 = new QPushButton(tr("Kapat"), this);
    sBitBtn2->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(TitleLabel, 0, 0, 1, 3);
    grid->addWidget(new QLabel(tr("Tema"), this), 1, 0);
    grid->addWidget(ComboTEMA, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Renk"), this), 2, 0);
    grid->addWidget(sTrackBar1, 2, 1);
    grid->addWidget(sLabel1, 2, 2);
    grid->addWidget(new QLabel(tr("Renk Doygunluğu"), this), 3, 0);
    grid->addWidget(sTrackBar2, 3, 1);
    grid->addWidget(sLabel2, 3, 2);
    grid->addWidget(new QLabel(tr("Tema Dizini"), this), 4, 0);
    grid->addWidget(DirEditTEMA, 4, 1);
    grid->addWidget(DirButton, 4, 2);
    grid->addWidget(CheckTema, 5, 0, 1, 3);
    grid->addWidget(CheckAnimation, 6, 0, 1, 3);
    grid->addWidget(CheckBoxExtendedBorder, 7, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    grid->addLayout(buttons, 8, 0, 1, 3);

    // Switching the skin on or off applies at once.
    connect(CheckTema, &QCheckBox::clicked, this,
            [this](bool on) { SafeCall([&] { SkinManager->SetActive(on); }); });
    // Choosing a skin sets its name and then reapplies the active state from the check box.
    connect(ComboTEMA, &QComboBox::activated, this, [this](int index) {
        SafeCall([&] {
            SkinManager->SetSkinName(ComboTEMA->itemText(index));
            SkinManager->SetActive(CheckTema->isChecked());
        });
    });
    connect(DirButton, &QPushButton::clicked, this, [this] {
        SafeCall([this] {
            const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            // The folder dialog opens at the desktop; a cancelled dialog returns an empty path, so
            // nothing changes.
            const QString folder = QFileDialog::getExistingDirectory(this, QString(), desktop);
            if (!folder.isEmpty())
                ChooseFolder(folder);
        });
    });
    // A track bar acts when it is let go (or moved by keys), not while it is dragged.
    connect(sTrackBar1, &QSlider::sliderReleased, this, [this] { SafeCall([this] { HueReleased(); }); });
    // valueChanged acts only when the slider is not held down, which covers keys, the wheel and
    // clicks on the track; during a drag only the release acts. A repeated call returns early
    // because the value already matches.
    connect(sTrackBar1, &QSlider::valueChanged, this, [this] {
        if (!sTrackBar1->isSliderDown())
            SafeCall([this] { HueReleased(); });
    });
    connect(sTrackBar2, &QSlider::sliderReleased, this,
            [this] { SafeCall([this] { SaturationReleased(); }); });
    connect(sTrackBar2, &QSlider::valueChanged, this, [this] {
        if (!sTrackBar2->isSliderDown())
            SafeCall([this] { SaturationReleased(); });
    });
    connect(CheckAnimation, &QCheckBox::clicked, this, [this](bool on) {
        // One check box sets all four animation effects to the same value.
        SkinManager->AnimEffects = {on, on, on, on};
    });
    connect(CheckBoxExtendedBorder, &QCheckBox::clicked, this,
            [this](bool on) { SkinManager->ExtendedBorders = on; });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { SafeCall([this] { Save(); }); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { SafeCall([this] { CloseWithoutSaving(); }); });

    FormShow();
}

void TQzSkinSettingF::FormShow() {
    // The title is copied from the first main window among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) {
            setWindowTitle(w->windowTitle());
            break;
        }
    DirEditTEMA->setText(SkinManager->SkinDirectory());
    CheckTema->setChecked(SkinManager->Active());
    FillSkinList();
    {
        // The blockers keep the initial values from reaching HueReleased and SaturationReleased,
        // so opening the dialog changes nothing in the manager.
        const QSignalBlocker b1(sTrackBar1);
        const QSignalBlocker b2(sTrackBar2);
        sTrackBar1->setValue(SkinManager->HueOffset());
        sTrackBar2->setValue(SkinManager->Saturation());
    }
    // The labels are set here because the blocked signals did not update them.
    sLabel1->setText(QString::number(SkinManager->HueOffset()));
    sLabel2->setText(QString::number(SkinManager->Saturation()));
    CheckAnimation->setChecked(SkinManager->AnimEffects.FormShow);
    CheckBoxExtendedBorder->setChecked(SkinManager->ExtendedBorders);
}

void TQzSkinSettingF::FillSkinList() {
    // Blocking the combo keeps clear and addItems from emitting. When the current skin is not in
    // the list, findText gives -1 and nothing is selected, which Save then refuses.
    const QSignalBlocker block(ComboTEMA);
    ComboTEMA->clear();
    ComboTEMA->addItems(SkinManager->GetSkinNames());
    ComboTEMA->setCurrentIndex(ComboTEMA->findText(SkinManager->SkinName()));
}

void TQzSkinSettingF::ChooseFolder(const QString& Folder) {
    DirEditTEMA->setText(Folder);
    SkinManager->SetSkinDirectory(Folder);
    FillSkinList();
}

void TQzSkinSettingF::HueReleased() {
    const int value = sTrackBar1->value();
    // Nothing is done while the manager is changing skins or when the value is unchanged; the
    // label follows only an applied value.
    if (SkinManager->SkinChanging() || value == SkinManager->HueOffset())
        return;
    sLabel1->setText(QString::number(value));
    SkinManager->SetHueOffset(value);
}

void TQzSkinSettingF::SaturationReleased() {
    const int value = sTrackBar2->value();
    if (SkinManager->SkinChanging() || value == SkinManager->Saturation())
        return;
    sLabel2->setText(QString::number(value));
    SkinManager->SetSaturation(value);
}

void TQzSkinSettingF::Save() {
    // Without a selection, the message goes through the general component when there is one, else
    // through a plain message box.
    if (ComboTEMA->currentIndex() < 0) {
        const QString text = UiText(QStringLiteral("Lütfen listeden bir tema seçiniz."), SkinManager->Genel);
        if (SkinManager->Genel)
            SkinManager->Genel->MesajBilgi(text);
        else
            ShowMessageBox(text, windowTitle(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    TsSkinManagerQZ::TSettings s;
    s.Active = CheckTema->isChecked();
    s.Name = ComboTEMA->currentText();
    s.Hue = sTrackBar1->value();
    s.Saturation = sTrackBar2->value();
    s.SkinDir = DirEditTEMA->text();
    s.WindowAnimation = CheckAnimation->isChecked();
    s.ExtendedBorders = CheckBoxExtendedBorder->isChecked();
    SkinManager->AyarKaydet(s);
    accept();
}

void TQzSkinSettingF::CloseWithoutSaving() {
    // Reloading the stored settings undoes whatever the controls applied live.
    SkinManager->AyarYukle();
    // The base class is called directly, because the override below would loop back here.
    QDialog::reject();
}

void TQzSkinSettingF::reject() {
    // Escape and closing the window come here, so they also undo the live changes.
    SafeCall([this] { CloseWithoutSaving(); });
}
