// The filter edit as a control: its linked edit, whole-number typing and values it cannot use.
#include "data/db_fixture.h"
#include "data/widgets/filter/qz_filtre_edit.h"

#include <QKeyEvent>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Sends one key press per character, with key code 0 and the character as text. Unlike setText,
// this goes through the edit's key filtering.
void Type(QWidget& w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&w, &press);
    }
}

TEST(QzFiltreEdit, LinkedEditsFollowEachOtherWithoutLooping) {
    TQzFiltreEdit a, b;
    a.SetSyncEdit(&b);
    b.SetSyncEdit(&a);
    int changes = 0;
    // changes counts how often b's text changes; it must stay at 1 even though each edit updates
    // the other.
    QObject::connect(&b, &QLineEdit::textChanged, [&] { ++changes; });
    a.setText("Ankara");
    EXPECT_EQ(b.text(), "Ankara");
    EXPECT_EQ(changes, 1);
    b.setText("İzmir");
    EXPECT_EQ(a.text(), "İzmir");
    {
        TQzFiltreEdit c;
        // c is destroyed at the end of this block, and a's link is cleared with it.
        a.SetSyncEdit(&c);
    }
    EXPECT_EQ(a.SyncEdit(), nullptr);
    a.setText("x"); // the freed link is not touched
}

TEST(QzFiltreEdit, WholeNumberEditTakesOnlyDigits) {
    TQzFiltreEdit edit;
    edit.F_FieldType = TQzFFieldType::ftInteger;
    Type(edit, "1a2-;3");
    EXPECT_EQ(edit.text(), "123");
    // A whole-number edit keeps its button hidden.
    EXPECT_FALSE(edit.Button()->isVisibleTo(&edit));
}

TEST(QzFiltreEdit, ValueThatIsNoNumberIsReportedAndStopsTheRun) {
    // The presenter records each message shown. EAbort is thrown after the message, so each bad
    // value adds exactly one text.
    TQzGenelCmp genel;
    TRecordingPresenter presenter;
    TQzFiltreEdit edit;
    edit.F_FieldName = "ADET";
    edit.F_FieldType = TQzFFieldType::ftInteger;
    edit.setText("5;7 OR 1=1");
    edit.F_Ayirac = ';';
    EXPECT_THROW(edit.GetFilterCode("", ""), EAbort);
    ASSERT_EQ(presenter.Texts.size(), 1);
    EXPECT_TRUE(presenter.Texts[0].contains("7 OR 1=1")) << presenter.Texts[0].toStdString();

    // A template's "%v" outside quotes takes a number only.
    edit.F_FieldType = TQzFFieldType::FtString;
    edit.F_SQLCode = "AND ADET = %v";
    // Surrounding blanks are trimmed, so " 12 " is substituted as 12 outside quotes.
    edit.setText(" 12 ");
    EXPECT_EQ(edit.GetFilterCode("", ""), " AND ADET = 12");
    edit.setText("12) OR (1=1");
    EXPECT_THROW(edit.GetFilterCode("", ""), EAbort);
    EXPECT_EQ(presenter.Texts.size(), 2);
}

} // namespace
