/*
 * Checks the language-file translator. TFileSearch loads a language file into a text buffer and
 * looks up "key=value" lines, using TBaseSearch for the pattern search. TQzGenelCmp::_ translates
 * through the TFileSearch set on it. DilDosyasiYukle walks the controls owned by a form and swaps
 * captions, hints and items for their translations, and ReLoadOrginal puts the saved originals
 * back. TOwned joins a Qt widget to the TComponent owner model so that walk finds it. A file named
 * türkçe only looks up combo items, and the first TFileSearch alive becomes the global translator.
 */
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/string_list.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
QString EnglishLanguageFile() {
    return FixturePath(QStringLiteral("foundation/lang/english.lng"));
}

// Widgets that take part in the owner model, as the library's windows do.
template <typename W> class TOwned : public W, public TComponent {
public:
    // The component name and the Qt object name are set to the same text.
    TOwned(TComponent* AOwner, QWidget* AParent, const QString& AName) : W(AParent), TComponent(AOwner) {
        SetName(AName);
        W::setObjectName(AName);
    }
};
using TForm = TOwned<QWidget>;

struct Translator : ::testing::Test {
    TFileSearch search;
    TQzGenelCmp genel;
    void SetUp() override {
        search.SetFilename(EnglishLanguageFile());
        // With search attached, genel._ translates through the English fixture file.
        genel.FileSearch = &search;
    }
};
} // namespace

