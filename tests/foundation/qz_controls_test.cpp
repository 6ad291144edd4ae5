/*
 * Exercises four widgets in isolation: a bit button whose clicks pass a time guard fed by a
 * replaceable tick clock, a language combo box that maps the selected row to a parallel value
 * list, a button edit that strips line breaks from pasted and set text, and a form header whose
 * title position, font, change handlers and painted gradient are checked. Each test builds its
 * widget directly and drives it with a lambda clock, the system clipboard, synthetic key events or
 * a grabbed pixmap in place of a user. The last test declares a small owner window with a
 * published QObject property, so the header's Loaded call can be seen writing to it.
 */
#include "foundation/widgets/qz_bit_btn.h"
#include "foundation/widgets/qz_btn_edit.h"
#include "foundation/widgets/qz_form_header.h"
#include "foundation/widgets/qz_lang_combo_box.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QToolButton>
#include <gtest/gtest.h>

// The guard measures from the last accepted click, not the last attempt. The click at 10300 is
// dropped, so the one at 10600 is 600 ms after 10000 and runs, while 11099 is only 499 ms after
// 10600 and is dropped.
TEST(BitBtnQZ, SecondClickWithin500msIsDropped) {
    TsBitBtnQZ button;
    uint64_t now = 10'000;
    // Replacing TickCount with a lambda over a local counter makes the timing deterministic, since
    // each click reads whatever now holds at that moment.
    button.TickCount = [&] { return now; };
    int runs = 0;
    button.OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, &button);
        ++runs;
    };
    button.click(); // the platform's click goes through the same guard
    now += 300;
    button.click();
    EXPECT_EQ(runs, 1);
    now += 300; // 600 ms after the accepted click
    button.Click();
    EXPECT_EQ(runs, 2);
    now += 499;
    button.Click();
    EXPECT_EQ(runs, 2);
}

TEST(BitBtnQZ, ActionRunsGuardedAndKeepsTheButtonIcon) {
    TsBitBtnQZ button;
    uint64_t now = 10'000;
    button.TickCount = [&] { return now; };
    const QIcon own = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton);
    button.setIcon(own);
    QAction action("Kaydet");
    action.setIcon(QApplication::style()->standardIcon(QStyle::SP_TrashIcon));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    // After SetAction the button follows the action's enabled state and takes its text, yet keeps
    // the icon set earlier, as the cacheKey comparison shows.
    button.SetAction(&action);
    action.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    action.setEnabled(true);
    EXPECT_EQ(button.text(), "Kaydet");
    EXPECT_EQ(button.icon().cacheKey(), own.cacheKey());
    // The second Click comes 100 ms later and is dropped, so the action is triggered once: the
    // guard also stands in front of the action.
    button.Click();
    now += 100;
    button.Click();
    EXPECT_EQ(triggered, 1);
}

TEST(LangComboBox, ValueOfTheSelectedItem) {
    TQzLangComboBox combo;
    // With no items and no field list, GetValue gives an empty string.
    EXPECT_EQ(combo.GetValue(), "");
    combo.addItems({"Türkçe", "English"});
    TStringList values(QStringList{"türkçe.lng", "english.lng"});
    // The field list runs parallel to the visible items, so row 1 shows English and answers
    // english.lng.
    combo.SetFieldList(values);
    combo.setCurrentIndex(1);
    EXPECT_EQ(combo.GetValue(), "english.lng");
    // Index -1 means no selection and gives the empty string again.
    combo.setCurrentIndex(-1);
    EXPECT_EQ(combo.GetValue(), "");
}

TEST(BtnEdit, KeepsItsTextOnOneLine) {
    TQzBtnEdit edit;
    // Both CR and LF are removed from the clipboard text, and the cursor lands after the four
    // inserted characters.
    QApplication::clipboard()->setText("12\r\n34");
    edit.Paste();
    EXPECT_EQ(edit.text(), "1234");
    EXPECT_EQ(edit.cursorPosition(), 4);

    edit.setText("abc");
    edit.setCursorPosition(2);
    // Pasting at position 2 of abc inserts 1234 there, giving ab1234c with the cursor at 2 + 4 =
    // 6.
    edit.Paste();
    EXPECT_EQ(edit.text(), "ab1234c");
    EXPECT_EQ(edit.cursorPosition(), 6);

    edit.setText("ab");
    edit.setSelection(0, 1);
    QApplication::clipboard()->setText("X\nY");
    // A Ctrl+V key event goes through the same filtering and replaces the selected first
    // character, turning ab into XYb.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "v");
    QApplication::sendEvent(&edit, &paste);
    EXPECT_EQ(edit.text(), "XYb");

    // setText filters line breaks as well, not only pasting.
    edit.setText("a\r\nb\nc");
    EXPECT_EQ(edit.text(), "abc");
}

