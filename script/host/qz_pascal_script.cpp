/*
 * Hosts one Pascal script compilation per TQzPascalScript. Compile expands the text and appends
 * the lines BuildFormVariables returns plus an empty main block. It then builds a fresh engine
 * through NewEngine, with imports in a fixed order, declares the host variables in DoCompile,
 * compiles, binds their values in DoExecute and runs the main block. Later calls go through
 * RunProcIn, which turns var arguments into references and keeps the engine alive across
 * recompiles, while FromEventLoop turns a failed run started from the event loop into a reported
 * error. Hosts sit in a process-wide list and a handle table: SendScriptMessage walks the list to
 * call other hosts' ScriptMessage, and QzScriptWindows uses the table to queue HandleMessage.
 */
#include "script/host/qz_pascal_script.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/codepage.h"
#include "platform/exe_path.h"
#include "platform/gui_thread.h"
#include "platform/paths.h"
#include "platform/safe_call.h"
#include "script/engine/script_case.h"
#include "script/engine/script_heap.h"
#include "script/host/classes/qz_ps_data_classes.h"
#include "script/host/classes/qz_ps_register.h"
#include "script/host/qz_global_store.h"
#include "script/host/qz_script_controls.h"
#include "script/host/qz_script_dialogs.h"
#include "script/host/qz_script_json.h"
#include "script/host/qz_script_log.h"
#include "script/host/qz_script_runtime.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace {

using V = TScriptValue;

// The live hosts, in creation order (references only).
std::vector<TQzPascalScript*>& HostList() {
    // Allocated once and never deleted, so hosts destroyed during static teardown still find the
    // list.
    static auto* list = new std::vector<TQzPascalScript*>;
    return *list;
}

// The hidden windows by number.
QHash<int64_t, QPointer<TQzPascalScript>>& Windows() {
    // The QPointer values read null once a host's QObject is destroyed, so Post and Send never
    // reach a freed host.
    static auto* windows = new QHash<int64_t, QPointer<TQzPascalScript>>;
    return *windows;
}

int NextHandle() {
    // Handles start above 0x10000 and step by 4, so the first host gets 0x10004 and the next
    // 0x10008. A handle is never handed out twice.
    static int next = 0x00010000;
    next += 4;
    return next;
}

// The message of the hosts' hidden windows.
constexpr uint32_t kHostMessage = 5142;

using ScriptCase::AsciiUpper;

// The names of the dataset import's state constants, never declared as host variables.
bool IsDataSetState(const QString& AName) {
    // The comparison is on the ASCII upper-cased name, so dsEdit, DSEDIT and dsedit are all
    // skipped.
    const QString u = AsciiUpper(AName);
    return u == QLatin1String("DSEDIT") || u == QLatin1String("DSINSERT") || u == QLatin1String("DSBROWSE");
}

// The script type of a pointer variable's engine base type, empty for a type the host cannot point at.
QString PointerTypeName(uint8_t ACode) {
    // Only the remainder modulo 128 chooses the type, so 134 and 6 both give Integer.
    switch (ACode % 128) {
    case 1:
        return QStringLiteral("Boolean");
    case 4:
        return QStringLiteral("SmallInt");
    case 6:
        return QStringLiteral("Integer");
    case 7:
        return QStringLiteral("Single");
    case 8:
        return QStringLiteral("Double");
    case 9:
        return QStringLiteral("Extended");
    case 10:
        return QStringLiteral("String");
    case 16:
        return QStringLiteral("Variant");
    case 17:
        return QStringLiteral("Int64");
    case 19:
        return QStringLiteral("WideString");
    default:
        // 13 Pointer: no raw address travels into a script
        return {};
    }
}

// Covers the same codes as PointerTypeName, with 10 and 19 both binding a QString. A null address
// is rejected, and DoCompile and DoExecute then skip the variable.
bool PointerSlot(uint8_t ACode, void* AData, TScriptHostSlot& ASlot) {
    if (!AData)
        return false;
    switch (ACode % 128) {
    case 1:
        ASlot = static_cast<bool*>(AData);
        return true;
    case 4:
        ASlot = static_cast<int16_t*>(AData);
        return true;
    case 6:
        ASlot = static_cast<int32_t*>(AData);
        return true;
    case 7:
        ASlot = static_cast<float*>(AData);
        return true;
    case 8:
        ASlot = static_cast<double*>(AData);
        return true;
    case 9:
        ASlot = static_cast<long double*>(AData);
        return true;
    case 10:
    case 19:
        ASlot = static_cast<QString*>(AData);
        return true;
    case 16:
        ASlot = static_cast<TScriptValue*>(AData);
        return true;
    case 17:
        ASlot = static_cast<int64_t*>(AData);
        return true;
    default:
        return false;
    }
}

