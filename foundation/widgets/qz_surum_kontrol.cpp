/*
 * Runs a version check against a web page and shows the result in a dialog.
 * TQZSurumKontrol::Execute copies its properties into a stack TSurumKontrolF and then takes one of
 * two paths. Shown visibly, the dialog's show handler runs FormShow and starts a single-shot timer
 * whose handler, Timer1Timer, sends the request and fills the labels. For a hidden check, Execute
 * calls FormShow and Timer1Timer itself and shows the dialog only when a newer version was found.
 * The automatic-check flag and interval live in a per-machine settings file: Kapat writes them
 * when the dialog closes, and OtoKontrolYap uses the same file to decide whether a hidden check is
 * due.
 */
#include "foundation/widgets/qz_surum_kontrol.h"

#include "foundation/core/version_check.h"
#include "foundation/net/web_requests.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_owned.h"
#include "platform/date_time.h"
#include "platform/paths.h"
#include "platform/safe_call.h"
#include "platform/string_list.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* CaptionLabel(TComponent* AOwner, QWidget* AParent, const QString& AName, const QString& AText) {
    return new TQzNamedOwned<QLabel>(AOwner, AName, AText, AParent);
}

// A missing file leaves ASettings untouched, and callers pass an empty list. A file that fails to
// load leaves the list empty, so callers see no keys rather than part of the file.
void LoadSettings(TStringList& ASettings, const QString& AFile) {
    if (FileExists(AFile)) {
        try {
            ASettings.LoadFromFile(AFile);
        } catch (const std::exception&) {
            // Lines read before the failure are dropped as well.
            ASettings.Clear();
        }
    }
}

} // namespace

// A function-local static: one instance per process, built on first use. A field changed here,
// such as LinkAc set by a test, holds for every later check.
TSurumKontrolAyarlari& TSurumKontrolAyarlari::Current() {
    static TSurumKontrolAyarlari settings;
    return settings;
}

// ---- the dialog ----