TEST(BtnEdit, EnterIsSwallowedAndHiddenButtonHasNoWidth) {
    TQzBtnEdit edit;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // The event starts out ignored, so isAccepted can only become true if the edit itself takes
    // the Enter key.
    enter.ignore();
    QApplication::sendEvent(&edit, &enter);
    EXPECT_TRUE(enter.isAccepted());
    edit.resize(120, 24);
    edit.show();
    // Shown at 120 by 24, the edit reports a 24-pixel button; hiding the button drops the reported
    // width to 0.
    EXPECT_EQ(edit.ButtonWidth(), 24);
    edit.Button()->hide();
    EXPECT_EQ(edit.ButtonWidth(), 0);
    EXPECT_FALSE(edit.GetTanim().isEmpty());
}

TEST(FormHeader, TitlePlaceFollowsImageAndCircle) {
    TQZFormHeader header;
    EXPECT_EQ(header.TitleFont().pointSize(), 14); // points, as the font sizes of the layouts are
    EXPECT_TRUE(header.TitleFont().bold());
    QList<QPixmap> images{QPixmap(16, 16)};
    // Without image or circle the title starts at 10. Turning the circle on moves it to 40, a
    // valid image index then gives 24, and an index past the one-image list falls back to the
    // circle's 40.
    EXPECT_EQ(header.TitleX(), 10);
    header.SetImageList(&images);
    EXPECT_EQ(header.TitleX(), 10); // an image list without an index draws nothing
    header.SetElipsCiz(true);
    EXPECT_EQ(header.TitleX(), 40);
    header.SetImageIndex(0);
    EXPECT_EQ(header.TitleX(), 24);
    header.SetImageIndex(5); // beyond the list
    EXPECT_EQ(header.TitleX(), 40);
}

TEST(FormHeader, MenuItemGivesTitleAndImage) {
    TQZFormHeader header;
    int titleChanges = 0, imageChanges = 0;
    header.OnTitleChange = [&](TObject*) { ++titleChanges; };
    header.OnImageIndexChange = [&](TObject*) { ++imageChanges; };
    QAction item("&Cari Kartlar");
    item.setProperty("ImageIndex", 3);
    // SetMenuItem drops the ampersand from the action's text to form the title, and reads the
    // image index from the action's ImageIndex dynamic property.
    header.SetMenuItem(&item);
    EXPECT_EQ(header.Title(), "Cari Kartlar");
    EXPECT_EQ(header.ImageIndex(), 3);
    // After the menu item and a repeat of the same title, each change handler has run exactly
    // once.
    header.SetTitle("Cari Kartlar");
    EXPECT_EQ(titleChanges, 1);
    EXPECT_EQ(imageChanges, 1);
    // The title is also readable through the Qt property system under the name Title.
    EXPECT_EQ(header.property("Title").toString(), "Cari Kartlar");
}

TEST(FormHeader, PaintsTheGradientFromStartToEnd) {
    TQZFormHeader header;
    header.resize(300, 30);
    // grab renders the widget off screen, so colours can be sampled near the left and right ends
    // of a 300 by 30 header, each checked within 4 per channel.
    const QImage image = header.grab().toImage();
    const QColor left = image.pixelColor(4, 15), right = image.pixelColor(294, 15);
    EXPECT_NEAR(left.red(), 0x63, 4);
    EXPECT_NEAR(left.blue(), 0xCE, 4);
    EXPECT_NEAR(right.red(), 0xE5, 4);
    EXPECT_NEAR(right.blue(), 0xFF, 4);
}

namespace {
// A window that takes the header it is given through its published property.
class THeaderOwner : public QWidget, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QObject* QZFormHeaderAyarla READ Header WRITE SetHeader)

public:
    // The Q_PROPERTY makes these the published accessors that the header's Loaded writes through.
    QObject* Header() const { return FHeader; }
    void SetHeader(QObject* Value) { FHeader = Value; }

private:
    // Stays null until a header announces itself.
    QObject* FHeader = nullptr;
};
} // namespace

TEST(FormHeader, LoadedAnnouncesItselfToItsOwner) {
    THeaderOwner form;
    // The header is constructed with the form as both of its arguments, then Loaded is called by
    // hand.
    auto* header = new TQZFormHeader(&form, &form);
    header->Loaded();
    EXPECT_EQ(form.Header(), header);

    // A dynamic property is not a published one: nothing is announced and nothing fails.
    QWidget plain;
    // The plain widget has only a dynamic property of that name, which the header must neither
    // write nor trip over.
    plain.setProperty("QZFormHeaderAyarla", QVariant::fromValue<QObject*>(nullptr));
    TQZFormHeader lonely(&plain);
    EXPECT_NO_THROW(lonely.Loaded());
    EXPECT_EQ(plain.property("QZFormHeaderAyarla").value<QObject*>(), nullptr);
}

#include "qz_controls_test.moc"