TEST_F(Translator, TranslatesThroughTheLanguageFile) {
    struct Case {
        QString text, expected;
    } cases[] = {
        {"Kaydet", "Save"},                                 // the first line is never matched, the second is
        {"&Kaydet", "Save"},                                // accelerator marks are not part of the key
        {"Yok&sa", "Yoksa"},                                // no entry: the key comes back, without its marks
        {"Tamam", "Tamam"},                                 // an empty translation counts as missing
        {"Satır bir\r\nSatır iki", "Line one\r\nLine two"}, // "^M" both ways
        {"Satır bir\nSatır iki", "Line one\r\nLine two"},
        {"Kullanıcı'nın adı", "User's name"}, // "^T"
        {"kaydet2", "kaydet2"},               // case-sensitive by default
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(genel._(c.text), c.expected) << c.text.toStdString();
}

TEST_F(Translator, CaseBlindSearchFoldsOnlyAsciiLetters) {
    search.SetCaseSensitive(false);
    // A case-blind search finds the "KAYDET2" entry. BulunanKelime returns the found key with the
    // "\n" that comes before it in the buffer.
    EXPECT_EQ(genel._("kaydet2"), "SAVE2");
    EXPECT_EQ(search.BulunanKelime(), "\nKAYDET2");
    EXPECT_EQ(genel._("çık"), "çık"); // "ç" and "Ç" are different letters here
    EXPECT_EQ(genel._("Çık"), "Exit");
}

TEST_F(Translator, CustomListOverridesFoundValues) {
    TStringList custom;
    custom.Add("Save=Store");
    // The custom list is keyed by the found value, "Save", not by the source text, and DonusDegeri
    // reports the overriding value. A value the list lacks, such as "Exit", passes through.
    search.SList_LangCust = &custom;
    EXPECT_EQ(genel._("Kaydet"), "Store");
    EXPECT_EQ(search.DonusDegeri(), "Store");
    EXPECT_EQ(genel._("Çık"), "Exit");
}

TEST(FileSearch, EntryOnTheFirstLineIsNeverFound) {
    TempFolder dir;
    TFileSearch search;
    search.SetFilename(dir.Write("only.lng", "Kaydet=Save"));
    EXPECT_EQ(search.Find("Kaydet", false), "");
    EXPECT_EQ(search.Find("Kaydet", true), "Kaydet");
    search.SetFilename(dir.Write("second.lng", "# language\nKaydet=Save")); // a lone LF ends a line too
    EXPECT_EQ(search.Find("Kaydet", false), "Save");
    // The value of the last line runs to the end of the text.
    search.SetFilename(dir.Write("nobreak.lng", "x\r\nA=B\r\nC=D"));
    // The last line has no line break, and its value still runs to the end of the text.
    EXPECT_EQ(search.Find("C", false), "D");
}

TEST(FileSearch, MissingFileOrNameEmptiesTheBuffer) {
    TFileSearch search;
    search.SetFilename(EnglishLanguageFile());
    ASSERT_EQ(search.Find("Kaydet", false), "Save");
    // A file that cannot be read leaves the buffer empty, so nothing is found and the key comes
    // back.
    search.SetFilename("/nonexistent/file.lng");
    EXPECT_EQ(search.Find("Kaydet", true), "Kaydet");
    search.SetFilename({});
    EXPECT_EQ(search.Find("Kaydet", false), "");
}

TEST(BaseSearch, FindNextWalksEveryMatchAndValueExtractionFollowsAyirac) {
    const QString text = "x\r\nab=1\r\nab=2\r\nabc=3\r\n";
    TBaseSearch search;
    search.SetBuffer(text.constData(), int(text.size()));
    search.SetPattern("ab");
    // The returned index is that of the "\n" before the key. In "x\r\nab=1" that is 2, and the
    // second match is at 8. "abc=3" never matches the pattern "ab".
    EXPECT_EQ(search.FindFrom(0), 2);
    EXPECT_EQ(search.DonusDegeri(), "1");
    EXPECT_EQ(search.FindNext(), 8);
    EXPECT_EQ(search.DonusDegeri(), "2");
    EXPECT_EQ(search.FindNext(), -1);
    // Once the end is reached, further calls keep returning -1 rather than starting over.
    EXPECT_EQ(search.FindNext(), -1); // stays at the end
    search.SetAyirac(QChar(0));
    // With a zero separator, the match is still at 2 but no value is taken, so the separator only
    // decides where the value starts.
    EXPECT_EQ(search.FindFrom(0), 2);
    EXPECT_EQ(search.DonusDegeri(), "");
    // A pattern longer than the buffer and an empty pattern find nothing.
    search.SetPattern(QString(100, 'a'));
    // An empty pattern, set next, finds nothing as well.
    EXPECT_EQ(search.FindFrom(0), -1);
    search.SetPattern({});
    EXPECT_EQ(search.FindFrom(0), -1);
}

TEST(BaseSearch, SkipTableFollowsPatternAndCaseChanges) {
    // Repeated letters and a last letter that occurs earlier exercise the jump after a mismatch.
    const QString text = "\r\naaab=no\r\naab=yes\r\nAAB=upper\r\n";
    TBaseSearch search;
    search.SetBuffer(text.constData(), int(text.size()));
    EXPECT_EQ(search.Find("aab", false), "yes");
    EXPECT_EQ(search.Find("aaab", false), "no");
    search.SetCaseSensitive(false);
    // Switching case-blind search on makes "AAB" find the lowercase "aab" line first. Switching it
    // off again finds "AAB" exactly, so the search follows each case change.
    EXPECT_EQ(search.Find("AAB", false), "yes");
    search.SetCaseSensitive(true);
    EXPECT_EQ(search.Find("AAB", false), "upper");
}

TEST(FileSearch, TurkishInterfaceIsRecognisedByFileName) {
    TempFolder dir;
    TFileSearch search;
    TQzGenelCmp genel;
    // With no FileSearch set, the interface counts as Turkish.
    EXPECT_TRUE(genel.TurkceAraYuz()); // no translator at all
    genel.FileSearch = &search;
    const struct {
        QString name;
        bool turkish;
    } cases[] = {{"türkçe.lng", true}, {"Türkçe.LNG", true}, {"turkce.lng", true}, {"english.lng", false}};
    for (const auto& c : cases) {
        search.SetFilename(dir.Write(c.name, "x\r\n"));
        EXPECT_EQ(genel.TurkceAraYuz(), c.turkish) << c.name.toStdString();
    }
}

TEST(LangStr, EncodingHelpers) {
    // Worked example: each "&" is dropped, CR LF, a lone CR and a lone LF each become "^M", and
    // the apostrophe becomes "^T". Decoding turns "^M" into CR LF.
    EXPECT_EQ(TQzGenelCmp::LangStrEncode("A&b\r\nc\rd\ne'f"), "Ab^Mc^Md^Me^Tf");
    EXPECT_EQ(TQzGenelCmp::LangStrDecode("Ab^Mc^Tf"), "Ab\r\nc'f");
    TQzGenelCmp genel;
    // Without a translator, _ still decodes "^M" but keeps the "&".
    EXPECT_EQ(genel._("a^Mb&c"), "a\r\nb&c"); // no translator: only decoded
    // Only the leading "&" is dropped. The "&" after "=" stays, and "=" becomes "^E", so the "="
    // of the text cannot be taken for the key's separator.
    EXPECT_EQ(TFileSearch::FormTextEncode("&Ad=&Soyad'\n"), "Ad^E&Soyad^T^M");
    EXPECT_EQ(TFileSearch::FormTextDecode("Ad^E^T^M"), "Ad='\r\n");
}

TEST(FileSearch, FirstTranslatorBecomesTheGlobalOne) {
    // No TFileSearch may be alive yet, or it would already be the global translator.
    ASSERT_EQ(GlobalTranslate(), nullptr);
    {
        TFileSearch first;
        TFileSearch second;
        // The first object constructed becomes global and the second does not. Leaving the block
        // destroys both and clears the global translator again.
        EXPECT_EQ(GlobalTranslate(), &first);
        EXPECT_TRUE(first.IsGlobal());
        EXPECT_FALSE(second.IsGlobal());
        // SetTransleteFile returns the object, so Translate can be chained onto it.
        first.SetTransleteFile(EnglishLanguageFile()).Translate(nullptr, false);
        EXPECT_EQ(first.Translate(QString("&Kaydet")), "Save");
    }
    EXPECT_EQ(GlobalTranslate(), nullptr);
}

// Each control is owned by the form. combo's current index 2 and tabs' current index 1 are set so
// the tests can check translation keeps them.
struct FormTranslation : ::testing::Test {
    TempFolder dir;
    TFileSearch search;
    TForm form{nullptr, nullptr, "Form1"};
    TOwned<QPushButton>* button = new TOwned<QPushButton>(&form, &form, "Button1");
    TOwned<QComboBox>* combo = new TOwned<QComboBox>(&form, &form, "Combo1");
    TOwned<QComboBox>* lang = new TOwned<QComboBox>(&form, &form, "ComboLANG");
    TOwned<QLabel>* label = new TOwned<QLabel>(&form, &form, "Label1");
    TOwned<QToolButton>* tool = new TOwned<QToolButton>(&form, &form, "Tool1");
    TOwned<QTabWidget>* tabs = new TOwned<QTabWidget>(&form, &form, "PageControl1");
    TOwned<QTableWidget>* grid = new TOwned<QTableWidget>(&form, &form, "Grid1");
    TOwned<QTreeWidget>* tree = new TOwned<QTreeWidget>(&form, &form, "Tree1");

    void SetUp() override {
        form.setWindowTitle("Bilgi");
        button->setText("&Kaydet");
        button->setToolTip("Soru");
        combo->addItems({"Kaydet", "Yok", "Soru"});
        combo->setCurrentIndex(2);
        lang->addItems({"Kaydet"});
        lang->setToolTip("Bilgi");
        label->setText("Dosya=Adı");
        tool->setText("Temizle");
        tabs->addTab(new QWidget, "Bilgi");
        tabs->addTab(new QWidget, "Soru");
        tabs->setCurrentIndex(1);
        grid->setColumnCount(2);
        grid->setHorizontalHeaderLabels({"Kaydet", "Tutar"});
        auto* root = new QTreeWidgetItem(tree, QStringList{"Soru"});
        new QTreeWidgetItem(root, QStringList{"Kaydet"});
    }
};

TEST_F(FormTranslation, TranslatesOwnedControlsAndPutsTheOriginalsBack) {
    search.SetFilename(EnglishLanguageFile());
    // A tool button caption is cut to 10 characters, the last two being dots, as "Clear al.."
    // shows.
    search.SetActCapMaxLen(10);
    search.DilDosyasiYukle(&form, true);
    EXPECT_EQ(button->text(), "Save");
    EXPECT_EQ(button->toolTip(), "Question");
    EXPECT_EQ(combo->itemText(0), "Save");
    // "Yok" has no entry, so the item keeps its text while the items around it are translated.
    EXPECT_EQ(combo->itemText(1), "Yok");
    EXPECT_EQ(combo->itemText(2), "Question");
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(lang->itemText(0), "Kaydet");    // the language chooser keeps its items...
    EXPECT_EQ(lang->toolTip(), "Information"); // ...but not its hint
    EXPECT_EQ(label->text(), "File=Name");
    EXPECT_EQ(tool->text(), "Clear al.."); // a tool button caption is cut to ActCapMaxLen
    EXPECT_EQ(button->font().family(), "Tahoma");
    EXPECT_EQ(tabs->tabText(0), "Information");
    EXPECT_EQ(tabs->tabText(1), "Question");
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Save");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Tutar");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Question");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Save");

    // ReLoadOrginal restores texts saved when the translation ran, for each kind of control
    // checked above.
    search.ReLoadOrginal(&form);
    EXPECT_EQ(tabs->tabText(0), "Bilgi");
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Kaydet");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Kaydet");
    EXPECT_EQ(button->text(), "&Kaydet");
    EXPECT_EQ(button->toolTip(), "Soru");
    EXPECT_EQ(combo->itemText(0), "Kaydet");
    EXPECT_EQ(combo->itemText(2), "Soru");
    EXPECT_EQ(label->text(), "Dosya=Adı");
    EXPECT_EQ(tool->text(), "Temizle");
}