QString SimpleTypeName(TVType AType) {
    switch (AType) {
    case VtString:
        return QStringLiteral("String");
    case VtInteger:
        return QStringLiteral("Integer");
    case VtInt64:
        return QStringLiteral("Int64");
    case VtExtended:
        return QStringLiteral("Extended");
    default:
        return {};
    }
}

// VtInteger keeps only the low 32 bits of the 64-bit value. A QVariant that does not convert gives
// 0, or an empty string for VtString.
V SimpleValue(TVType AType, const QVariant& AValue) {
    switch (AType) {
    case VtString:
        return V::Str(AValue.toString());
    case VtInteger:
        return V::Int(static_cast<int32_t>(AValue.toLongLong()));
    case VtInt64:
        return V::Int(AValue.toLongLong());
    case VtExtended:
        return V::Float(AValue.toDouble());
    default:
        return {};
    }
}

// A script procedure by name, looked up in the host's newest compilation each time it runs.
class THostBinding final : public TQzScriptBinding {
public:
    THostBinding(TQzPascalScript* AHost, QString AName) : FHost(AHost), FName(std::move(AName)) {}
    const QString& ProcName() const override { return FName; }
    // Returns the host's current engine, so a recompile is picked up on the next run. Run itself
    // uses the engine its caller passes in.
    std::shared_ptr<TScriptEngine> Engine() const override { return FHost ? FHost->Engine() : nullptr; }
    // When called from a running script, errors propagate into that script. When called from the
    // host, for example from an event, FromEventLoop reports them and the result stays unassigned.
    TScriptValue Run(const std::shared_ptr<TScriptEngine>& AEngine,
                     std::vector<TScriptValue>& ACells) const override {
        QPointer<TQzPascalScript> host = FHost;
        if (!host)
            return {};
        if (QzScriptRuntime::CalledFromScript())
            return host->RunProcIn(AEngine, FName, ACells);
        TScriptValue result;
        host->FromEventLoop(FName, [&] { result = host->RunProcIn(AEngine, FName, ACells); });
        return result;
    }
    // The host's address, which is null once the host has been destroyed.
    const void* HostId() const override { return FHost.data(); }

private:
    QPointer<TQzPascalScript> FHost;
    QString FName;
};

} // namespace

// ---- names

int32_t QzScriptNameHash(const QString& AName) {
    // The hash ignores case only for ASCII letters. Each byte of the ANSI form rotates the hash
    // left by 7 bits and then adds the upper-cased byte. For "ab" the steps give 65, then
    // 65·128+66 = 8386.
    QByteArray bytes = UnicodeToAnsi(AName);
    uint32_t h = 0;
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 'a' && b <= 'z')
            b = static_cast<uint8_t>(b - 32);
        h = (h << 7) | (h >> 25);
        h += b;
    }
    return static_cast<int32_t>(h);
}

// ---- life

TQzPascalScript::TQzPascalScript(TComponent* AOwner, QObject* AParent)
    : QObject(AParent ? AParent : dynamic_cast<QObject*>(AOwner)), TComponent(AOwner) {
    // These process-wide registrations run in every constructor, before this host compiles
    // anything.
    QzScriptControls::RegisterEvents();
    QzPsRegister::InstallHostHooks();
    QzPsDataClasses::RegisterInRegistry();
    HostList().push_back(this);
    FHandle = NextHandle();
    Windows().insert(FHandle, this);
}

// Scanning from the end lets erase remove every occurrence of this host without skipping an
// element.
TQzPascalScript::~TQzPascalScript() {
    auto& list = HostList();
    for (auto i = list.size(); i-- > 0;)
        if (list[i] == this)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    Windows().remove(FHandle);
    // pending timers are children of the host and go with it; scripts still running keep their engine
    if (FEngine)
        FEngine->RequestStop();
}

std::vector<TQzPascalScript*> TQzPascalScript::Hosts() {
    return HostList();
}

TQzScriptImportHooks& TQzPascalScript::ImportHooks() {
    static TQzScriptImportHooks hooks;
    return hooks;
}

