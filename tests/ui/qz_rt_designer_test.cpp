/*
 * Checks TQzRTDesigner. It saves a form's designed layout as 12-byte records and applies a user
 * layout read from an INI-style "_cust.rfd" file whose sections name controls by object name.
 * TF_CariKart gives it six named controls, a hidden tab sheet, and a FormDurumKodu property that
 * enters the file names. The FormLayouts fixture points IniDizini at a temporary folder, and
 * ShowForm calls SaveOriginal before Apply. While the designer exists, it also serves as
 * TUiServices::FormLayouts.
 */
#include "platform/exception.h"
#include "support/temp_folder.h"
#include "ui/designer/qz_rt_designer.h"
#include "ui_test_util.h"

#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// A data window with a state code, as the base form has.
class TF_CariKart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int FormDurumKodu MEMBER FormDurumKodu)

public:
    // Every control gets an object name because the layout files address controls by it. Sheet B's
    // tab is hidden, so EditGizli starts inside a hidden page.
    explicit TF_CariKart(int Durum = 1) : FormDurumKodu(Durum) {
        PanelUst = Named<QFrame>(this, "PanelUst");
        PanelUst->setGeometry(0, 0, 400, 80);
        EditKod = Named<QLineEdit>(PanelUst, "EditKod");
        EditKod->setGeometry(10, 10, 120, 22);
        Tabs = Named<QTabWidget>(this, "Tabs");
        Tabs->setGeometry(0, 90, 400, 200);
        SheetA = Named<QWidget>(nullptr, "SheetA");
        SheetB = Named<QWidget>(nullptr, "SheetB");
        Tabs->addTab(SheetA, "A");
        Tabs->addTab(SheetB, "B");
        Tabs->setTabVisible(1, false);
        EditGizli = Named<QLineEdit>(SheetB, "EditGizli");
        EditGizli->setGeometry(5, 5, 100, 22);
        resize(400, 300);
    }
    // Exposed as a property so that file names carry it, as in TF_CariKart_1. TF_Notlar has no
    // such property, and its names carry no number.
    int FormDurumKodu;
    QFrame* PanelUst;
    QLineEdit* EditKod;
    QTabWidget* Tabs;
    QWidget* SheetA;
    QWidget* SheetB;
    QLineEdit* EditGizli;

private:
    template <typename T> static T* Named(QWidget* parent, const char* name) {
        auto* w = new T(parent);
        w->setObjectName(QLatin1String(name));
        return w;
    }
};

class TF_Notlar : public QWidget {
    Q_OBJECT
};

struct FormLayouts : ::testing::Test {
    TempFolder folder;
    TQzRTDesigner designer;
    TF_CariKart form;
    void SetUp() override {
        // The trailing slash lets names join as folder + "/FormDesign/...".
        designer.IniDizini = folder.Path() + "/";
        form.show();
    }
    QString Cust() { return designer.FileName(&form, "_cust.rfd"); }
    void WriteCust(const QByteArray& text) {
        QFile f(Cust());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void ShowForm() {
        designer.SaveOriginal(&form);
        designer.Apply(&form);
    }
};
} // namespace

TEST_F(FormLayouts, DesignedLayoutIsTwelveBytesPerControl) {
    designer.SaveOriginal(&form);
    QFile file(folder.Path() + "/FormDesign/TF_CariKart_1_org.rfd");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QList<QWidget*> controls = FormLayout::Controls(&form);
    ASSERT_EQ(controls.size(), 6); // panel, edit, tab widget, two sheets, the edit on the hidden sheet
    // Within each record, bytes 0-3 hold the identity, 4-7 the parent's identity and byte 8 the
    // visibility; six controls make 72 bytes.
    ASSERT_EQ(bytes.size(), 12 * controls.size());

    // One record per control in the form's order: identity, parent identity, visibility, padding.
    const std::vector<TFormLayoutRecord> records = FormLayout::Decode(bytes);
    auto recordOf = [&](QWidget* w) {
        const int i = static_cast<int>(controls.indexOf(w));
        EXPECT_EQ(records[i].Control, FormLayout::Identity(w));
        EXPECT_EQ(bytes.mid(12 * i + 9, 3), QByteArray(3, '\0'));
        return records[i];
    };
    EXPECT_EQ(recordOf(form.PanelUst).Parent, FormLayout::Identity(&form));
    EXPECT_EQ(recordOf(form.EditKod).Parent, FormLayout::Identity(form.PanelUst));
    EXPECT_EQ(recordOf(form.SheetA).Parent,
              FormLayout::Identity(form.Tabs)); // a sheet's parent is its tab widget
    EXPECT_TRUE(recordOf(form.SheetA).Visible);
    // SheetB is recorded hidden because its tab is hidden, while EditGizli on it is recorded
    // visible.
    EXPECT_FALSE(recordOf(form.SheetB).Visible); // the hidden tab
    EXPECT_TRUE(recordOf(form.EditGizli).Visible);
    // Identities are written little-endian.
    const uint32_t id = records[0].Control;
    const char little[4] = {char(id & 0xFF), char((id >> 8) & 0xFF), char((id >> 16) & 0xFF), char(id >> 24)};
    EXPECT_EQ(bytes.left(4), QByteArray(little, 4));
    // The first record is PanelUst, which is visible, so its visibility byte is 1.
    EXPECT_EQ(bytes[8], '\1');
}

