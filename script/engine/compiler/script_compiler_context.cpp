/*
 * Holds the state every compiler part shares: the current token plus one token of look-ahead, the
 * scope stack, the types the program owns, and error reporting. Scopes are hashes keyed by
 * upper-case names. The first is the system scope with built-in types, constants and built-in
 * routines, and lookups search from the innermost scope outward. EnterNesting and Checkpoint guard
 * against native stack exhaustion while parsing and while running deep node trees. Outside Soft()
 * mode, scanner and nesting errors stop immediately; in it they are reported to Owner->Errors
 * before the compile is stopped with TFatalStop.
 */
#include "script/engine/compiler/script_compiler_context.h"

#include "script/engine/compiler/script_builtins.h"
#include "script/engine/vm/script_codegen.h"

#include <algorithm>

namespace ScriptCompile {

namespace {

using K = TScriptTypeKind;
using T = TScriptTok;
namespace N = ScriptNodes;

} // namespace

bool FloatLiteralExpr::EmitInto(ScriptVm::TCodeGen& g, ScriptVm::TReg dst) {
    // Only float registers load the literal directly; returning false leaves other targets to the
    // general path.
    if (dst.Cat != ScriptVm::TCat::Float)
        return false;
    // The value is placed in the code generator's constant pool, and the instruction points at
    // that stored copy.
    g.Emit(ScriptVm::TOp::LdF, dst.Off).P = const_cast<TScriptValue*>(g.Constant(TScriptValue::Float(V)));
    return true;
}

// Wraps one node as the owned-children vector a lambda node takes, as Ord uses it.
std::vector<TScriptExprPtr> Keep(TScriptExprPtr e) {
    std::vector<TScriptExprPtr> v;
    v.push_back(std::move(e));
    return v;
}

namespace {
// Runs of nested code between two checks of the native stack.
constexpr int kCheckpointEvery = 8;
// The tallest expression tree a script may build: evaluating and freeing it recurse.
constexpr int kMaxExprDepth = 10000;
} // namespace

void TCompilerContext::EnterNesting() {
    // Stack exhaustion is checked first, because running out of native stack cannot be recovered
    // later in the parse.
    if (ScriptStack::Exhausted(StackLimit)) {
        // nothing after it can be read reliably: the compile ends here
        if (!Soft())
            Fail(QStringLiteral("Program nested too deeply"));
        Report(QStringLiteral("Program nested too deeply"), Tok.Where);
        // Caught by TScriptCompiler::Compile, which ends the compile without a second error.
        throw TFatalStop{};
    }
    // This caps expression depth even where the native stack would still allow more.
    if (ExprDepth > kMaxExprDepth)
        Fail(QStringLiteral("Expression too complex"));
}

TScriptExprPtr TCompilerContext::Checkpoint(TScriptExprPtr e) const {
    // Only every eighth nesting level gets a stack check, e.g. depth 16 but not 17. Constants,
    // assignable nodes and bracket expressions are returned unwrapped, so they are still
    // recognised as what they are.
    if (ExprDepth % kCheckpointEvery != 0 || e->IsConst() || e->Assignable() ||
        dynamic_cast<BracketExpr*>(e.get()))
        return e;
    return N::StackCheck(std::move(e));
}

TScriptStmtPtr TCompilerContext::Checkpoint(TScriptStmtPtr s) const {
    // An empty statement stays empty.
    if (!s || StmtDepth % kCheckpointEvery != 0)
        return s;
    return N::StackCheck(std::move(s));
}

void TCompilerContext::Report(const QString& text, const TScriptPos& where) {
    // Only the first error at a given module and position is kept; follow-on errors from the same
    // spot are dropped.
    for (const auto& e : Owner->Errors)
        if (e.Where.Pos == where.Pos && e.Where.Module == where.Module)
            return;
    Owner->Errors.push_back({text, where});
}

void TCompilerContext::Mismatch(const TScriptType* a, const TScriptType* b, const TScriptPos& where) {
    Mismatch(a ? a->Name : QStringLiteral("untyped"), b, where);
}

void TCompilerContext::Mismatch(const QString& wanted, const TScriptType* got, const TScriptPos& where) {
    Fail(QStringLiteral("Type mismatch: '%1' and '%2'")
             .arg(wanted, got ? got->Name : QStringLiteral("untyped")),
         where);
}

void TCompilerContext::Warn(const QString& text, const TScriptPos& where) {
    // Warnings are recorded only in Soft() mode and otherwise discarded.
    if (!Soft())
        return;
    TScriptMessage m;
    m.Kind = TScriptMessageKind::Warning;
    m.Module = where.Module;
    m.Row = where.Row;
    m.Col = where.Col;
    m.Pos = where.Pos;
    m.Text = text;
    Owner->Hints.push_back(m);
}

void TCompilerContext::ScanFailed(const TScriptScanError& e) {
    if (!Soft())
        throw TScriptCompileError{e.Text, e.Where};
    Report(e.Text, e.Where);
    throw TFatalStop{};
}

void TCompilerContext::DeclarePoison(const QString& name) {
    // The name is bound to a variable of the error type. CheckPoison then aborts silently on later
    // uses instead of repeating errors, and Declare lets the script declare the name again.
    Sym s;
    s.K = Sym::kVar;
    s.Type = tError;
    s.FromScript = true;
    Scopes.back().insert(name.toUpper(), s);
}

void TCompilerContext::CheckPoison(const TScriptType* t) const {
    // Compared by pointer: tError is a separate type object from tVariant, even though both are
    // named "Variant".
    if (t && t == tError)
        throw TSilentAbort{};
}

void TCompilerContext::Next() {
    // A token already read by PeekTok is consumed before the scanner is asked again.
    if (Peeked) {
        Tok = std::move(*Peeked);
        Peeked.reset();
        return;
    }
    try {
        Tok = Scanner->Next();
    } catch (const TScriptScanError& e) {
        ScanFailed(e);
    }
}

const TScriptToken& TCompilerContext::PeekTok() {
    // The scanner is read at most once per look-ahead; repeated calls return the same token until
    // Next.
    if (!Peeked) {
        try {
            Peeked = Scanner->Next();
        } catch (const TScriptScanError& e) {
            ScanFailed(e);
        }
    }
    return *Peeked;
}

QString TCompilerContext::TokName(T k) {
    switch (k) {
    case T::Semicolon:
        return QStringLiteral("Semicolon (';')");
    case T::Colon:
        return QStringLiteral("Colon (':')");
    case T::Comma:
        return QStringLiteral("Comma (',')");
    case T::Dot:
        return QStringLiteral("Period ('.')");
    case T::LParen:
        return QStringLiteral("'('");
    case T::RParen:
        return QStringLiteral("')'");
    case T::LBracket:
        return QStringLiteral("'['");
    case T::RBracket:
        return QStringLiteral("']'");
    case T::Assign:
        return QStringLiteral("':='");
    case T::Eq:
        return QStringLiteral("'='");
    case T::Ident:
        return QStringLiteral("Identifier");
    case T::KwBegin:
        return QStringLiteral("'BEGIN'");
    case T::KwEnd:
        return QStringLiteral("'END'");
    case T::KwThen:
        return QStringLiteral("'THEN'");
    case T::KwDo:
        return QStringLiteral("'DO'");
    case T::KwOf:
        return QStringLiteral("'OF'");
    case T::KwTo:
        return QStringLiteral("'TO'");
    case T::KwUntil:
        return QStringLiteral("'UNTIL'");
    case T::KwExcept:
        return QStringLiteral("'EXCEPT'");
    case T::DotDot:
        return QStringLiteral("'..'");
    default:
        // Token kinds without a listed name are reported generically.
        return QStringLiteral("Token");
    }
}

void TCompilerContext::Expect(T k) {
    if (Tok.Kind != k)
        Fail(TokName(k) + " expected");
    Next();
}

bool TCompilerContext::Accept(T k) {
    if (Tok.Kind != k)
        return false;
    Next();
    return true;
}

QString TCompilerContext::ExpectIdent() {
    if (Tok.Kind != T::Ident)
        Fail(QStringLiteral("Identifier expected"));
    QString s = Tok.Text;
    Next();
    return s;
}

const Sym* TCompilerContext::Lookup(const QString& upper) const {
    // Innermost scopes are searched first, so locals hide globals and globals hide system names;
    // the key must already be upper case.
    for (auto it = Scopes.rbegin(); it != Scopes.rend(); ++it) {
        auto f = it->constFind(upper);
        if (f != it->constEnd())
            return &f.value();
    }
    return nullptr;
}

void TCompilerContext::Declare(const QString& name, Sym s, const TScriptPos& where) {
    const QString u = name.toUpper();
    auto& scope = Scopes.back();
    // Only script declarations are checked for duplicates. System-scope entries, registrations and
    // poisoned names are silently replaced.
    if (InScript && scope.contains(u) && Scopes.size() > 1 && scope.value(u).Type != tError)
        Fail(QStringLiteral("Duplicate identifier '%1'").arg(name), where);
    s.FromScript = InScript;
    scope.insert(u, std::move(s));
}

TScriptType* TCompilerContext::NewType(K kind, const QString& name) {
    // The program owns every type, and each lives in its own allocation, so the returned pointer
    // stays valid as more types are added.
    auto t = std::make_unique<TScriptType>();
    t->Kind = kind;
    t->Name = name;
    Prog.Types.push_back(std::move(t));
    return Prog.Types.back().get();
}

void TCompilerContext::DeclareType(const QString& name, TScriptType* t) {
    Sym s;
    s.K = Sym::kType;
    s.Type = t;
    Scopes.back().insert(name.toUpper(), s);
}

void TCompilerContext::SetupSystem() {
    Scopes.emplace_back();
    DeclareSystemTypes();
    DeclareSystemNames();
}

void TCompilerContext::DeclareSystemTypes() {
    tInteger = NewType(K::Integer, "Integer");
    tInt64 = NewType(K::Int64, "Int64");
    tByte = NewType(K::Byte, "Byte");
    tShortInt = NewType(K::ShortInt, "ShortInt");
    tWord = NewType(K::Word, "Word");
    tSmallInt = NewType(K::SmallInt, "SmallInt");
    tCardinal = NewType(K::Cardinal, "Cardinal");
    tBoolean = NewType(K::Boolean, "Boolean");
    tBoolean->EnumNames = {"False", "True"};
    tChar = NewType(K::Char, "Char");
    tString = NewType(K::String, "String");
    tExtended = NewType(K::Extended, "Extended");
    tDouble = NewType(K::Double, "Double");
    tSingle = NewType(K::Single, "Single");
    tCurrency = NewType(K::Currency, "Currency");
    tDateTime = NewType(K::DateTime, "TDateTime");
    tVariant = NewType(K::Variant, "Variant");
    tNil = NewType(K::Nil, "nil");
    tPointer = NewType(K::Pointer, "Pointer");
    tVarArray = NewType(K::OpenArray, "array of Variant");
    tVarArray->Elem = tVariant;
    tConstArray = NewType(K::OpenArray, "array of const");
    tConstArray->Elem = tVariant;
    // tError reads as "Variant" in messages but is a distinct object, so poisoned names can be
    // told apart by pointer.
    tError = NewType(K::Variant, "Variant");
    // Aliases share one type object: LongInt is Integer, and UInt64 maps to the signed Int64.
    const std::pair<const char*, TScriptType*> names[] = {
        {"Integer", tInteger},     {"LongInt", tInteger},
        {"NativeInt", tInteger},   {"Int64", tInt64},
        {"Byte", tByte},           {"ShortInt", tShortInt},
        {"Word", tWord},           {"SmallInt", tSmallInt},
        {"Cardinal", tCardinal},   {"LongWord", tCardinal},
        {"DWORD", tCardinal},      {"Boolean", tBoolean},
        {"ByteBool", tBoolean},    {"WordBool", tBoolean},
        {"LongBool", tBoolean},    {"Char", tChar},
        {"WideChar", tChar},       {"AnsiChar", tChar},
        {"String", tString},       {"AnsiString", tString},
        {"WideString", tString},   {"UnicodeString", tString},
        {"ShortString", tString},  {"PChar", tString},
        {"Extended", tExtended},   {"Double", tDouble},
        {"Real", tDouble},         {"Single", tSingle},
        {"Currency", tCurrency},   {"TDateTime", tDateTime},
        {"TDate", tDateTime},      {"TTime", tDateTime},
        {"Variant", tVariant},     {"OleVariant", tVariant},
        {"Pointer", tPointer},     {"THandle", tCardinal},
        {"HWND", tCardinal},       {"UInt64", tInt64},
        {"NativeUInt", tCardinal}, {"TColor", tInteger},
    };
    for (auto& [n, t] : names)
        DeclareType(n, t);
}

void TCompilerContext::DeclareSystemNames() {
    auto constant = [&](const char* name, TScriptValue v, TScriptType* t) {
        Sym s;
        s.K = Sym::kConst;
        s.Value = std::move(v);
        s.Type = t;
        Scopes.back().insert(QString(name).toUpper(), s);
    };
    constant("True", TScriptValue::Bool(true), tBoolean);
    constant("False", TScriptValue::Bool(false), tBoolean);
    constant("MaxInt", TScriptValue::Int(INT32_MAX), tInteger);
    constant("Null", TScriptValue::Null(), tVariant);
    constant("Unassigned", TScriptValue(), tVariant);
    // Every table entry, including the statement built-ins, gets a symbol so that the name
    // resolves to the entry.
    for (const TBuiltin& b : Builtins()) {
        Sym s;
        s.K = Sym::kBuiltin;
        s.Builtin = &b;
        Scopes.back().insert(QString(b.Name).toUpper(), s);
    }
}

void TCompilerContext::AddRoutine(TScriptRoutine* r) {
    const QString u = r->Name.toUpper();
    auto& scope = Scopes.back();
    auto it = scope.find(u);
    // Routines of one name form an overload list; any other kind of symbol under that name is
    // replaced by a new list.
    if (it != scope.end() && it->K == Sym::kRoutines) {
        // a registration without "overload" replaces the earlier ones of that name
        if (!InScript && !r->Overload) {
            it->Rs = {r};
            return;
        }
        it->Rs.push_back(r);
        return;
    }
    Sym s;
    s.K = Sym::kRoutines;
    s.Rs = {r};
    s.FromScript = InScript;
    scope.insert(u, s);
}

void TCompilerContext::NoteClassUse(TScriptType* t) {
    // Only debug compiles record classes, each name once, matched without regard to case.
    if (Debug && InScript && t && t->Kind == K::Class &&
        !Owner->UsedClasses.contains(t->Name, Qt::CaseInsensitive))
        Owner->UsedClasses << t->Name;
}

TScriptExprPtr TCompilerContext::VarNode(const Sym& s) const {
    TScriptExprPtr n;
    // Globals address the program's slots, and locals of the current routine level address its
    // frame. Variables of enclosing routines are reached through their level.
    if (s.Global)
        n = N::GlobalVar(s.Slot, s.Type);
    else if (!Cur || s.Level == Cur->Level)
        n = N::LocalVar(s.Slot, s.Type, s.ByRef);
    else
        n = N::OuterVar(s.Level, s.Slot, s.Type, s.ByRef);
    // A const parameter takes precedence over the loop-variable lock.
    n->Lock = s.ReadOnly ? TScriptLock::ConstParam : s.InFor ? TScriptLock::LoopVar : TScriptLock::None;
    return n;
}

void TCompilerContext::CheckWritable(const TScriptExpr& e, const TScriptPos& where, bool varArg) {
    switch (e.Locked()) {
    case TScriptLock::None:
        return;
    case TScriptLock::ConstParam:
        Fail(varArg ? QStringLiteral("Constant object cannot be passed as var parameter")
                    : QStringLiteral("Left side cannot be assigned to"),
             where);
    case TScriptLock::LoopVar:
        // A loop variable may still be passed as a var argument; only assigning it directly fails.
        if (!varArg)
            Fail(QStringLiteral("For loop control variable cannot be assigned to"), where);
    }
}

bool TCompilerContext::IsDeclarationStart(T k) {
    return k == T::KwVar || k == T::KwConst || k == T::KwType || k == T::KwProcedure || k == T::KwFunction ||
           k == T::KwLabel;
}

bool TCompilerContext::OpensBlock(T k) {
    return k == T::KwBegin || k == T::KwCase || k == T::KwTry || k == T::KwRepeat || k == T::KwRecord;
}

void TCompilerContext::CheckStaticBytes(uint64_t more) {
    // The min keeps the subtraction from wrapping when StaticBytes already exceeds the limit. With
    // 10 bytes left, a request for 20 fails.
    if (more > ScriptStore::kMaxDataBytes - std::min(StaticBytes, ScriptStore::kMaxDataBytes))
        Fail(QStringLiteral("Out of memory"), Tok.Where);
}

int TCompilerContext::NewSlot(TScriptType* t) {
    // An untyped slot is counted as one bare TScriptValue.
    const uint64_t bytes = t ? ScriptStore::DataBytes(t) : sizeof(TScriptValue);
    CheckStaticBytes(bytes);
    StaticBytes += bytes;
    // Inside a routine the slot is the next frame index, and its type is recorded for the frame.
    if (Cur) {
        Cur->SlotTypes.push_back(t);
        return Cur->FrameSize++;
    }
    // A global slot gets its type's default value and an empty name.
    Prog.Globals.push_back(ScriptConv::DefaultValue(t));
    Prog.GlobalTypes.push_back(t);
    Prog.GlobalNames.push_back(QString());
    return static_cast<int>(Prog.Globals.size()) - 1;
}

} // namespace ScriptCompile
