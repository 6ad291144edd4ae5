// The host component: compile, errors, variables, the main block, debug mode.
#include "foundation/widgets/qz_genel_cmp.h"
#include "host_support.h"
#include "script/host/qz_script_controls.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// Counter is a global, so its value persists between calls. The script has no main block of its
// own.
const char* kHello = "var Counter: Integer;\r\n"
                     "procedure Hello;\r\n"
                     "begin\r\n"
                     "  Counter := Counter + 1;\r\n"
                     "  Print('hello ' + IntToStr(Counter));\r\n"
                     "end;";

} // namespace

// Compiling runs the appended empty main block once, which prints nothing. CallProc matches names
// case-insensitively, and Counter goes 1 then 2 because globals survive between calls.
TEST(ScriptHostCompile, RunsTheEmptyMainBlockOnceAndKeepsGlobals) {
    THostFixture f;
    ASSERT_TRUE(f.Compile(kHello)) << f.Result.HataMsg.toStdString();
    EXPECT_TRUE(f.Result.HataMsg.isEmpty());
    EXPECT_TRUE(f.Output.isEmpty());
    f.Host->CallProc("Hello");
    f.Host->CallProc("hello");
    EXPECT_EQ(f.Output, (QStringList{"hello 1", "hello 2"}));
    EXPECT_TRUE(f.Host->CompiledText().endsWith("end;\r\nBEGIN\r\nEND.\r\n"));
}

// The component linked by SetComponent supplies ProgramFolder. When notcompile.txt is there,
// Compile returns false with no error text and the previously compiled script stays callable.
TEST(ScriptHostCompile, NotCompileFileInTheProgramFolderSkipsCompiling) {
    TempFolder folder;
    TQzGenelCmp genel;
    genel.ProgramFolder = folder.Path();
    THostFixture f;
    f.Host->SetComponent(&genel, nullptr);
    ASSERT_TRUE(f.Compile(kHello));
    const QString before = f.Host->CompiledText();
    folder.Write("notcompile.txt", "");
    EXPECT_FALSE(f.Compile("procedure Other; begin end;"));
    EXPECT_TRUE(f.Result.HataMsg.isEmpty());
    EXPECT_EQ(f.Host->CompiledText(), before);
    f.Host->CallProc("Hello"); // the old script is still there
    EXPECT_EQ(f.Output, QStringList{"hello 1"});
}

