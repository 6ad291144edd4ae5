// Messages between several hosts in one process, the global store, the hidden window.
#include "host_support.h"
#include "script/engine/script_number_object.h"
#include "script/host/qz_global_store.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_std_controls.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The handler a host needs in order to receive messages: it prints sender, text and parameter on
// one line, then the name of the object passed, when there is one.
const char* kReceiver = "procedure ScriptMessage(ASenderClassName: string; AMessage: string; AParam: Int64; "
                        "AObject: TObject);\r\nbegin\r\n"
                        "  Print(ASenderClassName + '>' + AMessage + ':' + IntToStr(AParam));\r\n"
                        "  if AObject <> nil then Print(TComponent(AObject).Name);\r\nend;\r\n";

// Prints what SendScriptMessage returns, which the tests below expect to be the number of hosts
// that took the message.
const char* kSender =
    "procedure Send(AReceiver: string; AText: string; AParam: Integer);\r\n"
    "begin\r\n  Print(IntToStr(SendScriptMessage(AReceiver, AText, AParam, nil)));\r\nend;\r\n";

// Three fixtures with IDs Host0 to Host2; receivers see the sender's ID upper-cased, as HOST0.
struct Hosts {
    Hosts() {
        for (int i = 0; i < 3; ++i) {
            Fixtures.push_back(std::make_unique<THostFixture>());
            Fixtures.back()->Host->SetUniqueID(QStringLiteral("Host%1").arg(i));
        }
    }
    // Clearing the store here keeps one test's entries from being seen by the next, since the
    // store is shared across the process.
    ~Hosts() { QzGlobalStore::Clear(); }
    // The index is not checked against the three fixtures.
    THostFixture& operator[](int i) { return *Fixtures[static_cast<size_t>(i)]; }
    std::vector<std::unique_ptr<THostFixture>> Fixtures;
};

void Call(THostFixture& f, const QString& proc, std::vector<TScriptValue> args) {
    f.Host->CallProc(proc, args);
}

} // namespace

// A blank receiver name sends to every other host with a compiled script.
TEST(ScriptHostMessages, BlankReceiverReachesEveryOtherBoundHost) {
    Hosts h;
    ASSERT_TRUE(h[0].Compile(QString(kSender) + kReceiver));
    ASSERT_TRUE(h[1].Compile(kReceiver));
    // Without a ScriptMessage procedure this host is neither called nor counted.
    ASSERT_TRUE(h[2].Compile("procedure Nothing; begin end;")); // no ScriptMessage: gets nothing
    Call(h[0], "Send", {TScriptValue::Str(""), TScriptValue::Str("hi"), TScriptValue::Int(-5)});
    // Host0 defines ScriptMessage too, yet receives nothing, and the count of 1 is Host1 alone.
    EXPECT_EQ(h[0].Output, QStringList{"1"}); // never to itself
    EXPECT_EQ(h[1].Output, QStringList{"HOST0>hi:-5"});
    EXPECT_TRUE(h[2].Output.isEmpty());
}

TEST(ScriptHostMessages, ReceiverNamesAreUpperCasedButNotTrimmed) {
    Hosts h;
    ASSERT_TRUE(h[0].Compile(kSender));
    ASSERT_TRUE(h[1].Compile(kReceiver));
    ASSERT_TRUE(h[2].Compile(kReceiver));
    // The ID is set in lowercase after compiling. Since "Fatura" still reaches it, both names are
    // compared upper-cased. "fatura " keeps its trailing space, matches no host and returns 0.
    h[2].Host->SetUniqueID("fatura");
    Call(h[0], "Send", {TScriptValue::Str("Fatura"), TScriptValue::Str("to one"), TScriptValue::Int(1)});
    Call(h[0], "Send", {TScriptValue::Str("fatura "), TScriptValue::Str("to none"), TScriptValue::Int(2)});
    EXPECT_EQ(h[0].Output, (QStringList{"1", "0"}));
    EXPECT_TRUE(h[1].Output.isEmpty());
    EXPECT_EQ(h[2].Output, QStringList{"HOST0>to one:1"});
}

