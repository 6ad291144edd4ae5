// Script events bound to real widgets, handler objects, ExecEvent, timers, deferred calls,
// and what happens to runaway or failing scripts in handlers.
#include "host_support.h"
#include "platform/safe_call.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_handles.h"
#include "script/host/qz_script_runtime.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A form with a button and an edit, shown, with a host whose script sees them as variables.
struct FormFixture : THostFixture {
    // Builds the form and its children and hands the form to the host, so run-time errors name the
    // module after Form1; each widget is also registered under a script variable name and type.
    // The form is shown and the event loop runs once before any test clicks.
    FormFixture() {
        Form.SetName("Form1");
        Form.resize(300, 120);
        Button = new TPsButton(&Form, &Form);
        Button->SetName("Button1");
        Button->setText("Kaydet");
        Button->setGeometry(10, 10, 100, 30);
        Edit = new TPsEdit(&Form, &Form);
        Edit->SetName("Edit1");
        Edit->setGeometry(10, 50, 200, 30);
        Host->SetComponent(nullptr, &Form);
        Host->AddVariableObject("Form1", "TForm", &Form);
        Host->AddVariableObject("Button1", "TButton", Button);
        Host->AddVariableObject("Edit1", "TEdit", Edit);
        Form.show();
        QTest::qWait(1);
    }
    // Compiles and reports a failure with the compiler's message through EXPECT, returning the
    // result so callers can stop with ASSERT.
    bool Load(const QString& AScript) {
        const bool ok = Compile(AScript);
        EXPECT_TRUE(ok) << Result.HataMsg.toStdString();
        return ok;
    }
    TPsForm Form;
    TPsButton* Button;
    TPsEdit* Edit;
};

} // namespace

TEST(ScriptHostEvents, ButtonClickRunsTheBoundProcedure) {
    FormFixture f;
    ASSERT_TRUE(f.Load("procedure Button1Click(Sender: TObject);\r\nbegin\r\n"
                       "  Print('clicked ' + TButton(Sender).Caption);\r\nend;"));
    // Binds by procedure name; the click arrives with the button as Sender, hence its caption
    // Kaydet in the output.
    f.Host->SetEventMethod(f.Button, "OnClick", "Button1Click");
    QTest::mouseClick(f.Button, Qt::LeftButton);
    EXPECT_EQ(f.Output, QStringList{"clicked Kaydet"});
    EXPECT_TRUE(f.Errors.isEmpty());
}

TEST(ScriptHostEvents, ScriptsWireTheirOwnHandlersAndEditChanges) {
    FormFixture f;
    ASSERT_TRUE(
        f.Load("var Changes: Integer;\r\n"
               "procedure Edit1Change(Sender: TObject);\r\nbegin\r\n"
               "  Changes := Changes + 1;\r\n  Print(IntToStr(Changes) + ':' + Edit1.Text);\r\nend;\r\n"
               "procedure Edit1KeyPress(Sender: TObject; var Key: Char);\r\nbegin\r\n"
               "  if Key = 'x' then Key := #0;\r\n  if Key = 'a' then Key := 'A';\r\nend;\r\n"
               "procedure Wire;\r\nbegin\r\n"
               "  SetEventMethod(Edit1, 'OnChange', 'Edit1Change');\r\n"
               "  SetEventMethod(Edit1, 'onkeypress', 'Edit1KeyPress');\r\nend;"));
    // The script binds its own handlers; event names match without regard to case, as onkeypress
    // shows.
    f.Host->CallProc("Wire");
    // Typing a, x, b: the key handler turns a into A and x into #0, which drops the key, so the
    // text is Ab and OnChange fires only for the two keys that reached the edit.
    QTest::keyClicks(f.Edit, "axb");
    EXPECT_EQ(f.Edit->text(), "Ab");
    EXPECT_EQ(f.Output, (QStringList{"1:A", "2:Ab"}));
    // OnChange also fires when the text is set from code, not only from typing.
    f.Edit->setText("set by code");
    EXPECT_EQ(f.Output.last(), "3:set by code");
}