// The base component is held weakly, so BaseComponent reads null once it has been freed. FQzGenel
// is kept as a plain pointer.
void TQzPascalScript::SetComponent(TQzGenelCmp* AQzGenel, TComponent* ABaseComponent) {
    FQzGenel = AQzGenel;
    FBaseComponent = TQzWeakObject(ABaseComponent);
}

TComponent* TQzPascalScript::BaseComponent() const {
    return dynamic_cast<TComponent*>(FBaseComponent.Get());
}

void TQzPascalScript::SetUniqueID(const QString& AValue) {
    // Stored upper-cased, matching the upper-cased receiver name that SendScriptMessage compares
    // against.
    FUniqueID = AsciiUpper(AValue);
}

void TQzPascalScript::StopScript() {
    // The engine is copied first, so it stays alive for the request even if a compile replaces
    // FEngine meanwhile.
    if (auto engine = FEngine)
        engine->RequestStop();
}

// Compile looks for notcompile.txt in this folder.
QString TQzPascalScript::ProgramFolder() const {
    if (FQzGenel)
        return FQzGenel->ProgramDizini();
    if (GlobalQzGenel)
        return GlobalQzGenel->ProgramDizini();
    return ApplicationExeFolder();
}

QString TQzPascalScript::CompiledText() const {
    return FEngine ? FEngine->Script() : QString();
}

// ---- variables

void TQzPascalScript::ClearVariable() {
    while (!FVariableList.empty())
        FVariableList.pop_back();
}

// Empties FDefVariableList. Compile calls it before NewEngine and DoCompile, so only entries added
// between those steps get declared.
void TQzPascalScript::DefaultVaraibleYukle() {
    while (!FDefVariableList.empty())
        FDefVariableList.pop_back();
}

// The list keeps ownership of the returned pointer, which stays valid until ClearVariable. The
// variable is declared at the next Compile.
TVariable* TQzPascalScript::AddVariable(const QString& AName, TVType AType, const QVariant& ADefValue) {
    auto v = std::make_unique<TVariable>();
    v->Name = AName;
    v->VariableType = AType;
    v->DefValue = ADefValue;
    FVariableList.push_back(std::move(v));
    return FVariableList.back().get();
}

TVariable* TQzPascalScript::AddVariableObject(const QString& AName, const QString& AObjectClassName,
                                              TObject* ADefValue) {
    auto v = std::make_unique<TVariable>();
    v->Name = AName;
    v->VariableType = VtObject;
    v->ObjectClassName = AObjectClassName;
    v->DefValueObject = ADefValue;
    FVariableList.push_back(std::move(v));
    return FVariableList.back().get();
}

// AData is not owned. The script reads and writes it directly through the bound slot, so it has to
// outlive every run of this compilation.
TVariable* TQzPascalScript::AddVariablePointer(const QString& AName, void* AData, uint8_t APointerDataType) {
    auto v = std::make_unique<TVariable>();
    v->Name = AName;
    v->VariableType = VtPointer;
    v->Data = AData;
    v->PointerDataType = APointerDataType;
    FVariableList.push_back(std::move(v));
    return FVariableList.back().get();
}

// Runs before SetScript and Compile. It declares the variables of both lists and records their
// upper-cased names, so that DoExecute assigns only what was declared.
void TQzPascalScript::DoCompile(TScriptEngine& AEngine) {
    FDeclaredVariables.clear();
    for (const auto* list : {&FVariableList, &FDefVariableList})
        for (const auto& v : *list) {
            if (IsDataSetState(v->Name))
                continue;
            QString type;
            switch (v->VariableType) {
            case VtObject:
                // An object variable takes the registered class's own spelling of the name. A
                // pointer variable needs a non-null address and a code that PointerSlot accepts.
                if (AEngine.FindClass(v->ObjectClassName))
                    type = AEngine.FindClass(v->ObjectClassName)->Name();
                break;
            case VtPointer: {
                TScriptHostSlot slot;
                if (PointerSlot(v->PointerDataType, v->Data, slot))
                    type = PointerTypeName(v->PointerDataType);
                break;
            }
            default:
                type = SimpleTypeName(v->VariableType);
            }
            if (type.isEmpty())
                continue; // a class the compiler does not know: left undeclared
            AEngine.DeclareVariable(v->Name, type);
            FDeclaredVariables << v->Name.toUpper();
        }
}

