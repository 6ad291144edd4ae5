// The library's components in the class registry: the open-array declarations of TQzXML, TQzXMLNode and
// TQzGenelCmp, called from a script.
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/xml/qz_xml.h"
#include "foundation/xml/qz_xml_class.h"
#include "host_support.h"
#include "platform/string_list.h"
#include "script/host/classes/qz_ps_classes.h"
#include "script/host/classes/qz_ps_library_classes.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Presses the button captioned Press on the dialog with captions of its own, noting the captions shown.
class TPressPresenter : public IMessagePresenter {
public:
    // Registers itself as the message presenter on construction and unregisters on destruction, so
    // any dialog raised while it lives goes to Execute and is not shown; only one should exist at
    // a time.
    TPressPresenter() { SetMessagePresenter(this); }
    ~TPressPresenter() override { SetMessagePresenter(nullptr); }
    // A dialog that is not a TMessageForm is rejected unseen. For a message form, every button's
    // caption is recorded, with an asterisk on the default one, before the button captioned Press
    // is clicked. The form's LastValue is then returned, so the script receives the result of the
    // pressed button.
    int Execute(QDialog& ADialog) override {
        auto* form = dynamic_cast<TMessageForm*>(&ADialog);
        if (!form)
            return QDialog::Rejected;
        QPushButton* press = nullptr;
        for (QPushButton* b : form->findChildren<QPushButton*>()) {
            Shown << b->text() + (b->isDefault() ? "*" : "");
            if (b->text() == Press)
                press = b;
        }
        // When no caption matches, nothing is clicked and LastValue is returned as it stands.
        if (press)
            press->click();
        return form->LastValue();
    }
    QStringList Shown;
    QString Press;
};

} // namespace

TEST(ScriptLibraryClasses, OpenArrayDeclarationsReachTheMembers) {
    THostFixture f;
    TQzGenelCmp genel;
    TQzXML xml;
    xml.LoadFromText("<Root><A><B>1</B></A></Root>");
    TQzXMLClass tree;
    tree.LoadFromText("<Root><A><B>1</B></A></Root>");
    f.Host->RegisterAllClass = true;
    f.Host->AddVariableObject("G", "TQzGenelCmp", &genel);
    f.Host->AddVariableObject("X", "TQzXML", &xml);
    // N is the root node of tree, which owns it, so tree has to outlive the call to Go.
    f.Host->AddVariableObject("N", "TQzXMLNode", tree.RootNode());
    TPressPresenter presenter;
    // The script's caption list names the second button with this caption, so that button is
    // clicked and the dialog's result, printed last, is expected to read 2.
    presenter.Press = "Vazgeç";
    ASSERT_TRUE(f.Compile(
        "procedure Go;\r\n"
        "var SL: TStringList;\r\n"
        "begin\r\n"
        "  if G.QzIn('b', ['a', 'b']) and not G.QzIn('c', ['a', 'b']) then Print('in');\r\n"
        "  SL := TStringList.Create;\r\n"
        "  G.SQLInsertEkle(SL, 'CARI', ['KOD', 'AD'], ['1', '''x''']);\r\n"
        "  Print(SL.Text);\r\n"
        "  SL.Free;\r\n"
        "  Print(G.AliasReplaceStr('select CARI.KOD from CARI', ['CARI'], ['C']));\r\n"
        "  if X.NodeExists(['A', 'B']) and not X.NodeExists(['A', 'Q']) then Print(X.GetValue(['A'], "
        "'B'));\r\n"
        "  if X.SetValue(['A'], 'B', '2') and not X.SetValue(['A'], 'Z', '3') then Print(X.GetValue(['A'], "
        "'B'));\r\n"
        "  if X.AddNode(['A'], 'C', '3') then Print(X.GetValue(['A'], 'C'));\r\n"
        "  if (N.FindNodeParent(['A', 'B']) <> nil) and (N.FindNodeParent(['A', 'Q']) = nil) then "
        "Print('node');\r\n"
        "  try\r\n"
        "    G.DsLocate(nil, 'KOD', [1], False);\r\n"
        "  except\r\n"
        "    on E: Exception do Print(E.Message);\r\n"
        "  end;\r\n"
        "  Print(IntToStr(G.OzelDiyalog('Soru', 'Kaydedilsin mi?', ['Kaydet', 'Vazgeç'], mtConfirmation,\r\n"
        "    [mbYes, mbCancel, mbHelp], mbCancel)));\r\n"
        "end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Go");
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();

    // The expected insert text comes from the static SQLInsertEkle called with the same arguments,
    // so the script's result is compared with the method's own output; the script's '''x''' is the
    // Pascal literal for 'x' with its quotes, matching the C++ "'x'".
    TStringList expected;
    TQzGenelCmp::SQLInsertEkle(&expected, "CARI", {"KOD", "AD"}, {"1", "'x'"});
    // The order follows the Prints in Go: the QzIn check, the insert text, the alias replacement,
    // then 1, 2 and 3 from the XML (SetValue on the missing Z fails, so only B changes; AddNode
    // adds C), the node check, DsLocate's error for a nil dataset, and the dialog's result.
    EXPECT_EQ(f.Output, (QStringList{"in", expected.Text(),
                                     genel.AliasReplaceStr("select CARI.KOD from CARI", {"CARI"}, {"C"}), "1",
                                     "2", "3", "node", "Argument 1 must be a TDataSet", "2"}));
    // the set's buttons in order, captioned from the list, the default one marked
    EXPECT_EQ(presenter.Shown, (QStringList{"Kaydet", "Vazgeç*", "Yardım"}));
    // X is bound to this same object, so the node the script added is visible from C++.
    EXPECT_EQ(xml.GetValue({"A"}, "C"), "3");

    // the added declarations are in the class records, marked as such
    TClassInfo* info = QzPsClasses::BuildClassInfo(QzPsLibraryClasses::GenelCmpClass(), true);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Methods.size(), 19u);
    ASSERT_NE(info->FindMethod("TrsCommitA1"), nullptr);
    EXPECT_TRUE(info->FindMethod("TrsCommitA1")->Default);
    EXPECT_EQ(QzPsClasses::FindScriptClass(QzPsLibraryClasses::GenelCmpClass())->FHash, 874517101);
}