TEST(ScriptHostCompile, TwoErrorsGiveBothTextsAndThePositionOfTheSecond) {
    THostFixture f;
    EXPECT_FALSE(f.Compile("procedure A;\r\n"
                           "begin\r\n"
                           "  Unknown1 := 1;\r\n"
                           "end;\r\n"
                           "procedure B;\r\n"
                           "begin\r\n"
                           "    Unknown2 := 2;\r\n"
                           "end;"));
    const QStringList lines = f.Result.HataMsg.split("\r\n");
    ASSERT_EQ(lines.size(), 2) << f.Result.HataMsg.toStdString();
    EXPECT_TRUE(lines[0].startsWith("[Error] (3:3): ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("Unknown1"));
    EXPECT_TRUE(lines[1].startsWith("[Error] (7:5): ")) << lines[1].toStdString();
    EXPECT_EQ(f.Result.Row, 7u);
    EXPECT_EQ(f.Result.Col, 5u);
    EXPECT_GT(f.Result.Pos, 0u);
    // a failed compile leaves no procedure to call
    EXPECT_THROW(f.Host->CallProc("A"), EScriptError);
}

// ScriptMessageBound is true only after a successful compile that declares ScriptMessage with this
// signature. A failed compile clears it again.
TEST(ScriptHostCompile, ScriptMessageIsBoundOnlyWhenDeclaredAndCompiled) {
    THostFixture f;
    ASSERT_TRUE(f.Compile(kHello));
    EXPECT_FALSE(f.Host->ScriptMessageBound());
    ASSERT_TRUE(
        f.Compile("procedure ScriptMessage(ASenderClassName: string; AMessage: string; AParam: Int64; "
                  "AObject: TObject);\r\nbegin\r\nend;"));
    EXPECT_TRUE(f.Host->ScriptMessageBound());
    EXPECT_FALSE(
        f.Compile("procedure ScriptMessage(ASenderClassName: string; AMessage: string; AParam: Int64; "
                  "AObject: TObject);\r\nbegin\r\n x;\r\nend;"));
    EXPECT_FALSE(f.Host->ScriptMessageBound());
}

// 5000000000 does not fit in 32 bits, hence VtInt64. Only the start of the FloatToStr text is
// checked. Variables survive later compiles until ClearVariable, after which AText is undeclared.
TEST(ScriptHostCompile, VariablesOfEverySimpleKindAndObjects) {
    THostFixture f;
    TComponent owner;
    owner.SetName("Owner1");
    f.Host->AddVariable("AText", VtString, "abc");
    f.Host->AddVariable("ANumber", VtInteger, 42);
    f.Host->AddVariable("ABig", VtInt64, QVariant::fromValue<qlonglong>(5000000000LL));
    f.Host->AddVariable("AFloat", VtExtended, 2.5);
    f.Host->AddVariableObject("AOwner", "TComponent", &owner);
    ASSERT_TRUE(f.Compile(
        "procedure Show;\r\nbegin\r\n"
        "  Print(AText + ' ' + IntToStr(ANumber) + ' ' + IntToStr(ABig) + ' ' + FloatToStr(AFloat));\r\n"
        "  Print(AOwner.Name);\r\n"
        "end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Show");
    ASSERT_EQ(f.Output.size(), 2);
    EXPECT_TRUE(f.Output[0].startsWith("abc 42 5000000000 2")) << f.Output[0].toStdString();
    EXPECT_EQ(f.Output[1], "Owner1");
    // variables persist between compiles until ClearVariable
    ASSERT_TRUE(f.Compile("procedure Show; begin Print(AText); end;"));
    f.Host->ClearVariable();
    EXPECT_FALSE(f.Compile("procedure Show; begin Print(AText); end;"));
}

// Each pointer is paired with a type code for its C++ type. Reads see host memory and writes land
// in it. The script only reads PT, so text stays "in".
TEST(ScriptHostCompile, PointerVariablesReadAndWriteHostMemory) {
    THostFixture f;
    int32_t i = 7;
    int16_t small = 3;
    double d = 1.5;
    float single = 0.5f;
    long double ext = 4.25L;
    bool flag = false;
    QString text = "in";
    QString wide = "w";
    int64_t big = 10;
    TScriptValue variant = TScriptValue::Str("v");
    f.Host->AddVariablePointer("PI", &i, 6);
    f.Host->AddVariablePointer("PS", &small, 4);
    f.Host->AddVariablePointer("PD", &d, 8);
    // 7 + 128 = 135, and 135 modulo 128 = 7, the same code as an unflagged float.
    f.Host->AddVariablePointer("PF", &single, 7 + 128); // the code is taken modulo 128
    f.Host->AddVariablePointer("PE", &ext, 9);
    f.Host->AddVariablePointer("PB", &flag, 1);
    f.Host->AddVariablePointer("PT", &text, 10);
    f.Host->AddVariablePointer("PW", &wide, 19);
    f.Host->AddVariablePointer("PL", &big, 17);
    f.Host->AddVariablePointer("PV", &variant, 16);
    f.Host->AddVariablePointer("PP", &i, 13); // a raw pointer travels into no script
    ASSERT_TRUE(f.Compile("procedure Change;\r\nbegin\r\n"
                          "  Print(IntToStr(PI) + ' ' + IntToStr(PS) + ' ' + PT + ' ' + IntToStr(PL));\r\n"
                          "  PI := PI * 2; PS := PS + 1; PD := PD * 2; PF := PF * 2; PE := PE * 2;\r\n"
                          "  PB := True; PW := PW + 'out'; PL := PL * 3; PV := 12;\r\n"
                          "end;"))
        << f.Result.HataMsg.toStdString();
    // The raw pointer is not declared, so naming PP fails to compile. The recompile that follows
    // shows the failed compile left the other pointer variables in place.
    EXPECT_FALSE(f.Compile("procedure X; begin PP := nil; end;"));
    ASSERT_TRUE(f.Compile("procedure Change;\r\nbegin\r\n"
                          "  Print(IntToStr(PI) + ' ' + IntToStr(PS) + ' ' + PT + ' ' + IntToStr(PL));\r\n"
                          "  PI := PI * 2; PS := PS + 1; PD := PD * 2; PF := PF * 2; PE := PE * 2;\r\n"
                          "  PB := True; PW := PW + 'out'; PL := PL * 3; PV := 12;\r\n"
                          "end;"));
    f.Host->CallProc("Change");
    // Traced: i 7 → 14, small 3 → 4, d 1.5 → 3.0, single 0.5 → 1.0, ext 4.25 → 8.5, big 10 → 30.
    EXPECT_EQ(f.Output, QStringList{"7 3 in 10"});
    EXPECT_EQ(i, 14);
    EXPECT_EQ(small, 4);
    EXPECT_EQ(d, 3.0);
    EXPECT_EQ(single, 1.0f);
    EXPECT_EQ(ext, 8.5L);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "in");
    EXPECT_EQ(wide, "wout");
    EXPECT_EQ(big, 30);
    EXPECT_EQ(variant.ToInt(), 12);
}

TEST(ScriptHostCompile, DataSetStateNamesAreNeverHostVariables) {
    THostFixture f;
    QStringList* out = &f.Output;
    // the dataset import's constants, as the class import declares them
    f.Host->OnScriptCompImport = [out](TObject*, TScriptEngine& e) {
        e.RegisterFunction("procedure Print(const S: string);", [out](TScriptCall& c) {
            *out << c.Str(0);
            return TScriptValue();
        });
        e.RegisterConstant("dsBrowse", TScriptValue::Int(1));
        e.RegisterConstant("dsEdit", TScriptValue::Int(2));
        e.RegisterConstant("dsInsert", TScriptValue::Int(3));
    };
    // These host variables collide case-insensitively with dsEdit and dsInsert and are skipped, so
    // the script prints the constants 2 and 3, not 99 and "x".
    f.Host->AddVariable("DsEdit", VtInteger, 99);
    f.Host->AddVariable("dsinsert", VtString, "x");
    ASSERT_TRUE(f.Compile("procedure Show; begin Print(IntToStr(dsEdit) + IntToStr(DSINSERT)); end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Show");
    EXPECT_EQ(f.Output, QStringList{"23"});
}

// A variable of an unregistered class is skipped silently. Compiling only fails, naming the
// variable, once a script uses it.
TEST(ScriptHostCompile, ObjectVariableOfAnUnknownClassIsLeftUndeclared) {
    THostFixture f;
    TComponent thing;
    f.Host->AddVariableObject("Thing", "TNoSuchClass", &thing);
    EXPECT_TRUE(f.Compile("procedure A; begin end;")) << f.Result.HataMsg.toStdString();
    EXPECT_FALSE(f.Compile("procedure A; begin Thing.Free; end;"));
    EXPECT_TRUE(f.Result.HataMsg.contains("Thing")) << f.Result.HataMsg.toStdString();
}

TEST(ScriptHostCompile, DefaultVariablesAreEmptiedByEveryCompile) {
    THostFixture f;
    QStringList* out = &f.Output;
    TQzPascalScript* host = f.Host.get();
    int compiles = 0;
    f.Host->OnScriptCompImport = [out, host, &compiles](TObject*, TScriptEngine& e) {
        e.RegisterFunction("procedure Print(const S: string);", [out](TScriptCall& c) {
            *out << c.Str(0);
            return TScriptValue();
        });
        // FDefVariableList is emptied before each import call, so this check holds on both
        // compiles. Def1 is added only on the first, which makes the second compile fail.
        EXPECT_TRUE(host->FDefVariableList.empty());
        if (++compiles == 1) {
            auto v = std::make_unique<TVariable>();
            v->Name = "Def1";
            v->VariableType = VtString;
            v->DefValue = "default";
            host->FDefVariableList.push_back(std::move(v));
        }
    };
    ASSERT_TRUE(f.Compile("procedure A; begin Print(Def1); end;")) << f.Result.HataMsg.toStdString();
    f.Host->CallProc("A");
    EXPECT_EQ(f.Output, QStringList{"default"});
    EXPECT_FALSE(f.Compile("procedure A; begin Print(Def1); end;"));
}

// These are the same vectors as the registry test. Letter case does not change the hash.
TEST(ScriptHostCompile, NameHashVectors) {
    EXPECT_EQ(QzScriptNameHash("TObject"), 693285968);
    EXPECT_EQ(QzScriptNameHash("TGenelClass"), -13789862);
    EXPECT_EQ(QzScriptNameHash("TQzGenelCmp"), 874517101);
    EXPECT_EQ(QzScriptNameHash("TStringList"), 1312269682);
    EXPECT_EQ(QzScriptNameHash("tjson"), 1230301139);
    EXPECT_EQ(QzScriptNameHash(""), 0);
}

// DebugMode fills FOperationList. MethodParams drops const and var modifiers. ExecEvent appears
// even though the script does not declare it.
TEST(ScriptHostCompile, DebugModeListsDeclarationsAndTheClassesUsed) {
    THostFixture f;
    f.Host->DebugMode = true;
    f.Host->AddVariable("HostVar", VtString, "x");
    ASSERT_TRUE(f.Compile("const Limit = 10;\r\n"
                          "type TPair = record A, B: Integer; end;\r\n"
                          "var Names: TStringList;\r\n"
                          "procedure Fill(AList: TStringList; const Count: Integer; var Done: Boolean);\r\n"
                          "begin\r\nend;\r\n"
                          "function Twice(X: Integer): Integer;\r\nbegin\r\n  Result := X * 2;\r\nend;\r\n"
                          "procedure Use;\r\nvar C: TComponent;\r\nbegin\r\n  C := nil;\r\n  Names := "
                          "TStringList.Create;\r\nend;"))
        << f.Result.HataMsg.toStdString();
    auto find = [&](TPSOpT type, const QString& name) -> const TPSOperation* {
        for (const auto& op : f.Host->FOperationList)
            if (op->OpType == type && (op->MethodName == name || op->ConstName == name ||
                                       op->VarName == name || op->FClassName == name))
                return op.get();
        return nullptr;
    };
    const TPSOperation* fill = find(opProcedure, "Fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->MethodParams, "AList: TStringList; Count: Integer; Done: Boolean");
    const TPSOperation* twice = find(opFunction, "Twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->ResultType, "Integer");
    const TPSOperation* exec = find(opFunction, "ExecEvent");
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(exec->MethodParams, "AObject: TObject; AMethodName: string; AParams: Array of Variant");
    EXPECT_NE(find(opConst, "Limit"), nullptr);
    const TPSOperation* names = find(opVar, "Names");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->VarType, "TStringList");
    EXPECT_NE(find(opVar, "HostVar"), nullptr);
    EXPECT_NE(find(opType, "TPair"), nullptr);
    // procedures first, then constants, variables and types
    auto rank = [](TPSOpT type) {
        return type == opProcedure || type == opFunction ? 0 : type == opConst ? 1 : type == opVar ? 2 : 3;
    };
    int last = 0;
    for (const auto& op : f.Host->FOperationList) {
        EXPECT_GE(rank(op->OpType), last);
        last = rank(op->OpType);
    }
    // the classes the script used, as hashes of the registry's classes
    EXPECT_TRUE(f.Host->AllClassListHash.contains("1312269682"))
        << f.Host->AllClassListHash.join(",").toStdString();
    // Used classes are recorded as decimal name hashes, so TComponent matches whatever case is
    // hashed.
    EXPECT_TRUE(f.Host->AllClassListHash.contains(QString::number(QzScriptNameHash("TCOMPONENT"))));
    for (const QString& line : f.Host->AllClassListHash) {
        bool number = false;
        line.toInt(&number);
        EXPECT_TRUE(number) << line.toStdString();
    }
}

TEST(ScriptHostCompile, UsedClassesNotInTheRegistryAreDropped) {
    THostFixture f;
    f.Host->DebugMode = true;
    // ImportHooks is static and shared by every host, so ClassRegistered is cleared before any
    // assertion can end the test early.
    TQzScriptImportHooks& hooks = TQzPascalScript::ImportHooks();
    hooks.ClassRegistered = [](int32_t hash) { return hash == 1312269682; };
    const bool ok = f.Compile(
        "procedure Use;\r\nvar C: TComponent; L: TStringList;\r\nbegin\r\n  C := nil; L := nil;\r\nend;");
    hooks.ClassRegistered = nullptr;
    ASSERT_TRUE(ok) << f.Result.HataMsg.toStdString();
    EXPECT_EQ(f.Host->AllClassListHash, QStringList{"1312269682"});
}

TEST(ScriptHostCompile, HostListFollowsCreationAndDestruction) {
    // Hosts lists live hosts in construction order, and a destroyed host is removed without
    // disturbing the others' order.
    const size_t before = TQzPascalScript::Hosts().size();
    auto a = std::make_unique<TQzPascalScript>();
    auto b = std::make_unique<TQzPascalScript>();
    ASSERT_EQ(TQzPascalScript::Hosts().size(), before + 2);
    EXPECT_EQ(TQzPascalScript::Hosts()[before], a.get());
    EXPECT_EQ(TQzPascalScript::Hosts()[before + 1], b.get());
    a.reset();
    ASSERT_EQ(TQzPascalScript::Hosts().size(), before + 1);
    EXPECT_EQ(TQzPascalScript::Hosts()[before], b.get());
    b->SetUniqueID("Fatura_Formu_ı");
    // SetUniqueID upper-cases ASCII letters only, so the non-ASCII "ı" is kept as it is.
    EXPECT_EQ(b->UniqueID(), "FATURA_FORMU_ı"); // ASCII letters only
}

// With no OnException, a failing host method raises a script exception that the script can catch.
// Once OnException is assigned, the text goes to the handler prefixed "Class.Method: " and the
// script carries on.
TEST(ScriptHostCompile, FailingHostMethodsGoToOnExceptionWhenAssigned) {
    THostFixture f;
    const QString script =
        "procedure Run;\r\nvar J: TJSON;\r\nbegin\r\n  J := TJSON.Create;\r\n"
        "  try\r\n    J.LoadFromFile('/nonexistent/x.json', True);\r\n    Print('went on');\r\n"
        "  except\r\n    on E: Exception do Print('raised: ' + E.Message);\r\n  end;\r\n  J.Free;\r\nend;";
    ASSERT_TRUE(f.Compile(script));
    f.Host->CallProc("Run");
    ASSERT_EQ(f.Output.size(), 1);
    EXPECT_EQ(f.Output[0], "raised: Script Hatası :\r\nJSON: Failed to load /nonexistent/x.json");
    QStringList texts;
    f.Host->OnException = [&](const QString& text) { texts << text; };
    ASSERT_TRUE(f.Compile(script));
    f.Host->CallProc("Run");
    EXPECT_EQ(f.Output.last(), "went on");
    EXPECT_EQ(texts, QStringList{"TJSON.LoadFromFile: JSON: Failed to load /nonexistent/x.json"});
}
