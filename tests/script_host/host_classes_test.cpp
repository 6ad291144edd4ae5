// The class registry, class metadata and the registration of classes with scripts.
#include "host_support.h"
#include "script/engine/script_heap.h"
#include "script/host/classes/qz_ps_classes.h"
#include "script/host/classes/qz_ps_helper.h"
#include "script/host/classes/qz_ps_register.h"
#include "script/host/qz_script_controls.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// A QObject component whose Q_PROPERTY and Q_INVOKABLE members are what the meta class reflects.
// Its plain F-fields reach scripts only through the field list that SampleClass builds by hand.
class TSample : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(TColorKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(TLevel Level READ Level WRITE SetLevel)

public:
    // TColorKind starts at 0, so the tests expect it to be registered as an enumeration and Kind
    // to be read back as its ordinal. TLevel starts at 1, and the tests expect both it and the
    // Level property to be left out.
    enum TColorKind { ckRed, ckGreen, ckBlue };
    Q_ENUM(TColorKind)
    enum TLevel { lvLow = 1, lvHigh };
    Q_ENUM(TLevel)

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    int Count() const { return FCount; }
    void SetCount(int v) { FCount = v; }
    TColorKind Kind() const { return FKind; }
    void SetKind(TColorKind v) { FKind = v; }
    TLevel Level() const { return FLevel; }
    void SetLevel(TLevel v) { FLevel = v; }
    Q_INVOKABLE int Foo(int A) { return A * 10; }
    // Foo has two overloads with different parameter counts. The tests expect the one-parameter
    // Foo to keep its name and this two-parameter one to be renamed Foo1.
    Q_INVOKABLE int Foo(int A, int B) { return A + B; }
    Q_INVOKABLE void Bump() { ++FCount; }
    Q_INVOKABLE QString Greet(const QString& AName) { return "Hi " + AName; }

    // These fields are public so that the accessor lambdas in SampleClass and the tests can reach
    // them directly. FNext is what a CallcPascal path such as "FNext.Caption" follows.
    QString FCaption;
    int FCount = 0;
    TColorKind FKind = ckRed;
    TLevel FLevel = lvLow;
    QString FSecret = "hidden";
    int FPublicNo = 0;
    TSample* FNext = nullptr;
};

// The sample's fields, which C++ cannot reflect; FNext refers back to the class itself.
const TQzMetaClass* SampleClass() {
    // The meta class needs static storage and is filled in place because the FNext field's type
    // reference holds &c. Returning a copy would leave that pointer aimed at another object. The
    // lambda runs once.
    static TQzMetaClass c;
    static const bool init = [] {
        c = TQzMetaClass::Of<TSample>("TSample", QzTComponentClass());
        c.Meta = &TSample::staticMetaObject;
        // An added method declared by its script signature. It dereferences argument 0 and, when
        // that is an array, joins its values with "+", so ['a', 'b'] gives "a+b". Any other
        // argument gives an empty string.
        c.AddedMethods.push_back({"function Joined(AParts: Array Of String): string;", [](TScriptCall& call) {
                                      QStringList parts;
                                      if (TScriptArrayData* a = call.Arg(0).Deref().ArrayData())
                                          for (const TScriptValue& v : a->Values())
                                              parts << v.ToStr();
                                      return TScriptValue::Str(parts.join("+"));
                                  }});
        // The getters and setters below cast the engine's TObject back to TSample with
        // dynamic_cast.
        auto self = [](TObject* o) { return dynamic_cast<TSample*>(o); };
        // FSecret is registered as mvPrivate. A script that names it still compiles, but the read
        // fails at run time. QzHelper's Fields can still write it.
        c.Fields.push_back(
            {"FSecret", mvPrivate, TQzTypeRef::Of("string", tkUString),
             [self](TScriptEngine&, TObject* o) { return TScriptValue::Str(self(o)->FSecret); },
             [self](TObject* o, const TScriptValue& v) { self(o)->FSecret = v.ToStr(); }});
        c.Fields.push_back(
            {"FPublicNo", mvPublic, TQzTypeRef::Of("Integer", tkInteger),
             [self](TScriptEngine&, TObject* o) { return TScriptValue::Int(self(o)->FPublicNo); },
             [self](TObject* o, const TScriptValue& v) {
                 // The script's integer is narrowed to int to fit FPublicNo.
                 self(o)->FPublicNo = static_cast<int>(v.ToInt());
             }});
        // FNext has a getter that wraps the pointer as a script object and an empty setter. Its
        // type reference points back at this class, which the property walk test expects to end
        // the field walk.
        c.Fields.push_back({"FNext",
                            mvPublic,
                            TQzTypeRef::Of("TSample", tkClass, &c),
                            [self](TScriptEngine& e, TObject* o) { return QzWrapObject(e, self(o)->FNext); },
                            {}});
        return true;
    }();
    (void)init;
    return &c;
}