TSurumKontrolF::TSurumKontrolF(TQZSurumKontrol* AKontrol, QWidget* AParent)
    : QDialog(AParent), FKontrol(AKontrol) {
    setObjectName(QStringLiteral("SurumKontrolF"));
    SetName(QStringLiteral("SurumKontrolF"));
    auto* layout = new QVBoxLayout(this);

    auto* head = new TQzNamedOwned<QWidget>(this, QStringLiteral("PanelBaslik"), this);
    auto* headLayout = new QHBoxLayout(head);
    Image1 = new TQzNamedOwned<QLabel>(this, QStringLiteral("Image1"), head);
    headLayout->addWidget(Image1);
    QLabel* title = CaptionLabel(this, head, QStringLiteral("LabelBaslik"), QStringLiteral("Sürüm Kontrol"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    title->setFont(bold);
    headLayout->addWidget(title, 1);
    layout->addWidget(head);

    // Stays hidden unless Execute shows it because the component's OtoKontrol is set. Its group
    // box follows the check box through the toggled connection below.
    PanelOtoKontrol = new TQzNamedOwned<QWidget>(this, QStringLiteral("PanelOtoKontrol"), this);
    auto* autoLayout = new QVBoxLayout(PanelOtoKontrol);
    CheckBoxOtoKontrol =
        new TQzNamedOwned<QCheckBox>(this, QStringLiteral("CheckBoxOtoKontrol"),
                                     QStringLiteral("Güncel Sürümü Otomatik Kontrol Et"), PanelOtoKontrol);
    autoLayout->addWidget(CheckBoxOtoKontrol);
    GroupBoxOtoKontrol = new TQzNamedOwned<QGroupBox>(
        this, QStringLiteral("GroupBoxOtoKontrol"), QStringLiteral("Kontrol Aralığı (Gün)"), PanelOtoKontrol);
    auto* groupLayout = new QHBoxLayout(GroupBoxOtoKontrol);
    TrackBarOtoKontrol = new TQzNamedOwned<QSlider>(this, QStringLiteral("TrackBarOtoKontrol"),
                                                    Qt::Horizontal, GroupBoxOtoKontrol);
    // The interval is in days. QSlider clamps values outside 7..30, so a stored 40 shows as 30 and
    // is saved back as 30 by Kapat.
    TrackBarOtoKontrol->setRange(7, 30);
    TrackBarOtoKontrol->setValue(7);
    groupLayout->addWidget(TrackBarOtoKontrol, 1);
    LabelOtoKontrol = new TQzNamedOwned<QLabel>(this, QStringLiteral("LabelOtoKontrol"), QStringLiteral("7"),
                                                GroupBoxOtoKontrol);
    groupLayout->addWidget(LabelOtoKontrol);
    GroupBoxOtoKontrol->hide();
    autoLayout->addWidget(GroupBoxOtoKontrol);
    PanelOtoKontrol->hide();
    layout->addWidget(PanelOtoKontrol);
    connect(CheckBoxOtoKontrol, &QCheckBox::toggled, this,
            [this](bool on) { GroupBoxOtoKontrol->setVisible(on); });
    connect(TrackBarOtoKontrol, &QSlider::valueChanged, this,
            [this](int value) { LabelOtoKontrol->setText(QString::number(value)); });

    auto* info = new TQzNamedOwned<QWidget>(this, QStringLiteral("PanelBilgi"), this);
    auto* grid = new QGridLayout(info);
    // The caption texts, the value pointers and the value names are three parallel arrays indexed
    // by row. A new row needs an entry in each of them and a higher loop bound.
    const std::pair<const char*, const char*> rows[] = {{"LabelPAdiBaslik", "Programın Adı"},
                                                        {"LabelPKoduBaslik", "Programın Kodu"},
                                                        {"LabelPSurumBaslik", "Programın Sürümü"},
                                                        {"LabelKSurumBaslik", "Kullanılan Sürüm"},
                                                        {"LabelDurumBaslik", "Durum"}};
    QLabel** values[] = {&LabelPAdi, &LabelPKodu, &LabelPSurum, &LabelKSurum, &LabelDurum};
    const char* valueNames[] = {"LabelPAdi", "LabelPKodu", "LabelPSurum", "LabelKSurum", "LabelDurum"};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(CaptionLabel(this, info, QString::fromLatin1(rows[row].first),
                                     QString::fromUtf8(rows[row].second)),
                        row, 0);
        *values[row] = new TQzNamedOwned<QLabel>(this, QString::fromLatin1(valueNames[row]), QString(), info);
        (*values[row])->setWordWrap(true);
        grid->addWidget(*values[row], row, 1);
    }
    layout->addWidget(info);

    PanelGuncel = new TQzNamedOwned<QWidget>(this, QStringLiteral("PanelGuncel"), this);
    auto* updateBar = new QHBoxLayout(PanelGuncel);
    ButtonGuncelle = new TQzNamedOwned<QPushButton>(this, QStringLiteral("ButtonGuncelle"),
                                                    QStringLiteral("Güncelle"), PanelGuncel);
    ButtonGuncelle->setToolTip(QStringLiteral("Güncelleme için siteye bağlan"));
    ButtonKapat = new TQzNamedOwned<QPushButton>(this, QStringLiteral("ButtonKapat"), QStringLiteral("Kapat"),
                                                 PanelGuncel);
    ButtonKapat->setToolTip(QStringLiteral("Pencereyi kapat"));
    updateBar->addWidget(ButtonGuncelle);
    updateBar->addWidget(ButtonKapat);
    // Both bars start hidden. Timer1Timer shows one of them once the answer is in; after a failed
    // request the dialog closes with neither shown.
    PanelGuncel->hide();
    layout->addWidget(PanelGuncel);
    PanelTamam = new TQzNamedOwned<QWidget>(this, QStringLiteral("PanelTamam"), this);
    auto* okBar = new QHBoxLayout(PanelTamam);
    ButtonTamam = new TQzNamedOwned<QPushButton>(this, QStringLiteral("ButtonTamam"), QStringLiteral("Tamam"),
                                                 PanelTamam);
    okBar->addStretch();
    okBar->addWidget(ButtonTamam);
    okBar->addStretch();
    PanelTamam->hide();
    layout->addWidget(PanelTamam);
    connect(ButtonGuncelle, &QPushButton::clicked, this, [this] { SafeCall([this] { GuncelleClick(); }); });
    connect(ButtonKapat, &QPushButton::clicked, this, [this] { Kapat(); });
    connect(ButtonTamam, &QPushButton::clicked, this, [this] { Kapat(); });

    // Not placed in the layout: FormShow stretches it over the whole dialog and raises it above
    // the other children while the request runs.
    PanelBekleme = new TQzNamedOwned<QLabel>(this, QStringLiteral("PanelBekleme"),
                                             QStringLiteral("Lütfen Bekleyiniz..."), this);
    PanelBekleme->setAlignment(Qt::AlignCenter);
    PanelBekleme->setAutoFillBackground(true);
    QFont waitFont = PanelBekleme->font();
    waitFont.setBold(true);
    PanelBekleme->setFont(waitFont);
    PanelBekleme->setStyleSheet(QStringLiteral("color: red;"));
    PanelBekleme->hide();

    // The 100 ms single-shot delay lets the event loop show the dialog and its waiting panel
    // before Timer1Timer blocks the GUI thread on the request.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { SafeCall([this] { Timer1Timer(); }); });
}

TSurumKontrolF::~TSurumKontrolF() = default;

// The base handler runs first. ShowHandlerDetached is set by a hidden Execute that has already run
// FormShow and Timer1Timer, so showing its result does not send the request again.
void TSurumKontrolF::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    if (ShowHandlerDetached)
        return;
    SafeCall([this] { FormShow(); });
    Timer1->start();
}