// The component reaches the receiver as an object whose Name it can read, and an exception raised
// in Host2's handler comes back to the sender's try block, its message included.
TEST(ScriptHostMessages, ObjectsTravelAsObjectsAndErrorsComeBackToTheSender) {
    Hosts h;
    TComponent thing;
    thing.SetName("Thing1");
    h[0].Host->AddVariableObject("Thing", "TComponent", &thing);
    ASSERT_TRUE(
        h[0].Compile("procedure Go;\r\nbegin\r\n"
                     "  SendScriptMessage('HOST1', 'obj', 0, Thing);\r\n"
                     "  try\r\n    SendScriptMessage('HOST2', 'fail', 0, nil);\r\n"
                     "  except\r\n    on E: Exception do Print('caught: ' + E.Message);\r\n  end;\r\nend;"));
    ASSERT_TRUE(h[1].Compile(kReceiver));
    ASSERT_TRUE(
        h[2].Compile("procedure ScriptMessage(ASenderClassName: string; AMessage: string; AParam: Int64; "
                     "AObject: TObject);\r\nbegin\r\n  raise Exception.Create('receiver failed');\r\nend;"));
    h[0].Host->CallProc("Go");
    EXPECT_EQ(h[1].Output, (QStringList{"HOST0>obj:0", "Thing1"}));
    ASSERT_EQ(h[0].Output.size(), 1);
    EXPECT_TRUE(h[0].Output[0].startsWith("caught: ")) << h[0].Output[0].toStdString();
    EXPECT_TRUE(h[0].Output[0].contains("receiver failed"));
}

// An integer cast to an object keeps its number through every slot the host keeps objects in: a
// combo box's items, the global store, a message to another script, the integer and wrapper handles,
// and a Tag (where an object cast to an integer comes back as the object as well).
TEST(ScriptHostMessages, IntegersCastToObjectsKeepTheirNumberInTheHostsSlots) {
    Hosts h;
    TPsForm form;
    auto* combo = PlaceControl<TPsComboBox>(form, "Combo1");
    h[0].Host->AddVariableObject("Cb", "TComboBox", combo);
    ASSERT_TRUE(h[0].Compile(
        "function Echo(AObject: TObject): Integer;\r\nbegin\r\n  Result := Integer(AObject);\r\nend;\r\n"
        "procedure Go;\r\nvar i: Integer;\r\nbegin\r\n"
        "  Cb.Items.AddObject('Bir', TObject(11));\r\n"
        "  Cb.Items.AddObject('İki', TObject(-22));\r\n"
        "  for i := 0 to Cb.Items.Count - 1 do\r\n"
        "    Print(Cb.Items[i] + '=' + IntToStr(Integer(Cb.Items.Objects[i])));\r\n"
        "  GlobalStoreAdd('n', 0, TObject(33));\r\n"
        "  Print(IntToStr(Integer(GlobalStoreGetObject('n'))) + ' ' + IntToStr(_Integer(TObject(44))));\r\n"
        "  Print(VarToStr(ExecEvent(nil, 'Echo', [_Pobject(TObject(66))])));\r\n"
        "  SendScriptMessage('HOST1', 'num', 0, TObject(55));\r\n"
        "  Cb.Tag := Integer(TObject(77));\r\n"
        "  Print(IntToStr(Integer(TObject(Cb.Tag))));\r\n"
        "  Cb.Tag := Integer(Cb);\r\n"
        "  Print(TComponent(TObject(Cb.Tag)).Name);\r\n"
        "end;"))
        << h[0].Result.HataMsg.toStdString();
    ASSERT_TRUE(
        h[1].Compile("procedure ScriptMessage(ASenderClassName: string; AMessage: string; AParam: Int64; "
                     "AObject: TObject);\r\nbegin\r\n"
                     "  Print(AMessage + ' ' + IntToStr(Integer(AObject)));\r\nend;"));
    h[0].Host->CallProc("Go");
    EXPECT_TRUE(h[0].Errors.isEmpty()) << h[0].Errors.join('\n').toStdString();
    // Each number comes back as it went in, through the combo's list, the store, ExecEvent's
    // parameter and the Tag; the last line shows an object cast to an integer, stored in Tag and
    // cast back, still names the combo.
    EXPECT_EQ(h[0].Output, (QStringList{"Bir=11", "İki=-22", "33 44", "66", "77", "Combo1"}));
    EXPECT_EQ(h[1].Output, QStringList{"num 55"});
    // the widget shows the items, and its list holds the numbers for the host's code too
    EXPECT_EQ(combo->count(), 2);
    int32_t n = 0;
    // NumberOf reads the integer back out of the object slot of the widget's own list, so C++ code
    // sees the number the script stored.
    EXPECT_TRUE(TScriptNumberObject::NumberOf(combo->Items.Objects(1), n));
    EXPECT_EQ(n, -22);
}