// Builds method metadata with AParams Integer parameters named P0, P1, and so on. No result type
// is set, so the method is rendered as a procedure.
TQzMethodRtti Method(const QString& AName, int AParams) {
    TQzMethodRtti m;
    m.Name = AName;
    for (int i = 0; i < AParams; ++i)
        m.Params.push_back({QStringLiteral("P%1").arg(i), TQzTypeRef::Of("Integer", tkInteger), false});
    return m;
}

// A bare TObject with no Qt meta object, so its class info comes only from the hand-built method
// and property lists.
struct TOther : TObject {};

const TQzMetaClass* OtherClass() {
    static const TQzMetaClass c = [] {
        TQzMetaClass m = TQzMetaClass::Of<TOther>("TOtherSample", QzTObjectClass());
        // The overload order matters. Foo/1 keeps the plain name, and the rest are numbered by
        // their parameter counts compared as text: "10" < "2", so Foo/10 becomes Foo1 and Foo/2
        // becomes Foo2.
        m.Methods = {Method("Foo", 2), Method("Bar", 0), Method("Foo", 10), Method("Foo", 1)};
        TQzPropertyRtti a{"A", mvPublic, TQzTypeRef::Of("Integer", tkInteger), {}, {}};
        TQzPropertyRtti untyped{"NoInfo", mvProtected, {}, {}, {}};
        TQzPropertyRtti b{"B", mvPublic, TQzTypeRef::Of("Integer", tkInteger), {}, {}};
        TQzPropertyRtti hidden{"Hidden", mvProtected, TQzTypeRef::Of("Integer", tkInteger), {}, {}};
        TQzPropertyRtti c{"C", mvPublic, TQzTypeRef::Of("Integer", tkInteger), {}, {}};
        // The order is: typed public A, untyped NoInfo, typed public B, typed protected Hidden,
        // then C. The walk skips NoInfo, stops at Hidden, and so never reaches C.
        m.Properties = {a, untyped, b, hidden, c};
        return m;
    }();
    return &c;
}

void RegisterSamples() {
    // A function-local static makes registration happen once per process, however many tests call
    // this.
    static const bool done = [] {
        QzPsClasses::RegisterScriptClasses({SampleClass(), OtherClass()}, true);
        return true;
    }();
    (void)done;
}

// Formats each method as Name/ParamsCount in list order so a whole overload layout compares in one
// assertion.
QStringList MethodNames(const TClassInfo& AInfo) {
    QStringList names;
    for (const auto& m : AInfo.Methods)
        names << m->MethodName + "/" + QString::number(m->ParamsCount);
    return names;
}

} // namespace

// The expected hashes ignore letter case, and the empty name hashes to 0. SetClass stores the hash
// of the class name in FHash.
TEST(ScriptClasses, NameHashesOfTheRegistry) {
    const std::pair<const char*, int32_t> cases[] = {{"TObject", 693285968},     {"TGenelClass", -13789862},
                                                     {"TQzGenelCmp", 874517101}, {"TStringList", 1312269682},
                                                     {"TJSON", 1230301139},      {"", 0},
                                                     {"tobject", 693285968},     {"tGENELclass", -13789862}};
    for (const auto& [name, hash] : cases)
        EXPECT_EQ(QzScriptNameHash(name), hash) << name;
    TQzClass entry;
    entry.SetClass(QzTGenelClassClass());
    EXPECT_EQ(entry.FHash, -13789862);
}

