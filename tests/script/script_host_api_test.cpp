/*
 * Checks how a host drives the script engine: registering functions, classes, properties, types
 * and constants, binding its own variables and objects, and calling compiled procedures back. Most
 * tests build a Host, whose constructor sets the number format, routes Print into Output and
 * declares TWidget and its subclass TButtonW. TWidget has plain, read-only, default indexed,
 * hook-driven and event properties. Host::Run compiles and executes in one step. Tests then
 * compare Output, the host fields a script changed, and the engine's errors, messages and
 * procedure handles, including after failed runs and recompiles.
 */
#include "script_harness.h"

#include <gtest/gtest.h>

namespace {

// A host class with a plain, a read-only and an indexed property, and a hook-driven property.
class TWidget : public TObject {
public:
    QString Caption;
    // Scripts can only read this through the read-only Width property, so Describe on a new widget
    // ends in ":10".
    int Width = 10;
    // Backs the default indexed property, so Form1[1] reads "one".
    QStringList Items{"zero", "one", "two"};
    // Set by the member hooks to "read X" or "write X", so a test can see which hook ran last.
    QString LastHookMember;
    // Reached by scripts only through the member hooks, because the Tag property is registered
    // without accessors.
    int Tag = 0;
    TScriptValue OnClick; // a procedure value, as the script stored it
};

// An empty subclass, registered under TWidget so that is and as checks have a real hierarchy to
// test.
class TButtonW : public TWidget {};

// A per-test engine whose Print writes into Output. Output sits beside the engine, so the
// reference RegisterPrint captures stays valid as long as the Host does.
struct Host {
    TScriptEngine Engine;
    QString Output;

    Host() {
        UsePointFormat();
        RegisterPrint(Engine, Output);
        TScriptClass& w = Engine.RegisterClassOf<TWidget>("TWidget", "TObject");
        // TWidget.Create in a script lands here and returns whatever Own gives for the new widget.
        w.Method("constructor Create;", [](TScriptCall& c) { return c.Engine->Own(new TWidget); });
        w.Method("function Describe(const Prefix: string): string;", [](TScriptCall& c) {
            auto* self = c.SelfAs<TWidget>();
            // Joins the prefix, Caption, ":" and Width. With prefix "> " and Caption "changed"
            // this gives "> changed:10".
            return TScriptValue::Str(c.Str(0) + self->Caption + ":" + QString::number(self->Width));
        });
        w.Property(
            "Caption", "string", TScriptAccess::ReadWrite,
            [](TObject* o, const std::vector<TScriptValue>&) {
                return TScriptValue::Str(static_cast<TWidget*>(o)->Caption);
            },
            [](TObject* o, const std::vector<TScriptValue>&, const TScriptValue& v) {
                static_cast<TWidget*>(o)->Caption = v.ToStr();
            });
        w.Property("Width", "Integer", TScriptAccess::Read, [](TObject* o, const std::vector<TScriptValue>&) {
            return TScriptValue::Int(static_cast<TWidget*>(o)->Width);
        });
        w.DefaultProperty(
            "Items", "Index: Integer", "string", TScriptAccess::ReadWrite,
            [](TObject* o, const std::vector<TScriptValue>& i) {
                // QStringList::value yields an empty string for an index outside 0..2 instead of
                // failing.
                return TScriptValue::Str(static_cast<TWidget*>(o)->Items.value(static_cast<int>(i[0].I)));
            },
            [](TObject* o, const std::vector<TScriptValue>& i, const TScriptValue& v) {
                static_cast<TWidget*>(o)->Items[static_cast<int>(i[0].I)] = v.ToStr();
            });
        // Registered without getter or setter, so script reads and writes of Tag go to the member
        // hooks below, which receive the member name.
        w.Property("Tag", "Integer", TScriptAccess::ReadWrite);
        w.MemberHooks(
            [](TObject* o, const QString& member) {
                auto* wd = static_cast<TWidget*>(o);
                wd->LastHookMember = "read " + member;
                // Returns the Tag field, so a script write of 7 reads back as 7, and Tag + 1
                // prints 8.
                return TScriptValue::Int(wd->Tag);
            },
            [](TObject* o, const QString& member, const TScriptValue& v) {
                auto* wd = static_cast<TWidget*>(o);
                wd->LastHookMember = "write " + member;
                wd->Tag = static_cast<int>(v.ToInt());
            });
        // Registered before OnClick, whose declaration names this type.
        Engine.RegisterType("TNotifyEvent", "procedure(Sender: TObject) of object");
        w.Property(
            "OnClick", "TNotifyEvent", TScriptAccess::ReadWrite,
            [](TObject* o, const std::vector<TScriptValue>&) { return static_cast<TWidget*>(o)->OnClick; },
            [](TObject* o, const std::vector<TScriptValue>&, const TScriptValue& v) {
                // Keeps the value exactly as the script gave it, so ProcOf can later map it back
                // to a script procedure.
                static_cast<TWidget*>(o)->OnClick = v;
            });
        TScriptClass& b = Engine.RegisterClassOf<TButtonW>("TButtonW", "TWidget");
        b.Method("constructor Create;", [](TScriptCall& c) { return c.Engine->Own(new TButtonW); });
    }

