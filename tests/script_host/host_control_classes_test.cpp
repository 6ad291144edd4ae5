// The host's components and controls as the class registry describes them: scripts reach their members
// by name through the reflection helper and, with RegisterAllClass, through the generic member routines.
#include "host_support.h"
#include "script/host/classes/qz_ps_classes.h"
#include "script/host/classes/qz_ps_control_classes.h"
#include "script/host/classes/qz_ps_helper.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_std_controls.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A form with a button, an edit and a label, shown offscreen, handed to scripts as F, B, E and L.
struct TFormHost : THostFixture {
    // Form is a value member, and the four controls get it as both constructor arguments. Scripts
    // read ComponentCount as 4 and Owner as Form1, so the form owns these controls.
    TPsForm Form;
    TPsButton* Button;
    TPsEdit* Edit;
    TPsLabel* Label;
    TPsTimer* Timer;
    explicit TFormHost(bool AAllClasses) {
        Form.SetName("Form1");
        Button = new TPsButton(&Form, &Form);
        Button->SetName("Button1");
        Button->setText("Tamam");
        Edit = new TPsEdit(&Form, &Form);
        Edit->SetName("Edit1");
        Label = new TPsLabel(&Form, &Form);
        Label->SetName("Label1");
        Timer = new TPsTimer(&Form, &Form);
        Timer->SetName("Timer1");
        // The timer is disabled so it never fires while a test runs, and scripts can still set its
        // Interval.
        Timer->SetEnabled(false);
        // The form is shown so that, after Hide, isVisible is false because of the hide, not
        // because the window was never shown.
        Form.show();
        // This chooses whether the registry's classes are declared to scripts. Each test compiles
        // only after this constructor returns, so the setting is in force at compile time.
        Host->RegisterAllClass = AAllClasses;
        // Each call binds a script global of the given type name to one of these objects. The
        // assertions then read the same objects directly to check what the scripts did to them.
        Host->AddVariableObject("F", "TForm", &Form);
        Host->AddVariableObject("B", "TButton", Button);
        Host->AddVariableObject("E", "TEdit", Edit);
        Host->AddVariableObject("L", "TLabel", Label);
        Host->AddVariableObject("T", "TTimer", Timer);
    }
};

} // namespace

TEST(ScriptControlClasses, HelperReachesTheControlsPropertiesAndMethods) {
    // Both settings must print the same lines, because the helper reaches members by name whether
    // or not the registry's classes are declared.
    for (bool all : {false, true}) {
        TFormHost f(all);
        ASSERT_TRUE(f.Compile(
            "procedure Go;\r\n"
            "var V: THelperValue;\r\n"
            "begin\r\n"
            "  F.QzHelper.Propertys('Caption').AsString := 'Başlık';\r\n"
            "  E.QzHelper.Propertys('Text').AsString := 'abc';\r\n"
            "  B.QzHelper.Propertys('Enabled').AsBoolean := False;\r\n"
            "  B.QzHelper.Propertys('Width').AsInteger := 77;\r\n"
            "  L.QzHelper.Propertys('caption').AsVariant := 'etiket';\r\n"
            "  T.QzHelper.Propertys('Interval').AsInteger := 250;\r\n"
            "  B.QzHelper.Propertys('Tag').AsInteger := 9;\r\n"
            "  Print(F.QzHelper.Propertys('Caption').AsString + ' ' + E.QzHelper.CallcPascal('Text'));\r\n"
            "  Print(IntToStr(F.QzHelper.Propertys('ComponentCount').AsInteger) + ' ' +\r\n"
            "    TComponent(B.QzHelper.Propertys('Owner').AsObject).Name + ' ' + B.QzHelper.ClassName);\r\n"
            "  if B.QzHelper.Propertys('Hint').Exists and not B.QzHelper.Propertys('Text').Exists then\r\n"
            "    Print('exists');\r\n"
            "  V := B.QzHelper.Methods('Hide');\r\n"
            "  V.Exec([]);\r\n"
            "  V.Free;\r\n"
            "  // the form's components are its fields\r\n"
            "  F.QzHelper.CallcPascal('Edit1.Text := ''def''');\r\n"
            "  Print(F.QzHelper.CallcPascal('Edit1.Text') + ' ' + "
            "TComponent(F.QzHelper.Fields('Label1').AsObject).Name);\r\n"
            "  if F.QzHelper.Fields('Timer1').Exists and not F.QzHelper.Fields('Yok').Exists then "
            "Print('fields');\r\n"
            "  // an object is no value a member-access text gives\r\n"
            "  if VarIsEmpty(F.QzHelper.CallcPascal('FindComponent(''Edit1'')')) then\r\n"
            "    Print(IntToStr(B.QzHelper.CallcPascal('Tag')));\r\n"
            "end;"))
            << f.Result.HataMsg.toStdString();
        f.Host->CallProc("Go");
        EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();
        // The expected lines come in this order. First the caption and text just set, then 4
        // components owned by Form1 and B's class name. 'exists' follows, because a button has
        // Hint but no Text. Next, Edit1 set to def through the form's field text, and Label1 found
        // as a field. 'fields' follows, because Timer1 exists and Yok does not. The last line, 9,
        // prints only because FindComponent yields an object, which CallcPascal gives back as an
        // empty value.
        EXPECT_EQ(f.Output,
                  (QStringList{"Başlık abc", "4 Form1 TButton", "exists", "def Label1", "fields", "9"}))
            << all;
        EXPECT_EQ(f.Form.windowTitle(), "Başlık");
        EXPECT_EQ(f.Edit->text(), "def");
        // The label was set through 'caption' in lower case, so the property name is matched
        // regardless of case.
        EXPECT_EQ(f.Label->text(), "etiket");
        EXPECT_FALSE(f.Button->isEnabled());
        // The button was hidden by executing the Hide method handle with an empty argument list.
        EXPECT_FALSE(f.Button->isVisible());
        EXPECT_EQ(f.Button->width(), 77);
        EXPECT_EQ(f.Timer->Interval(), 250);
        EXPECT_EQ(f.Button->Tag, 9);
    }
}