TEST(ScriptHostEvents, SetEventMethodWithBadArgumentsChangesNothing) {
    FormFixture f;
    int hostClicks = 0;
    f.Button->OnClick = [&](TObject*) { ++hostClicks; };
    ASSERT_TRUE(f.Load("procedure Button1Click(Sender: TObject); begin Print('script'); end;"));
    // These calls have a blank event or procedure name, an unknown procedure or event, a null
    // component, or an event the edit lacks; each must leave the host's own handler in place, so
    // one click runs it once and the script prints nothing.
    f.Host->SetEventMethod(f.Button, "  ", "Button1Click");
    f.Host->SetEventMethod(f.Button, "OnClick", " ");
    f.Host->SetEventMethod(f.Button, "OnClick", "NoSuchProc");
    f.Host->SetEventMethod(f.Button, "OnNothing", "Button1Click");
    f.Host->SetEventMethod(nullptr, "OnClick", "Button1Click");
    f.Host->SetEventMethod(f.Edit, "OnClick", "Button1Click"); // an edit has no OnClick
    QTest::mouseClick(f.Button, Qt::LeftButton);
    EXPECT_EQ(hostClicks, 1);
    EXPECT_TRUE(f.Output.isEmpty());
}

TEST(ScriptHostEvents, GetEventRestoreEventAndCallingTheSavedHandler) {
    FormFixture f;
    QStringList host;
    f.Button->OnClick = [&](TObject* sender) {
        host << (sender == f.Button ? QStringLiteral("host handler, sender button")
                                    : QStringLiteral("host handler"));
    };
    // GetEvent gives nil for an event with no handler, otherwise an object holding the current
    // handler; ExecEvent on that object with an empty name calls it, passing Sender on.
    ASSERT_TRUE(f.Load("var Saved: TObject;\r\n"
                       "procedure Mine(Sender: TObject);\r\nbegin\r\n"
                       "  Print('mine first');\r\n  ExecEvent(Saved, '', [Sender]);\r\nend;\r\n"
                       "procedure Install;\r\nbegin\r\n"
                       "  if GetEvent(Edit1, 'OnChange') = nil then Print('no handler: nil');\r\n"
                       "  Saved := GetEvent(Button1, 'OnClick');\r\n"
                       "  SetEventMethod(Button1, 'OnClick', 'Mine');\r\nend;\r\n"
                       "procedure PutBack;\r\nbegin\r\n  RestoreEvent(Saved);\r\n  Saved.Free;\r\nend;"));
    f.Host->CallProc("Install");
    QTest::mouseClick(f.Button, Qt::LeftButton);
    EXPECT_EQ(f.Output, (QStringList{"no handler: nil", "mine first"}));
    // The saved host handler ran from within Mine and got the button as its sender.
    EXPECT_EQ(host, QStringList{"host handler, sender button"});
    // RestoreEvent puts the host handler back, so the next click reaches only it: no new script
    // output, one more host call.
    f.Host->CallProc("PutBack");
    QTest::mouseClick(f.Button, Qt::LeftButton);
    EXPECT_EQ(f.Output.size(), 2);
    EXPECT_EQ(host.size(), 2);
}

TEST(ScriptHostEvents, ExecEventCallsProceduresHandlersAndMethods) {
    FormFixture f;
    TObject* sender = nullptr;
    f.Button->OnClick = [&](TObject* s) { sender = s; };
    f.Edit->setText("to clear");
    // ExecEvent with nil calls a script routine by name and returns its result; ExecEvent1
    // converts the result to the given kind, so IsBig's 1 comes back as Boolean True; with a
    // component it calls the named handler or method, as OnClick and clear show; an unknown name
    // gives Unassigned.
    ASSERT_TRUE(f.Load("function Add(A, B: Integer): Integer;\r\nbegin\r\n  Result := A + B;\r\nend;\r\n"
                       "function IsBig(A: Integer): Integer;\r\nbegin\r\n  if A > 10 then Result := 1 else "
                       "Result := 0;\r\nend;\r\n"
                       "procedure Run;\r\nvar V: Variant;\r\nbegin\r\n"
                       "  V := ExecEvent(nil, 'Add', [2, 3]);\r\n  Print(IntToStr(V));\r\n"
                       "  V := ExecEvent1(nil, 'IsBig', [20], tkBoolean);\r\n"
                       "  if VarType(V) = varBoolean then Print('boolean ' + BoolToStr(V, True));\r\n"
                       "  ExecEvent(Button1, 'OnClick', [Button1]);\r\n"
                       "  ExecEvent(Edit1, 'clear', []);\r\n"
                       "  V := ExecEvent(nil, 'NoSuchProc', []);\r\n"
                       "  if VarIsEmpty(V) then Print('unassigned');\r\nend;"));
    f.Host->CallProc("Run");
    EXPECT_EQ(f.Output, (QStringList{"5", "boolean True", "unassigned"}));
    EXPECT_EQ(sender, f.Button);
    EXPECT_EQ(f.Edit->text(), "");
}