TEST(ScriptHostMessages, MessagesThatBounceBackAreBoundedWithAClearError) {
    Hosts h;
    // Each host's handler sends again to whoever sent to it, so Host0 and Host1 bounce messages
    // back and forth until the host refuses to nest deeper and raises an error. That error reaches
    // Start's except block in Host0.
    const QString pingPong =
        "var Depth: Integer;\r\n"
        "procedure ScriptMessage(ASenderClassName: string; AMessage: string; AParam: Int64; "
        "AObject: TObject);\r\nbegin\r\n"
        "  Depth := Depth + 1;\r\n"
        "  SendScriptMessage(ASenderClassName, 'again', AParam + 1, nil);\r\nend;\r\n"
        "procedure Start;\r\nbegin\r\n"
        "  try\r\n    SendScriptMessage('HOST1', 'go', 0, nil);\r\n"
        "  except\r\n    on E: Exception do Print(E.Message);\r\n  end;\r\n"
        "  Print(IntToStr(Depth));\r\nend;";
    ASSERT_TRUE(h[0].Compile(pingPong));
    ASSERT_TRUE(h[1].Compile(pingPong));
    h[0].Host->CallProc("Start");
    ASSERT_EQ(h[0].Output.size(), 2);
    EXPECT_TRUE(h[0].Output[0].contains("nested more than 16 deep")) << h[0].Output[0].toStdString();
    EXPECT_EQ(h[0].Output[1], "8"); // 16 sends went through, B and A received 8 each
    // and the next message goes through again
    h[0].Output.clear();
    // Recompiling Host1 with the plain receiver ends the ping-pong. Its message arrives, which
    // shows the nesting count started from zero again after the error. Host0's Depth still reads 8
    // because Host1 no longer sends back and Host0 was not recompiled.
    ASSERT_TRUE(h[1].Compile(kReceiver));
    Call(h[0], "Start", {});
    EXPECT_EQ(h[0].Output.last(), "8");
    EXPECT_EQ(h[1].Output, QStringList{"HOST0>go:0"});
}

TEST(ScriptHostMessages, HostsGoingAwayDuringTheWalkAreSkipped) {
    Hosts h;
    ASSERT_TRUE(h[0].Compile(kSender));
    ASSERT_TRUE(h[1].Compile(kReceiver));
    ASSERT_TRUE(h[2].Compile(kReceiver));
    // the first receiver's owner frees the second host while its script runs
    auto* fixtures = &h.Fixtures;
    // The import hook is read when compiling, so Host1 is compiled again after the hook is
    // replaced; its earlier compile used the Print from AddPrint.
    h[1].Host->OnScriptCompImport = [fixtures](TObject*, TScriptEngine& e) {
        e.RegisterFunction("procedure Print(const S: string);", [fixtures](TScriptCall& c) {
            (*fixtures)[1]->Output << c.Str(0);
            (*fixtures)[2]->Host.reset();
            return TScriptValue();
        });
    };
    ASSERT_TRUE(h[1].Compile(kReceiver));
    Call(h[0], "Send", {TScriptValue::Str(""), TScriptValue::Str("x"), TScriptValue::Int(0)});
    // Still 1: the host freed during the walk is neither called nor counted.
    EXPECT_EQ(h[0].Output, QStringList{"1"});
    EXPECT_EQ(h[1].Output, QStringList{"HOST0>x:0"});
}