void TSurumKontrolF::FormShow() {
    const TSurumKontrolAyarlari& settings = TSurumKontrolAyarlari::Current();
    TQzGenelCmp* genel = FKontrol->QzGenel;
    // With the marker file in the program folder, the test page replaces the address Execute
    // copied in. Without QzGenel the marker is not looked for.
    if (genel && !settings.TestIsaretDosyasi.isEmpty() &&
        FileExists(ResolvePath(genel->ProgramDizini(), settings.TestIsaretDosyasi)))
        WebServicePage = settings.TestWebServicePage;
    TStringList values;
    LoadSettings(values, AyarDosyasi);
    // This tests the file, not the list. A file that exists but failed to load yields an empty
    // list, so OTOKONTROL is not "True" and the box comes up unchecked.
    if (!FileExists(AyarDosyasi)) {
        values.SetValues(QStringLiteral("OTOKONTROL"), QStringLiteral("True"));
        values.SetValues(QStringLiteral("ARALIK"), QStringLiteral("7"));
    }
    CheckBoxOtoKontrol->setChecked(values.Values(QStringLiteral("OTOKONTROL")) == QLatin1String("True"));
    GroupBoxOtoKontrol->setVisible(CheckBoxOtoKontrol->isChecked());
    TrackBarOtoKontrol->setValue(TQzGenel::SurumAyarAralik(values));
    LabelOtoKontrol->setText(QString::number(TrackBarOtoKontrol->value()));
    // The size is fixed before the overlay takes rect(), so the waiting panel covers the whole
    // dialog.
    adjustSize();
    if (genel)
        genel->ControlDilYukle(this);
    PanelBekleme->setGeometry(rect());
    PanelBekleme->show();
    PanelBekleme->raise();
}