TEST(ScriptControlClasses, RegisteredControlsDeclareTheirMembersToScripts) {
    TFormHost f(true);
    // RegisterAllClass is on, so the script uses plain member syntax instead of going through
    // QzHelper.
    ASSERT_TRUE(f.Compile("procedure Go;\r\n"
                          "begin\r\n"
                          "  B.Hint := 'ipucu';\r\n"
                          "  E.MaxLength := 5;\r\n"
                          "  E.Text := '1234567';\r\n"
                          "  L.WordWrap := True;\r\n"
                          "  Print(E.Text + ' ' + B.Owner.Name + ' ' + IntToStr(F.ComponentCount));\r\n"
                          "  B.Click;\r\n"
                          "end;"))
        << f.Result.HataMsg.toStdString();
    int clicks = 0;
    // The handler is attached from C++ after compiling and before the call, so the script's
    // B.Click runs it exactly once.
    f.Button->OnClick = [&clicks](TObject*) { ++clicks; };
    f.Host->CallProc("Go");
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();
    // MaxLength 5 cuts the assigned '1234567' to '12345'. The count 4 is the fixture's button,
    // edit, label and timer.
    EXPECT_EQ(f.Output, QStringList{"12345 Form1 4"});
    EXPECT_EQ(f.Button->toolTip(), "ipucu");
    EXPECT_TRUE(f.Label->wordWrap());
    EXPECT_EQ(clicks, 1);

    // the members are in the class records, with the component's own
    TClassInfo* edit = QzPsClasses::BuildClassInfo(QzPsControlClasses::EditClass(), true);
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(edit->FindPropertys("ReadOnly"), nullptr);
    TClassInfo* component = QzPsClasses::BuildClassInfo(QzTComponentClass(), true);
    ASSERT_NE(component, nullptr);
    for (const char* name : {"Name", "Tag", "Owner", "ComponentCount"})
        EXPECT_NE(component->FindPropertys(name), nullptr) << name;
    // Owner is read-only and typed as TComponent, which fits the script reading B.Owner.Name
    // without a cast.
    EXPECT_FALSE(component->FindPropertys("Owner")->IsWritable);
    EXPECT_EQ(component->FindPropertys("Owner")->PropertyClass, QzTComponentClass());
}