TEST(ScriptHostMessages, GlobalStoreIsSharedAndKeepsKeysUnique) {
    Hosts h;
    // Cleared at the start as well, so entries left by earlier code in the process cannot change
    // the results.
    QzGlobalStore::Clear();
    ASSERT_TRUE(h[0].Compile("procedure Put;\r\nbegin\r\n"
                             "  Print(IntToStr(GlobalStoreAdd('a', 1, nil)));\r\n"
                             "  Print(IntToStr(GlobalStoreAdd(7, 'seven', nil)));\r\n"
                             "  Print(IntToStr(GlobalStoreAdd('a', 2, nil)));\r\nend;"));
    ASSERT_TRUE(
        h[1].Compile("procedure Get;\r\nbegin\r\n"
                     "  Print(IntToStr(GlobalStoreGetValue('a')) + ' ' + GlobalStoreGetValue(7));\r\n"
                     "  if GlobalStoreExists('a') and not GlobalStoreExists('b') then Print('exists');\r\n"
                     "  if VarIsEmpty(GlobalStoreGetValue('b')) then Print('unassigned');\r\n"
                     "  if GlobalStoreGetObject('a') = nil then Print('no object');\r\n"
                     "  if not GlobalStoreDelete('b') then Print('nothing to delete');\r\n"
                     "  if GlobalStoreDelete('a') then Print('deleted');\r\n"
                     "  GlobalStoreClear;\r\n  if not GlobalStoreExists(7) then Print('cleared');\r\nend;"));
    h[0].Host->CallProc("Put");
    // Adding 'a' a second time returns what the first add did, and Get reads 2, so a repeated key
    // updates its entry in place. Keys may be strings or integers.
    EXPECT_EQ(h[0].Output, (QStringList{"0", "1", "0"}));
    h[1].Host->CallProc("Get");
    EXPECT_EQ(h[1].Output, (QStringList{"2 seven", "exists", "unassigned", "no object", "nothing to delete",
                                        "deleted", "cleared"}));
}

TEST(ScriptHostMessages, GlobalStoreObjectsSurviveTheStoreAndReadNilOnceFreed) {
    Hosts h;
    TComponent kept;
    kept.SetName("Kept");
    h[0].Host->AddVariableObject("Kept", "TComponent", &kept);
    ASSERT_TRUE(
        h[0].Compile("var L: TStringList;\r\n"
                     "procedure Put;\r\nbegin\r\n"
                     "  L := TStringList.Create;\r\n  L.Add('line');\r\n"
                     "  GlobalStoreAdd('list', 0, L);\r\n  GlobalStoreAdd('kept', 0, Kept);\r\nend;\r\n"
                     "procedure Drop;\r\nbegin\r\n  GlobalStoreDelete('kept');\r\n  FreeAndNil(L);\r\nend;"));
    ASSERT_TRUE(
        h[1].Compile("procedure Get;\r\nvar O: TObject;\r\nbegin\r\n"
                     "  O := GlobalStoreGetObject('list');\r\n"
                     "  if O = nil then Print('nil') else Print(TStringList(O).Strings[0]);\r\nend;"));
    h[0].Host->CallProc("Put");
    h[1].Host->CallProc("Get");
    // Drop frees L in Host0, and Host1's next Get reads nil rather than the freed list. Deleting
    // 'kept' takes only the entry out of the store.
    h[0].Host->CallProc("Drop");
    h[1].Host->CallProc("Get");
    EXPECT_EQ(h[1].Output, (QStringList{"line", "nil"}));
    EXPECT_EQ(kept.Name(), "Kept"); // the store never frees its objects
    // a component freed by the host reads nil too
    auto* temp = new TComponent;
    // Added from C++ with an empty value; once the component is deleted, GetObject returns nullptr
    // for its key.
    QzGlobalStore::Add(TScriptValue::Str("temp"), TScriptValue(), temp);
    EXPECT_EQ(QzGlobalStore::GetObject(TScriptValue::Str("temp")), temp);
    delete temp;
    EXPECT_EQ(QzGlobalStore::GetObject(TScriptValue::Str("temp")), nullptr);
}

