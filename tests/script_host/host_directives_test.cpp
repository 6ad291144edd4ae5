// {$FilePath}, {$fileexists(...)}, {$CompFinder ...} and ComponentToGlobalVariable.
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "host_support.h"
#include "script/host/qz_script_controls.h"
#include "support/temp_folder.h"

#include <QMessageBox>
#include <gtest/gtest.h>

namespace {

// Answers every box at once and remembers its text.
class TCountingPresenter : public IMessagePresenter {
public:
    // Registers itself as the process-wide presenter for its lifetime; the destructor resets it to
    // null so boxes shown after the test never reach a destroyed object.
    TCountingPresenter() { SetMessagePresenter(this); }
    ~TCountingPresenter() override { SetMessagePresenter(nullptr); }
    // Never shows the dialog: a message box has its text recorded, any other dialog is just
    // accepted, and each call returns Accepted so the code under test goes on as if OK were
    // pressed.
    int Execute(QDialog& Dialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog))
            Texts << box->text();
        return QDialog::Accepted;
    }
    QStringList Texts;
};

// A form class of its own, as the suite's forms are.
class TF_DenemeF : public TPsForm {
    Q_OBJECT
public:
    TF_DenemeF() = default;
};

// Gives the host a general component whose program folder is a fresh temporary folder, and no
// form, so {$FilePath} expands to a path the test knows and files the test writes can be found by
// {$fileexists}.
struct DirectiveFixture : THostFixture {
    DirectiveFixture() {
        Genel.ProgramFolder = Folder.Path();
        Host->SetComponent(&Genel, nullptr);
    }
    TempFolder Folder;
    TQzGenelCmp Genel;
    // Folder path with the trailing delimiter the expansion adds, e.g. /tmp/q gives /tmp/q/, so
    // expected texts can append file names directly.
    QString Folder_() const { return Folder.Path() + "/"; }
};

} // namespace

TEST(ScriptHostDirectives, FilePathIsTheProgramFolderWithItsDelimiter) {
    DirectiveFixture f;
    // Both spellings expand, and the second shows the delimiter is there even with nothing after
    // the directive.
    QString text = "const F = '{$FilePath}data.txt'; G = '{$filepath}';";
    f.Host->ExpandFileDirectives(text);
    EXPECT_EQ(text, "const F = '" + f.Folder_() + "data.txt'; G = '" + f.Folder_() + "';");
    ASSERT_TRUE(f.Compile("procedure Show; begin Print('{$FilePath}data.txt'); end;"));
    f.Host->CallProc("Show");
    EXPECT_EQ(f.Output, QStringList{f.Folder_() + "data.txt"});
}

TEST(ScriptHostDirectives, FileExistsBecomesTrueOrFalse) {
    DirectiveFixture f;
    // Written in lower case under a slash, while the script names Settings\AYAR.ini; the expected
    // true shows the lookup accepts both the backslash and the other case.
    f.Folder.Write("Settings/ayar.ini", "x");
    const QString script =
        "procedure Show;\r\nbegin\r\n"
        "  if {$fileexists({$FilePath}Settings\\AYAR.ini)} then Print('there');\r\n"
        "  if {$FileExists({$FilePath}Settings\\AYAR.ini)} and not {$fileexists({$FilePath}none.txt)} "
        "then Print('both');\r\n"
        "end;";
    ASSERT_TRUE(f.Compile(script)) << f.Result.HataMsg.toStdString();
    // The inner {$FilePath} is expanded and each {$fileexists(...)} is replaced by the word true
    // or false before compiling, so the compiled text holds plain boolean literals.
    EXPECT_TRUE(f.Host->CompiledText().contains("if true then Print('there')"));
    EXPECT_TRUE(f.Host->CompiledText().contains("if true and not false then"));
    f.Host->CallProc("Show");
    EXPECT_EQ(f.Output, (QStringList{"there", "both"}));
}

