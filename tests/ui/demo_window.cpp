/*
 * Builds a demo main window for the UI tests: a menu bar of named commands, and a smart-tabs strip
 * above an MDI area in which simple forms open as sub-windows with tabs. A triggered command
 * appends its object name to Ran and is kept in FItems by name, so tests can find it and tell what
 * ran. Each form's tab picture comes from its "demoImage" property through OnGetImageIndex.
 * TDemoForm can refuse to close, or minimise instead of closing, through two flags.
 */
#include "demo_window.h"

#include "foundation/widgets/qz_form_header.h"
#include "ui/tabs/qz_smart_tabs.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

TDemoForm::TDemoForm(const QString& Title, bool WithHeader) {
    // The object name is the title without spaces: "Stok Kartları" becomes "StokKartları".
    setObjectName(QString(Title).remove(u' '));
    setWindowTitle(Title);
    // A form is deleted once it closes; a close that closeEvent ignores keeps it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (WithHeader) {
        auto* header = new TQZFormHeader(this);
        header->setObjectName(QStringLiteral("QzFormHeader1"));
        // Both the Qt object name and the header's own name are set to the same value.
        header->SetName(QStringLiteral("QzFormHeader1"));
        header->SetTitle(Title);
        header->setFixedHeight(30);
        layout->addWidget(header);
    }
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->addWidget(new QLabel(QStringLiteral("Kod"), this));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("EditKod"));
    body->addWidget(edit);
    body->addStretch();
    layout->addLayout(body);
    resize(320, 200);
}

void TDemoForm::closeEvent(QCloseEvent* e) {
    // Either flag ignores the close. MinimiseOnClose minimises the MDI sub-window that hosts the
    // form, or the form itself when it has no parent.
    if (RefuseClose || MinimiseOnClose) {
        e->ignore();
        if (MinimiseOnClose)
            (parentWidget() ? parentWidget() : this)->showMinimized();
        return;
    }
    QWidget::closeEvent(e);
}

TDemoMainWindow::TDemoMainWindow(TQzGenelCmp* AGenel) {
    setWindowTitle(QStringLiteral("Brivan - Demo"));
    resize(900, 560);
    MainMenu = new QMenuBar(this);
    setMenuBar(MainMenu);
    BuildMenu();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Tabs = new TQzSmartTabs(central);
    layout->addWidget(Tabs);
    Mdi = new QMdiArea(central);
    layout->addWidget(Mdi, 1);
    setCentralWidget(central);
    Tabs->SetQz_MainMenu(MainMenu);
    // Each of the four colours becomes a 16x16 rounded square, used as a tab picture.
    for (QColor colour : {QColor(0xD0, 0x40, 0x40), QColor(0x40, 0x90, 0x40), QColor(0x30, 0x60, 0xC0),
                          QColor(0xD0, 0x90, 0x20)}) {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(colour.darker(140));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        Images << picture;
    }
    Tabs->SetImages(&Images);
    Tabs->SetLook([](TSmartTabsLook& l) { l.ShowImages = true; });
    Tabs->OnGetImageIndex = [this](TObject*, int index, int& image) {
        // The form is looked up by its tab index; a tab without a form object gets -1.
        QObject* form = Tabs->TabList().Objects(index);
        image = form ? form->property("demoImage").toInt() : -1;
    };
    // Genel is optional; when it is given, its TabMenu points at these tabs.
    if (AGenel)
        AGenel->TabMenu = Tabs;
}

QWidget* TDemoMainWindow::OpenForm(const QString& Title, bool WithHeader) {
    auto* form = new TDemoForm(Title, WithHeader);
    // The picture index cycles through the four pictures by the number of sub-windows already
    // open, so the fifth form gets picture 0.
    form->setProperty("demoImage", static_cast<int>(Mdi->subWindowList().size() % Images.size()));
    Tabs->AddForm(form);
    QMdiSubWindow* sub = Mdi->addSubWindow(form);
    sub->show();
    Mdi->setActiveSubWindow(sub);
    return form;
}

QAction* TDemoMainWindow::AddCommand(QMenu* Menu, const QString& Name, const QString& Caption) {
    QAction* item = Menu->addAction(Caption);
    item->setObjectName(Name);
    // Name is captured by value, so the lambda does not depend on the caller's string.
    connect(item, &QAction::triggered, this, [this, Name] { Ran << Name; });
    FItems.insert(Name, item);
    return item;
}

// The fixture menu of the search tests.
void TDemoMainWindow::BuildMenu() {
    // The fixture covers enabled, disabled and hidden commands and menus, a nested submenu, and
    // captions with '&' accelerators, '/', an apostrophe and Turkish letters.
    QMenu* cari = MainMenu->addMenu(QStringLiteral("&Cari"));
    cari->menuAction()->setObjectName(QStringLiteral("mnuCari"));
    AddCommand(cari, QStringLiteral("mnuCariKart"), QStringLiteral("Cari &Kart Listesi"));
    AddCommand(cari, QStringLiteral("mnuCariHareket"), QStringLiteral("Cari Hareketleri"));
    AddCommand(cari, QStringLiteral("mnuTahsilat"), QStringLiteral("Tahsilat/Ödeme (Kasa)"));
    AddCommand(cari, QStringLiteral("mnuBakiye"), QStringLiteral("Müşteri'nin Bakiyesi"));

    QMenu* stok = MainMenu->addMenu(QStringLiteral("&Stok"));
    stok->menuAction()->setObjectName(QStringLiteral("mnuStok"));
    AddCommand(stok, QStringLiteral("mnuStokKart"), QStringLiteral("Stok Kartları"));
    AddCommand(stok, QStringLiteral("mnuStokKlasor"), QStringLiteral("Stok Klasörü"));
    // AddCommand returns the action, so its state can be set in the same line.
    AddCommand(stok, QStringLiteral("mnuDepo"), QStringLiteral("Depo Transferi"))->setEnabled(false);
    AddCommand(stok, QStringLiteral("mnuFiyat"), QStringLiteral("Fiyat Listesi"))->setVisible(false);
    QMenu* sayim = stok->addMenu(QStringLiteral("Stok Sayımı"));
    sayim->menuAction()->setObjectName(QStringLiteral("mnuSayim"));
    AddCommand(sayim, QStringLiteral("mnuSayimGir"), QStringLiteral("Sayım Girişi"));

    QMenu* rapor = MainMenu->addMenu(QStringLiteral("&Raporlar"));
    rapor->menuAction()->setObjectName(QStringLiteral("mnuRapor"));
    // The whole Raporlar menu is disabled, while its one command stays enabled.
    rapor->menuAction()->setEnabled(false);
    AddCommand(rapor, QStringLiteral("mnuSatisRapor"), QStringLiteral("Satış Raporu"));

    QMenu* cek = MainMenu->addMenu(QStringLiteral("Çek-Senet"));
    cek->menuAction()->setObjectName(QStringLiteral("mnuCek"));
    // The Çek-Senet menu is hidden, while its command stays visible inside it.
    cek->menuAction()->setVisible(false);
    AddCommand(cek, QStringLiteral("mnuCekGiris"), QStringLiteral("Çek Girişi"));

    QMenu* yardim = MainMenu->addMenu(QStringLiteral("&Yardım"));
    yardim->menuAction()->setObjectName(QStringLiteral("mnuYardim"));
    AddCommand(yardim, QStringLiteral("mnuHakkinda"), QStringLiteral("Hakkında"));
    AddCommand(yardim, QStringLiteral("mnuKisayol"), QStringLiteral("Kısayol Tuşları"));
}