    // Returns false on a compile error without executing. Callers then read ErrorText for compile
    // errors or LastError for run-time errors.
    bool Run(const QString& script) {
        Engine.SetScript(script);
        if (!Engine.Compile())
            return false;
        return Engine.Execute();
    }
};

TEST(ScriptHostApi, FunctionsByHeaderWithVarParamsAndOverloads) {
    Host h;
    h.Engine.RegisterFunction("procedure Twice(var X: Integer);", [](TScriptCall& c) {
        // Writing Arg(0) of a var parameter updates the caller's variable, so x goes from 21 to
        // 42.
        c.Arg(0) = TScriptValue::Int(c.Int(0) * 2);
        return TScriptValue();
    });
    // Overloads are picked by argument type: Pick(1) takes the Integer version and Pick('a') the
    // string one, which together print "intstr".
    h.Engine.RegisterFunction("function Pick(A: Integer): string; overload;",
                              [](TScriptCall&) { return TScriptValue::Str("int"); });
    h.Engine.RegisterFunction("function Pick(const A: string): string; overload;",
                              [](TScriptCall&) { return TScriptValue::Str("str"); });
    ASSERT_TRUE(h.Run(
        "var x: Integer; begin x := 21; Twice(x); Print(IntToStr(x)); Print(Pick(1) + Pick('a')); end."))
        << h.Engine.ErrorText().toStdString() << h.Engine.LastError().toStdString();
    EXPECT_EQ(h.Output, "42\nintstr\n");
}

TEST(ScriptHostApi, HostExceptionIsCatchableWithPrefixAndAbortIsSilent) {
    Host h;
    h.Engine.RegisterFunction("procedure HostFail;",
                              [](TScriptCall&) -> TScriptValue { throw Exception("disk full"); });
    ASSERT_TRUE(h.Run("begin try HostFail; except on E: Exception do Print(E.Message); end; end."));
    EXPECT_EQ(h.Output, "Script Hatası :\r\ndisk full\n");

    h.Output.clear();
    // Abort ends the run without an error. Execute fails, Aborted is set, LastError stays empty,
    // and output printed before Abort is kept.
    EXPECT_FALSE(h.Run("begin Print('a'); Abort; Print('b'); end."));
    EXPECT_TRUE(h.Engine.Aborted());
    EXPECT_TRUE(h.Engine.LastError().isEmpty());
    EXPECT_EQ(h.Output, "a\n");

    ASSERT_TRUE(h.Run("procedure Stop; begin Abort; end; begin end."));
    // Through CallProc, the same Abort reaches the host as an EAbort.
    EXPECT_THROW(h.Engine.CallProc("Stop"), EAbort);
}

// "raise;" passes on what its handler took: the silent abort stays silent, an edited message goes
// with the exception, a raised object of no exception class stays that object, and with nothing
// handled it is an error.
TEST(ScriptHostApi, ReraiseKeepsWhatTheHandlerTook) {
    Host h;
    // Abort re-raised inside P still runs the caller's finally part and then ends the run
    // silently, so "not reached" never prints.
    EXPECT_FALSE(h.Run("procedure P; begin try Abort; except Print('seen'); raise; end; end;"
                       "begin try P; finally Print('fin'); end; Print('not reached'); end."));
    EXPECT_TRUE(h.Engine.Aborted());
    EXPECT_TRUE(h.Engine.LastError().isEmpty());
    EXPECT_EQ(h.Output, "seen\nfin\n");

    h.Output.clear();
    ASSERT_TRUE(
        h.Run("procedure P; begin try StrToInt('q'); except on E: Exception do begin E.Message := 'edited';"
              " raise; end; end; end; var o: TObject;"
              "begin try P; except on E: EConvertError do Print(E.Message); end;"
              " o := TObject.Create; try try raise o; except raise; end;"
              " except on E: TObject do Print(BoolToStr(E = o, True)); end; end."))
        << h.Engine.LastError().toStdString();
    EXPECT_EQ(h.Output, "edited\nTrue\n");

    // With no exception being handled, a bare raise fails the run with its own message.
    EXPECT_FALSE(h.Run("begin raise; end."));
    EXPECT_EQ(h.Engine.LastError(), "No exception to re-raise");
}

// Memory running out inside the engine or a host routine ends the run in "Out of memory", not
// std::bad_alloc.
TEST(ScriptHostApi, OutOfMemoryIsAScriptError) {
    Host h;
    h.Engine.RegisterFunction("procedure Hungry;",
                              [](TScriptCall&) -> TScriptValue { throw std::bad_alloc(); });
    // memory that ran out ends the run: except parts do not take it, finally parts run
    EXPECT_FALSE(h.Run("begin try try Hungry; except on E: EOutOfMemory do Print(E.ClassName); end; "
                       "finally Print('finally'); end; end."));
    // Only "finally" prints, because the EOutOfMemory handler never takes the error.
    EXPECT_EQ(h.Output, "finally\n");
    EXPECT_EQ(h.Engine.LastError(), "Out of memory");
    // After memory ran out, the same engine compiles and runs the next script.
    EXPECT_TRUE(h.Run("begin Print('next'); end."));
}

TEST(ScriptHostApi, ClassesPropertiesDefaultPropertyAndHooks) {
    Host h;
    // The test owns this widget, not the engine, and deletes it at the end.
    auto* widget = new TWidget;
    widget->Caption = "host";
    h.Engine.DeclareVariable("Form1", "TWidget");
    // Binds the script's Form1 to this host object, so every script write lands in widget.
    h.Engine.SetVariableObject("Form1", widget);
    ASSERT_TRUE(h.Run(R"(
var b: TWidget;
begin
  Print(Form1.Caption + ' ' + IntToStr(Form1.Width));
  Form1.Caption := 'changed';
  Print(Form1.Describe('> '));
  Print(Form1[1]);
  Form1[2] := 'deux';
  Form1.Tag := 7;
  Print(IntToStr(Form1.Tag + 1));
  b := TButtonW.Create;
  if b is TButtonW then Print('is button');
  if not (Form1 is TButtonW) then Print('form is no button');
  Print(TButtonW(b).ClassName);
  Print((b as TWidget).Caption + '|');
  b.Free;
end.)")) << h.Engine.ErrorText().toStdString()
         << h.Engine.LastError().toStdString();
    // The bare "|" shows that a new TButtonW starts with an empty Caption.
    EXPECT_EQ(h.Output, "host 10\n> changed:10\none\n8\nis button\nform is no button\nTButtonW\n|\n");
    EXPECT_EQ(widget->Caption, "changed");
    EXPECT_EQ(widget->Items[2], "deux");
    EXPECT_EQ(widget->Tag, 7);
    // The last hook call is the read in Print(IntToStr(Form1.Tag + 1)), which comes after the
    // write of 7.
    EXPECT_EQ(widget->LastHookMember, "read Tag");
    delete widget;
}

TEST(ScriptHostApi, CompileErrorsOnClassMisuse) {
    Host h;
    const struct {
        const char* Script;
        const char* Message;
    } cases[] = {
        {"var w: TWidget; begin w := TWidget.Create; w.Width := 3; end.", "Property 'Width' is read-only"},
        {"var w: TWidget; begin w.Nothing; end.", "Unknown identifier 'Nothing'"},
        {"var w: TWidget; s: TStringList; begin w := s; end.", "Type mismatch"},
    };
    // Each misuse must make Compile fail, and the expected message only has to appear somewhere in
    // ErrorText.
    for (const auto& c : cases) {
        h.Engine.SetScript(c.Script);
        EXPECT_FALSE(h.Engine.Compile()) << c.Script;
        EXPECT_TRUE(h.Engine.ErrorText().contains(c.Message)) << h.Engine.ErrorText().toStdString();
    }
}

TEST(ScriptHostApi, FreedObjectsFailCleanlyAndInvalidCastsRaise) {
    Host h;
    // Reading a property of a freed object raises a catchable EAccessViolation, and casting a
    // TStringList to TWidget with as raises EInvalidCast.
    ASSERT_TRUE(h.Run(R"(
var w, x: TWidget; o: TObject;
begin
  w := TWidget.Create;
  x := w;
  w.Free;
  try
    Print(x.Caption);
  except
    on E: EAccessViolation do Print('freed object refused');
  end;
  o := TStringList.Create;
  try
    Print((o as TWidget).Caption);
  except
    on E: EInvalidCast do Print('bad cast');
  end;
  o.Free;
end.)")) << h.Engine.ErrorText().toStdString()
         << h.Engine.LastError().toStdString();
    EXPECT_EQ(h.Output, "freed object refused\nbad cast\n");
}

TEST(ScriptHostApi, HostVariablesByValueAndBoundSlot) {
    Host h;
    // Bound variables are read and written in place: the host's counter goes from 5 to 10 and name
    // gains "!".
    int32_t counter = 5;
    QString name = "start";
    h.Engine.DeclareVariable("Counter", "Integer");
    h.Engine.DeclareVariable("Name", "string");
    h.Engine.DeclareVariable("Rate", "Extended");
    h.Engine.BindVariable("Counter", &counter);
    h.Engine.BindVariable("Name", &name);
    // Rate is set by value rather than bound. 1.5 * 2 prints through FloatToStr as "3".
    h.Engine.SetVariable("Rate", TScriptValue::Float(1.5));
    ASSERT_TRUE(h.Run("begin Counter := Counter * 2; Name := Name + '!'; Print(FloatToStr(Rate * 2)); end."))
        << h.Engine.ErrorText().toStdString();
    EXPECT_EQ(counter, 10);
    EXPECT_EQ(name, "start!");
    EXPECT_EQ(h.Output, "3\n");
    EXPECT_EQ(h.Engine.GetVariable("Counter").I, 10);
}

TEST(ScriptHostApi, ProceduresFoundByNameAndCalledWithResultKind) {
    Host h;
    ASSERT_TRUE(h.Run(R"(
var Total: Integer;
function Add(A, B: Integer): Integer; begin Result := A + B; Total := Total + Result; end;
procedure OnClick(Sender: TObject); begin Print('clicked'); end;
begin end.)"));
    // The lookup ignores case, so "add" finds Add. The string "3" is accepted for the Integer B,
    // and the result is asked for as a string, so 2 + 3 comes back as "5".
    EXPECT_EQ(
        h.Engine.CallProc("add", {TScriptValue::Int(2), TScriptValue::Str("3")}, TScriptTypeKind::String).S,
        "5");
    const TScriptProc click = h.Engine.FindProc("OnClick");
    ASSERT_TRUE(click);
    EXPECT_EQ(click.ParamText(), "Sender: TObject");
    click({TScriptValue::NilObject()});
    EXPECT_EQ(h.Output, "clicked\n");
    // Handles compare equal when they name the same procedure, however the lookup name was cased.
    EXPECT_TRUE(click == h.Engine.FindProc("ONCLICK"));
    EXPECT_FALSE(click == h.Engine.FindProc("Add"));
    EXPECT_FALSE(h.Engine.FindProc("Missing"));
    // Global state changed by a CallProc stays readable afterwards: Total holds the 2 + 3 that Add
    // added.
    EXPECT_EQ(h.Engine.GetVariable("Total").I, 5);
    // a new compilation gives procedures of a new identity
    ASSERT_TRUE(h.Run("procedure OnClick(Sender: TObject); begin end; begin end."));
    EXPECT_FALSE(click == h.Engine.FindProc("OnClick"));
}

// A script hooks its procedures to an event property, keeps the previous handler (here one the
// host made) and calls it; the host fires what the script stored.
TEST(ScriptHostApi, ProcedureValuesInEventProperties) {
    Host h;
    TWidget widget;
    widget.Caption = "ok";
    QStringList hostCalls;
    // A procedure value made by the host. Scripts can call it, but ProcOf finds no script
    // procedure behind it.
    widget.OnClick = TScriptEngine::HostProc([&hostCalls](std::vector<TScriptValue>& args) {
        hostCalls << (args.at(0).Obj() ? QStringLiteral("sender") : QStringLiteral("nil"));
        return TScriptValue();
    });
    h.Engine.DeclareVariable("W", "TWidget");
    h.Engine.SetVariableObject("W", &widget);
    ASSERT_TRUE(h.Run(R"(
var Old: TNotifyEvent;
procedure Clicked(Sender: TObject);
begin
  Print('clicked ' + TWidget(Sender).Caption);
  Old(Sender);
end;
procedure Nested;
  procedure Inner; begin end;
begin
  Inner;
end;
begin
  Old := W.OnClick;
  if Assigned(Old) and (W.OnClick <> nil) then
    W.OnClick := Clicked;
  if @W.OnClick = @Clicked then
    Print('stored');
end.)")) << h.Engine.ErrorText().toStdString()
         << h.Engine.LastError().toStdString();
    EXPECT_EQ(h.Output, "stored\n");
    // ProcOf turns the stored value back into a handle to the script procedure Clicked.
    const TScriptProc handler = h.Engine.ProcOf(widget.OnClick);
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler == h.Engine.FindProc("Clicked"));
    // Runs Clicked, which prints the caption and then forwards to the saved host handler with the
    // widget as Sender, so hostCalls records "sender".
    handler({h.Engine.Wrap(&widget)});
    EXPECT_EQ(h.Output, "stored\nclicked ok\n");
    EXPECT_EQ(hostCalls, QStringList{"sender"});
    // values made by the host or holding nothing name no script procedure
    EXPECT_FALSE(
        h.Engine.ProcOf(TScriptEngine::HostProc([](std::vector<TScriptValue>&) { return TScriptValue(); })));
    EXPECT_FALSE(h.Engine.ProcOf(TScriptValue()));
    // a nested routine is not reachable from the host
    EXPECT_FALSE(h.Engine.FindProc("Inner"));
    EXPECT_TRUE(h.Engine.FindProc("Nested"));
    // the script's own value round-trips through the host
    EXPECT_TRUE(h.Engine.ProcOf(TScriptEngine::ProcValue(handler)) == handler);
}

// A handler stored before a new compile fails cleanly instead of running a discarded program.
TEST(ScriptHostApi, ProcedureValueOfADiscardedCompileFailsCleanly) {
    Host h;
    TWidget widget;
    h.Engine.DeclareVariable("W", "TWidget");
    h.Engine.SetVariableObject("W", &widget);
    // The first compile stores a value for A in the host widget. The second compile then replaces
    // the program that A belonged to.
    ASSERT_TRUE(h.Run("procedure A(Sender: TObject); begin Print('a'); end;\nbegin W.OnClick := @A; end."));
    ASSERT_TRUE(h.Run(R"(
begin
  try
    W.OnClick(nil);
  except
    on E: Exception do Print(E.Message);
  end;
end.)")) << h.Engine.ErrorText().toStdString()
         << h.Engine.LastError().toStdString();
    // Calling the stale value raises a catchable script exception instead of running A.
    EXPECT_EQ(h.Output, "Script procedure is no longer available\n");
    EXPECT_FALSE(h.Engine.ProcOf(widget.OnClick));
}

TEST(ScriptHostApi, RuntimeErrorOfCalledProcedureCarriesPosition) {
    Host h;
    // The error position points at the "i" that starts the failing assignment: row 5, column 3.
    ASSERT_TRUE(
        h.Run("procedure Boom;\nvar i: Integer;\nbegin\n  i := 0;\n  i := 10 div i;\nend;\nbegin end."));
    try {
        h.Engine.CallProc("Boom");
        FAIL() << "no error";
    } catch (const EScriptRuntimeError& e) {
        EXPECT_EQ(e.Message(), "Division by zero");
        EXPECT_EQ(e.Where.Row, 5);
        EXPECT_EQ(e.Where.Col, 3);
    }
}

// A run that fails gives the context back as one that ends does: the same engine compiles and runs
// again and again after failures (each new compile freeing the program that failed), and goes away
// cleanly. Batched, the engine once kept a failed run's program uncounted and corrupted the heap.
TEST(ScriptHostApi, FailedRunsLeaveTheEngineReusable) {
    Host h;
    // Forty rounds, each with two failing runs and one good run. Output must end as the second
    // run's "finally" plus two "p" lines, one from the main block and one from calling p directly.
    for (int round = 0; round < 40; ++round) {
        h.Output.clear();
        EXPECT_FALSE(h.Run("var w: TWidget;\nbegin\n  w := nil;\n  Print(w.Caption);\nend."));
        EXPECT_EQ(h.Engine.LastError(), "Access violation");
        EXPECT_FALSE(h.Run("var i: Integer;\nbegin\n  try\n    i := 0;\n    i := 1 div i;\n  finally\n"
                           "    Print('finally');\n  end;\nend."));
        EXPECT_EQ(h.Engine.LastError(), "Division by zero");
        ASSERT_TRUE(h.Run("procedure P;\nbegin\n  Print('p');\nend;\nbegin\n  P;\nend."));
        const TScriptProc p = h.Engine.FindProc("P");
        // The round trip through a procedure value has to give back the same handle in every
        // round.
        TScriptValue v = TScriptEngine::ProcValue(p);
        EXPECT_EQ(h.Engine.ProcOf(v), p);
        p();
        EXPECT_EQ(h.Output, "finally\np\np\n");
    }
}

TEST(ScriptHostApi, DebugModeListsDeclarationsAndUsedClasses) {
    Host h;
    h.Engine.SetScript(R"(
const Limit = 10;
type TMode = (mA, mB);
var Names: TStringList; Count: Integer;
procedure Fill(List: TStringList; var N: Integer; const S: string); begin end;
function Twice(X: Integer): Integer;
  function Half: Integer; begin Result := X div 2; end;
begin Result := X * 2 + Half - Half; end;
begin end.)");
    // Compiled with the true flag. Declarations then lists the top-level entries in text order,
    // and UsedClasses the host classes the script names.
    ASSERT_TRUE(h.Engine.Compile(true)) << h.Engine.ErrorText().toStdString();
    QStringList lines;
    for (const auto& d : h.Engine.Declarations())
        lines << QString("%1 %2 %3 [%4]").arg(int(d.Kind)).arg(d.Name, d.TypeName, d.Params);
    // The kind numbers seen here are 0 procedure, 1 function, 2 constant, 3 variable and 4 type.
    // The nested Half is not listed, and the parameter type string comes back as "String".
    EXPECT_EQ(lines, QStringList({"2 Limit Integer []", "4 TMode TMode []", "3 Names TStringList []",
                                  "3 Count Integer []",
                                  "0 Fill  [List: TStringList; var N: Integer; const S: String]",
                                  "1 Twice Integer [X: Integer]"}));
    EXPECT_EQ(h.Engine.UsedClasses(), QStringList({"TStringList"}));
}

TEST(ScriptHostApi, PreprocessorIncludesAndConditionals) {
    Host h;
    // Fills text and returns true only for "common.inc" in any letter case. Any other name gets
    // false, and the include fails.
    h.Engine.SetIncludeResolver([](const QString& name, QString& text) {
        if (name.compare("common.inc", Qt::CaseInsensitive) != 0)
            return false;
        text = "procedure Hello; begin Print('included'); end;\n";
        return true;
    });
    // HOST comes from the host, while EXTRA is defined and then undefined by the script itself, so
    // "still extra" never prints.
    h.Engine.SetDefines({"HOST"});
    ASSERT_TRUE(h.Run(R"({$I common.inc}
{$DEFINE EXTRA}
begin
  Hello;
  {$IFDEF HOST} Print('host'); {$ELSE} Print('no host'); {$ENDIF}
  {$IFNDEF EXTRA} Print('no extra'); {$ELSE} Print('extra'); {$ENDIF}
  {$UNDEF EXTRA}
  {$IFDEF EXTRA} Print('still extra'); {$ENDIF}
end.)")) << h.Engine.ErrorText().toStdString();
    EXPECT_EQ(h.Output, "included\nhost\nextra\n");

    h.Engine.SetScript("{$INCLUDE missing.inc}\nbegin end.");
    EXPECT_FALSE(h.Engine.Compile());
    // A missing include is reported at row 1, column 1, with no module name before the position.
    EXPECT_EQ(h.Engine.ErrorText(), "[Error] (1:1): Unable to find file 'missing.inc'");

    // an error inside an included file names that file
    h.Engine.SetIncludeResolver([](const QString&, QString& text) {
        text = "procedure Bad;\nbegin\n  Undefined;\nend;\n";
        return true;
    });
    h.Engine.SetScript("{$I bad.inc}\nbegin end.");
    EXPECT_FALSE(h.Engine.Compile());
    ASSERT_EQ(h.Engine.Messages().size(), 1u);
    // Positions inside an included file are counted in that file, so the error is at row 3, column
    // 3 of bad.inc.
    EXPECT_EQ(h.Engine.Messages()[0].ToString(), "[Error] bad.inc(3:3): Unknown identifier 'Undefined'");
}

// Every error of a script is reported, each once, in the order of the text.
TEST(ScriptHostApi, AllCompileErrorsAreReported) {
    Host h;
    // Naming the main module makes messages read "Main(row:col)".
    h.Engine.SetMainModule("Main");
    h.Engine.SetScript("var x: Integer;\nbegin\n  x := 'a';\n  y := 2;\n  x := y;\nend.");
    EXPECT_FALSE(h.Engine.Compile());
    ASSERT_EQ(h.Engine.Messages().size(), 2u);
    // Both errors are kept in text order, joined by CRLF. The later use of y on row 5 adds no
    // further message.
    EXPECT_EQ(h.Engine.ErrorText(), "[Error] Main(3:8): Type mismatch: 'Integer' and 'Char'\r\n[Error] "
                                    "Main(4:3): Unknown identifier 'y'");
    EXPECT_EQ(h.Engine.Messages().back().Row, 4);
    EXPECT_FALSE(h.Engine.Compiled());
    // a good compile afterwards reports nothing
    h.Engine.SetScript("begin end.");
    EXPECT_TRUE(h.Engine.Compile());
    EXPECT_TRUE(h.Engine.Messages().empty());
}

TEST(ScriptHostApi, CompileMessagesCarryPositions) {
    Host h;
    h.Engine.SetMainModule("Main");
    h.Engine.SetScript("var x: Integer;\nbegin\n  x := 1\n  x := 2;\nend.");
    EXPECT_FALSE(h.Engine.Compile());
    ASSERT_EQ(h.Engine.Messages().size(), 1u);
    const TScriptMessage& m = h.Engine.Messages()[0];
    EXPECT_EQ(m.Kind, TScriptMessageKind::Error);
    EXPECT_EQ(m.Row, 4);
    EXPECT_EQ(m.Col, 3);
    // Pos is a zero-based offset: 16 + 6 + 9 characters for the first three lines, plus the two
    // spaces before x, gives 33.
    EXPECT_EQ(m.Pos, 33);
    EXPECT_EQ(m.ToString(), "[Error] Main(4:3): Semicolon (';') expected");
}

TEST(ScriptHostApi, ExternalDeclarationsParseButRaiseWhenCalled) {
    Host h;
    // An external declaration compiles, but calling it raises an exception that the script can
    // catch.
    ASSERT_TRUE(h.Run(R"(
function MessageBeep(uType: Cardinal): Boolean; external 'MessageBeep@user32.dll stdcall';
begin
  try
    MessageBeep(0);
  except
    on E: Exception do Print('refused');
  end;
end.)")) << h.Engine.ErrorText().toStdString();
    EXPECT_EQ(h.Output, "refused\n");
}

TEST(ScriptHostApi, ExternalDeclarationTextsAreChecked) {
    struct TCase {
        const char* Text;
        const char* Error; // "" when it compiles
    } cases[] = {{"'Beep@kernel32.dll'", ""},
                 {"'Beep@kernel32.dll cdecl delayload'", ""},
                 {"'Beep@\"my lib.dll\" PASCAL loadwithalteredsearchpath'", ""},
                 {"'kernel32.dll'", "Invalid External"},
                 {"'@kernel32.dll stdcall'", "Invalid External"},
                 {"'Beep@ stdcall'", "Invalid External"},
                 {"'Beep@\"kernel32.dll stdcall'", "Invalid External"},
                 {"Beep", "Invalid External"},
                 {"'Beep@kernel32.dll fastcall'", "Invalid Calling Convention"},
                 {"'Beep@kernel32.dll stdcall safecall'", "Invalid Calling Convention"}};
    // Each case compiles in its own engine. An empty Error means the case must compile.
    for (const TCase& c : cases) {
        TScriptEngine e;
        e.SetScript(QString("procedure Beep(F: Integer); external %1;\nbegin\nend.").arg(c.Text));
        const bool ok = e.Compile();
        EXPECT_EQ(ok, QString(c.Error).isEmpty()) << c.Text;
        if (!ok) {
            EXPECT_TRUE(e.ErrorText().contains(c.Error)) << c.Text << " " << e.ErrorText().toStdString();
        }
    }
}

// The arithmetic-expression use: headers without a closing semicolon, one-line programs.
TEST(ScriptHostApi, ExpressionEvaluatorShape) {
    // Gives def unless the script compiles, runs and reaches the result routine. "2.0+" and
    // "1.0/0.0" never get there, so both give 9.
    const auto eval = [](const QString& expr, double def) {
        TScriptEngine e;
        double result = def;
        // Registered with no closing semicolon, in the header form the expression use passes.
        e.RegisterFunction("procedure MathScriptSonuc(AValue: Extended)", [&result](TScriptCall& c) {
            result = static_cast<double>(c.Float(0));
            return TScriptValue();
        });
        e.RegisterFunction(
            "function Power(const Base, Exponent: Extended): Extended; overload;",
            [](TScriptCall& c) { return TScriptValue::Float(std::pow(c.Float(0), c.Float(1))); });
        e.SetScript("BEGIN\nMathScriptSonuc(" + expr + ");\nEND.");
        if (e.Compile())
            e.Execute();
        return result;
    };
    EXPECT_DOUBLE_EQ(eval("2.0*(3.0+4.0)", 0), 14);
    EXPECT_DOUBLE_EQ(eval("7.0/2.0", 0), 3.5);
    EXPECT_DOUBLE_EQ(eval("Sqrt(16.0)+1.0", 0), 5);
    EXPECT_DOUBLE_EQ(eval("Power(2.0,3.0)", 0), 8);
    EXPECT_DOUBLE_EQ(eval("2.0+", 9), 9);
    EXPECT_DOUBLE_EQ(eval("1.0/0.0", 9), 9);
}

} // namespace

namespace {

TEST(ScriptHostApi, HostErrorEventReceivesFailingMethodsInsteadOfTheScript) {
    Host h;
    QStringList reported;
    // With OnHostError set, a failing host method is reported to the host and the script goes on.
    // Delete(5) on an empty list gives one report, and "went on" still prints.
    h.Engine.OnHostError = [&reported](const QString& text) { reported << text; };
    ASSERT_TRUE(h.Run(R"(
var sl: TStringList;
begin
  sl := TStringList.Create;
  sl.Delete(5);
  Print('went on');
  sl.Free;
end.)")) << h.Engine.LastError().toStdString();
    EXPECT_EQ(h.Output, "went on\n");
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith("TStringList.Delete: ")) << reported[0].toStdString();
}

} // namespace

namespace {

TEST(ScriptHostApi, RegisteredTypesAndConstants) {
    Host h;
    h.Engine.RegisterType("TDataSetState", "(dsInactive, dsBrowse, dsEdit, dsInsert)");
    h.Engine.RegisterType("TSize", "record cx, cy: Integer; end");
    h.Engine.RegisterType("TNames", "array of string");
    h.Engine.RegisterConstant("MB_YESNO", TScriptValue::Int(4));
    h.Engine.RegisterConstant("AppTitle", TScriptValue::Str("Brivan"));
    // The Int value 3 is declared as Extended, so Ratio / 2 prints 1.5.
    h.Engine.RegisterConstant("Ratio", TScriptValue::Int(3), "Extended");
    ASSERT_TRUE(h.Run(R"(
var s: TDataSetState; z: TSize; n: TNames;
begin
  s := dsEdit;
  z.cx := 2; z.cy := 3;
  SetLength(n, 1);
  n[0] := AppTitle;
  Print(IntToStr(Ord(s)) + ' ' + IntToStr(z.cx * z.cy) + ' ' + n[0] + ' ' + IntToStr(MB_YESNO) + ' ' +
        FloatToStr(Ratio / 2));
end.)")) << h.Engine.ErrorText().toStdString()
         << h.Engine.LastError().toStdString();
    EXPECT_EQ(h.Output, "2 6 Brivan 4 1.5\n");
}

} // namespace

namespace {

// Hints do not fail a compile and stay out of the error text.
TEST(ScriptHostApi, UnusedLocalsGiveHintsNotErrors) {
    Host h;
    h.Engine.SetScript("procedure P;\nvar used, spare: Integer;\nbegin\n  used := 1;\nend;\nbegin end.");
    // The unused spare gives one hint at row 2, column 11, without failing Compile or adding to
    // ErrorText.
    ASSERT_TRUE(h.Engine.Compile());
    ASSERT_EQ(h.Engine.Messages().size(), 1u);
    EXPECT_EQ(h.Engine.Messages()[0].ToString(), "[Hint] (2:11): Variable 'spare' never used");
    EXPECT_TRUE(h.Engine.ErrorText().isEmpty());
}

// Turkish case rules are the default; a host may ask for the invariant ones.
TEST(ScriptHostApi, CaseRulesOfTheAnsiRoutines) {
    Host h;
    const char* script = "begin Print(AnsiUpperCase('i') + AnsiLowerCase('I') + "
                         "BoolToStr(AnsiSameText('İzmir', 'izmir'), True)); end.";
    ASSERT_TRUE(h.Run(script));
    // The default rules turn "i" into "İ" and "I" into "ı" and match "İzmir" with "izmir". The
    // invariant rules give "I", "i" and False.
    h.Engine.SetCaseRules(TScriptCaseRules::Invariant);
    ASSERT_TRUE(h.Run(script));
    EXPECT_EQ(h.Output, "İıTrue\nIiFalse\n");
}

} // namespace