TEST(ScriptHostDirectives, FileExistsLoopRules) {
    DirectiveFixture f;
    f.Folder.Write("a.txt", "x");
    const QString a = f.Folder.File("a.txt");
    // two identical directives go in one step; a different one next
    QString text = "{$fileexists(" + a + ")} {$FILEEXISTS(" + a + ")} {$fileexists(" + a + "x)}";
    f.Host->ExpandFileDirectives(text);
    EXPECT_EQ(text, "true true false");
    // without ")" before the brace no file is tested: false
    text = "x := {$fileexists(" + a + "};";
    f.Host->ExpandFileDirectives(text);
    EXPECT_EQ(text, "x := false;");
    // a directive without its closing brace stays and ends the loop
    text = "{$fileexists(" + a + ")} then {$fileexists(" + a + ")";
    f.Host->ExpandFileDirectives(text);
    EXPECT_EQ(text, "true then {$fileexists(" + a + ")");
}

TEST(ScriptHostDirectives, TextRoutines) {
    // The expected values are one past the 1-based place of the match: b at 2 gives 3 from
    // position 1, b at 4 gives 5 from position 3; the search is case-sensitive and 0 means not
    // found.
    EXPECT_EQ(QzScriptText::PosFrom("b", "abcb", 1), 3);
    EXPECT_EQ(QzScriptText::PosFrom("b", "abcb", 3), 5);
    EXPECT_EQ(QzScriptText::PosFrom("B", "abcb", 1), 0);
    QString collection;
    QzScriptText::AddUniqueText("one", collection);
    QzScriptText::AddUniqueText("two", collection);
    // Not added, since "on" already occurs inside "one"; entries are joined with CRLF and no
    // trailing one.
    QzScriptText::AddUniqueText("on", collection);
    EXPECT_EQ(collection, "one\r\ntwo");
    // found without regard to case, kept once as written (the same text in another case is another piece)
    EXPECT_EQ(
        QzScriptText::CollectMarkedTexts("x {$CompFinder A,B,C} y {$COMPFINDER D,E,F} {$CompFinder A,B,C} "
                                         "{$compfinder A,B,C}",
                                         "{$CompFinder", "}"),
        "{$CompFinder A,B,C}\r\n{$COMPFINDER D,E,F}\r\n{$compfinder A,B,C}");
    EXPECT_EQ(QzScriptText::TextBetween("{$fileexists(a.txt)}", "(", ')'), "a.txt");
    // With no closing parenthesis the result is empty, not the rest of the text, matching the
    // false an unclosed directive gives in the loop rules test.
    EXPECT_EQ(QzScriptText::TextBetween("{$fileexists(a.txt}", "(", ')'), "");
}

TEST(ScriptHostDirectives, CompFinderEntriesAndGeneratedProcedure) {
    DirectiveFixture f;
    QString text = "var\r\n  {$CompFinder Form1, Edit1, TEdit}\r\n  {$CompFinder Form1, Edit1, TEdit}\r\n"
                   "  {$CompFinder Form1,Edit2,TEdit, MyEdit }\r\n";
    QStringList appended;
    f.Host->BuildFormVariables(text, appended);
    // Three directives but two entries: the repeated Form1, Edit1, TEdit line is collected once.
    ASSERT_EQ(f.Host->FQzFormVariableList.size(), 2u);
    const TQzFormVariable& first = *f.Host->FQzFormVariableList[0];
    EXPECT_EQ(first.FullText, "{$CompFinder Form1, Edit1, TEdit}");
    // Every part is kept lower-cased with surrounding spaces trimmed; with no fourth part the
    // variable takes the component's name, and a fourth part such as MyEdit names it instead.
    EXPECT_EQ(first.FormName, "form1");
    EXPECT_EQ(first.CompName, "edit1");
    EXPECT_EQ(first.VarName, "edit1");
    EXPECT_EQ(first.CompClassName, "tedit");
    EXPECT_EQ(first.ID, 1);
    const TQzFormVariable& second = *f.Host->FQzFormVariableList[1];
    EXPECT_EQ(second.CompName, "edit2");
    EXPECT_EQ(second.VarName, "myedit");
    // IDs count from 1 in order of first appearance.
    EXPECT_EQ(second.ID, 2);
    // Each occurrence, the duplicate included, becomes a name:class; declaration.
    EXPECT_EQ(text, "var\r\n  edit1:tedit;\r\n  edit1:tedit;\r\n  myedit:tedit;\r\n");
    // The generated setter, its name spelled as shown, assigns each variable by ID through a cast
    // to its class; two empty lines come before it and one after.
    EXPECT_EQ(appended,
              (QStringList{"", "", "procedure SetQzFormVaraible(AComponent: TComponent; AIndex: Integer);",
                           "begin", " if (AIndex=1) then edit1 := tedit(AComponent);",
                           " if (AIndex=2) then myedit := tedit(AComponent);", "end;", ""}));
}