void TSurumKontrolF::Timer1Timer() {
    // Reset first, so a failed request leaves Execute returning false.
    YeniSurumVar = false;
    // Drops the prefix letter: "s1.05" becomes "1.05".
    FCalisanSurum = ProgVers.mid(1);
    // Harmless when the timer never ran, as in a hidden check that calls this directly.
    Timer1->stop();
    TQzGenelCmp* genel = FKontrol->QzGenel;
    // Without QzGenel the text is shown untranslated.
    const auto translate = [genel](const QString& AText) { return genel ? genel->_(AText) : AText; };
    const TSurumKontrolAyarlari& settings = TSurumKontrolAyarlari::Current();
    TQzGenel::TSurumCevabi answer;
    try {
        TQzGenel::TWebRequest request;
        // The code is percent-encoded as the query value, e.g. "AB 1" is sent as "?prg=AB%201".
        request.Url =
            WebServicePage + QStringLiteral("?prg=") + QString::fromLatin1(QUrl::toPercentEncoding(ProgKod));
        request.Headers = {QStringLiteral("Accept: text/html, */*"),
                           QStringLiteral("User-Agent: Mozilla/3.0 (compatible; Indy Library)")};
        // A local copy of the global HTTP settings, so the shorter timeouts apply only to this
        // request.
        THttpSettings http = THttpSettings::Current();
        http.ConnectTimeoutSec = settings.BaglantiSaniye;
        http.LowSpeedTimeSec = settings.OkumaSaniye;
        answer = TQzGenel::SurumCevabiOku(QString::fromUtf8(TQzGenel::WebExchange(request, http)));
    } catch (const std::exception&) {
        // Any exception from the exchange or from reading the answer ends here. The message is
        // shown only for a visible dialog, so a hidden check fails silently; Kapat still saves the
        // settings.
        if (isVisible() && genel)
            genel->MesajBilgi(
                translate(QStringLiteral("İstek zaman aşımına uğradı.^MLütfen internet bağlantınızı "
                                         "kontrol ediniz.")),
                1);
        PanelBekleme->hide();
        Kapat();
        return;
    }
    // Overwritten even with an empty link; Execute copies it back to the component.
    DwnlAdres = answer.DownloadLink;
    const bool newer = TQzGenel::YeniSurumVar(answer.Surum, FCalisanSurum);
    LabelPAdi->setText(ProgName);
    LabelPKodu->setText(ProgKod);
    LabelPSurum->setText(answer.Surum);
    LabelKSurum->setText(FCalisanSurum);
    if (newer) {
        LabelDurum->setText(translate(QStringLiteral("Güncelleme Yapılmalı.")));
        PanelGuncel->show();
        YeniSurumVar = true;
    } else {
        LabelDurum->setText(translate(QStringLiteral("Şu anda programın son sürümünü kullanmaktasınız.")));
        PanelTamam->show();
    }
    // Only the shown code loses its last '9'; the request above used the full code, e.g. "ABC9" is
    // asked for but shown as "ABC".
    if (ProgKod.endsWith(u'9'))
        LabelPKodu->setText(ProgKod.chopped(1));
    // isVisibleTo is true for the update bar just shown even when the dialog itself is hidden,
    // which is the case in a hidden check. YeniSurumVar stays true here, so a hidden check still
    // shows the dialog with the OK bar and the extra message.
    if (!FUpdateButtonVisible && PanelGuncel->isVisibleTo(this)) {
        PanelTamam->show();
        PanelGuncel->hide();
        if (!FUpdateMessageText.isEmpty())
            LabelDurum->setText(LabelDurum->text() + u' ' + FUpdateMessageText);
    }
    PanelBekleme->hide();
    // Shrinks or grows the dialog to the bar that is now shown.
    adjustSize();
}

void TSurumKontrolF::GuncelleClick() {
    const TSurumKontrolAyarlari& settings = TSurumKontrolAyarlari::Current();
    // Only a web address the server gave is opened; anything else falls back to the news page.
    QString link = DwnlAdres.trimmed();
    // An empty or non-web server link falls back to the news page, built from the running version.
    if (link.isEmpty() || !TQzGenel::WebLinkiMi(link))
        link = TQzGenel::GuncelHaberAdresi(settings.WebHost + settings.GuncelHaberYolu, FCalisanSurum);
    // The fallback is checked too, so nothing is opened when it is not a web link either. The
    // LinkAc hook is used in place of the desktop browser when set.
    if (TQzGenel::WebLinkiMi(link)) {
        if (settings.LinkAc)
            settings.LinkAc(link);
        else
            QDesktopServices::openUrl(QUrl(link));
    }
    Kapat();
}