TEST(ScriptHostMessages, FreeMessageBaseComponentFreesTheFormOnceAfterTheHandler) {
    QStringList output;
    QPointer<TPsForm> form = new TPsForm;
    form->SetName("Form1");
    auto* button = new TPsButton(form, form);
    // The host is a child of the form, so the two are deleted together; the QPointers observe both
    // deletions.
    QPointer<TQzPascalScript> host = new TQzPascalScript(form); // dies with its form
    AddPrint(*host, output);
    // The form becomes the host's base component, the object that FreeMessageBaseComponent frees.
    host->SetComponent(nullptr, form);
    host->AddVariableObject("Button1", "TButton", button);
    ASSERT_TRUE(host->Compile("procedure Button1Click(Sender: TObject);\r\nbegin\r\n"
                              "  FreeMessageBaseComponent;\r\n  FreeMessageBaseComponent;\r\n"
                              "  Print('handler goes on');\r\nend;")
                    .Compile);
    host->SetEventMethod(button, "OnClick", "Button1Click");
    form->show();
    button->click();
    // Calling it twice raises no error, and the handler runs to the end with the form still alive;
    // the form is freed later, from the event loop.
    EXPECT_EQ(output, QStringList{"handler goes on"});
    EXPECT_FALSE(form.isNull());
    // The event loop is spun until the deferred deletion happens; the host goes with the form.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 2000));
    EXPECT_TRUE(host.isNull());
    // Lets events queued by the teardown run before the test ends.
    QTest::qWait(20);
}

TEST(ScriptHostMessages, WindowMessagesReachTheOwnersCallback) {
    THostFixture f;
    QList<int> received;
    f.Host->WMessage = [&](int value) { received << value; };
    // PostMessage is queued, while SendMessage runs at once and returns 1 on the host's own
    // handle. An unknown handle, or another message number, returns 0 and never reaches WMessage.
    ASSERT_TRUE(f.Compile("procedure Go;\r\nbegin\r\n"
                          "  PostMessage(Handle, 5142, 77, 3);\r\n"
                          "  Print(IntToStr(SendMessage(Handle, 5142, 78, 3)));\r\n"
                          "  Print(IntToStr(SendMessage(12345, 5142, 79, 3)));\r\n"
                          "  Print(IntToStr(SendMessage(Handle, 1234, 80, 3)));\r\nend;"));
    f.Host->CallProc("Go");
    EXPECT_EQ(f.Output, (QStringList{"1", "0", "0"}));
    // Right after Go only the sent 78 has arrived. The posted 77 arrives once the event loop runs,
    // so it comes second.
    EXPECT_EQ(received, QList<int>{78});
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 2000));
    EXPECT_EQ(received, (QList<int>{78, 77}));
    // Posting from C++ to the host's handle succeeds; a handle of 1 belongs to no script window,
    // so Post returns false.
    EXPECT_TRUE(QzScriptWindows::Post(f.Host->Handle(), 5142, 5, 3));
    EXPECT_FALSE(QzScriptWindows::Post(1, 5142, 5, 3));
}