TEST(ScriptHostEvents, PobjectWrappersArriveAsObjectsAndAreUsedUp) {
    FormFixture f;
    // _PobjectToObj gives nil for a used or freed wrapper and for an unknown number;
    // _IntegerToObject gives nil for a number that is no object's.
    ASSERT_TRUE(
        f.Load("procedure Show(AObj: TObject);\r\nbegin\r\n  Print(TButton(AObj).Caption);\r\nend;\r\n"
               "procedure Run;\r\nvar P, Q: Integer;\r\nbegin\r\n"
               "  P := _Pobject(Button1);\r\n"
               "  if _PobjectToObj(P) = Button1 then Print('same');\r\n"
               "  ExecEvent(nil, 'Show', [P]);\r\n"
               "  if _PobjectToObj(P) = nil then Print('gone');\r\n"
               "  Q := _Pobject(Edit1);\r\n  _PobjectFree(Q);\r\n"
               "  if _PobjectToObj(Q) = nil then Print('freed');\r\n"
               "  if _PobjectToObj(12345) = nil then Print('unknown');\r\n"
               "  if _IntegerToObject(_Integer(Edit1)) = Edit1 then Print('number');\r\n"
               "  if _IntegerToObject(4096) = nil then Print('no address');\r\nend;"));
    // The count must match after the run, so both wrappers made by _Pobject are gone: one used up
    // by being passed through ExecEvent, the other freed by _PobjectFree.
    const int before = QzScriptHandles::WrapperCount();
    f.Host->CallProc("Run");
    EXPECT_EQ(f.Output, (QStringList{"same", "Kaydet", "gone", "freed", "unknown", "number", "no address"}));
    EXPECT_EQ(QzScriptHandles::WrapperCount(), before);
}

TEST(ScriptHostEvents, ExecNotifyEventCallsTheHandlerWithTheHostAsSender) {
    FormFixture f;
    TObject* sender = nullptr;
    f.Button->OnClick = [&](TObject* s) { sender = s; };
    // ExecNotifyEvent tells whether the component has such an event, true even with no handler
    // set, and calls a set handler with the host as Sender.
    ASSERT_TRUE(f.Load("procedure Run;\r\nbegin\r\n"
                       "  if ExecNotifyEvent(Button1, 'OnClick') then Print('exists');\r\n"
                       "  if ExecNotifyEvent(Edit1, 'OnChange') then Print('exists, no handler');\r\n"
                       "  if not ExecNotifyEvent(Button1, 'OnNothing') then Print('none');\r\nend;"));
    f.Host->CallProc("Run");
    EXPECT_EQ(f.Output, (QStringList{"exists", "exists, no handler", "none"}));
    EXPECT_EQ(sender, f.Host.get());
}

TEST(ScriptHostEvents, TimerEventCallsTheProcedureOnceLater) {
    FormFixture f;
    ASSERT_TRUE(f.Load(
        "procedure Tick;\r\nbegin\r\n  Print('tick');\r\nend;\r\n"
        "procedure Tock;\r\nbegin\r\n  Print('tock');\r\nend;\r\n"
        "procedure Start;\r\nbegin\r\n  ExecTimerEvent(0, 'Tick');\r\n  ExecTimerEvent(30, 'Tock');\r\n"
        "  Print('started');\r\nend;"));
    f.Host->CallProc("Start");
    // Even the 0 ms timer runs only after Start returns; both wait as pending timers.
    EXPECT_EQ(f.Output, QStringList{"started"});
    EXPECT_EQ(f.Host->PendingTimers(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Output.size() == 3; }, 2000));
    EXPECT_EQ(f.Output, (QStringList{"started", "tick", "tock"}));
    QTest::qWait(50);
    // Each timer fires once: 50 ms more adds no output and no timer is left pending.
    EXPECT_EQ(f.Output.size(), 3);
    EXPECT_EQ(f.Host->PendingTimers(), 0);
}

TEST(ScriptHostEvents, TimersAndDeferredCallsDieWithTheirHost) {
    QStringList output;
    {
        // The host goes out of scope with a 20 ms timer and a deferred call still waiting; neither
        // may run afterwards, which waiting 60 ms checks.
        TQzPascalScript host;
        AddPrint(host, output);
        ASSERT_TRUE(host.Compile("procedure Tick(Sender: TObject); begin Print('tick'); end;").Compile);
        host.ExecTimerEvent(20, "Tick");
        host.PostMessageCalcEvent("Tick", nullptr);
    }
    QTest::qWait(60);
    EXPECT_TRUE(output.isEmpty());
}