TEST(ScriptHostDirectives, CompFinderWithTwoItemsShowsTheMessageAndKeepsNoEntries) {
    DirectiveFixture f;
    TCountingPresenter presenter;
    // The second directive has only two parts, a usage error: one message box is shown and neither
    // entries nor setter code remain.
    QString text = "var\r\n  {$CompFinder Form1, Edit1, TEdit}\r\n  {$CompFinder Form1, Edit2}\r\n";
    QStringList appended;
    f.Host->BuildFormVariables(text, appended);
    EXPECT_TRUE(f.Host->FQzFormVariableList.empty());
    EXPECT_TRUE(appended.isEmpty());
    ASSERT_EQ(presenter.Texts.size(), 1);
    EXPECT_EQ(presenter.Texts[0], "QzForm variable kullanım hatası.");
    // the replacement already made stays
    EXPECT_TRUE(text.contains("edit1:tedit;"));
    EXPECT_TRUE(text.contains("{$CompFinder Form1, Edit2}"));
}

TEST(ScriptHostDirectives, CompFinderCodeCompilesAndBindsTheComponents) {
    DirectiveFixture f;
    TF_DenemeF form;
    form.SetName("Form1");
    auto* edit = new TPsEdit(&form, &form);
    edit->SetName("Edit1");
    edit->setText("first");
    auto* other = new TPsEdit(&form, &form);
    other->SetName("Edit2");
    other->setText("second");
    ASSERT_TRUE(f.Compile("var\r\n"
                          "  {$CompFinder Form1, Edit1, TEdit}\r\n"
                          "  {$CompFinder TF_DenemeF, Edit2, TEdit, Other}\r\n"
                          "  {$CompFinder Form1, NoSuchEdit, TEdit}\r\n"
                          "procedure Show;\r\nbegin\r\n"
                          "  Print(Edit1.Text + ' ' + Other.Text);\r\n"
                          "  if NoSuchEdit = nil then Print('missing stays nil');\r\n"
                          "  Edit1.Text := 'changed';\r\n"
                          "end;"))
        << f.Result.HataMsg.toStdString() << f.Host->CompiledText().toStdString();
    // Binding happens here, after compiling: the call returns the form it was given and assigns
    // each matching entry its component, while NoSuchEdit finds none and stays nil.
    EXPECT_EQ(f.Host->ComponentToGlobalVariable(&form, "Form1"), &form);
    f.Host->CallProc("Show");
    EXPECT_EQ(f.Output, (QStringList{"first second", "missing stays nil"}));
    EXPECT_EQ(edit->text(), "changed");
}

TEST(ScriptHostDirectives, CompFinderEntryMatchesTheFormByClassName) {
    DirectiveFixture f;
    TF_DenemeF form;
    form.SetName("SomethingElse");
    auto* edit = new TPsEdit(&form, &form);
    edit->SetName("Edit1");
    edit->setText("by class");
    ASSERT_TRUE(
        f.Compile("var {$CompFinder TF_DenemeF, Edit1, TEdit}\r\n"
                  "procedure Show; begin if Edit1 <> nil then Print(Edit1.Text) else Print('nil'); end;"))
        << f.Result.HataMsg.toStdString();
    // An empty name still binds: the form's name SomethingElse matches no entry, so the match is
    // made on its class name.
    f.Host->ComponentToGlobalVariable(&form, "");
    f.Host->CallProc("Show");
    // a form of another class and name binds nothing
    TPsForm plain;
    plain.SetName("Plain");
    ASSERT_TRUE(
        f.Compile("var {$CompFinder Form9, Edit1, TEdit}\r\n"
                  "procedure Show; begin if Edit1 <> nil then Print(Edit1.Text) else Print('nil'); end;"));
    // Form9 is neither the form's name nor its class, so Edit1 stays nil and Show prints nil.
    f.Host->ComponentToGlobalVariable(&form, "Other");
    f.Host->CallProc("Show");
    EXPECT_EQ(f.Output, (QStringList{"by class", "nil"}));
}

#include "host_directives_test.moc"