TEST_F(FormLayouts, WithoutAUserLayoutTheFormStaysAsDesigned) {
    const QRect before = form.EditKod->geometry();
    ShowForm();
    ShowForm(); // rewritten, not appended
    EXPECT_EQ(form.EditKod->geometry(), before);
    // 72 bytes after two calls shows the second save replaced the file.
    EXPECT_EQ(QFile(designer.FileName(&form, "_org.rfd")).size(), 12 * 6);
}

TEST_F(FormLayouts, UserLayoutMovesResizesAndHides) {
    // Keys are Parent, Left, Top, Width, Height and Visible. The section for an unknown control
    // and the unknown parent name are both passed over without error.
    WriteCust("[EditKod]\r\nParent=SheetA\r\nLeft=20\r\nTop=30\r\nWidth=150\r\n"
              "[PanelUst]\r\nVisible=0\r\n"
              "[Tabs]\r\nParent=Yok\r\nHeight=250\r\n"
              "[Bilinmeyen]\r\nVisible=0\r\n");
    ShowForm();
    EXPECT_EQ(form.EditKod->parentWidget(), form.SheetA);
    EXPECT_EQ(form.EditKod->geometry(), QRect(20, 30, 150, 22)); // missing keys keep the current value
    EXPECT_TRUE(form.PanelUst->isHidden());
    EXPECT_TRUE(form.EditKod->isHidden()); // moved out of a panel that the layout hides
    // Hiding keeps the panel's geometry and parent.
    EXPECT_EQ(form.PanelUst->geometry(), QRect(0, 0, 400, 80));
    EXPECT_EQ(form.PanelUst->parentWidget(), &form);
    EXPECT_EQ(form.Tabs->parentWidget(), &form); // an unknown parent is ignored
    EXPECT_EQ(form.Tabs->height(), 250);
}

TEST_F(FormLayouts, AControlMovedOutOfAHiddenSheetStaysHidden) {
    WriteCust("[EditGizli]\r\nParent=PanelUst\r\n[EditKod]\r\nParent=SheetA\r\n");
    ShowForm();
    EXPECT_EQ(form.EditGizli->parentWidget(), form.PanelUst);
    // EditGizli stays hidden after leaving the hidden sheet, while EditKod, moved into a visible
    // sheet, shows.
    EXPECT_TRUE(form.EditGizli->isHidden());
    EXPECT_EQ(form.EditKod->parentWidget(), form.SheetA);
    EXPECT_FALSE(form.EditKod->isHidden());
}

TEST_F(FormLayouts, InDesignModeHiddenControlsAreListedAndStayVisible) {
    designer.DesignMode = true;
    int refreshed = 0;
    designer.OnHiddenControlsChanged = [&] { ++refreshed; };
    WriteCust("[PanelUst]\r\nVisible=0\r\n[EditKod]\r\nVisible=0\r\n");
    ShowForm();
    ShowForm(); // each control is listed once
    EXPECT_FALSE(form.PanelUst->isHidden());
    // In design mode, controls the user layout hides stay visible and are listed, numbered in file
    // order. Applying twice lists each one once and raises OnHiddenControlsChanged only once.
    EXPECT_EQ(designer.HiddenControlsLines(), QStringList({"1 - PanelUst", "2 - EditKod"}));
    EXPECT_EQ(refreshed, 1);
}

TEST_F(FormLayouts, FileNamesFollowClassAndState) {
    TF_CariKart second(2);
    TF_Notlar notes;
    const QString base = folder.Path() + "/FormDesign/";
    EXPECT_EQ(designer.FileName(&form, "_cust.rfd"), base + "TF_CariKart_1_cust.rfd");
    EXPECT_EQ(designer.FileName(&second, "_cust.rfd"), base + "TF_CariKart_2_cust.rfd");
    EXPECT_EQ(designer.FileName(&notes, "_cust.rfd"), base + "TF_Notlar_cust.rfd");
    // A blank folder switches the designer off and makes SaveOriginal throw an Exception with this
    // message.
    designer.IniDizini = "  ";
    EXPECT_FALSE(designer.DesignerActive());
    try {
        designer.SaveOriginal(&form);
        FAIL() << "no error for a blank folder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Not assigned IniDizini");
    }
}

TEST_F(FormLayouts, TheDesignerIsTheFoundationsFormLayoutsWhileItExists) {
    // While the designer exists, the service returns it, and its Active flag drives
    // DesignerActive.
    EXPECT_EQ(&TUiServices::FormLayouts(), &designer);
    EXPECT_TRUE(TUiServices::FormLayouts().DesignerActive());
    designer.Active = false;
    EXPECT_FALSE(TUiServices::FormLayouts().DesignerActive());
    EXPECT_EQ(TQzRTDesigner::Instance(), &designer);
}

#include "qz_rt_designer_test.moc"