TEST(ScriptHostEvents, AfterARecompileHandlersFindTheNewProcedureOrReportItGone) {
    FormFixture f;
    ASSERT_TRUE(f.Load("procedure Button1Click(Sender: TObject); begin Print('old'); end;"));
    f.Host->SetEventMethod(f.Button, "OnClick", "Button1Click");
    // The handler and the timer are bound by name, so after recompiling both run the new
    // procedure.
    f.Host->ExecTimerEvent(20, "Button1Click");
    ASSERT_TRUE(f.Load("procedure Button1Click(Sender: TObject); begin Print('new'); end;"));
    QTest::mouseClick(f.Button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Output.size() == 2; }, 2000));
    EXPECT_EQ(f.Output, (QStringList{"new", "new"}));
    // With the procedure gone the click runs nothing and one error names the missing procedure.
    ASSERT_TRUE(f.Load("procedure Other(Sender: TObject); begin Print('other'); end;"));
    QTest::mouseClick(f.Button, Qt::LeftButton);
    ASSERT_EQ(f.Errors.size(), 1);
    EXPECT_TRUE(f.Errors[0].contains("Button1Click")) << f.Errors[0].toStdString();
    EXPECT_TRUE(f.Errors[0].contains("has no procedure")) << f.Errors[0].toStdString();
}

TEST(ScriptHostEvents, ScriptErrorInAHandlerIsReportedAndGoesNoFurther) {
    FormFixture f;
    ASSERT_TRUE(f.Load("procedure Button1Click(Sender: TObject);\r\nbegin\r\n"
                       "  Print('before');\r\n  raise Exception.Create('kaboom');\r\nend;"));
    f.Host->SetEventMethod(f.Button, "OnClick", "Button1Click");
    // The handler runs up to the raise and the click still returns, the error going to the
    // fixture's error list.
    QTest::mouseClick(f.Button, Qt::LeftButton);
    ASSERT_EQ(f.Errors.size(), 1);
    EXPECT_TRUE(f.Errors[0].contains("kaboom"));
    // the place names the script's module: here the form the script belongs to
    EXPECT_TRUE(f.Errors[0].contains("Button1Click at Form1(4:3)")) << f.Errors[0].toStdString();
    // without a handler of its own the host shows it through the application's error handler
    f.Host->OnScriptError = nullptr;
    QStringList shown;
    SetApplicationErrorHandler([&](const QString& text) { shown << text; });
    QTest::mouseClick(f.Button, Qt::LeftButton);
    SetApplicationErrorHandler(nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("kaboom"));
    // Each click printed before ahead of the raise, so it appears twice.
    EXPECT_EQ(f.Output, (QStringList{"before", "before"}));
}

// A run-time error names the module it happened in: a script without a form is named after its
// host, and after "Script" when the host has no name either.
TEST(ScriptHostEvents, RunTimeErrorsNameTheirModule) {
    THostFixture f;
    ASSERT_TRUE(f.Compile("procedure Boom;\r\nbegin\r\n  raise Exception.Create('kaboom');\r\nend;"));
    // (3:3) is row 3, column 3 of the script, where the raise stands; this first call comes before
    // the host has a name.
    f.Host->FromEventLoop("Boom", [&] { f.Host->CallProc("Boom"); });
    f.Host->SetName("Host1");
    f.Host->FromEventLoop("Boom", [&] { f.Host->CallProc("Boom"); });
    EXPECT_EQ(f.Errors, (QStringList{"Script error in Boom at Script(3:3): kaboom",
                                     "Script error in Boom at Host1(3:3): kaboom"}));
}