TEST(ScriptControlClasses, HelperEventsMethodsListsAndClassParents) {
    // RegisterAllClass is off here, so members are reached only through the helper and global
    // routines such as SetEventMethod and ExecEvent.
    TFormHost f(false);
    ASSERT_TRUE(f.Compile(
        "var Hits: Integer;\r\n"
        "procedure Clicked(Sender: TObject);\r\n"
        "begin\r\n"
        "  Hits := Hits + 1;\r\n"
        "  Print('hit ' + TComponent(Sender).Name);\r\n"
        "end;\r\n"
        "procedure Go;\r\n"
        "var H, M: TObject; Lst: TList; V: THelperValue;\r\n"
        "begin\r\n"
        "  if B.QzHelper.Events('OnClick').AsObject = nil then Print('unassigned');\r\n"
        "  SetEventMethod(B, 'OnClick', 'Clicked');\r\n"
        "  H := B.QzHelper.Events('OnClick').AsObject;\r\n"
        "  E.QzHelper.Events('OnChange').AsObject := H;\r\n"
        "  E.Text := 'x';\r\n"
        "  // a handle serves more than one call; the script frees it\r\n"
        "  V := B.QzHelper.Events('OnClick');\r\n"
        "  V.Exec([F]);\r\n"
        "  V.Free;\r\n"
        "  B.QzHelper.Events('OnClick').AsObject := nil;\r\n"
        "  B.Click;\r\n"
        "  M := L.QzHelper.Methods('Hide').AsObject;\r\n"
        "  ExecEvent(M, '', []);\r\n"
        "  Print(B.QzHelper.ClassParent.ClassName + ' ' + B.QzHelper.ClassParent.ClassParent.ClassName);\r\n"
        "  if F.QzHelper.ClassParent.ClassParent.ClassParent.ClassParent = nil then Print('root');\r\n"
        "  Lst := TList.Create;\r\n"
        "  Lst.Add(B); Lst.Add(E);\r\n"
        "  Print(IntToStr(Lst.QzHelper.Count) + ' ' + TComponent(Lst.QzHelper.Items(1)).Name);\r\n"
        "  try\r\n"
        "    Print(IntToStr(F.QzHelper.Count));\r\n"
        "  except\r\n"
        "    Print('no list');\r\n"
        "  end;\r\n"
        "  Print(TComponent(B.QzHelper.Propertys('Owner').AsInterface).Name);\r\n"
        "  H.Free;\r\n"
        "  M.Free;\r\n"
        "  Lst.Free;\r\n"
        "end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Go");
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();
    // The lines come in this order. 'unassigned' prints before SetEventMethod runs. 'hit Edit1'
    // prints when setting E.Text fires the shared handle as OnChange with the edit as Sender, and
    // 'hit Form1' comes from V.Exec([F]). B.Click prints nothing once OnClick is nil. TButton's
    // parents are TControl, then TComponent, and the form's fourth parent is nil. The list holds 2
    // with Edit1 at index 1. A form is no list, so Count raises, and Owner read as an interface
    // still names Form1.
    EXPECT_EQ(f.Output, (QStringList{"unassigned", "hit Edit1", "hit Form1", "TControl TComponent", "root",
                                     "2 Edit1", "no list", "Form1"}));
    // The label was hidden by ExecEvent on the Hide method handle, and OnClick stays empty after
    // the nil assignment.
    EXPECT_FALSE(f.Label->isVisible());
    EXPECT_FALSE(f.Button->OnClick.Assigned());
}

TEST(ScriptControlClasses, MenuItemAndListDefaultProperties) {
    // declared by the registry's classes, or as a stock control without them
    for (bool all : {false, true}) {
        TFormHost f(all);
        ASSERT_TRUE(
            f.Compile("var M, A, K: TMenuItem; Lst: TList;\r\n"
                      "procedure Clicked(Sender: TObject);\r\n"
                      "begin\r\n"
                      "  Print('clicked ' + TMenuItem(Sender).Caption);\r\n"
                      "end;\r\n"
                      "procedure Go;\r\n"
                      "begin\r\n"
                      "  M := TMenuItem.Create(F);\r\n"
                      "  A := TMenuItem.Create(nil);\r\n"
                      "  A.Caption := 'Aç';\r\n"
                      "  K := TMenuItem.Create(nil);\r\n"
                      "  K.Caption := 'Kapat';\r\n"
                      "  M.Add(A);\r\n"
                      "  M.Add(K);\r\n"
                      "  Print(IntToStr(M.Count) + ' ' + M[1].Caption + ' ' + M.Items[0].Caption + ' ' +\r\n"
                      "    IntToStr(M.QzHelper.Count) + ' ' + TMenuItem(M.QzHelper.Items(1)).Caption);\r\n"
                      "  SetEventMethod(M[0], 'OnClick', 'Clicked');\r\n"
                      "  M[0].Click;\r\n"
                      "  try\r\n"
                      "    Print(M[2].Caption);\r\n"
                      "  except\r\n"
                      "    Print('out of bounds');\r\n"
                      "  end;\r\n"
                      "  Lst := TList.Create;\r\n"
                      "  Lst.Add(A);\r\n"
                      "  Lst[0] := K;\r\n"
                      "  Print(TMenuItem(Lst[0]).Caption);\r\n"
                      "  Lst.Free;\r\n"
                      "  M.Remove(A);\r\n"
                      "  K.Free;\r\n"
                      "  A.Free;\r\n"
                      "end;\r\n"
                      "procedure Later;\r\n"
                      "begin\r\n"
                      "  Print(IntToStr(M.Count) + ' ' + M.Owner.Name);\r\n"
                      "end;"))
            << f.Result.HataMsg.toStdString();
        f.Host->CallProc("Go");
        // a freed item leaves the list it was in (script objects go once no script runs)
        QCoreApplication::processEvents();
        // Later runs after the deferred frees. A left M through Remove and K left when it was
        // freed, so M counts 0. M is owned by the form, so its owner still reads Form1.
        f.Host->CallProc("Later");
        EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();
        // In the first line, M[1] through the default property is Kapat and Items[0] is Aç, and
        // the helper's Count and Items agree with both. M[2] is past the end and raises. Lst[0] :=
        // K replaces A in the list.
        EXPECT_EQ(f.Output,
                  (QStringList{"2 Kapat Aç 2 Kapat", "clicked Aç", "out of bounds", "Kapat", "0 Form1"}))
            << all;
    }
}

TEST(ScriptControlClasses, PanelCheckBoxComboBoxAndMemo) {
    TFormHost f(false);
    // The memo is added before the script creates its panel and combo box. That makes it the
    // form's fifth component, after the fixture's four, so the script reaches it as
    // F.Components[4].
    auto* memo = new TPsMemo(&f.Form, &f.Form);
    memo->SetName("Memo1");
    f.Host->AddVariableObject("M", "TMemo", memo);
    ASSERT_TRUE(f.Compile(
        "var P: TPanel; C: TCheckBox; Cb: TComboBox; Changes: Integer;\r\n"
        "procedure Changed(Sender: TObject);\r\n"
        "begin\r\n"
        "  Changes := Changes + 1;\r\n"
        "end;\r\n"
        "procedure Go;\r\n"
        "begin\r\n"
        "  P := TPanel.Create(F);\r\n"
        "  P.Caption := 'Üst';\r\n"
        "  C := TCheckBox.Create(P);\r\n"
        "  C.Caption := 'Aktif';\r\n"
        "  SetEventMethod(C, 'OnClick', 'Changed');\r\n"
        "  C.Checked := True;\r\n"
        "  Cb := TComboBox.Create(F);\r\n"
        "  Cb.Items.Add('Bir');\r\n"
        "  Cb.Items.Add('İki');\r\n"
        "  Cb.ItemIndex := 1;\r\n"
        "  M.Lines.Add('satır 1');\r\n"
        "  M.Lines.Add('satır 2');\r\n"
        "  Print(P.Caption + ' ' + BoolToStr(C.Checked, True) + ' ' + Cb.Text + ' ' +\r\n"
        "    IntToStr(Cb.Items.Count) + ' ' + IntToStr(Changes));\r\n"
        "  Print(IntToStr(M.QzHelper.Propertys('Lines').AsObject.QzHelper.CallcPascal('Count')) +\r\n"
        "    ' ' + C.QzHelper.ClassParent.ClassName + ' ' + F.Components[4].Name);\r\n"
        "end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Go");
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();
    // Changes is 1 because setting Checked to True fires the check box's OnClick once. ItemIndex 1
    // makes the combo text İki. The memo's Lines, read through the helper, count 2, and the check
    // box's parent class is TControl.
    EXPECT_EQ(f.Output, (QStringList{"Üst True İki 2 1", "2 TControl Memo1"}));
    EXPECT_EQ(memo->toPlainText(), "satır 1\nsatır 2");
    // typing into the memo reaches its lines
    memo->setPlainText("a\nb\nc");
    EXPECT_EQ(memo->Lines.Count(), 3);
}
