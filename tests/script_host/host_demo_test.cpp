// The host end to end: a small form with a button, an edit, a label and a timer, run by a script and
// driven by QTest as a user would.
#include "host_support.h"
#include "script/host/qz_global_store.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_log.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The directives bind Button1, Edit1, Label1 and Timer1 to the components of DemoForm. Setup wires
// the handlers and disables the button until the edit holds non-blank text. A click starts the
// timer, whose third tick stops it and posts Finish. Finish empties the edit, and the OnChange
// that follows disables the button again.
const char* kDemoScript = R"(var
  Clicks, Ticks: Integer;
  {$CompFinder DemoForm, Button1, TButton}
  {$CompFinder DemoForm, Edit1, TEdit}
  {$CompFinder DemoForm, Label1, TLabel}
  {$CompFinder DemoForm, Timer1, TTimer}

procedure Edit1Change(Sender: TObject);
begin
  Button1.Enabled := Trim(Edit1.Text) <> '';
end;

procedure Button1Click(Sender: TObject);
begin
  Clicks := Clicks + 1;
  Label1.Caption := 'Merhaba ' + Edit1.Text;
  AddLogScr('Click', Edit1.Text);
  GlobalStoreAdd('DemoName', Edit1.Text, nil);
  Ticks := 0;
  Timer1.Enabled := True;
end;

procedure Timer1Timer(Sender: TObject);
begin
  Ticks := Ticks + 1;
  if Ticks = 3 then
  begin
    Timer1.Enabled := False;
    Label1.Caption := Label1.Caption + ' (' + IntToStr(Ticks) + ')';
    PostMessageCalcEvent('Finish', Sender);
  end;
end;

procedure Finish(Sender: TObject);
begin
  Edit1.Text := '';
end;

procedure Setup;
begin
  SetEventMethod(Button1, 'OnClick', 'Button1Click');
  SetEventMethod(Edit1, 'OnChange', 'Edit1Change');
  SetEventMethod(Timer1, 'OnTimer', 'Timer1Timer');
  Timer1.Enabled := False;
  Timer1.Interval := 20;
  Button1.Enabled := False;
end;
)";

} // namespace

TEST(ScriptHostDemo, FormWithAButtonAnEditAndATimer) {
    // The store is cleared first so that DemoName can only come from this run.
    QzGlobalStore::Clear();
    TPsForm form;
    form.SetName("DemoForm");
    form.resize(320, 160);
    auto* button = PlaceControl<TPsButton>(form, "Button1", QRect(10, 10, 100, 30));
    button->setText("Selamla");
    auto* edit = PlaceControl<TPsEdit>(form, "Edit1", QRect(10, 50, 200, 30));
    auto* label = PlaceControl<TPsLabel>(form, "Label1", QRect(10, 90, 300, 30));
    auto* timer = PlaceControl<TPsTimer>(form, "Timer1");

    TQzPascalScript host(&form);
    QStringList errors;
    host.OnScriptError = [&](const QString& text) { errors << text; };
    host.SetComponent(nullptr, &form);
    const TCompileResult result = host.Compile(kDemoScript);
    ASSERT_TRUE(result.Compile) << result.HataMsg.toStdString();
    // The form is bound after Compile and before Setup, whose directive-bound names refer to the
    // form's components.
    host.ComponentToGlobalVariable(&form, "DemoForm");
    host.CallProc("Setup");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(button->isEnabled());

    QTest::keyClicks(edit, "Ay");
    // The non-ASCII letter goes in as the text of a single key event. Each key fires OnChange, so
    // the button is enabled once the edit holds text.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("ş"), Qt::NoModifier);
    QTest::keyClicks(edit, "e");
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(label->text(), "Merhaba Ayşe");
    EXPECT_EQ(QzGlobalStore::GetValue(TScriptValue::Str("DemoName")).ToStr(), "Ayşe");
    ASSERT_NE(TF_LogScrF::Current(), nullptr);
    EXPECT_EQ(TF_LogScrF::Current()->Log_M.FieldByName("LOG_MSG")->AsString(), "Ayşe");

    // three ticks later the timer stops itself and a deferred call empties the edit
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text().isEmpty(); }, 3000));
    EXPECT_EQ(label->text(), "Merhaba Ayşe (3)");
    EXPECT_FALSE(timer->Enabled());
    // The button is disabled again because Finish set the edit text to empty, which Trim leaves
    // empty.
    EXPECT_FALSE(button->isEnabled());
    // Clicks is 1, since only Button1Click adds to it and the timer path never does.
    EXPECT_EQ(host.Engine()->GetVariable("Clicks").ToInt(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    // This deletes the current log form and clears the store again, so neither carries into later
    // tests.
    delete TF_LogScrF::Current();
    QzGlobalStore::Clear();
}