TEST(ScriptClasses, OverloadsGetSuffixesInTextOrderOfTheirParameterCounts) {
    RegisterSamples();
    TClassInfo* other = QzPsClasses::BuildClassInfo(OtherClass(), true);
    ASSERT_NE(other, nullptr);
    // 1, 10 and 2 parameters: "10" sorts before "2"
    EXPECT_EQ(MethodNames(*other), (QStringList{"Foo2/2", "Bar/0", "Foo1/10", "Foo/1"}));
    // The suffixed name is found case-insensitively. A method with no result type renders as a
    // procedure with "Name: Type" parameters separated by "; ".
    EXPECT_EQ(other->FindMethod("foo1")->MethodFullName.left(30), "procedure Foo1(P0: Integer; P1");

    TClassInfo* sample = QzPsClasses::BuildClassInfo(SampleClass(), true);
    ASSERT_NE(sample, nullptr);
    // Qt-reflected overloads keep the C++ parameter names, and int is shown as Integer.
    EXPECT_EQ(sample->FindMethod("Foo")->MethodFullName, "function Foo(A: Integer): Integer;");
    EXPECT_EQ(sample->FindMethod("Foo1")->MethodFullName, "function Foo1(A: Integer; B: Integer): Integer;");
}

TEST(ScriptClasses, PropertyWalkEnumsAndRecursion) {
    RegisterSamples();
    TClassInfo* other = QzPsClasses::BuildClassInfo(OtherClass(), true);
    // a property without type information does not stop the walk; the first protected typed one does
    QStringList props;
    for (const auto& p : other->Propertys)
        props << p->PropertyName;
    EXPECT_EQ(props, (QStringList{"A", "B"}));

    TClassInfo* sample = QzPsClasses::BuildClassInfo(SampleClass(), true);
    EXPECT_NE(sample->FindPropertys("Kind"), nullptr);
    EXPECT_EQ(sample->FindPropertys("Level"), nullptr); // its enumeration starts at 1
    ASSERT_NE(sample->FindEnum("TColorKind"), nullptr);
    EXPECT_EQ(sample->FindEnum("TColorKind")->EnumList, "ckRed,ckGreen,ckBlue");
    EXPECT_EQ(sample->FindEnum("TLevel"), nullptr);
    // A QString property gets an empty type string, while an int property gets "integer".
    EXPECT_EQ(sample->FindPropertys("Caption")->PropertyTypeStr, ""); // falls back by kind
    EXPECT_EQ(sample->FindPropertys("Count")->PropertyTypeStr, "integer");
    // fields of every visibility; the field of the class's own type ends the walk
    ASSERT_NE(sample->FindFields("FSecret"), nullptr);
    EXPECT_EQ(sample->FindFields("FNext")->FieldClass, SampleClass());
    // Looking the class up again returns the same pointer BuildClassInfo gave, so class info is
    // built once and cached.
    EXPECT_EQ(QzPsClasses::FindClassInfo(SampleClass()), sample);
    EXPECT_TRUE(sample->IsComponent);
}

namespace {

// Registers the samples, turns on RegisterAllClass with the given hash list, and exposes Sample to
// scripts as S of class TSample.
struct TClassHost : THostFixture {
    TSample Sample;
    TClassHost(const QStringList& AHashes) {
        RegisterSamples();
        Host->RegisterAllClass = true;
        Host->AllClassListHash = AHashes;
        Host->AddVariableObject("S", "TSample", &Sample);
    }
};

} // namespace