// Runs after a successful compile and before the main block, so the script's first code already
// sees the host values.
void TQzPascalScript::DoExecute(TScriptEngine& AEngine) {
    for (const auto* list : {&FVariableList, &FDefVariableList})
        for (const auto& v : *list) {
            if (IsDataSetState(v->Name) || !FDeclaredVariables.contains(v->Name.toUpper()))
                continue;
            switch (v->VariableType) {
            case VtObject: {
                TScriptClass* cls = AEngine.FindClass(v->ObjectClassName);
                // A null DefValueObject becomes a nil object value instead of being wrapped.
                AEngine.SetVariable(v->Name, v->DefValueObject ? AEngine.Wrap(v->DefValueObject, false, cls)
                                                               : V::NilObject());
                break;
            }
            case VtPointer: {
                TScriptHostSlot slot;
                // The variable is bound rather than copied, so script assignments write straight
                // into the host's memory.
                if (PointerSlot(v->PointerDataType, v->Data, slot))
                    AEngine.BindVariable(v->Name, slot);
                break;
            }
            default:
                AEngine.SetVariable(v->Name, SimpleValue(v->VariableType, v->DefValue));
            }
        }
}

// ---- compiling

std::shared_ptr<TScriptEngine> TQzPascalScript::NewEngine() {
    // Each compile gets a new engine, and the object watch holds it only weakly.
    auto engine = std::make_shared<TScriptEngine>();
    QzObjectWatch::Attach(engine);
    engine->SetBudget(Budget);
    if (QCoreApplication::instance() && IsGuiThread())
        engine->SetIdleHandler(&QzScriptRuntime::PumpForScript, 50);
    if (OnException) {
        // The handler captures a QPointer, so an engine that outlives its host drops host errors
        // instead of calling a destroyed object.
        QPointer<TQzPascalScript> self(this);
        engine->OnHostError = [self](const QString& text) {
            if (self)
                self->OnException(text);
        };
    }
    TScriptEngine& e = *engine;
    TQzScriptImportHooks& hooks = ImportHooks();
    // run-time and compile-time imports in one pass: the class registry, the stock libraries (the
    // engine's own, the controls, the JSON binding), the registered classes, the host functions, then
    // the owner's
    if (RegisterAllClass && hooks.AllClasses)
        hooks.AllClasses(*this, e);
    QzScriptControls::RegisterClasses(e);
    QzScriptDialogs::Register(e);
    QzPsDataClasses::RegisterStock(e);
    e.RegisterClassOf<TQzCalcHelperEvent>(QStringLiteral("TQzCalcHelperEvent"), QStringLiteral("TObject"));
    QzScriptJSON::Register(e);
    if (hooks.Classes)
        hooks.Classes(*this, e);
    RegisterHostFunctions(e);
    if (hooks.Functions)
        hooks.Functions(*this, e);
    if (hooks.NamedClasses)
        hooks.NamedClasses(*this, e);
    OnScriptExecImport(this, e);
    OnScriptCompImport(this, e);
    return engine;
}