void TSurumKontrolF::Kapat() {
    // FSaved makes the save happen once, although Kapat is reached from both buttons, from done()
    // and from the failed-request path. The file is reloaded so that its other keys are written
    // back unchanged.
    if (!FSaved) {
        FSaved = true;
        TStringList values;
        LoadSettings(values, AyarDosyasi);
        values.SetValues(QStringLiteral("OTOKONTROL"),
                         CheckBoxOtoKontrol->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
        values.SetValues(QStringLiteral("ARALIK"), QString::number(TrackBarOtoKontrol->value()));
        try {
            // Without QzGenel the path is empty and nothing is written.
            if (!AyarDosyasi.isEmpty())
                values.SaveToFile(AyarDosyasi);
        } catch (const std::exception&) {
            // The check goes on without its settings file.
        }
    }
    // Calls the base done, not the override, so it does not re-enter Kapat. A hidden dialog that
    // was never shown is not closed here.
    if (isVisible())
        QDialog::done(QDialog::Rejected);
}

void TSurumKontrolF::done(int r) {
    // Every way of closing the shown dialog keeps the settings.
    if (!FSaved)
        Kapat();
    // Kapat may already have closed the dialog with Rejected; the visibility test keeps it from
    // being closed twice.
    if (isVisible())
        QDialog::done(r);
}

// ---- the component ----

TQZSurumKontrol::TQZSurumKontrol(TComponent* AOwner) : TComponent(AOwner) {
    const TSurumKontrolAyarlari& settings = TSurumKontrolAyarlari::Current();
    Host = settings.Host;
    UserName = settings.UserName;
    Password = settings.Password;
    // The full page address is the host followed by the page's path.
    WebServicePage = settings.WebHost + settings.WebServicePath;
}

TQZSurumKontrol::~TQZSurumKontrol() = default;

QString TQZSurumKontrol::AyarDosyasi() const {
    // Without QzGenel the path is empty, so the dialog neither finds nor writes a settings file.
    if (!QzGenel)
        return {};
    return TQzGenel::SurumAyarDosyasi(QzGenel->IniDizini(), QzGenel->GetMachine());
}

bool TQZSurumKontrol::Execute(bool GizliKontrol) {
    // A local modal dialog: every result it produces is read back below after it has closed.
    TSurumKontrolF dialog(this);
    if (OtoKontrol)
        dialog.PanelOtoKontrol->show();
    dialog.setWindowTitle(Caption);
    dialog.Image1->setPixmap(Picture);
    dialog.ProgName = ProgName;
    dialog.ProgKod = ProgKod;
    dialog.ProgVers = ProgVers;
    dialog.DwnlAdres = DwnlAdres;
    dialog.WebServicePage = WebServicePage;
    dialog.AyarDosyasi = AyarDosyasi();
    dialog.FUpdateButtonVisible = UpdateButtonVisible;
    dialog.FUpdateMessageText = UpdateMessageText;
    // Order matters: FormShow loads the settings and may switch to the test page, Timer1Timer runs
    // the check, and only then is the show handler detached so that showing the result does not
    // run it again.
    if (GizliKontrol) {
        dialog.FormShow();
        dialog.Timer1Timer();
        dialog.ShowHandlerDetached = true;
        if (dialog.YeniSurumVar)
            MessagePresenter().Execute(dialog);
    } else {
        MessagePresenter().Execute(dialog);
    }
    // Keeps the link the server sent, for the component's later use.
    DwnlAdres = dialog.DwnlAdres;
    return dialog.YeniSurumVar;
}

void TQZSurumKontrol::OtoKontrolYap() {
    const QString file = AyarDosyasi();
    TStringList values;
    if (FileExists(file)) {
        LoadSettings(values, file);
    } else {
        // On a first run, defaults for today are written. A failed write is ignored, and the check
        // goes on with the in-memory defaults.
        TQzGenel::SurumAyarVarsayilan(values, Date());
        try {
            values.SaveToFile(file);
        } catch (const std::exception&) {
        }
    }
    // SurumKontrolZamani decides from the stored values and today's date; when it returns false
    // the file and the date stay as they are.
    if (!TQzGenel::SurumKontrolZamani(values, Date()))
        return;
    Execute(true);
    // The dialog may have changed the other values: the date goes into the file as it is now.
    values.Clear();
    LoadSettings(values, file);
    TQzGenel::SurumSonKontrolYaz(values, Date());
    try {
        values.SaveToFile(file);
    } catch (const std::exception&) {
    }
}