// List entries that are empty or only whitespace make every global class register. Count = Foo(2)
// + Foo1(1, 2) = 20 + 3 = 23, and ckBlue prints as 2.
TEST(ScriptClassRegistration, BlankListRegistersEveryGlobalClassWithItsMembers) {
    TClassHost f({"", "  "});
    ASSERT_TRUE(f.Compile(
        "procedure Go;\r\n"
        "begin\r\n"
        "  S.Caption := 'x';\r\n"
        "  S.Count := S.Foo(2) + S.Foo1(1, 2);\r\n"
        "  S.FPublicNo := 5;\r\n"
        "  S.Kind := ckBlue;\r\n"
        "  Print(S.Joined(['a', 'b']));\r\n"
        "  Print(IntToStr(IDYES + MB_YESNO + crSizeAll + Ord(mbOK)) + sLineBreak);\r\n"
        "  Print(S.Greet(S.Caption) + ' ' + IntToStr(S.FPublicNo) + ' ' + IntToStr(Ord(S.Kind)));\r\n"
        "end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Go");
    EXPECT_EQ(f.Output, (QStringList{"a+b", "-10\r\n", "Hi x 5 2"}));
    EXPECT_EQ(f.Sample.Count(), 23);
    EXPECT_EQ(f.Sample.Kind(), TSample::ckBlue);
    ASSERT_NE(f.Host->PSScript(), nullptr);
    EXPECT_NE(f.Host->PSScript()->FindClass("TOtherSample"), nullptr);
    EXPECT_NE(f.Host->PSScript()->FindClass("TGenelClass"), nullptr);
}

// Entries that hash no registered class ("junk", "0") are ignored. TGenelClass is registered even
// though the list does not name it.
TEST(ScriptClassRegistration, OneHashRegistersThatClassAndTGenelClass) {
    TClassHost f({"junk", "0", QString::number(QzScriptNameHash("TSample"))});
    ASSERT_TRUE(f.Compile("procedure Go; begin S.Caption := 'y'; end;")) << f.Result.HataMsg.toStdString();
    TScriptEngine* e = f.Host->PSScript();
    EXPECT_NE(e->FindClass("TSample"), nullptr);
    EXPECT_NE(e->FindClass("TGenelClass"), nullptr);
    EXPECT_EQ(e->FindClass("TOtherSample"), nullptr);
}

// The private-field check happens at run time. The exception's message names the field, and Print
// is never reached.
TEST(ScriptClassRegistration, PrivateFieldCompilesButFailsWhenRun) {
    TClassHost f({});
    ASSERT_TRUE(f.Compile("procedure Go; begin Print(S.FSecret); end;")) << f.Result.HataMsg.toStdString();
    try {
        f.Host->CallProc("Go");
        FAIL() << "a private field was read";
    } catch (const std::exception& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("FSecret"), -1) << e.what();
    }
    EXPECT_TRUE(f.Output.isEmpty());
}

// A hook that throws counts as a denial: the write is dropped and CallProc does not throw. The
// hook is global, so it is reset to nullptr at the end.
TEST(ScriptClassRegistration, FailingAccessHookDeniesTheAccess) {
    TClassHost f({});
    ASSERT_TRUE(f.Compile("procedure Go; begin S.FPublicNo := 7; end;")) << f.Result.HataMsg.toStdString();
    QzPsClasses::MemberAccessHook() = [](bool, TObject*, bool&, const QString&) {
        throw std::runtime_error("rights source down");
    };
    f.Host->CallProc("Go");
    EXPECT_EQ(f.Sample.FPublicNo, 0);
    QzPsClasses::MemberAccessHook() = [](bool ARead, TObject*, bool& AAllowed, const QString&) {
        AAllowed = !ARead;
    };
    f.Host->CallProc("Go");
    EXPECT_EQ(f.Sample.FPublicNo, 7);
    QzPsClasses::MemberAccessHook() = nullptr;
}