TCompileResult TQzPascalScript::Compile(const QString& AScript) {
    TCompileResult result;
    // When notcompile.txt exists, nothing is compiled and the result reports failure with no
    // message.
    if (FileExists(IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("notcompile.txt")))
        return result;
    DefaultVaraibleYukle();

    QString text = AScript;
    QStringList appended;
    ExpandFileDirectives(text);
    BuildFormVariables(text, appended);
    // The script text is followed by the appended lines and an empty BEGIN/END. block, so the
    // script's own text is taken as declarations and routines ahead of that main block.
    QStringList lines{text};
    lines << appended << QStringLiteral("BEGIN") << QStringLiteral("END.");

    FScriptMessage = false;
    // FScriptMessage stays false until this compilation has run, so SendScriptMessage skips this
    // host in the meantime.
    ++FGeneration;
    std::shared_ptr<TScriptEngine> engine = NewEngine();
    DoCompile(*engine);
    engine->SetScript(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // from now on handlers find this compilation, even when it fails
    FEngine = engine;
    // DebugMode is passed to Compile and also fills the operation list, even when compiling fails.
    const bool compiled = engine->Compile(DebugMode);
    if (DebugMode)
        BuildOperationList(*engine);
    if (!compiled) {
        QStringList texts;
        // Only error messages are collected, and the position reported is that of the last error.
        for (const TScriptMessage& m : engine->Messages()) {
            if (m.Kind != TScriptMessageKind::Error)
                continue;
            texts << m.ToString();
            result.Pos = static_cast<uint32_t>(m.Pos);
            result.Row = static_cast<uint32_t>(m.Row);
            result.Col = static_cast<uint32_t>(m.Col);
        }
        result.HataMsg = texts.join(QStringLiteral("\r\n"));
        return result;
    }
    DoExecute(*engine);
    bool ran = false;
    {
        // FRunDepth is raised here, so RunProcIn calls made during the main block do not reset the
        // budget.
        QzScriptRuntime::TRunScope scope;
        ++FRunDepth;
        ran = engine->Execute();
        --FRunDepth;
    }
    // A run-time error in the main block fails the result, even though FEngine already holds the
    // compiled engine.
    if (!ran) {
        result.HataMsg = engine->LastError();
        result.Row = static_cast<uint32_t>(engine->LastErrorPos().Row);
        result.Col = static_cast<uint32_t>(engine->LastErrorPos().Col);
        result.Pos = static_cast<uint32_t>(engine->LastErrorPos().Pos);
        return result;
    }
    result.Compile = true;
    if (DebugMode)
        ConvertAllClassListHash(*engine);
    // Messages are delivered to this host only when the script declares ScriptMessage.
    FScriptMessage = static_cast<bool>(engine->FindProc(QStringLiteral("ScriptMessage")));
    return result;
}

namespace {

// Name, parameters and result of a registered function's header.
struct THeader {
    bool Function = false;
    QString Name, Params, Result;
};

// For example, "function Foo(const A, B: Integer; S): String;" gives Function true, Name Foo,
// Params "A: Integer; B: Integer; S" and Result String. The mode words are dropped
// case-insensitively, and a grouped declaration is split into one entry per name.
THeader ParseHeader(const QString& AHeader) {
    THeader h;
    QString s = AHeader.trimmed();
    const int space = s.indexOf(QRegularExpression(QStringLiteral("\\s")));
    // The word before the first whitespace decides the kind: anything other than "function", in
    // any case, is a procedure.
    h.Function = s.left(space).compare(QLatin1String("function"), Qt::CaseInsensitive) == 0;
    s = s.mid(space).trimmed();
    int i = 0;
    while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_')))
        ++i;
    h.Name = s.left(i);
    s = s.mid(i).trimmed();
    if (s.startsWith(QLatin1Char('('))) {
        const int close = s.lastIndexOf(QLatin1Char(')'));
        QStringList params;
        for (QString group : s.mid(1, close - 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            group = group.trimmed();
            for (const char* mode : {"const ", "var ", "out "})
                if (group.startsWith(QLatin1String(mode), Qt::CaseInsensitive))
                    group = group.mid(static_cast<int>(strlen(mode))).trimmed();
            const int colon = group.indexOf(QLatin1Char(':'));
            const QString type = colon < 0 ? QString() : group.mid(colon + 1).trimmed();
            for (const QString& name : (colon < 0 ? group : group.left(colon)).split(QLatin1Char(',')))
                params << (type.isEmpty() ? name.trimmed() : name.trimmed() + QStringLiteral(": ") + type);
        }
        h.Params = params.join(QStringLiteral("; "));
        s = s.mid(close + 1).trimmed();
    }
    if (s.startsWith(QLatin1Char(':')))
        h.Result = s.mid(1).section(QLatin1Char(';'), 0, 0).trimmed();
    return h;
}

// Parameters without their modes: "name: type", an untyped one as its name alone.
QString PlainParams(const QString& AParamText) {
    // Unlike ParseHeader, the modes are removed case-sensitively, and only in the lowercase forms
    // "const ", "var " and "out ".
    QStringList out;
    for (QString p : AParamText.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        for (const char* mode : {"const ", "var ", "out "})
            if (p.startsWith(QLatin1String(mode)))
                p = p.mid(static_cast<int>(strlen(mode)));
        out << p;
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

// Rebuilt on each debug compile in a fixed order: routines, constants, variables, then types.
// Within each group the registered entries come before the script's own declarations, and a
// registered header without a name is skipped.
void TQzPascalScript::BuildOperationList(TScriptEngine& AEngine) {
    while (!FOperationList.empty())
        FOperationList.pop_back();
    auto add = [this](TPSOpT type) -> TPSOperation& {
        FOperationList.push_back(std::make_unique<TPSOperation>());
        FOperationList.back()->OpType = type;
        return *FOperationList.back();
    };
    // routines: the registered ones, then the script's own
    for (const auto& f : AEngine.Functions()) {
        const THeader h = ParseHeader(f.Header);
        if (h.Name.isEmpty())
            continue;
        TPSOperation& op = add(h.Function ? opFunction : opProcedure);
        op.MethodName = h.Name;
        op.MethodParams = h.Params;
        op.ResultType = h.Result;
    }
    for (const TScriptDeclaration& d : AEngine.Declarations())
        if (d.Kind == TScriptDeclKind::Procedure || d.Kind == TScriptDeclKind::Function) {
            TPSOperation& op = add(d.Kind == TScriptDeclKind::Function ? opFunction : opProcedure);
            op.MethodName = d.Name;
            op.MethodParams = PlainParams(d.Params);
            op.ResultType = d.TypeName;
        }
    for (const auto& c : AEngine.Constants()) {
        TPSOperation& op = add(opConst);
        op.ConstName = c.Name;
        op.ConstType = c.TypeText;
    }
    for (const TScriptDeclaration& d : AEngine.Declarations())
        if (d.Kind == TScriptDeclKind::Const) {
            TPSOperation& op = add(opConst);
            op.ConstName = d.Name;
            op.ConstType = d.TypeName;
        }
    for (const auto& v : AEngine.Variables()) {
        TPSOperation& op = add(opVar);
        op.VarName = v.Name;
        op.VarType = v.TypeText;
    }
    for (const TScriptDeclaration& d : AEngine.Declarations())
        if (d.Kind == TScriptDeclKind::Var) {
            TPSOperation& op = add(opVar);
            op.VarName = d.Name;
            op.VarType = d.TypeName;
        }
    for (const auto& t : AEngine.Types())
        add(opType).FClassName = t.Name;
    for (const auto& c : AEngine.Classes())
        add(opType).FClassName = c->Name();
    for (const TScriptDeclaration& d : AEngine.Declarations())
        if (d.Kind == TScriptDeclKind::Type)
            add(opType).FClassName = d.Name;
}

void TQzPascalScript::ConvertAllClassListHash(TScriptEngine& AEngine) {
    // Keeps only the used classes that are known, each replaced by its name hash as decimal text.
    // A class is known when the ClassRegistered hook says so, or, without that hook, when it is a
    // class of this engine. Because the hash ignores ASCII case, the engine's spelling matches the
    // upper-cased name.
    AllClassListHash = AEngine.UsedClasses();
    QSet<int32_t> known;
    const auto& registered = ImportHooks().ClassRegistered;
    if (!registered)
        for (const auto& c : AEngine.Classes())
            known.insert(QzScriptNameHash(c->Name()));
    // Walking backwards lets removeAt drop entries without skipping the next one.
    for (auto i = AllClassListHash.size(); i-- > 0;) {
        const int32_t hash = QzScriptNameHash(AsciiUpper(AllClassListHash[i].trimmed()));
        if (registered ? registered(hash) : known.contains(hash))
            AllClassListHash[i] = QString::number(hash);
        else
            AllClassListHash.removeAt(i);
    }
}

// ---- calling the script

TScriptValue TQzPascalScript::RunProcIn(const std::shared_ptr<TScriptEngine>& AEngine, const QString& AName,
                                        std::vector<TScriptValue>& ACells, TScriptTypeKind AResultKind) {
    // Throws when the engine is missing or not compiled, and when no procedure has the trimmed
    // name.
    if (!AEngine || !AEngine->Compiled())
        throw EScriptError(QStringLiteral("The script is not compiled"));
    const TScriptProc proc = AEngine->FindProc(AName.trimmed());
    if (!proc)
        throw EScriptError(QStringLiteral("The script has no procedure '%1'").arg(AName.trimmed()));
    const TScriptRoutine* routine = proc.Routine();
    std::vector<TScriptValue> args;
    args.reserve(ACells.size());
    for (size_t i = 0; i < ACells.size(); ++i) {
        const TScriptParam* p = routine && i < routine->Params.size() ? &routine->Params[i] : nullptr;
        // A cell is passed by value when it already is a reference, when the routine declares
        // fewer parameters, or when the parameter is not var. Otherwise it is converted in place
        // and passed as a reference, so the script's assignment ends up in ACells.
        if (ACells[i].Kind == TScriptValueKind::Ref || !p || !p->ByRef()) {
            args.push_back(ACells[i]);
            continue;
        }
        // a var parameter refers to the cell, which must hold its type's representation
        if (p->Type)
            ACells[i] = ScriptConv::ConvertTo(ACells[i], p->Type);
        args.push_back(TScriptValue::RefTo(&ACells[i], TScriptStore::Value, nullptr));
    }
    if (FRunDepth == 0)
        AEngine->SetBudget(Budget); // the host's limits as they are now, for the outermost run
    QzScriptRuntime::TRunScope scope;
    std::shared_ptr<TScriptEngine> keep = AEngine; // a recompile while it runs leaves it alive
    QPointer<TQzPascalScript> self(this);
    ++FRunDepth;
    // The depth is lowered through a QPointer, so a host destroyed by the called procedure is not
    // touched, and the depth is also restored when the procedure throws.
    struct Done {
        QPointer<TQzPascalScript>& Self;
        ~Done() {
            if (Self)
                --Self->FRunDepth;
        }
    } done{self};
    TScriptValue result = proc(std::move(args));
    // A Variant result kind returns the raw result, and any other kind converts the result to that
    // kind.
    if (AResultKind == TScriptTypeKind::Variant)
        return result;
    TScriptType type;
    type.Kind = AResultKind;
    return ScriptConv::ConvertTo(result, &type);
}

TScriptValue TQzPascalScript::CallProc(const QString& AName, std::vector<TScriptValue>& AArgs,
                                       TScriptTypeKind AResultKind) {
    // Runs on the current compilation. AArgs doubles as the cells, so var parameters write back
    // into it.
    return RunProcIn(FEngine, AName, AArgs, AResultKind);
}

TScriptValue TQzPascalScript::CallProc(const QString& AName) {
    std::vector<TScriptValue> none;
    return RunProcIn(FEngine, AName, none);
}

TQzScriptBindingPtr TQzPascalScript::Binding(const QString& AProcName) {
    // The name is trimmed once here, and the binding resolves the procedure again at each Run.
    return std::make_shared<THostBinding>(this, AProcName.trimmed());
}

void TQzPascalScript::ReportError(const QString& AText) {
    if (OnScriptError) {
        SafeCall([&] { OnScriptError(AText); });
        return;
    }
    ShowApplicationError(AText);
}

namespace {

// For example, an empty module and an empty script name at row 3, column 7 give "Script(3:7)".
QString PlaceText(const TScriptPos& AWhere, const QString& AScriptName) {
    const QString module = !AWhere.Module.isEmpty() ? AWhere.Module
                           : AScriptName.isEmpty()  ? QStringLiteral("Script")
                                                    : AScriptName;
    return QStringLiteral("%1(%2:%3)").arg(module).arg(AWhere.Row).arg(AWhere.Col);
}

} // namespace

QString TQzPascalScript::ErrorPlace(const TScriptPos& AWhere) const {
    const auto* base = dynamic_cast<const TComponent*>(FBaseComponent.Get());
    // The base component's name is preferred. The host's own name is used when the base is gone or
    // has no name.
    return PlaceText(AWhere, base && !base->Name().isEmpty() ? base->Name() : Name());
}

void TQzPascalScript::FromEventLoop(const QString& AWhat, const std::function<void()>& ABody) {
    // The QPointer covers a body that destroys the host: the place text and the report then fall
    // back to having no host. EAbort ends silently, and every other exception becomes one line of
    // text.
    QPointer<TQzPascalScript> self(this);
    QString text;
    try {
        ABody();
        return;
    } catch (const EAbort&) {
        return;
    } catch (const EScriptStopped& e) {
        const QString place = self ? self->ErrorPlace(e.Where) : PlaceText(e.Where, QString());
        text = QStringLiteral("Script stopped in %1 at %2: %3").arg(AWhat, place, e.Message());
    } catch (const EScriptRuntimeError& e) {
        const QString place = self ? self->ErrorPlace(e.Where) : PlaceText(e.Where, QString());
        text = QStringLiteral("Script error in %1 at %2: %3").arg(AWhat, place, e.Message());
    } catch (const std::exception& e) {
        text = QStringLiteral("Script error in %1: %2").arg(AWhat, ExceptionMessage(e));
    } catch (...) {
        text = QStringLiteral("Script error in %1").arg(AWhat);
    }
    if (self)
        self->ReportError(text);
    else
        ShowApplicationError(text);
}

// ---- messages

int TQzPascalScript::SendScriptMessage(const QString& AReceiverClassName, const QString& AMessage, int AParam,
                                       TObject* AObject) {
    // A -> B -> A ... ends here with a clear error instead of the stack
    static int depth = 0;
    // The depth is static and shared by all hosts, so a chain through several hosts counts too.
    // With 16 sends already nested, the 17th throws.
    constexpr int kMaxDepth = 16;
    if (depth >= kMaxDepth)
        throw EScriptError(
            QStringLiteral(
                "SendScriptMessage: script messages nested more than %1 deep (a receiver sends back)")
                .arg(kMaxDepth));
    // The guard's destructor lowers the depth even when a receiver throws.
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } nested;
    const bool named = !AReceiverClassName.trimmed().isEmpty();
    const QString receiver = named ? AsciiUpper(AReceiverClassName) : QString();
    // a snapshot: hosts that come or go while the receivers run change nothing here
    std::vector<QPointer<TQzPascalScript>> hosts;
    for (TQzPascalScript* h : HostList())
        hosts.emplace_back(h);
    const QString sender = FUniqueID;
    int count = 0;
    // Skips the sender itself and hosts without ScriptMessage, and, when a receiver name is given,
    // hosts whose unique ID differs. An exception from a receiver ends the loop and reaches the
    // caller.
    for (const QPointer<TQzPascalScript>& host : hosts) {
        if (!host || host == this || !host->FScriptMessage)
            continue;
        if (named && host->FUniqueID != receiver)
            continue;
        std::shared_ptr<TScriptEngine> engine = host->FEngine;
        if (!engine)
            continue;
        // ScriptMessage receives the sender's unique ID, the message, the parameter and the
        // wrapped object, in that order.
        std::vector<TScriptValue> cells{V::Str(sender), V::Str(AMessage),
                                        V::Int(static_cast<int64_t>(AParam)), QzWrapObject(*engine, AObject)};
        host->RunProcIn(engine, QStringLiteral("ScriptMessage"), cells);
        ++count;
    }
    // The number of receivers reached, which is 0 when none matched.
    return count;
}

void TQzPascalScript::FreeMessageBaseComponent() {
    // Queued rather than run at once: Post runs HandleMessage with lParam 1 through
    // WhenNoScriptRuns.
    QzScriptWindows::Post(FHandle, kHostMessage, kHostMessage, 1);
}

int64_t TQzPascalScript::HandleMessage(uint32_t AMsg, int64_t AWParam, int64_t ALParam) {
    if (AMsg != kHostMessage)
        return 0;
    // lParam 3 passes wParam to WMessage and lParam 1 frees the base component. Any other value
    // returns 0.
    if (ALParam == 3) {
        WMessage(static_cast<int>(AWParam));
        return 1;
    }
    if (ALParam == 1) {
        // the base component (typically the form whose handler asked) goes once no script runs, once
        TQzWeakObject base = FBaseComponent;
        // Reset before the deferred free, so a second request finds no base and cannot free the
        // object twice.
        FBaseComponent.Reset();
        QzScriptRuntime::WhenNoScriptRuns(nullptr, [base] {
            if (TObject* object = base.Get())
                QzObjectWatch::FreeObject(object);
        });
        return 1;
    }
    // lParam 2 carried a code block's address: deferred calls are typed calls (PostMessageCalcEvent)
    return 0;
}

namespace QzScriptWindows {

bool Post(int64_t AHandle, uint32_t AMsg, int64_t AWParam, int64_t ALParam) {
    // An unknown handle or a destroyed host returns false, and nothing is queued.
    QPointer<TQzPascalScript> host = Windows().value(AHandle);
    if (!host)
        return false;
    QzScriptRuntime::WhenNoScriptRuns(host, [host, AMsg, AWParam, ALParam] {
        if (host)
            host->HandleMessage(AMsg, AWParam, ALParam);
    });
    return true;
}

int64_t Send(int64_t AHandle, uint32_t AMsg, int64_t AWParam, int64_t ALParam) {
    QPointer<TQzPascalScript> host = Windows().value(AHandle);
    // Unlike Post, this runs at once, even while a script is running, and returns 0 for an unknown
    // handle.
    return host ? host->HandleMessage(AMsg, AWParam, ALParam) : 0;
}

} // namespace QzScriptWindows

// ---- log

void TQzPascalScript::AddLogScr(const QString& ALogType, const QString& ALogMsg) {
    // Logs through TF_LogScrF without using any state of this host.
    TF_LogScrF::Log(ALogType, ALogMsg);
}