TEST(ScriptHostEvents, RunawayHandlerIsStoppedByTheBudgetWhileTheGuiRuns) {
    FormFixture f;
    // With this budget the endless loop is stopped: the click must return after 250 ms or more but
    // under 5 s, with a time limit error.
    f.Host->Budget = TScriptBudget{300, 0};
    ASSERT_TRUE(f.Load("procedure Button1Click(Sender: TObject);\r\nbegin\r\n  while True do ;\r\nend;\r\n"
                       "procedure Spin;\r\nbegin\r\n  while True do ;\r\nend;"));
    f.Host->SetEventMethod(f.Button, "OnClick", "Button1Click");
    int ticks = 0;
    QTimer gui;
    QObject::connect(&gui, &QTimer::timeout, [&] { ++ticks; });
    // Ticks every 10 ms; at least two ticks while the click is handled show the event loop kept
    // running during the script.
    gui.start(10);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(f.Button, Qt::LeftButton);
    const qint64 took = clock.elapsed();
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 5000);
    EXPECT_GE(ticks, 2) << "the event loop ran while the script did";
    ASSERT_EQ(f.Errors.size(), 1);
    EXPECT_TRUE(f.Errors[0].contains("Script stopped in Button1Click")) << f.Errors[0].toStdString();
    EXPECT_TRUE(f.Errors[0].contains("time limit")) << f.Errors[0].toStdString();
    // a runaway timer procedure alike
    f.Host->ExecTimerEvent(0, "Spin");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Errors.size() == 2; }, 5000));
    EXPECT_TRUE(f.Errors.value(1).contains("Script stopped in Spin"));
    // and the host works on
    ASSERT_TRUE(f.Load("procedure Button1Click(Sender: TObject); begin Print('fine'); end;"));
    QTest::mouseClick(f.Button, Qt::LeftButton);
    EXPECT_EQ(f.Output, QStringList{"fine"});
}

TEST(ScriptHostEvents, StopScriptEndsTheRunningScript) {
    FormFixture f;
    // Reset to a default budget; StopScript comes from a timer 100 ms later, which can only fire
    // because the event loop keeps running while the script spins.
    f.Host->Budget = TScriptBudget{};
    ASSERT_TRUE(f.Load("procedure Spin;\r\nbegin\r\n  while True do ;\r\nend;"));
    TQzPascalScript* host = f.Host.get();
    QTimer::singleShot(100, [host] { host->StopScript(); });
    f.Host->ExecTimerEvent(0, "Spin");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Errors.size() == 1; }, 5000));
    EXPECT_TRUE(f.Errors.value(0).contains("Script stopped")) << f.Errors.value(0).toStdString();
}

TEST(ScriptHostEvents, DeferredCallRunsAfterTheHandlerReturns) {
    FormFixture f;
    ASSERT_TRUE(
        f.Load("procedure Later(Sender: TObject);\r\nbegin\r\n  Print('later ' + "
               "TButton(Sender).Caption);\r\nend;\r\n"
               "procedure Button1Click(Sender: TObject);\r\nbegin\r\n"
               "  PostMessageCalcEvent('Later', Sender);\r\n  PostMessageCalcEvent('NoSuchProc', Sender);\r\n"
               "  PostMessageCalcEvent('  ', Sender);\r\n  Print('handler end');\r\nend;"));
    // PostMessageCalcEvent queues the call for after the handler returns; the unknown and the
    // blank name are dropped without an error, so exactly one deferred line appears.
    f.Host->SetEventMethod(f.Button, "OnClick", "Button1Click");
    QTest::mouseClick(f.Button, Qt::LeftButton);
    EXPECT_EQ(f.Output, QStringList{"handler end"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Output.size() == 2; }, 2000));
    EXPECT_EQ(f.Output.last(), "later Kaydet");
    QTest::qWait(20);
    EXPECT_EQ(f.Output.size(), 2);
    EXPECT_TRUE(f.Errors.isEmpty());
}

TEST(ScriptHostEvents, FreeAndNilOfTheClickedButtonInsideItsHandler) {
    FormFixture f;
    QPointer<TPsButton> button(f.Button);
    ASSERT_TRUE(
        f.Load("procedure Button1Click(Sender: TObject);\r\nbegin\r\n"
               "  FreeAndNil(Sender);\r\n  Print('still running');\r\nend;\r\n"
               "procedure Probe;\r\nbegin\r\n"
               "  try\r\n    Print(Button1.Caption);\r\n  except\r\n    Print('freed');\r\n  end;\r\nend;"));
    f.Host->SetEventMethod(f.Button, "OnClick", "Button1Click");
    // FreeAndNil on the clicked button inside its own handler: the handler goes on and prints, and
    // the button is destroyed only afterwards, which the QPointer watches.
    QTest::mouseClick(f.Button, Qt::LeftButton);
    EXPECT_EQ(f.Output, QStringList{"still running"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return button.isNull(); }, 2000));
    // Reading Button1's caption now raises in the script, caught by the except branch.
    f.Host->CallProc("Probe");
    EXPECT_EQ(f.Output.last(), "freed");
}