// The button is owned by the form, so it is Components[0]. F[0] reaches the same component through
// the default property.
TEST(ScriptClassRegistration, ComponentsDefaultPropertyGivesTheFirstComponent) {
    TClassHost f({});
    TPsForm form;
    form.SetName("Form1");
    TPsButton button(&form, &form);
    button.SetName("Button1");
    f.Host->AddVariableObject("F", "TForm", &form);
    ASSERT_TRUE(f.Compile("procedure Go; begin Print(F.Components[0].Name + F[0].Name); end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Go");
    EXPECT_EQ(f.Output, QStringList{"Button1Button1"});
}

// Without RegisterAllClass, RegisterClassList adds the named class only, and TGenelClass stays
// out.
TEST(ScriptClassRegistration, RegisterClassListAddsAClassWithoutRegisterAllClass) {
    RegisterSamples();
    THostFixture f;
    f.Host->RegisterClassList = QStringList{"TOtherSample"};
    ASSERT_TRUE(f.Compile("var O: TOtherSample;")) << f.Result.HataMsg.toStdString();
    EXPECT_NE(f.Host->PSScript()->FindClass("TOtherSample"), nullptr);
    EXPECT_EQ(f.Host->PSScript()->FindClass("TGenelClass"), nullptr);
}

// CallcPascal evaluates a dotted path from a: FNext goes through the field getter to b.
// Assignments and procedure calls give an empty value, shown as "-". Bump without parentheses
// still runs. An unknown name gives an empty value rather than throwing.
TEST(ScriptHelper, CallcPascalReadsWritesAndCalls) {
    RegisterSamples();
    TScriptEngine e;
    TSample a, b;
    a.FNext = &b;
    b.SetCaption("inner");
    struct TCase {
        const char* Text;
        const char* Result; // as text; "-" for unassigned
    } cases[] = {{"FNext.Caption", "inner"},
                 {"FNext.Caption := 'abc';", "-"},
                 {"FNext.Caption", "abc"},
                 {"Foo(3)", "30"},

                 {"Greet(\"x\")", "Hi x"},
                 {"Bump()", "-"},
                 {"Count", "0"},
                 {"Bump", "-"},
                 {"Count", "1"},
                 {"Nothing.Here", "-"},
                 {"Kind", "0"}};
    for (const TCase& c : cases) {
        const TScriptValue v = QzPsHelper::CallcPascal(e, &a, c.Text);
        EXPECT_EQ(v.IsEmpty() ? QString("-") : v.ToStr(), QString(c.Result)) << c.Text;
    }
    EXPECT_EQ(b.Caption(), "abc");

    // Both quote styles yield tx. Seven values come from six written arguments because the comma
    // inside 'a,b' splits it, which leaves args[5] as "a".
    const auto args = QzPsHelper::ParseArguments("12, 1.5, \"tx\", 'tx', true, 'a,b'");
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0].Kind, TScriptValueKind::Int);
    EXPECT_EQ(args[1].Kind, TScriptValueKind::Float);
    EXPECT_EQ(args[2].ToStr(), "tx");
    EXPECT_EQ(args[3].ToStr(), "tx");
    EXPECT_EQ(args[4].Kind, TScriptValueKind::Bool);
    EXPECT_EQ(args[5].ToStr(), "a");
}

// QzHelper lets a script reach members by name at run time, including writing the private FSecret.
// The THelperValue that Methods returns is freed by the script, and Exec([4]) gives Foo(4) = 40.
TEST(ScriptHelper, ScriptsReachMembersByName) {
    TClassHost f({});
    ASSERT_TRUE(f.Compile(
        "procedure Go;\r\n"
        "var V: THelperValue;\r\n"
        "begin\r\n"
        "  S.QzHelper.Propertys('Caption').AsString := 'q';\r\n"
        "  S.QzHelper.Fields('FSecret').AsString := 'open';\r\n"
        "  Print(S.QzHelper.CallcPascal('Caption') + ' ' + S.QzHelper.Fields('FSecret').AsString);\r\n"
        "  if not S.QzHelper.Propertys('Nope').Exists then Print('none');\r\n"
        "  V := S.QzHelper.Methods('Foo');\r\n"
        "  Print(V.Exec([4]));\r\n"
        "  V.Free;\r\n"
        "  Print(S.QzHelper.ClassName);\r\n"
        "end;"))
        << f.Result.HataMsg.toStdString();
    f.Host->CallProc("Go");
    EXPECT_EQ(f.Output, (QStringList{"q open", "none", "40", "TSample"}));
    EXPECT_EQ(f.Sample.FSecret, "open");
}

#include "host_classes_test.moc"