TEST_F(FormTranslation, TurkishFileOnlyLooksUpComboItems) {
    // With a file named türkçe, only combo items are looked up. This includes ComboLANG, whose
    // items the English file leaves as they are.
    search.SetFilename(dir.Write("türkçe.lng", "x\r\nKaydet=Kaydet!\r\nSoru=Soru!\r\n"));
    search.DilDosyasiYukle(&form, true);
    EXPECT_EQ(button->text(), "&Kaydet");
    EXPECT_EQ(button->toolTip(), "Soru");
    EXPECT_EQ(combo->itemText(0), "Kaydet!");
    EXPECT_EQ(combo->itemText(1), "Yok");
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(lang->itemText(0), "Kaydet!");
    EXPECT_NE(button->font().family(), "Tahoma");
}

TEST_F(FormTranslation, EmptyTranslationCountsAsNone) {
    // "Tamam=" in the file: every kind of text keeps its caption, as _ does.
    button->setText("Tamam");
    combo->setItemText(1, "Tamam");
    tree->topLevelItem(0)->setText(0, "Tamam");
    tabs->setTabText(0, "Tamam");
    search.SetFilename(EnglishLanguageFile());
    search.DilDosyasiYukle(&form, true);
    EXPECT_EQ(button->text(), "Tamam");
    EXPECT_EQ(combo->itemText(1), "Tamam");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Tamam");
    EXPECT_EQ(tabs->tabText(0), "Tamam");
    search.ReLoadOrginal(&form);
    // The caption was never replaced, so restoring the originals leaves "Tamam" as well.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Tamam");

    search.SetFilename(dir.Write("türkçe.lng", "x\r\nTamam=\r\n"));
    // With the Turkish file, an empty value also counts as no translation for combo items.
    search.DilDosyasiYukle(&form, false);
    EXPECT_EQ(combo->itemText(1), "Tamam");
}

TEST_F(FormTranslation, UntranslatedCaptionLosesItsAcceleratorMark) {
    // A file with only its first line has no entries, yet the caption still loses its "&".
    search.SetFilename(dir.Write("empty.lng", "x\r\n"));
    search.DilDosyasiYukle(&form, false);
    EXPECT_EQ(button->text(), "Kaydet");
}

TEST_F(FormTranslation, StatusBarsMemosListColumnsAndFixedSizeCaptions) {
    auto* bar = new TOwned<QStatusBar>(&form, &form, "StatusBar1");
    auto* panel = new QLabel("Hazır", bar);
    bar->addWidget(panel);
    bar->showMessage("Kaydedildi");
    auto* memo = new TOwned<QPlainTextEdit>(&form, &form, "Memo1");
    memo->setPlainText("Satır bir\nSatır iki");
    tree->setHeaderLabels({"Adı", "Tutar"});
    auto* fixed = new TOwned<QLabel>(&form, &form, "LabelFixed");
    fixed->setText("Uzun");
    // AutoSize false marks a caption of fixed size. With a width of 40, the long translation is
    // cut with an ellipsis and the full text is put into the hint.
    fixed->setProperty("AutoSize", false);
    fixed->setFixedWidth(40);
    auto* check = new TOwned<QCheckBox>(&form, &form, "CheckFixed");
    check->setText("Seçim");
    check->setProperty("AutoSize", false);
    auto* free = new TOwned<QCheckBox>(&form, &form, "CheckFree");
    free->setText("Seçim");
    search.SetFilename(dir.Write("en.lng", "x\r\nHazır=Ready\r\nKaydedildi=Saved\r\nSatır bir^MSatır iki=Line one^MLine two\r\n"
                                           "Adı=Name\r\nUzun=A caption much too long for its label\r\n"
                                           "Seçim=Choice\r\n"));
    search.DilDosyasiYukle(&form, true);
    EXPECT_EQ(bar->currentMessage(), "Saved");
    EXPECT_EQ(panel->text(), "Ready");
    // The memo's "\n" text is looked up in its "^M" form, and the translated text comes back with
    // "\n" breaks.
    EXPECT_EQ(memo->toPlainText(), "Line one\nLine two");
    EXPECT_EQ(tree->headerItem()->text(0), "Name");
    EXPECT_EQ(tree->headerItem()->text(1), "Tutar");
    EXPECT_EQ(fixed->toolTip(), "A caption much too long for its label");
    EXPECT_TRUE(fixed->text().endsWith(QChar(0x2026))) << fixed->text().toStdString(); // the end ellipsis
    EXPECT_EQ(check->toolTip(), "Choice");
    // A check box with AutoSize false gets the hint even though no width was set.
    EXPECT_EQ(free->toolTip(), ""); // a check box that sizes itself needs no hint

    // The status message, the panel label, the memo, the header and the cut caption all return to
    // their original texts.
    search.ReLoadOrginal(&form);
    EXPECT_EQ(bar->currentMessage(), "Kaydedildi");
    EXPECT_EQ(panel->text(), "Hazır");
    EXPECT_EQ(memo->toPlainText(), "Satır bir\nSatır iki");
    EXPECT_EQ(tree->headerItem()->text(0), "Adı");
    EXPECT_EQ(fixed->text(), "Uzun");
}
