/*
 * Compiles the text of a Pascal-like script into typed expression and statement nodes held in a
 * TScriptProgram, checking types while it parses. Compile first builds scope 0 from the built-in
 * types, constants and built-in routines, then adds the host's classes, types, constants and
 * function headers. It then opens scope 1 for the script's globals and host variables and runs a
 * recursive-descent parser over the scanner's tokens. Host registration texts go through the same
 * parser by way of WithText, which swaps in a scanner for the text and hides the script's scopes
 * while it runs. Errors in the script are collected in the owner's Errors list, and parsing
 * resumes at the next statement or declaration. TSilentAbort and TFatalStop unwind the parse
 * without adding a second message.
 */
#include "script/engine/script_compiler.h"

#include <cmath>
#include <optional>

namespace {

using K = TScriptTypeKind;
using T = TScriptTok;
using VK = TScriptValueKind;
namespace N = ScriptNodes;

// Ids of the built-in routines whose argument and result types are settled at compile time.
// CallMagic builds their nodes. Exit, Break and Continue are read as statements by
// ParseStatementInner, and CallMagic rejects them inside expressions.
enum Magic {
    mNone,
    mInc,
    mDec,
    mLength,
    mHigh,
    mLow,
    mSetLength,
    mOrd,
    mChr,
    mSucc,
    mPred,
    mInclude,
    mExclude,
    mAssigned,
    mExit,
    mBreak,
    mContinue,
    mAbs,
    mSqr,
    mCopy,
    mDelete,
    mInsert,
    mSizeOf
};

// Ends the construct being compiled once its error is reported, or when it names something whose
// declaration failed (which was reported already).
struct TSilentAbort {};
// A lexical error: nothing after it can be read reliably.
struct TFatalStop {};

// One entry of a scope table. K decides which fields count: kVar uses Type, Slot, Global, ByRef
// and Level. kConst uses Value and Type, kType uses Type, and kRoutines uses Rs and Pending.
// kMagic uses MagicId, and kLabel uses Slot as an index into Impl::Labels. Used is mutable so that
// code holding a const pointer from Lookup can still mark a local as read, which HintUnused
// checks.
struct Sym {
    enum Kind { kVar, kConst, kType, kRoutines, kMagic, kLabel } K = kVar;
    TScriptType* Type = nullptr;
    // Index into the current routine's frame, or into Prog.Globals when Global is set; -1 until a
    // slot is given.
    int Slot = -1;
    bool Global = false;
    bool ByRef = false;
    int Level = 0; // routine nesting depth of a local
    TScriptValue Value;
    std::vector<TScriptRoutine*> Rs;
    std::vector<int> Pending; // registered headers not parsed yet (indexes into the engine's list)
    int MagicId = mNone;
    // Copied from InScript by Declare and AddRoutine; CheckForwards reports only routines that
    // have it set, so host registrations are never reported as unsatisfied forwards.
    bool FromScript = false;
    bool Local = false; // a routine's own variable, reported when never used
    mutable bool Used = false;
    QString Name;
    TScriptPos Where;
};

// "[a, b..c]" before it is known to be a set or an array.
struct BracketExpr : TScriptExpr {
    // One pair per list item: the first expression is the single value or the lower bound, and the
    // second is null unless the item was written as lo..hi. Coerce turns the list into a set or an
    // array once the target type is known.
    std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> Items;
    // Evaluates to an empty value; the parser replaces this node through Coerce when it learns the
    // target type, and Compat uses the node's dynamic type to decide where such a list may go.
    TScriptValue Eval(TScriptContext&) override { return {}; }
};

// s[i]: a character of a string, assignable when the string is.
struct StrElemExpr : TScriptExpr {
    TScriptExprPtr Str, Idx;
    // Index 1 is the first character. For s = 'abc', i = 3 reads s[2] and returns the code of 'c',
    // while i = 0 or i = 4 raises ERangeError. An assignable string is read through its cell, and
    // any other string is evaluated to a temporary copy.
    int64_t EvalInt(TScriptContext& c) override {
        const int64_t i = Idx->EvalInt(c);
        TScriptValue* cell = Str->Assignable() ? Str->Ref(c) : nullptr;
        const QString s = cell ? cell->S : Str->EvalStr(c);
        if (i < 1 || i > s.size())
            throw EScriptError(QStringLiteral("Out Of String Range"), QStringLiteral("ERangeError"));
        return s[static_cast<qsizetype>(i - 1)].unicode();
    }
    TScriptValue Eval(TScriptContext& c) override { return TScriptValue::Int(EvalInt(c)); }
    // The character is held as a code unit, so the string form is built from the code that EvalInt
    // returns.
    QString EvalStr(TScriptContext& c) override { return QString(QChar(static_cast<char16_t>(EvalInt(c)))); }
};

// What Member and the default-property path need about one host property. Def points into the
// class's property list, and Type comes from parsing its TypeText. IndexTypes holds one type per
// index parameter. Owner is the declaring class, where the search for read and write hooks starts.
struct PropInfo {
    const TScriptClass::PropertyDef* Def = nullptr;
    TScriptType* Type = nullptr;
    std::vector<TScriptType*> IndexTypes;
    TScriptClass* Owner = nullptr;
};

// Lazily built view of one host class, filled by Impl::Info on first use. Methods maps an
// upper-cased name to all its overloads in declaration order. Default holds the last property of
// this class flagged as default.
struct ClassInfo {
    bool Built = false;
    QHash<QString, std::vector<TScriptRoutine*>> Methods;
    QHash<QString, PropInfo> Props;
    std::optional<PropInfo> Default;
};

// Reads or writes a host object's property.
struct PropNode : TScriptExpr {
    TScriptExprPtr Obj;
    std::vector<TScriptExprPtr> Index;
    PropInfo Info;
    QString Name;

    // The evaluated object value is kept in the caller's hold for as long as the raw pointer is
    // used. A nil object raises EAccessViolation before any getter or setter runs.
    TObject* Self(TScriptContext& c, TScriptValue& hold) {
        hold = Obj->Eval(c);
        TObject* o = hold.Obj();
        if (!o)
            throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
        return o;
    }
    std::vector<TScriptValue> IndexValues(TScriptContext& c) {
        std::vector<TScriptValue> r;
        for (auto& e : Index)
            r.push_back(e->Eval(c));
        return r;
    }
    // Walks from the owning class up through its ancestors and returns the first read hook found,
    // so a descendant's hook wins over an ancestor's.
    static const TScriptMemberRead* FindRead(TScriptClass* cls) {
        for (; cls; cls = cls->Parent())
            if (cls->ReadHook())
                return &cls->ReadHook();
        return nullptr;
    }
    static const TScriptMemberWrite* FindWrite(TScriptClass* cls) {
        for (; cls; cls = cls->Parent())
            if (cls->WriteHook())
                return &cls->WriteHook();
        return nullptr;
    }
    // The object is evaluated first, then the index arguments in order, then the getter. A
    // property with no getter falls back to the nearest read hook, which receives the property's
    // name. A property with neither is reported as unreadable at run time.
    TScriptValue Eval(TScriptContext& c) override {
        TScriptValue hold;
        TObject* o = Self(c, hold);
        const auto idx = IndexValues(c);
        TScriptValue v;
        try {
            if (Info.Def->Get) {
                v = Info.Def->Get(o, idx);
            } else if (const auto* hook = FindRead(Info.Owner)) {
                v = (*hook)(o, Info.Def->Name);
            } else {
                throw EScriptError(QStringLiteral("Property '%1' cannot be read").arg(Name));
            }
        } catch (const EScriptError&) {
            throw;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            throw EScriptError(c.Engine->HostErrorPrefix() + e.Message());
        }
        // The host value is converted to the property's declared type, so the expression's static
        // Type and its run-time value agree.
        return ScriptConv::ConvertTo(v, Type);
    }
    // Same order as Eval: object, then indexes, then the setter or the nearest write hook. The
    // value arrives already coerced by ParseAssignment.
    void Write(TScriptContext& c, const TScriptValue& value) {
        TScriptValue hold;
        TObject* o = Self(c, hold);
        const auto idx = IndexValues(c);
        try {
            if (Info.Def->Set) {
                Info.Def->Set(o, idx, value);
            } else if (const auto* hook = FindWrite(Info.Owner)) {
                (*hook)(o, Info.Def->Name, value);
            } else {
                throw EScriptError(QStringLiteral("Property '%1' cannot be written").arg(Name));
            }
        } catch (const EScriptError&) {
            throw;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            throw EScriptError(c.Engine->HostErrorPrefix() + e.Message());
        }
    }
};

// Result of the expression parser before a name is known to be a value, a type, a routine group or
// a built-in. Most callers turn it into an expression with ParseExprAsValue. ParseDesignator and
// the argument and assignment parsers first look at K to handle casts, calls and procedure values.
struct Operand {
    enum Kind { Value, TypeRef, Routines, MagicRoutine } K = Value;
    TScriptExprPtr E; // the value, or the object of a method group
    TScriptType* Type = nullptr;
    std::vector<TScriptRoutine*> Rs;
    // Set when a method is reached through a class type, as in TStringList.Create; CallRoutines
    // then uses it as the constructed class and as the call's result type.
    TScriptClass* CtorClass = nullptr; // class named before a constructor
    int MagicId = mNone;
    QString Name;
    TScriptPos Where;
    bool Plain = false; // a variable named directly, without selectors
};

// A with subject stored in a slot: Type decides whether names are looked up as record fields or as
// class members, and Global picks Prog.Globals over the frame of the current routine.
struct WithEntry {
    TScriptType* Type = nullptr;
    int Slot = -1;
    bool Global = false;
};

} // namespace

struct TScriptCompiler::Impl {
    TScriptEngine& Engine;
    TScriptProgram& Prog;
    // When set, global declarations and the class names a script uses are recorded on the owning
    // compiler.
    bool Debug;
    TScriptCompiler* Owner = nullptr;

    std::unique_ptr<TScriptScanner> Scanner;
    // Current token. Peeked holds at most one lookahead token from PeekTok, and Next hands it out
    // before asking the scanner again.
    TScriptToken Tok;
    std::optional<TScriptToken> Peeked;
    // False while registrations are set up; Compile sets it once it starts scanning the script,
    // which turns on soft error handling and duplicate checks.
    bool InScript = false;

    // Stack of name tables searched from the back. Index 0 holds the system names and
    // registrations, and index 1 the script's globals and host variables. Deeper entries belong to
    // routine bodies and exception handlers.
    std::vector<QHash<QString, Sym>> Scopes;
    std::vector<WithEntry> Withs;
    TScriptRoutine* Cur = nullptr; // routine being compiled
    // Loops enclosing the statement being parsed in the current routine. CompileBody resets it to
    // 0, so Break inside a nested routine is not allowed by a loop that surrounds the routine.
    int LoopDepth = 0;
    int Open = 0;                // blocks (begin, case, try, repeat) opened and not yet closed
    bool InRegistration = false; // parsing a host registration text

    // labels and gotos: a label stands directly in one statement list; a goto may reach it
    // from that list or from any list nested in it
    struct LabelInfo {
        QString Name;
        // The routine the label was declared in, or null for the main block; labels and gotos are
        // matched only within one owner.
        const TScriptRoutine* Owner = nullptr;
        int List = -1; // the statement list it stands in, once defined
    };
    struct GotoUse {
        int Label = 0;
        std::vector<int> Lists; // the statement lists around the goto
        // The try part id in force where the goto stands, compared with ListTry of the label's
        // list.
        int Try = 0;
        TScriptPos Where;
    };
    std::vector<int> ListTry; // the try part each statement list stands in (0: none)
    // Id of the try part being parsed, 0 outside any try; TryParts is the counter that hands out
    // fresh ids.
    int TryPart = 0;
    int TryParts = 0;
    // Indexed by the Slot of kLabel symbols; entries are never removed, so label ids stay unique
    // over the whole compile.
    std::vector<LabelInfo> Labels;
    // Gotos wait here until CheckGotos runs at the end of their routine, because a label may be
    // defined after the goto that names it.
    std::vector<GotoUse> Gotos;
    // Ids of the statement lists open around the current point, innermost last; each goto keeps a
    // copy so CheckGotos can tell whether the label's list encloses it.
    std::vector<int> ListStack;
    int ListCount = 0;
    int DirectList = -1; // the list whose next statement is being parsed
    // One class type per registered class, made by SetupRegistrations; Infos holds the method and
    // property tables that Info builds on first use.
    QHash<const TScriptClass*, TScriptType*> ClassTypes;
    QHash<const TScriptClass*, ClassInfo> Infos;

    // common types
    TScriptType *tInteger{}, *tInt64{}, *tByte{}, *tShortInt{}, *tWord{}, *tSmallInt{}, *tCardinal{},
        *tBoolean{}, *tChar{}, *tString{}, *tExtended{}, *tDouble{}, *tSingle{}, *tCurrency{}, *tDateTime{},
        *tVariant{}, *tNil{}, *tPointer{}, *tTObject{}, *tVarArray{}, *tConstArray{},
        *tError{}; // the type of names whose declaration failed

    Impl(TScriptEngine& e, TScriptProgram& p, bool debug) : Engine(e), Prog(p), Debug(debug) {}

    // ---------------- errors ----------------
    // Errors of the script are collected and the compile goes on; registration texts still throw.
    bool Soft() const { return InScript && !InRegistration; }
    // Only the first message at a position of a module is kept, so a spot reached again during
    // recovery is not reported twice.
    void Report(const QString& text, const TScriptPos& where) {
        for (const auto& e : Owner->Errors)
            if (e.Where.Pos == where.Pos && e.Where.Module == where.Module)
                return;
        Owner->Errors.push_back({text, where});
    }
    // A scan error cannot be skipped over: in script mode it is reported and TFatalStop ends the
    // compile, and it is caught only in Compile.
    [[noreturn]] void ScanFailed(const TScriptScanError& e) {
        if (!Soft())
            throw TScriptCompileError{e.Text, e.Where};
        Report(e.Text, e.Where);
        throw TFatalStop{};
    }
    // A name whose declaration failed: later uses end their statement without a further message.
    void DeclarePoison(const QString& name) {
        Sym s;
        s.K = Sym::kVar;
        s.Type = tError;
        s.FromScript = true;
        Scopes.back().insert(name.toUpper(), s);
    }
    // Reached when a name or type of a failed declaration is used; the silent abort ends the
    // statement without a second message.
    void CheckPoison(const TScriptType* t) const {
        if (t && t == tError)
            throw TSilentAbort{};
    }

    // ---------------- tokens ----------------
    void Next() {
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
    // Reads one token ahead without consuming it; the token stays in Peeked until the next call of
    // Next.
    const TScriptToken& PeekTok() {
        if (!Peeked) {
            try {
                Peeked = Scanner->Next();
            } catch (const TScriptScanError& e) {
                ScanFailed(e);
            }
        }
        return *Peeked;
    }
    // Errors are thrown at the current token; collection and recovery happen in Guarded,
    // ParseStatementList and ParsePartStatement.
    [[noreturn]] void Fail(const QString& text) { throw TScriptCompileError{text, Tok.Where}; }
    [[noreturn]] void Fail(const QString& text, const TScriptPos& where) {
        throw TScriptCompileError{text, where};
    }
    // Names used in "... expected" messages; token kinds not listed are called "Token".
    static QString TokName(T k) {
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
            return QStringLiteral("Token");
        }
    }
    void Expect(T k) {
        if (Tok.Kind != k)
            Fail(TokName(k) + " expected");
        Next();
    }
    bool Accept(T k) {
        if (Tok.Kind != k)
            return false;
        Next();
        return true;
    }
    QString ExpectIdent() {
        if (Tok.Kind != T::Ident)
            Fail(QStringLiteral("Identifier expected"));
        QString s = Tok.Text;
        Next();
        return s;
    }
    // Directive words that are not reserved.
    bool IsWord(const char* w) const { return Tok.Kind == T::Ident && Tok.Upper == QLatin1String(w); }

    // ---------------- symbols ----------------
    const Sym* Lookup(const QString& upper) const {
        // Innermost scope first, so a local hides a global of the same name and a global hides a
        // registration. Names are stored and looked up upper-cased, which makes lookup
        // case-insensitive.
        for (auto it = Scopes.rbegin(); it != Scopes.rend(); ++it) {
            auto f = it->constFind(upper);
            if (f != it->constEnd())
                return &f.value();
        }
        return nullptr;
    }
    // Duplicates are rejected only for script declarations and only in scopes above scope 0. A
    // registration text parsed lazily while the script compiles sees only scope 0, so it can add
    // names there without failing. An entry of type tError may be replaced silently.
    void Declare(const QString& name, Sym s, const TScriptPos& where) {
        const QString u = name.toUpper();
        auto& scope = Scopes.back();
        if (InScript && scope.contains(u) && Scopes.size() > 1 && scope.value(u).Type != tError)
            Fail(QStringLiteral("Duplicate identifier '%1'").arg(name), where);
        s.FromScript = InScript;
        scope.insert(u, std::move(s));
    }
    // The program owns every type through a unique_ptr, so the returned pointer stays valid as
    // long as Prog and can be stored freely in nodes and symbols.
    TScriptType* NewType(K kind, const QString& name) {
        auto t = std::make_unique<TScriptType>();
        t->Kind = kind;
        t->Name = name;
        Prog.Types.push_back(std::move(t));
        return Prog.Types.back().get();
    }
    // Inserts without a duplicate check, overwriting any entry of that name in the innermost
    // scope.
    void DeclareType(const QString& name, TScriptType* t) {
        Sym s;
        s.K = Sym::kType;
        s.Type = t;
        Scopes.back().insert(name.toUpper(), s);
    }

    // Pushes scope 0 and fills it with the built-in types, their aliases, a few constants and the
    // built-in routines. Compile calls it before SetupRegistrations, which adds host names to the
    // same scope.
    void SetupSystem() {
        Scopes.emplace_back();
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
        // A separate object with Variant kind, so a failed name behaves like a variant in type
        // checks. Pointer identity is what marks it as failed.
        tError = NewType(K::Variant, "Variant");
        // Several names map to the same type object. LongInt, for example, is the very type
        // Integer, so Compat scores the two as an exact match.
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
        // DeclareType overwrites, so if a name were listed twice the later entry would win.
        for (auto& [n, t] : names)
            DeclareType(n, t);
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
        const std::pair<const char*, int> magics[] = {
            {"Inc", mInc},           {"Dec", mDec},         {"Length", mLength},
            {"High", mHigh},         {"Low", mLow},         {"SetLength", mSetLength},
            {"Ord", mOrd},           {"Chr", mChr},         {"Succ", mSucc},
            {"Pred", mPred},         {"Include", mInclude}, {"Exclude", mExclude},
            {"Assigned", mAssigned}, {"Exit", mExit},       {"Break", mBreak},
            {"Continue", mContinue}, {"Abs", mAbs},         {"Sqr", mSqr},
            {"Copy", mCopy},         {"Delete", mDelete},   {"Insert", mInsert},
            {"SizeOf", mSizeOf},
        };
        // Built-in routines are ordinary kMagic symbols, so a script declaration of the same name
        // in scope 1 or deeper hides them.
        for (auto& [n, id] : magics) {
            Sym s;
            s.K = Sym::kMagic;
            s.MagicId = id;
            Scopes.back().insert(QString(n).toUpper(), s);
        }
    }

    // ---------------- sub-parsing of registration texts ----------------
    template <typename F> auto WithText(const QString& text, const QString& module, F f) {
        auto saved = std::move(Scanner);
        TScriptToken savedTok = Tok;
        auto savedPeek = Peeked;
        Peeked.reset();
        Scanner = std::make_unique<TScriptScanner>(text, module, nullptr, QSet<QString>{});
        // registration texts see only the registrations, not the names of the script
        std::vector<QHash<QString, Sym>> scriptScopes(std::make_move_iterator(Scopes.begin() + 1),
                                                      std::make_move_iterator(Scopes.end()));
        Scopes.resize(1);
        struct Restore {
            Impl* I;
            std::unique_ptr<TScriptScanner> S;
            TScriptToken T0;
            std::optional<TScriptToken> P;
            bool R;
            std::vector<QHash<QString, Sym>> Hidden;
            std::vector<WithEntry> Withs;
            ~Restore() {
                I->Scanner = std::move(S);
                I->Tok = T0;
                I->Peeked = P;
                I->InRegistration = R;
                // Any scope the registration text pushed is dropped before the script's scopes
                // return, so nothing from the text is left above scope 0.
                I->Scopes.resize(1);
                I->Scopes.insert(I->Scopes.end(), std::make_move_iterator(Hidden.begin()),
                                 std::make_move_iterator(Hidden.end()));
                I->Withs = std::move(Withs);
            }
        } restore{this,           std::move(saved),        savedTok,        savedPeek,
                  InRegistration, std::move(scriptScopes), std::move(Withs)};
        // With entries of the script are cleared while the text is parsed, so ParseIdent cannot
        // resolve a registration name as a member of a script's with subject.
        Withs.clear();
        InRegistration = true;
        // Loads the first token of the text; f starts parsing from it.
        Next();
        return f();
    }

    // Classes come first so that later type texts, constant types and function headers can name
    // them. Types and typed constants are parsed at once, in registration order. Function headers
    // are only indexed by name here and parsed by ResolvePending when a script first uses the
    // name.
    void SetupRegistrations() {
        // classes first, so every header may name them
        for (const auto& c : Engine.Classes()) {
            TScriptType* t = NewType(K::Class, c->Name());
            t->Class = c.get();
            ClassTypes.insert(c.get(), t);
            DeclareType(c->Name(), t);
        }
        // Null when no class named TObject is registered; TypeOfValue then types object values as
        // Pointer.
        tTObject = ClassTypes.value(Engine.FindClass("TObject"), nullptr);
        const QString mod = QStringLiteral("[registration]");
        for (const auto& td : Engine.Types()) {
            try {
                TScriptType* t = WithText(td.Text, mod, [&] { return ParseType(td.Name); });
                DeclareType(td.Name, t);
            } catch (const TScriptCompileError& e) {
                // A failing registration is not soft even in script mode, so it is rethrown with
                // the type's name added.
                throw TScriptCompileError{QStringLiteral("Type '%1': %2").arg(td.Name, e.Text), e.Where};
            }
        }
        for (const auto& cd : Engine.Constants()) {
            Sym s;
            s.K = Sym::kConst;
            // With no type text the constant's type follows its value, for example an Int value
            // above INT32_MAX gives Int64. The value is then converted to that type.
            s.Type = cd.TypeText.isEmpty() ? TypeOfValue(cd.Value)
                                           : WithText(cd.TypeText, mod, [&] { return ParseType(QString()); });
            s.Value = ScriptConv::ConvertTo(cd.Value, s.Type);
            Scopes.back().insert(cd.Name.toUpper(), s);
        }
        // headers are parsed when a script first names the function
        const auto& fns = Engine.Functions();
        // Only the routine's name is taken here. A name already held by a non-routine symbol in
        // scope 0 is replaced by a routine symbol, and each header index joins its Pending list in
        // registration order.
        for (int i = 0; i < static_cast<int>(fns.size()); ++i) {
            const QString u = HeaderName(fns[static_cast<size_t>(i)].Header).toUpper();
            // A header whose name cannot be read is skipped and stays unreachable.
            if (u.isEmpty())
                continue;
            auto& scope = Scopes.back();
            auto it = scope.find(u);
            if (it == scope.end() || it->K != Sym::kRoutines) {
                Sym s;
                s.K = Sym::kRoutines;
                it = scope.insert(u, s);
            }
            it->Pending.push_back(i);
        }
    }

    // Skips leading blanks and the keyword (letters only), then blanks, then takes letters, digits
    // and underscores. "  function Max(A, B: Integer): Integer;" gives "Max", and a header with no
    // name after the keyword gives an empty string.
    static QString HeaderName(const QString& header) {
        int i = 0;
        const int n = static_cast<int>(header.size());
        auto skipBlanks = [&] {
            while (i < n && header[i].isSpace())
                ++i;
        };
        skipBlanks();
        while (i < n && header[i].isLetter())
            ++i;
        skipBlanks();
        const int start = i;
        while (i < n && (header[i].isLetterOrNumber() || header[i] == '_'))
            ++i;
        return header.mid(start, i - start);
    }

    // Parses the registered headers of a name on first use.
    void ResolvePending(Sym& s) {
        if (s.Pending.empty())
            return;
        const std::vector<int> pending = std::move(s.Pending);
        s.Pending.clear();
        const QString mod = QStringLiteral("[registration]");
        for (int i : pending) {
            const auto& fd = Engine.Functions()[static_cast<size_t>(i)];
            TScriptRoutine* r = nullptr;
            try {
                r = WithText(fd.Header, mod, [&] { return ParseHeading(nullptr); });
            } catch (const TScriptCompileError& e) {
                // The header text is added to the message and the error is rethrown.
                throw TScriptCompileError{QStringLiteral("Function '%1': %2").arg(fd.Header, e.Text),
                                          e.Where};
            }
            // Native is the host's function; script routines have a Body instead, and only
            // registrations set Native here.
            r->Native = fd.Fn;
            // a registration without "overload" replaces the earlier ones of that name
            if (!r->Overload)
                s.Rs.clear();
            s.Rs.push_back(r);
        }
    }

    // Script routines of one name are always appended, so they form an overload group; a
    // registration without overload replaces the group. A name held by a non-routine symbol is
    // overwritten here, which is why ParseRoutine checks for that case first.
    void AddRoutine(TScriptRoutine* r) {
        const QString u = r->Name.toUpper();
        auto& scope = Scopes.back();
        auto it = scope.find(u);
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

    // The static type of a registered constant without type text: for example Int 5 gives Integer,
    // Int 3000000000 gives Int64, an object gives TObject when it is registered, and any other
    // kind gives Variant.
    TScriptType* TypeOfValue(const TScriptValue& v) {
        switch (v.Kind) {
        case VK::Int:
            return (v.I >= INT32_MIN && v.I <= INT32_MAX) ? tInteger : tInt64;
        case VK::Float:
            return tExtended;
        case VK::Bool:
            return tBoolean;
        case VK::Str:
            return tString;
        case VK::Obj:
            return tTObject ? tTObject : tPointer;
        default:
            return tVariant;
        }
    }

    // Marked as built before any text is parsed, so a nested call for the same class returns the
    // entry as it stands instead of parsing the class again. Each method and property text is
    // parsed once per compile.
    ClassInfo& Info(TScriptClass* cls) {
        ClassInfo& info = Infos[cls];
        if (info.Built)
            return info;
        info.Built = true;
        // Errors in a class's texts are positioned in a module named after the class in brackets.
        const QString mod = QStringLiteral("[") + cls->Name() + "]";
        for (const auto& m : cls->Methods()) {
            TScriptRoutine* r = nullptr;
            try {
                r = WithText(m.Decl, mod, [&] { return ParseHeading(cls); });
            } catch (const TScriptCompileError& e) {
                throw TScriptCompileError{QStringLiteral("%1.%2: %3").arg(cls->Name(), m.Decl, e.Text),
                                          e.Where};
            }
            r->Native = m.Fn;
            r->OwnerClass = cls;
            // Overloads of one method name are kept in declaration order; PickOverload weighs them
            // all.
            info.Methods[r->Name.toUpper()].push_back(r);
        }
        for (const auto& p : cls->Properties()) {
            PropInfo pi;
            pi.Def = &p;
            pi.Owner = cls;
            pi.Type = WithText(p.TypeText, mod, [&] { return ParseType(QString()); });
            if (!p.IndexText.isEmpty()) {
                // The index text reads like a parameter list without parentheses. "A, B: Integer;
                // C: String" gives IndexTypes Integer, Integer, String, one per bracket argument
                // Member will expect.
                WithText(p.IndexText, mod, [&] {
                    for (;;) {
                        std::vector<QString> names{ExpectIdent()};
                        while (Accept(T::Comma))
                            names.push_back(ExpectIdent());
                        Expect(T::Colon);
                        TScriptType* t = ParseType(QString());
                        for (size_t i = 0; i < names.size(); ++i)
                            pi.IndexTypes.push_back(t);
                        if (!Accept(T::Semicolon))
                            break;
                    }
                    return 0;
                });
            }
            // When several properties of one class are flagged as default, the last one wins.
            if (p.Default)
                info.Default = pi;
            info.Props.insert(p.Name.toUpper(), pi);
        }
        return info;
    }

    // The nearest class that declares the name wins, so a descendant's methods hide every ancestor
    // overload of that name; groups of different classes are never merged.
    const std::vector<TScriptRoutine*>* FindMethod(TScriptClass* cls, const QString& upper) {
        for (; cls; cls = cls->Parent()) {
            ClassInfo& ci = Info(cls);
            auto it = ci.Methods.constFind(upper);
            if (it != ci.Methods.constEnd())
                return &it.value();
        }
        return nullptr;
    }
    const PropInfo* FindProp(TScriptClass* cls, const QString& upper) {
        for (; cls; cls = cls->Parent()) {
            ClassInfo& ci = Info(cls);
            auto it = ci.Props.constFind(upper);
            if (it != ci.Props.constEnd())
                return &it.value();
        }
        return nullptr;
    }
    // The nearest class with a default property decides, as FindMethod does for methods.
    const PropInfo* FindDefault(TScriptClass* cls) {
        for (; cls; cls = cls->Parent()) {
            ClassInfo& ci = Info(cls);
            if (ci.Default)
                return &*ci.Default;
        }
        return nullptr;
    }

    // ---------------- types ----------------
    TScriptType* ParseType(const QString& name) {
        const TScriptPos where = Tok.Where;
        switch (Tok.Kind) {
        // Each enumeration name becomes a constant of the new type in the current scope, numbered
        // from 0. (Red, Green, Blue) gives Low 0 and High 2, and Green holds 1.
        case T::LParen: {
            Next();
            TScriptType* t = NewType(K::Enum, name.isEmpty() ? QStringLiteral("enum") : name);
            int64_t i = 0;
            do {
                const QString n = ExpectIdent();
                t->EnumNames << n;
                Sym s;
                s.K = Sym::kConst;
                s.Type = t;
                s.Value = TScriptValue::Int(i++);
                Declare(n, s, where);
            } while (Accept(T::Comma));
            Expect(T::RParen);
            t->Low = 0;
            t->High = i - 1;
            return t;
        }
        case T::KwSet: {
            Next();
            Expect(T::KwOf);
            TScriptType* elem = ParseType(QString());
            // Set elements must be ordinal; Include and Exclude keep only ordinals from 0 to 255
            // at run time.
            if (!elem->IsOrdinal())
                Fail(QStringLiteral("Type mismatch"), where);
            TScriptType* t = NewType(K::Set, name.isEmpty() ? "set of " + elem->Name : name);
            t->Elem = elem;
            return t;
        }
        // Several dimensions become nested static arrays. The dimensions are wrapped from the last
        // one outwards, so array[1..2, 0..3] of Byte is an array 1..2 whose elements are arrays
        // 0..3 of Byte.
        case T::KwArray: {
            Next();
            if (Accept(T::LBracket)) {
                std::vector<std::pair<int64_t, int64_t>> dims;
                do {
                    const auto [lo, hi] = ParseRange();
                    dims.push_back({lo, hi});
                } while (Accept(T::Comma));
                Expect(T::RBracket);
                Expect(T::KwOf);
                TScriptType* elem = ParseType(QString());
                for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
                    TScriptType* t =
                        NewType(K::StaticArray, name.isEmpty() ? "array of " + elem->Name : name);
                    t->Elem = elem;
                    t->Low = it->first;
                    t->High = it->second;
                    elem = t;
                }
                return elem;
            }
            Expect(T::KwOf);
            // Every "array of const" shares the one open-array-of-Variant type made in
            // SetupSystem.
            if (Accept(T::KwConst))
                return tConstArray;
            TScriptType* elem = ParseType(QString());
            TScriptType* t = NewType(K::DynArray, name.isEmpty() ? "array of " + elem->Name : name);
            t->Elem = elem;
            return t;
        }
        // Names listed together share their type, and fields keep declaration order, which record
        // constants and FieldIndex rely on. The semicolon before end is optional.
        case T::KwRecord: {
            Next();
            TScriptType* t = NewType(K::Record, name.isEmpty() ? QStringLiteral("record") : name);
            while (Tok.Kind == T::Ident) {
                std::vector<QString> names{ExpectIdent()};
                while (Accept(T::Comma))
                    names.push_back(ExpectIdent());
                Expect(T::Colon);
                TScriptType* ft = ParseType(QString());
                for (auto& n : names)
                    t->Fields.push_back({n, ft});
                if (!Accept(T::Semicolon))
                    break;
            }
            Expect(T::KwEnd);
            return t;
        }
        // The signature is kept as a routine without a body owned by Prog.Routines. SameSignature
        // compares against it when procedure values are assigned, passed or called.
        case T::KwProcedure:
        case T::KwFunction: {
            // procedural type; "of object" adds nothing, as values of both kinds are script routines
            const bool isFunc = Tok.Kind == T::KwFunction;
            Next();
            auto sig = std::make_unique<TScriptRoutine>();
            sig->Name = name;
            sig->Where = where;
            if (Tok.Kind == T::LParen)
                sig->Params = ParseParams();
            if (isFunc) {
                Expect(T::Colon);
                sig->Result = ParseType(QString());
            }
            // The word after "of" is read and ignored.
            if (Accept(T::KwOf))
                ExpectIdent();
            TScriptType* t = NewType(K::Procedure, name.isEmpty() ? QStringLiteral("procedure") : name);
            t->Signature = sig.get();
            Prog.Routines.push_back(std::move(sig));
            return t;
        }
        // The target type is parsed and dropped; every pointer type is the single Pointer type.
        case T::Caret:
            Next();
            ParseType(QString());
            return tPointer;
        // A subrange of literals such as 1..10 becomes an integer type with Low 1 and High 10; a
        // one-character string bound counts as its code.
        case T::IntLit:
        case T::Minus:
        case T::StrLit: {
            const auto [lo, hi] = ParseRange();
            TScriptType* t = NewType(K::Integer, name.isEmpty() ? QStringLiteral("Integer") : name);
            t->Low = lo;
            t->High = hi;
            return t;
        }
        case T::Ident: {
            const Sym* s = Lookup(Tok.Upper);
            // A name that is a constant starts a subrange. For an enumeration constant the result
            // keeps the enumeration's names, so with (Red, Green, Blue), Green..Blue gives an enum
            // with Low 1 and High 2.
            if (s && s->K == Sym::kConst) {
                const auto [lo, hi] = ParseRange();
                TScriptType* t = NewType(s->Type->Kind == K::Enum ? K::Enum : K::Integer, name);
                if (s->Type->Kind == K::Enum)
                    t->EnumNames = s->Type->EnumNames;
                t->Low = lo;
                t->High = hi;
                return t;
            }
            if (!s || s->K != Sym::kType) {
                // In the script the unknown name is reported and tError is returned, so
                // declarations using it go on and their later uses stay silent; registration texts
                // still fail hard.
                if (!Soft())
                    Fail(QStringLiteral("Unknown type '%1'").arg(Tok.Text));
                Report(QStringLiteral("Unknown type '%1'").arg(Tok.Text), Tok.Where);
                Next();
                return tError;
            }
            TScriptType* t = s->Type;
            NoteClassUse(t);
            Next();
            // The length of string[N] is parsed and not kept; all strings share one type.
            if (t->Kind == K::String && Accept(T::LBracket)) { // string[N]
                ParseConstValue();
                Expect(T::RBracket);
            }
            return t;
        }
        default:
            break;
        }
        Fail(QStringLiteral("Type expected"), where);
    }

    // Records the class names a script uses, only when Debug is set and only while parsing the
    // script. Names are kept once, compared without case.
    void NoteClassUse(TScriptType* t) {
        if (Debug && InScript && t && t->Kind == K::Class && !UsedContains(t->Name))
            Owner->UsedClasses << t->Name;
    }
    bool UsedContains(const QString& n) const { return Owner->UsedClasses.contains(n, Qt::CaseInsensitive); }

    // A one-character string bound counts as its character code, and any other value as its
    // integer, which makes character and integer ranges uniform.
    std::pair<int64_t, int64_t> ParseRange() {
        const TScriptValue lo = ParseConstValue();
        Expect(T::DotDot);
        const TScriptValue hi = ParseConstValue();
        auto ord = [](const TScriptValue& v) {
            if (v.Kind == VK::Str && v.S.size() == 1)
                return static_cast<int64_t>(v.S[0].unicode());
            return v.ToInt();
        };
        return {ord(lo), ord(hi)};
    }

    // Parses below the relational level, so a following '=' is left for the caller, as in var X:
    // 1..9 = 3. The expression must be constant and is evaluated in an empty context. Evaluation
    // errors surface as EScriptError, which the recovery code reports.
    TScriptValue ParseConstValue() {
        const TScriptPos where = Tok.Where;
        TScriptExprPtr e = ParseExprAsValue(ParseSimple());
        if (!e->IsConst())
            Fail(QStringLiteral("Constant expression expected"), where);
        TScriptContext c;
        return e->Eval(c);
    }

    // ---------------- routine headings ----------------
    std::vector<TScriptParam> ParseParams() {
        std::vector<TScriptParam> ps;
        Expect(T::LParen);
        if (Accept(T::RParen))
            return ps;
        for (;;) {
            TScriptParamMode mode = TScriptParamMode::Value;
            if (Accept(T::KwVar))
                mode = TScriptParamMode::Var;
            else if (Accept(T::KwConst))
                mode = TScriptParamMode::Const;
            else if (IsWord("OUT") && PeekTok().Kind == T::Ident) {
                Next();
                mode = TScriptParamMode::Out;
            }
            std::vector<QString> names{ExpectIdent()};
            while (Accept(T::Comma))
                names.push_back(ExpectIdent());
            TScriptType* type = nullptr;
            if (Accept(T::Colon)) {
                if (Tok.Kind == T::KwArray) {
                    Next();
                    Expect(T::KwOf);
                    if (Accept(T::KwConst)) {
                        type = tConstArray;
                    } else {
                        TScriptType* elem = ParseType(QString());
                        type = NewType(K::OpenArray, "array of " + elem->Name);
                        type->Elem = elem;
                    }
                } else {
                    type = ParseType(QString());
                }
            } else if (mode == TScriptParamMode::Value) {
                Fail(QStringLiteral("Colon (':') expected"));
            }
            TScriptValue def;
            bool hasDef = false;
            if (Accept(T::Eq)) {
                def = ScriptConv::ConvertTo(ParseConstValue(), type);
                hasDef = true;
            }
            for (auto& n : names) {
                TScriptParam p;
                p.Name = n;
                p.Type = type;
                p.Mode = mode;
                p.HasDefault = hasDef;
                p.Default = def;
                ps.push_back(p);
            }
            if (Accept(T::RParen))
                break;
            Expect(T::Semicolon);
        }
        return ps;
    }

    // "procedure X(...)", "function F(...): T", "constructor Create(...)" with directives.
    TScriptRoutine* ParseHeading(TScriptClass* cls) {
        const TScriptPos where = Tok.Where;
        const bool isFunc = Tok.Kind == T::KwFunction;
        const bool isCtor = Tok.Kind == T::KwConstructor;
        if (Tok.Kind != T::KwProcedure && !isFunc && !isCtor)
            Fail(QStringLiteral("'PROCEDURE' expected"));
        Next();
        auto r = std::make_unique<TScriptRoutine>();
        r->Where = where;
        r->Name = ExpectIdent();
        r->IsConstructor = isCtor;
        if (Tok.Kind == T::LParen)
            r->Params = ParseParams();
        if (isFunc) {
            Expect(T::Colon);
            r->Result = ParseType(QString());
        }
        if (isCtor && cls)
            r->Result = ClassTypes.value(cls);
        Accept(T::Semicolon);
        ParseDirectives(r.get());
        Prog.Routines.push_back(std::move(r));
        return Prog.Routines.back().get();
    }

    // Directives may follow one another, each with an optional semicolon, so this loops until a
    // token is not a known directive. Calling-convention and inheritance words are read and
    // ignored. External skips everything up to the next semicolon.
    void ParseDirectives(TScriptRoutine* r) {
        for (;;) {
            if (IsWord("OVERLOAD"))
                r->Overload = true;
            if (IsWord("OVERLOAD") || IsWord("STDCALL") || IsWord("CDECL") || IsWord("REGISTER") ||
                IsWord("PASCAL") || IsWord("VIRTUAL") || IsWord("OVERRIDE") || IsWord("SAFECALL") ||
                IsWord("DYNAMIC") || IsWord("REINTRODUCE") || IsWord("INLINE")) {
                Next();
                Accept(T::Semicolon);
            } else if (IsWord("FORWARD")) {
                Next();
                r->Forward = true;
                Accept(T::Semicolon);
            } else if (IsWord("EXTERNAL")) {
                Next();
                r->External = true;
                while (Tok.Kind != T::Semicolon && Tok.Kind != T::Eof)
                    Next();
                Accept(T::Semicolon);
            } else {
                return;
            }
        }
    }

    // ---------------- expressions ----------------
    static int EnumIndex(const TScriptType* t, const QString& name) {
        for (int i = 0; i < t->EnumNames.size(); ++i)
            if (t->EnumNames[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    static bool IsIntType(const TScriptType* t) { return t->IsInteger(); }

    // Int64 or Cardinal on either side widens the arithmetic to Int64, so Cardinal + Integer is
    // computed in Int64 and values above INT32_MAX are not cut.
    TScriptType* IntResult(const TScriptType* a, const TScriptType* b) {
        if (a->Kind == K::Int64 || b->Kind == K::Int64 || a->Kind == K::Cardinal || b->Kind == K::Cardinal)
            return tInt64;
        return tInteger;
    }

    // -1 incompatible, 0 exact, larger is a looser match.
    int Compat(const TScriptExpr* e, const TScriptType* to) {
        const TScriptType* from = e->Type;
        if (!to)
            return e->Assignable() ? 1 : -1; // untyped parameter
        if (from == to)
            return 0;
        // A bracket list's final form depends on the target, so it fits any set, array or Variant
        // and is checked element by element in Coerce.
        if (dynamic_cast<const BracketExpr*>(e))
            return to->Kind == K::Set || to->IsArray() || to->Kind == K::Variant ? 1 : -1;
        if (to->Kind == K::Variant)
            return 3;
        if (from->Kind == K::Variant)
            return to->Kind == K::Record ? -1 : 3;
        if (to->IsInteger())
            return from->IsInteger() ? 1 : -1;
        if (to->Kind == K::Enum)
            return from->Kind == K::Enum && from->EnumNames == to->EnumNames ? 0 : -1;
        if (to->Kind == K::Char) {
            if (from->Kind == K::Char)
                return 0;
            // Single-character string literals are already Char constants, so this case covers
            // constant string expressions, accepted only when they evaluate to exactly one
            // character.
            if (from->Kind == K::String && e->IsConst()) {
                TScriptContext c;
                return const_cast<TScriptExpr*>(e)->EvalStr(c).size() == 1 ? 1 : -1;
            }
            return -1;
        }
        if (to->IsFloat())
            return from->IsFloat() ? 1 : from->IsInteger() ? 2 : -1;
        if (to->Kind == K::String)
            return from->Kind == K::String || from->Kind == K::Char ? 1 : -1;
        if (to->Kind == K::Boolean)
            return from->Kind == K::Boolean ? 0 : -1;
        if (to->Kind == K::Class) {
            if (from->Kind == K::Nil)
                return 1;
            // A class fits its own type and every ancestor's, so a TStringList goes wherever a
            // TObject is expected.
            if (from->Kind == K::Class)
                return from->Class->InheritsFrom(to->Class) ? 1 : -1;
            return from->Kind == K::Pointer ? 2 : -1;
        }
        if (to->Kind == K::Pointer)
            return from->Kind == K::Class || from->Kind == K::Nil || from->Kind == K::Pointer ? 1 : -1;
        if (to->Kind == K::Set)
            return from->Kind == K::Set ? 1 : -1;
        if (to->Kind == K::DynArray || to->Kind == K::OpenArray) {
            if (from->Kind == K::Nil && to->Kind == K::DynArray)
                return 1;
            if (!from->IsArray())
                return -1;
            // An open array of Variant accepts any array; other arrays need equal element types or
            // element kinds.
            if (to->Elem == tVariant && to->Kind == K::OpenArray)
                return 1;
            return from->Elem == to->Elem || (from->Elem && to->Elem && from->Elem->Kind == to->Elem->Kind)
                       ? 1
                       : -1;
        }
        if (to->Kind == K::Procedure) {
            if (from->Kind == K::Nil)
                return 1;
            return from->Kind == K::Procedure && SameSignature(from->Signature, to->Signature) ? 1 : -1;
        }
        if (to->Kind == K::Record || to->Kind == K::StaticArray)
            return from->Kind == to->Kind && from->Name == to->Name ? 0 : -1;
        return -1;
    }

    // Structural equality for signatures: classes by class, enums by their name lists, and
    // records, sets and procedural types by name. Arrays compare by element, and other kinds by
    // kind alone.
    static bool SameType(const TScriptType* a, const TScriptType* b) {
        if (a == b)
            return true;
        if (!a || !b || a->Kind != b->Kind)
            return false;
        switch (a->Kind) {
        case K::Class:
            return a->Class == b->Class;
        case K::Enum:
            return a->EnumNames == b->EnumNames;
        case K::Record:
        case K::Set:
        case K::Procedure:
            return a->Name == b->Name;
        case K::StaticArray:
        case K::DynArray:
        case K::OpenArray:
            return SameType(a->Elem, b->Elem);
        default:
            return true;
        }
    }
    // Procedure values fit a procedural type with the same parameters and result.
    static bool SameSignature(const TScriptRoutine* a, const TScriptRoutine* b) {
        if (!a || !b)
            return true;
        if (a->Params.size() != b->Params.size() || !SameType(a->Result, b->Result))
            return false;
        for (size_t i = 0; i < a->Params.size(); ++i)
            if (a->Params[i].ByRef() != b->Params[i].ByRef() ||
                !SameType(a->Params[i].Type, b->Params[i].Type))
                return false;
        return true;
    }

    // The value of a routine used as a procedure value (with @, or assigned by name).
    TScriptExprPtr RoutineValue(const Operand& o, const TScriptType* want, const TScriptPos& where) {
        if (o.K != Operand::Routines || o.Rs.empty() || o.E)
            Fail(QStringLiteral("Variable expected"), where);
        const TScriptRoutine* r = o.Rs.front();
        for (const TScriptRoutine* x : o.Rs)
            if (want && SameSignature(x, want->Signature))
                r = x;
        if (r->OwnerClass)
            Fail(QStringLiteral("Variable expected"), where);
        if (r->Level > 1)
            Fail(QStringLiteral("Local procedure '%1' cannot be used as a procedure value").arg(r->Name),
                 where);
        TScriptType* t = NewType(K::Procedure, want ? want->Name : QStringLiteral("procedure"));
        t->Signature = r;
        return N::ProcRef(r, t);
    }

    // Converts an expression to a target type or fails with "Type mismatch". A null target or the
    // very same type leaves the expression as it is. A bracket list is first built as a set or an
    // array. Compatible types then either keep the node, retag it or gain a Convert node.
    TScriptExprPtr Coerce(TScriptExprPtr e, TScriptType* to, const TScriptPos& where) {
        if (!to || e->Type == to)
            return e;
        if (auto* b = dynamic_cast<BracketExpr*>(e.get())) {
            // Set bounds are coerced to the set's element type, so ['a'..'z'] for a set of Char is
            // built from Char bounds.
            if (to->Kind == K::Set) {
                std::vector<std::pair<TScriptExprPtr, TScriptExprPtr>> items;
                for (auto& [lo, hi] : b->Items)
                    items.push_back(
                        {Coerce(std::move(lo), to->Elem ? to->Elem : lo->Type, where),
                         hi ? Coerce(std::move(hi), to->Elem ? to->Elem : hi->Type, where) : nullptr});
                return N::SetBuild(std::move(items), to);
            }
            // Arrays take single elements only, each coerced to the element type. For a Variant
            // target the items are coerced to Variant, built as an array of Variant and converted.
            if (to->IsArray() || to->Kind == K::Variant) {
                TScriptType* elem = to->IsArray() ? to->Elem : tVariant;
                std::vector<TScriptExprPtr> items;
                for (auto& [lo, hi] : b->Items) {
                    if (hi)
                        Fail(QStringLiteral("Type mismatch"), where);
                    items.push_back(Coerce(std::move(lo), elem, where));
                }
                TScriptType* at = to;
                if (to->Kind == K::Variant) {
                    at = tVarArray;
                    return N::Convert(N::ArrayBuild(std::move(items), at), to);
                }
                return N::ArrayBuild(std::move(items), at);
            }
            Fail(QStringLiteral("Type mismatch"), where);
        }
        if (Compat(e.get(), to) < 0)
            Fail(QStringLiteral("Type mismatch"), where);
        const TScriptType* from = e->Type;
        // Compat has already made sure the string is a constant of one character, so its code is
        // folded into a Char constant here.
        if (to->Kind == K::Char && from->Kind == K::String) {
            TScriptContext c;
            return N::Const(TScriptValue::Int(e->EvalStr(c)[0].unicode()), to);
        }
        // nil for a dynamic array or procedural type becomes that type's default value, not a nil
        // object.
        if (from->Kind == K::Nil && (to->Kind == K::DynArray || to->Kind == K::Procedure))
            return N::Const(ScriptConv::DefaultValue(to), to);
        // Class and pointer values are only retagged with the target type, with no run-time node;
        // a Pointer target keeps the source type so class information is not lost.
        if ((to->Kind == K::Class || to->Kind == K::Pointer) &&
            (from->Kind == K::Class || from->Kind == K::Nil || from->Kind == K::Pointer)) {
            if (to != tPointer)
                e->Type = to;
            return e;
        }
        if (to->IsArray() && from->IsArray())
            return e;
        if (to->Kind == K::Set && from->Kind == K::Set)
            return e;
        if ((to->IsValueAggregate()) && from->Kind == to->Kind)
            return e;
        if (to->Kind == K::Procedure)
            return e;
        // No node is needed when the target's range holds the source's. Byte to Integer stays as
        // it is, while Integer to Byte gets a Convert node.
        if (to->IsInteger() && from->IsInteger() && !NeedsWrap(from, to)) {
            return e;
        }
        return N::Convert(std::move(e), to);
    }
    // True when the target's ordinal range does not cover the source's, because its OrdLow is
    // higher or its OrdHigh lower.
    static bool NeedsWrap(const TScriptType* from, const TScriptType* to) {
        return to->OrdLow() > from->OrdLow() || to->OrdHigh() < from->OrdHigh();
    }

    TScriptExprPtr ParseExpr() { return ParseExprAsValue(ParseRelational()); }

    // Precedence from lowest: relational and 'is' here, then + - or xor in ParseSimple, then * /
    // div mod and shl shr 'as' in ParseTerm, and unary operators in ParseUnary. Each level loops,
    // so operators of one level group from the left.
    Operand ParseRelational() {
        Operand left = ParseSimple();
        for (;;) {
            N::Op op;
            switch (Tok.Kind) {
            case T::Eq:
                op = N::Op::Eq;
                break;
            case T::Ne:
                op = N::Op::Ne;
                break;
            case T::Lt:
                op = N::Op::Lt;
                break;
            case T::Le:
                op = N::Op::Le;
                break;
            case T::Gt:
                op = N::Op::Gt;
                break;
            case T::Ge:
                op = N::Op::Ge;
                break;
            case T::KwIn:
                op = N::Op::In;
                break;
            case T::KwIs:
                left = ParseClassOperator(std::move(left), [this](TScriptExprPtr l, TScriptType* ct) {
                    return N::IsClass(std::move(l), ct->Class, tBoolean);
                });
                continue;
            default:
                return left;
            }
            left = CombineWith(std::move(left), op, [this] { return ParseSimple(); });
        }
    }

    // Consumes a binary operator and combines left with the operand that the next level parses.
    template <typename F> Operand CombineWith(Operand left, N::Op op, F parseRight) {
        const TScriptPos where = Tok.Where;
        Next();
        Operand right = parseRight();
        return ValueOp(
            BinaryOp(op, ParseExprAsValue(std::move(left)), ParseExprAsValue(std::move(right)), where),
            where);
    }

    // "is" and "as": a class-typed value and a class type make the node that Make builds.
    template <typename Make> Operand ParseClassOperator(Operand left, Make make) {
        const TScriptPos where = Tok.Where;
        Next();
        TScriptExprPtr l = ParseExprAsValue(std::move(left));
        TScriptType* ct = ParseType(QString());
        CheckPoison(ct);
        if (ct->Kind != K::Class || l->Type->Kind != K::Class)
            Fail(QStringLiteral("Type mismatch"), where);
        return ValueOp(make(std::move(l), ct), where);
    }

    Operand ParseSimple() {
        Operand left = ParseTerm();
        for (;;) {
            N::Op op;
            switch (Tok.Kind) {
            case T::Plus:
                op = N::Op::Add;
                break;
            case T::Minus:
                op = N::Op::Sub;
                break;
            case T::KwOr:
                op = N::Op::Or;
                break;
            case T::KwXor:
                op = N::Op::Xor;
                break;
            default:
                return left;
            }
            left = CombineWith(std::move(left), op, [this] { return ParseTerm(); });
        }
    }

    Operand ParseTerm() {
        Operand left = ParseUnary();
        for (;;) {
            N::Op op;
            switch (Tok.Kind) {
            case T::Star:
                op = N::Op::Mul;
                break;
            case T::Slash:
                op = N::Op::Div;
                break;
            case T::KwDiv:
                op = N::Op::IntDiv;
                break;
            case T::KwMod:
                op = N::Op::Mod;
                break;
            case T::KwAnd:
                op = N::Op::And;
                break;
            case T::KwShl:
                op = N::Op::Shl;
                break;
            case T::KwShr:
                op = N::Op::Shr;
                break;
            case T::KwAs:
                left = ParseClassOperator(std::move(left), [](TScriptExprPtr l, TScriptType* ct) {
                    return N::AsClass(std::move(l), ct->Class, ct);
                });
                continue;
            default:
                return left;
            }
            left = CombineWith(std::move(left), op, [this] { return ParseUnary(); });
        }
    }

    // not accepts booleans, integers and variants. Unary minus widens integers narrower than Int64
    // to Integer first, so -B for a Byte is negated in Integer range. A unary plus is dropped.
    Operand ParseUnary() {
        const TScriptPos where = Tok.Where;
        if (Accept(T::KwNot)) {
            TScriptExprPtr e = ParseExprAsValue(ParseUnary());
            if (!(e->Type->Kind == K::Boolean || e->Type->IsInteger() || e->Type->Kind == K::Variant))
                Fail(QStringLiteral("Type mismatch"), where);
            return ValueOp(N::Not(std::move(e)), where);
        }
        if (Accept(T::Minus)) {
            TScriptExprPtr e = ParseExprAsValue(ParseUnary());
            if (!(e->Type->IsNumeric() || e->Type->Kind == K::Variant))
                Fail(QStringLiteral("Type mismatch"), where);
            if (e->Type->IsInteger() && e->Type->Kind != K::Int64)
                e = Coerce(std::move(e), tInteger, where);
            return ValueOp(N::Neg(std::move(e)), where);
        }
        if (Accept(T::Plus))
            return ParseUnary();
        if (Accept(T::At)) {
            // @ of a routine name makes a procedure value; @ of a procedural variable yields the
            // variable's value unchanged.
            Operand o = ParseDesignator();
            // @ of a procedural variable is the procedure value it holds
            if (o.K == Operand::Value && o.E->Type && o.E->Type->Kind == K::Procedure)
                return o;
            return ValueOp(RoutineValue(o, nullptr, where), where);
        }
        return ParseDesignator();
    }

    Operand ValueOp(TScriptExprPtr e, const TScriptPos& where) {
        Operand o;
        o.K = Operand::Value;
        o.E = std::move(e);
        o.Where = where;
        return o;
    }

    // Types a binary operation by trying, in order: in, sets, variants, strings and characters,
    // booleans, enumerations, reference-like values, and numbers. The node's last argument is the
    // type the operands are evaluated in; the result type is Boolean for comparisons.
    TScriptExprPtr BinaryOp(N::Op op, TScriptExprPtr l, TScriptExprPtr r, const TScriptPos& where) {
        TScriptType* a = l->Type;
        TScriptType* b = r->Type;
        const bool cmp = op >= N::Op::Eq && op <= N::Op::Ge;
        auto mismatch = [&]() { Fail(QStringLiteral("Type mismatch"), where); };
        // A bracket list on the right becomes a set of the left side's type, so c in ['a'..'z']
        // works for a Char c. The left side is evaluated as Int64 for the membership test.
        if (op == N::Op::In) {
            if (dynamic_cast<BracketExpr*>(r.get())) {
                TScriptType* st = NewType(K::Set, "set");
                st->Elem = a;
                r = Coerce(std::move(r), st, where);
            }
            if (r->Type->Kind != K::Set || !(a->IsOrdinal() || a->Kind == K::Variant))
                mismatch();
            TScriptType* st = r->Type;
            return N::Binary(op, Cast(std::move(l), tInt64, where), std::move(r), tBoolean, st);
        }
        const bool lb = dynamic_cast<BracketExpr*>(l.get()) != nullptr;
        const bool rb = dynamic_cast<BracketExpr*>(r.get()) != nullptr;
        // Both sides are coerced to the set type found on either side; two bare lists default to a
        // set of Integer. Only + - * = <> <= >= are allowed, so < and > on sets are rejected.
        if (lb || rb || a->Kind == K::Set || b->Kind == K::Set) {
            TScriptType* st = a->Kind == K::Set ? a : b->Kind == K::Set ? b : nullptr;
            if (!st) {
                st = NewType(K::Set, "set");
                st->Elem = tInteger;
            }
            l = Coerce(std::move(l), st, where);
            r = Coerce(std::move(r), st, where);
            if (!(op == N::Op::Add || op == N::Op::Sub || op == N::Op::Mul || op == N::Op::Eq ||
                  op == N::Op::Ne || op == N::Op::Le || op == N::Op::Ge))
                mismatch();
            return N::Binary(op, std::move(l), std::move(r), cmp ? tBoolean : st, st);
        }
        // One Variant operand makes the whole operation Variant, decided at run time.
        if (a->Kind == K::Variant || b->Kind == K::Variant) {
            l = Coerce(std::move(l), tVariant, where);
            r = Coerce(std::move(r), tVariant, where);
            return N::Binary(op, std::move(l), std::move(r), cmp ? tBoolean : tVariant, tVariant);
        }
        const bool aStr = a->Kind == K::String || a->Kind == K::Char;
        const bool bStr = b->Kind == K::String || b->Kind == K::Char;
        if (aStr && bStr) {
            // Two characters compare by code without becoming strings, while 'a' + 'b' is
            // concatenated as the string 'ab'.
            if (cmp && a->Kind == K::Char && b->Kind == K::Char)
                return N::Binary(op, std::move(l), std::move(r), tBoolean, tChar);
            if (!(op == N::Op::Add || cmp))
                mismatch();
            l = Coerce(std::move(l), tString, where);
            r = Coerce(std::move(r), tString, where);
            return N::Binary(op, std::move(l), std::move(r), cmp ? tBoolean : tString, tString);
        }
        if (a->Kind == K::Boolean && b->Kind == K::Boolean) {
            if (!(cmp || op == N::Op::And || op == N::Op::Or || op == N::Op::Xor))
                mismatch();
            return N::Binary(op, std::move(l), std::move(r), tBoolean, tBoolean);
        }
        // Enumerations may be compared (as integers) but not used in arithmetic, which falls
        // through to the numeric check and fails.
        if (a->Kind == K::Enum && b->Kind == K::Enum && cmp)
            return N::Binary(op, std::move(l), std::move(r), tBoolean, tInteger);
        // Objects, nil, pointers, procedure values and dynamic arrays compare only with = and <>,
        // as references.
        const bool aObj = a->Kind == K::Class || a->Kind == K::Nil || a->Kind == K::Pointer ||
                          a->Kind == K::Procedure || a->Kind == K::DynArray;
        const bool bObj = b->Kind == K::Class || b->Kind == K::Nil || b->Kind == K::Pointer ||
                          b->Kind == K::Procedure || b->Kind == K::DynArray;
        if (aObj && bObj) {
            if (op != N::Op::Eq && op != N::Op::Ne)
                mismatch();
            return N::Binary(op, std::move(l), std::move(r), tBoolean, tPointer);
        }
        if (!a->IsNumeric() || !b->IsNumeric())
            mismatch();
        // Integer operands stay integers except under '/', so 7 div 2 is 3 while 7 / 2 takes the
        // float path and gives 3.5.
        if (IsIntType(a) && IsIntType(b) && op != N::Op::Div) {
            TScriptType* rt = IntResult(a, b);
            l = Coerce(std::move(l), rt, where);
            r = Coerce(std::move(r), rt, where);
            return N::Binary(op, std::move(l), std::move(r), cmp ? tBoolean : rt, rt);
        }
        if (op == N::Op::IntDiv || op == N::Op::Mod || op == N::Op::And || op == N::Op::Or ||
            op == N::Op::Xor || op == N::Op::Shl || op == N::Op::Shr)
            mismatch();
        TScriptType* rt = tExtended;
        // Adding to or subtracting from a TDateTime keeps the TDateTime type, but the difference
        // of two TDateTime values is a plain Extended; the arithmetic itself is done in Extended.
        if (!cmp && (op == N::Op::Add || op == N::Op::Sub) &&
            (a->Kind == K::DateTime || b->Kind == K::DateTime) &&
            !(a->Kind == K::DateTime && b->Kind == K::DateTime && op == N::Op::Sub))
            rt = tDateTime;
        l = Coerce(std::move(l), tExtended, where);
        r = Coerce(std::move(r), tExtended, where);
        TScriptExprPtr n = N::Binary(op, std::move(l), std::move(r), cmp ? tBoolean : tExtended, tExtended);
        if (rt == tDateTime)
            n->Type = tDateTime;
        return n;
    }

    // Turns an operand into a value: routines without arguments are called here.
    // Also rejects procedure calls, which have no value.
    TScriptExprPtr ParseExprAsValue(Operand o) {
        TScriptExprPtr e = OperandExpr(o);
        if (!e->Type)
            Fail(QStringLiteral("Type mismatch"), o.Where);
        return e;
    }

    // Routine groups are called with an empty argument list, so PickOverload picks a routine whose
    // parameters all have defaults. A type name where a value is needed fails with "Variable
    // expected".
    TScriptExprPtr OperandExpr(Operand& o) {
        switch (o.K) {
        case Operand::Value:
            return std::move(o.E);
        case Operand::Routines: {
            std::vector<TScriptExprPtr> none;
            return CallRoutines(o, none, o.Where);
        }
        case Operand::MagicRoutine: {
            std::vector<TScriptExprPtr> none;
            TScriptExprPtr e = CallMagic(o.MagicId, o.Name, none, o.Where);
            if (!e)
                Fail(QStringLiteral("Invalid number of parameters"), o.Where);
            return e;
        }
        case Operand::TypeRef:
            Fail(QStringLiteral("Variable expected"), o.Where);
        }
        Fail(QStringLiteral("Syntax error"), o.Where);
    }

    Operand ParseFactor() {
        const TScriptPos where = Tok.Where;
        switch (Tok.Kind) {
        // Integer literals that fit 32 bits are typed Integer, others Int64; 3000000000 becomes an
        // Int64 constant.
        case T::IntLit: {
            const int64_t v = Tok.IntValue;
            Next();
            return ValueOp(
                N::Const(TScriptValue::Int(v), v >= INT32_MIN && v <= INT32_MAX ? tInteger : tInt64), where);
        }
        case T::FloatLit: {
            const long double v = Tok.FloatValue;
            Next();
            return ValueOp(N::Const(TScriptValue::Float(v), tExtended), where);
        }
        case T::StrLit: {
            const QString s = Tok.Text;
            Next();
            // A one-character literal becomes a Char constant holding the character's code; Coerce
            // and BinaryOp turn it back into a string where one is needed.
            if (s.size() == 1)
                return ValueOp(N::Const(TScriptValue::Int(s[0].unicode()), tChar), where);
            return ValueOp(N::Const(TScriptValue::Str(s), tString), where);
        }
        case T::KwNil:
            Next();
            return ValueOp(N::Const(TScriptValue::NilObject(), tNil), where);
        case T::LParen: {
            Next();
            TScriptExprPtr e = ParseExpr();
            Expect(T::RParen);
            return ValueOp(std::move(e), where);
        }
        // Typed Variant as a placeholder; what the list is becomes known only when Coerce meets a
        // target.
        case T::LBracket: {
            Next();
            auto b = std::make_unique<BracketExpr>();
            b->Type = tVariant;
            b->Where = where;
            if (!Accept(T::RBracket)) {
                do {
                    TScriptExprPtr lo = ParseExpr();
                    TScriptExprPtr hi;
                    if (Accept(T::DotDot))
                        hi = ParseExpr();
                    b->Items.push_back({std::move(lo), std::move(hi)});
                } while (Accept(T::Comma));
                Expect(T::RBracket);
            }
            return ValueOp(std::move(b), where);
        }
        case T::Ident:
            return ParseIdent();
        default:
            break;
        }
        Fail(QStringLiteral("Syntax error"), where);
    }

    // With subjects are tried first, innermost first. A record subject matches by field name; a
    // class subject matches a method or property of the class or its ancestors. Only when no
    // subject matches is the name looked up in the scopes.
    Operand ParseIdent() {
        const TScriptPos where = Tok.Where;
        const QString name = Tok.Text;
        const QString upper = Tok.Upper;
        // with blocks, innermost first
        for (auto it = Withs.rbegin(); it != Withs.rend(); ++it) {
            // a record is reached through a reference to it, an object through its value
            const bool isRecord = it->Type->Kind == K::Record;
            auto base = [&] {
                return it->Global ? N::GlobalVar(it->Slot, it->Type, isRecord)
                                  : N::LocalVar(it->Slot, it->Type, isRecord);
            };
            if (isRecord) {
                const int fi = it->Type->FieldIndex(name);
                if (fi >= 0) {
                    Next();
                    return ValueOp(N::Field(base(), fi, it->Type->Fields[static_cast<size_t>(fi)].Type),
                                   where);
                }
            } else if (FindMethod(it->Type->Class, upper) || FindProp(it->Type->Class, upper)) {
                Next();
                return Member(base(), name, where);
            }
        }
        const Sym* s = Lookup(upper);
        // An unknown name is reported once and poisoned, so later uses are silent, and the
        // statement ends without further messages.
        if (!s) {
            if (!Soft())
                Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
            Report(QStringLiteral("Unknown identifier '%1'").arg(name), where);
            DeclarePoison(name);
            throw TSilentAbort{};
        }
        Next();
        Operand o;
        o.Where = where;
        o.Name = name;
        switch (s->K) {
        case Sym::kVar:
            CheckPoison(s->Type);
            s->Used = true;
            o.E = VarNode(*s);
            o.E->Where = where;
            o.Plain = true;
            return o;
        case Sym::kConst:
            CheckPoison(s->Type);
            o.E = N::Const(s->Value, s->Type);
            return o;
        case Sym::kType:
            NoteClassUse(s->Type);
            o.K = Operand::TypeRef;
            o.Type = s->Type;
            return o;
        case Sym::kRoutines:
            // Lookup returns a const pointer, but the symbol lives in a mutable scope; its pending
            // host headers are parsed now, on first use.
            ResolvePending(const_cast<Sym&>(*s));
            if (s->Rs.empty()) // its registration failed, which was reported
                throw TSilentAbort{};
            o.K = Operand::Routines;
            o.Rs = s->Rs;
            return o;
        case Sym::kLabel:
            Fail(QStringLiteral("Syntax error"), where);
        case Sym::kMagic:
            o.K = Operand::MagicRoutine;
            o.MagicId = s->MagicId;
            return o;
        }
        Fail(QStringLiteral("Syntax error"), where);
    }

    // A variable: global, of the routine being compiled, or of an enclosing routine.
    TScriptExprPtr VarNode(const Sym& s) {
        if (s.Global)
            return N::GlobalVar(s.Slot, s.Type);
        if (!Cur || s.Level == Cur->Level)
            return N::LocalVar(s.Slot, s.Type, s.ByRef);
        return N::OuterVar(s.Level, s.Slot, s.Type, s.ByRef);
    }

    // obj.Name: a property or a method group.
    Operand Member(TScriptExprPtr obj, const QString& name, const TScriptPos& where) {
        TScriptClass* cls = obj->Type->Class;
        const QString upper = name.toUpper();
        if (const auto* ms = FindMethod(cls, upper)) {
            Operand o;
            o.K = Operand::Routines;
            o.Rs = *ms;
            o.E = std::move(obj);
            o.Where = where;
            o.Name = name;
            return o;
        }
        if (const PropInfo* pi = FindProp(cls, upper)) {
            auto p = std::make_unique<PropNode>();
            p->Type = pi->Type;
            p->Where = where;
            p->Info = *pi;
            p->Name = name;
            p->Obj = std::move(obj);
            if (!pi->IndexTypes.empty()) {
                Expect(T::LBracket);
                for (size_t i = 0; i < pi->IndexTypes.size(); ++i) {
                    if (i)
                        Expect(T::Comma);
                    p->Index.push_back(Coerce(ParseExpr(), pi->IndexTypes[i], where));
                }
                Expect(T::RBracket);
            }
            return ValueOp(std::move(p), where);
        }
        Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
    }

    // Applies selectors to the first factor until none follows: .name, [index] and (args) each
    // replace the operand, and ^ is skipped. The loop returns when a token is not a selector, or
    // when parentheses follow something that is not callable or a type.
    Operand ParseDesignator() {
        Operand o = ParseFactor();
        for (;;) {
            const TScriptPos where = Tok.Where;
            if (Tok.Kind == T::Dot) {
                Next();
                const QString name = ExpectIdent();
                // A name after a type is either a class method, marked with the class for
                // constructor calls such as TStringList.Create, or a qualified enumeration name
                // that becomes a constant.
                if (o.K == Operand::TypeRef) {
                    if (o.Type->Kind == K::Class) {
                        const auto* ms = FindMethod(o.Type->Class, name.toUpper());
                        if (!ms)
                            Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
                        Operand m;
                        m.K = Operand::Routines;
                        m.Rs = *ms;
                        m.CtorClass = o.Type->Class;
                        m.Where = where;
                        m.Name = name;
                        o = std::move(m);
                        continue;
                    }
                    if (o.Type->Kind == K::Enum) {
                        const int i = EnumIndex(o.Type, name);
                        if (i < 0)
                            Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
                        o = ValueOp(N::Const(TScriptValue::Int(i), o.Type), where);
                        continue;
                    }
                    Fail(QStringLiteral("Syntax error"), where);
                }
                TScriptExprPtr e = ParseExprAsValue(std::move(o));
                if (e->Type->Kind == K::Record) {
                    const int fi = e->Type->FieldIndex(name);
                    if (fi < 0)
                        Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
                    TScriptType* ft = e->Type->Fields[static_cast<size_t>(fi)].Type;
                    CheckPoison(ft);
                    o = ValueOp(N::Field(std::move(e), fi, ft), where);
                    continue;
                }
                if (e->Type->Kind == K::Class) {
                    o = Member(std::move(e), name, where);
                    continue;
                }
                Fail(QStringLiteral("Record, class or object type expected"), where);
            }
            // a[i, j] is read as a[i][j]: after each comma the next index applies to the result so
            // far. Strings give a character, arrays index with an Int64, and variants index at run
            // time. A class applies its default property, which reads all its index arguments and
            // the closing bracket itself.
            if (Tok.Kind == T::LBracket) {
                Next();
                TScriptExprPtr e = ParseExprAsValue(std::move(o));
                for (;;) {
                    TScriptType* t = e->Type;
                    if (t->Kind == K::String) {
                        auto se = std::make_unique<StrElemExpr>();
                        se->Type = tChar;
                        se->Idx = Coerce(ParseExpr(), tInteger, where);
                        se->Str = std::move(e);
                        e = std::move(se);
                    } else if (t->IsArray()) {
                        CheckPoison(t->Elem);
                        TScriptExprPtr idx = ParseExpr();
                        if (!idx->Type->IsOrdinal() && idx->Type->Kind != K::Variant)
                            Fail(QStringLiteral("Type mismatch"), where);
                        e = N::Index(std::move(e), Cast(std::move(idx), tInt64, where), t->Elem);
                    } else if (t->Kind == K::Variant) {
                        e = N::VariantIndex(std::move(e), Coerce(ParseExpr(), tInt64, where), tVariant);
                    } else if (t->Kind == K::Class) {
                        const PropInfo* pi = FindDefault(t->Class);
                        if (!pi)
                            Fail(QStringLiteral("Class has no default property"), where);
                        auto p = std::make_unique<PropNode>();
                        p->Type = pi->Type;
                        p->Where = where;
                        p->Info = *pi;
                        p->Name = pi->Def->Name;
                        p->Obj = std::move(e);
                        for (size_t i = 0; i < pi->IndexTypes.size(); ++i) {
                            if (i)
                                Expect(T::Comma);
                            p->Index.push_back(Coerce(ParseExpr(), pi->IndexTypes[i], where));
                        }
                        e = std::move(p);
                        if (Accept(T::RBracket))
                            break;
                        Fail(QStringLiteral("']' expected"));
                    } else {
                        Fail(QStringLiteral("Array type required"), where);
                    }
                    e->Where = where;
                    if (Accept(T::Comma))
                        continue;
                    Expect(T::RBracket);
                    break;
                }
                o = ValueOp(std::move(e), where);
                continue;
            }
            if (Tok.Kind == T::LParen) {
                // A type followed by parentheses is a cast such as Integer(x); exactly one
                // argument is read.
                if (o.K == Operand::TypeRef) {
                    Next();
                    TScriptExprPtr arg = ParseExpr();
                    Expect(T::RParen);
                    o = ValueOp(Cast(std::move(arg), o.Type, where), where);
                    continue;
                }
                if (o.K == Operand::Routines || o.K == Operand::MagicRoutine) {
                    Next();
                    if (o.K == Operand::MagicRoutine) {
                        std::vector<TScriptExprPtr> args = ParseArgsUntilParen(true);
                        TScriptExprPtr e = CallMagic(o.MagicId, o.Name, args, o.Where);
                        if (!e)
                            Fail(QStringLiteral("Invalid number of parameters"), o.Where);
                        o = ValueOp(std::move(e), o.Where);
                        continue;
                    }
                    std::vector<TScriptExprPtr> args = ParseArgsUntilParen();
                    o = ValueOp(CallRoutines(o, args, o.Where), o.Where);
                    continue;
                }
                // A procedural variable followed by parentheses is called through its value and
                // checked against its signature.
                if (o.K == Operand::Value && o.E->Type && o.E->Type->Kind == K::Procedure) {
                    Next();
                    std::vector<TScriptExprPtr> args = ParseArgsUntilParen();
                    o = ValueOp(CallProcValue(std::move(o.E), args, where), where);
                    continue;
                }
                return o;
            }
            if (Tok.Kind == T::Caret) {
                Next();
                continue;
            }
            return o;
        }
    }

    // Built-ins such as High(Integer) also take a type.
    std::vector<TScriptExprPtr> ParseArgsUntilParen(bool typesAllowed = false) {
        std::vector<TScriptExprPtr> args;
        if (Accept(T::RParen))
            return args;
        do {
            if (typesAllowed && Tok.Kind == T::Ident) {
                const Sym* s = Lookup(Tok.Upper);
                if (s && s->K == Sym::kType && (PeekTok().Kind == T::RParen || PeekTok().Kind == T::Comma)) {
                    Next();
                    args.push_back(N::Const(ScriptConv::DefaultValue(s->Type), s->Type));
                    continue;
                }
            }
            const TScriptPos where = Tok.Where;
            // A routine that cannot be called without arguments, standing alone as an argument, is
            // passed as a procedure value instead of being called.
            Operand o = ParseRelational();
            // a routine that cannot be called without arguments is passed as a procedure value
            if (o.K == Operand::Routines && !o.E && NeedsArguments(o.Rs) &&
                (Tok.Kind == T::Comma || Tok.Kind == T::RParen))
                args.push_back(RoutineValue(o, nullptr, where));
            else
                args.push_back(ParseExprAsValue(std::move(o)));
            args.back()->Where = where;
        } while (Accept(T::Comma));
        Expect(T::RParen);
        return args;
    }

    // True when every overload has at least one parameter without a default.
    static bool NeedsArguments(const std::vector<TScriptRoutine*>& rs) {
        return std::all_of(rs.begin(), rs.end(), [](const TScriptRoutine* r) {
            return std::any_of(r->Params.begin(), r->Params.end(),
                               [](const TScriptParam& p) { return !p.HasDefault; });
        });
    }

    // An explicit cast T(x). A class target takes class, nil and pointer values by retagging, and
    // variants or integers through a Convert node. Ordinal targets accept ordinals, variants, one
    // string-to-Char case, and classes or pointers by address. Anything else follows Coerce's
    // rules.
    TScriptExprPtr Cast(TScriptExprPtr e, TScriptType* to, const TScriptPos& where) {
        TScriptType* from = e->Type;
        if (to->Kind == K::Class) {
            if (from->Kind != K::Class && from->Kind != K::Nil && from->Kind != K::Pointer &&
                from->Kind != K::Variant && !from->IsInteger())
                Fail(QStringLiteral("Invalid type cast"), where);
            if (from->Kind == K::Variant || from->IsInteger())
                return N::Convert(std::move(e), to);
            e->Type = to;
            return e;
        }
        if (to->IsOrdinal()) {
            if (from->IsOrdinal()) {
                // A Boolean is first turned into 0 or 1 as an Integer, so Integer(True) is 1
                // before conversion to the target.
                if (from->Kind == K::Boolean) {
                    TScriptExpr* inner = e.get();
                    e = N::Lambda(
                        [inner](TScriptContext& c) { return TScriptValue::Int(inner->EvalBool(c) ? 1 : 0); },
                        tInteger, Keep(std::move(e)));
                }
                if (to->Kind == K::Boolean)
                    return N::Convert(std::move(e), to);
                auto n = N::Convert(std::move(e), to);
                return n;
            }
            if (from->Kind == K::Variant || (from->Kind == K::String && to->Kind == K::Char))
                return N::Convert(std::move(e), to);
            // An object or pointer is cast to an ordinal by taking the address of its shared data
            // and wrapping it to the target type.
            if (from->Kind == K::Class || from->Kind == K::Pointer) {
                TScriptExpr* inner = e.get();
                return N::Lambda(
                    [inner, to](TScriptContext& c) {
                        const TScriptValue v = inner->Eval(c);
                        return TScriptValue::Int(ScriptConv::WrapToType(
                            static_cast<int64_t>(reinterpret_cast<intptr_t>(v.P.get())), to->Kind));
                    },
                    to, Keep(std::move(e)));
            }
            Fail(QStringLiteral("Invalid type cast"), where);
        }
        return Coerce(std::move(e), to, where);
    }

    static std::vector<TScriptExprPtr> Keep(TScriptExprPtr e) {
        std::vector<TScriptExprPtr> v;
        v.push_back(std::move(e));
        return v;
    }

    // Routines with fewer parameters than arguments are skipped, and parameters left without
    // arguments need defaults. By-reference parameters need assignable arguments, and the lowest
    // total Compat score wins. A tie keeps the earlier routine. With F(Integer) and F(Extended), a
    // Byte argument scores 1 against 2, so F(Integer) is chosen.
    TScriptRoutine* PickOverload(const std::vector<TScriptRoutine*>& rs, std::vector<TScriptExprPtr>& args,
                                 const TScriptPos& where) {
        TScriptRoutine* best = nullptr;
        int bestScore = INT32_MAX;
        for (TScriptRoutine* r : rs) {
            if (args.size() > r->Params.size())
                continue;
            bool ok = true;
            int score = 0;
            for (size_t i = 0; i < r->Params.size() && ok; ++i) {
                const TScriptParam& p = r->Params[i];
                if (i >= args.size()) {
                    ok = p.HasDefault;
                    continue;
                }
                const int c = Compat(args[i].get(), p.Type);
                if (c < 0)
                    ok = false;
                score += c;
                if (p.ByRef() && !args[i]->Assignable())
                    ok = false;
            }
            if (ok && score < bestScore) {
                best = r;
                bestScore = score;
            }
        }
        if (!best) {
            // A group of one gets a specific message: wrong count, an argument that is not a
            // variable, or otherwise a type mismatch.
            if (rs.size() == 1) {
                TScriptRoutine* r = rs.front();
                size_t required = 0;
                for (auto& p : r->Params)
                    if (!p.HasDefault)
                        ++required;
                if (args.size() < required || args.size() > r->Params.size())
                    Fail(QStringLiteral("Invalid number of parameters"), where);
                for (size_t i = 0; i < args.size(); ++i)
                    if (r->Params[i].ByRef() && !args[i]->Assignable())
                        Fail(QStringLiteral("Variable expected"), args[i]->Where);
                Fail(QStringLiteral("Type mismatch"), where);
            }
            Fail(QStringLiteral(
                     "There is no overloaded version of '%1' that can be called with these arguments")
                     .arg(rs.front()->Name),
                 where);
        }
        return best;
    }

    // Calls through a procedure value, checked against its procedural type.
    TScriptExprPtr CallProcValue(TScriptExprPtr proc, std::vector<TScriptExprPtr>& args,
                                 const TScriptPos& where) {
        // Calls through a procedure value allow no defaults, so the argument count must equal the
        // signature's. By-reference arguments must be variables that match closely (score 0 or 1,
        // or the same type, or a Variant parameter); value arguments are coerced.
        const TScriptRoutine* sig = proc->Type->Signature;
        if (!sig)
            Fail(QStringLiteral("Type mismatch"), where);
        if (args.size() != sig->Params.size())
            Fail(QStringLiteral("Invalid number of parameters"), where);
        std::vector<TScriptExprPtr> final;
        for (size_t i = 0; i < args.size(); ++i) {
            const TScriptParam& p = sig->Params[i];
            if (p.ByRef()) {
                if (!args[i]->Assignable())
                    Fail(QStringLiteral("Variable expected"), args[i]->Where);
                const int fit = p.Type ? Compat(args[i].get(), p.Type) : 0;
                if (fit < 0 || (args[i]->Type != p.Type && fit > 1 && p.Type->Kind != K::Variant))
                    Fail(QStringLiteral("Type mismatch"), where);
                final.push_back(std::move(args[i]));
            } else {
                final.push_back(Coerce(std::move(args[i]), p.Type, where));
            }
        }
        auto call = N::ProcCall(std::move(proc), std::move(final), sig, sig->Result ? sig->Result : tVariant);
        call->Where = where;
        if (!sig->Result)
            call->Type = nullptr;
        return call;
    }

    // Checks the chosen routine for poisoned types and requires an object for methods other than
    // constructors. Missing trailing arguments are filled with default constants. By-reference
    // arguments are passed as they are, and value arguments are coerced. A null result type makes
    // the call a procedure with no value.
    TScriptExprPtr CallRoutines(Operand& o, std::vector<TScriptExprPtr>& args, const TScriptPos& where) {
        TScriptRoutine* r = PickOverload(o.Rs, args, where);
        CheckPoison(r->Result);
        for (const auto& p : r->Params)
            CheckPoison(p.Type);
        if (r->OwnerClass && !o.E && !r->IsConstructor)
            Fail(QStringLiteral("Method needs an object"), where);
        std::vector<TScriptExprPtr> final;
        for (size_t i = 0; i < r->Params.size(); ++i) {
            const TScriptParam& p = r->Params[i];
            if (i >= args.size()) {
                final.push_back(N::Const(p.Default, p.Type));
                continue;
            }
            if (p.ByRef()) {
                // A by-reference argument is passed without conversion, so anything looser than a
                // same-family match (score above 1) is refused unless the parameter is Variant.
                if (p.Type && args[i]->Type != p.Type && Compat(args[i].get(), p.Type) > 1 &&
                    p.Type->Kind != K::Variant)
                    Fail(QStringLiteral("Type mismatch"), where);
                final.push_back(std::move(args[i]));
            } else {
                final.push_back(Coerce(std::move(args[i]), p.Type, where));
            }
        }
        TScriptType* rt = r->Result;
        // A constructor reached through a class name yields that class, so TStringList.Create has
        // type TStringList even when Create is registered on an ancestor.
        if (r->IsConstructor && o.CtorClass)
            rt = ClassTypes.value(o.CtorClass, rt);
        TScriptExprPtr self = (r->OwnerClass && !r->IsConstructor) ? std::move(o.E) : nullptr;
        auto call = N::Call(r, std::move(final), std::move(self), rt ? rt : tVariant, o.CtorClass);
        call->Where = where;
        if (!rt)
            call->Type = nullptr;
        return call;
    }

    // ---------------- built-ins with compile-time typing ----------------
    TScriptExprPtr CallMagic(int id, const QString& name, std::vector<TScriptExprPtr>& args,
                             const TScriptPos& where) {
        auto argc = [&](size_t lo, size_t hi) {
            if (args.size() < lo || args.size() > hi)
                Fail(QStringLiteral("Invalid number of parameters"), where);
        };
        auto lvalue = [&](size_t i) {
            if (!args[i]->Assignable())
                Fail(QStringLiteral("Variable expected"), where);
        };
        auto L = [&](std::function<TScriptValue(TScriptContext&)> fn, TScriptType* t, size_t keepFrom = 0) {
            std::vector<TScriptExprPtr> keep;
            for (size_t i = keepFrom; i < args.size(); ++i)
                keep.push_back(std::move(args[i]));
            return N::Lambda(std::move(fn), t, std::move(keep));
        };
        switch (id) {
        case mInc:
        case mDec: {
            argc(1, 2);
            lvalue(0);
            TScriptType* t = args[0]->Type;
            if (!t->IsOrdinal() && t->Kind != K::Variant)
                Fail(QStringLiteral("Type mismatch"), where);
            if (args.size() == 1)
                args.push_back(N::Const(TScriptValue::Int(1), tInteger));
            // A coerced argument is released and put back into args so that L moves it into the
            // lambda node; the closure keeps only the raw pointer.
            TScriptExpr* target = args[0].get();
            TScriptExpr* by = Coerce(std::move(args[1]), tInt64, where).release();
            args[1].reset(by);
            const int sign = id == mInc ? 1 : -1;
            const K kind = t->Kind;
            return L(
                [target, by, sign, kind](TScriptContext& c) {
                    const int64_t d = by->EvalInt(c);
                    TScriptValue* v = target->Ref(c);
                    if (kind == K::Variant) {
                        *v = ScriptConv::VariantBinary(0, *v, TScriptValue::Int(sign * d));
                        return TScriptValue();
                    }
                    // The step is added as unsigned 64-bit numbers, so overflow is defined, and
                    // WrapToType then brings the sum into the variable's type; variant targets go
                    // through VariantBinary instead.
                    const int64_t cur = v->ToInt();
                    v->Kind = VK::Int;
                    v->I = ScriptConv::WrapToType(
                        static_cast<int64_t>(static_cast<uint64_t>(cur) + static_cast<uint64_t>(sign * d)),
                        kind);
                    return TScriptValue();
                },
                nullptr);
        }
        case mLength: {
            argc(1, 1);
            // a character is held as its code: it counts as a one-character string
            if (args[0]->Type->Kind == K::Char)
                args[0] = Coerce(std::move(args[0]), tString, where);
            TScriptExpr* a = args[0].get();
            const K kind = a->Type->Kind;
            if (kind == K::String)
                return L([a](TScriptContext& c) { return TScriptValue::Int(a->EvalStr(c).size()); },
                         tInteger);
            if (a->Type->IsArray() || kind == K::Variant)
                return L(
                    [a](TScriptContext& c) {
                        const TScriptValue v = a->Eval(c);
                        const TScriptValue& d = v.Kind == VK::Ref ? *v.R : v;
                        if (d.Kind == VK::Str)
                            return TScriptValue::Int(d.S.size());
                        // A nil or non-array value has length 0.
                        if (d.Kind != VK::Array || !d.P)
                            return TScriptValue::Int(0);
                        return TScriptValue::Int(static_cast<int64_t>(d.ArrayData()->Items.size()));
                    },
                    tInteger);
            Fail(QStringLiteral("Type mismatch"), where);
        }
        case mHigh:
        case mLow: {
            argc(1, 1);
            TScriptType* t = args[0]->Type;
            // Static arrays give their declared bounds as constants. Dynamic and open arrays are
            // measured at run time: Low is 0, and High is length - 1, or -1 when empty. For
            // strings Low is 1 and High is the length. An ordinal type gives its range, typed
            // Int64 for Int64 and Cardinal.
            if (t->Kind == K::StaticArray)
                return N::Const(TScriptValue::Int(id == mHigh ? t->High : t->Low), tInteger);
            if (t->Kind == K::DynArray || t->Kind == K::OpenArray || t->Kind == K::String) {
                if (id == mLow)
                    return N::Const(TScriptValue::Int(t->Kind == K::String ? 1 : 0), tInteger);
                TScriptExpr* a = args[0].get();
                const bool str = t->Kind == K::String;
                return L(
                    [a, str](TScriptContext& c) {
                        if (str)
                            return TScriptValue::Int(a->EvalStr(c).size());
                        const TScriptValue v = a->Eval(c);
                        const TScriptValue& d = v.Kind == VK::Ref ? *v.R : v;
                        if (d.Kind != VK::Array || !d.P)
                            return TScriptValue::Int(-1);
                        return TScriptValue::Int(static_cast<int64_t>(d.ArrayData()->Items.size()) - 1);
                    },
                    tInteger);
            }
            if (t->IsOrdinal())
                return N::Const(TScriptValue::Int(id == mHigh ? t->OrdHigh() : t->OrdLow()),
                                t->Kind == K::Int64 || t->Kind == K::Cardinal ? tInt64 : t);
            Fail(QStringLiteral("Type mismatch"), where);
        }
        case mSetLength: {
            argc(2, 2);
            lvalue(0);
            TScriptExpr* a = args[0].get();
            TScriptExpr* n = Coerce(std::move(args[1]), tInt64, where).release();
            args[1].reset(n);
            TScriptType* t = a->Type;
            if (t->Kind == K::String)
                return L(
                    [a, n](TScriptContext& c) {
                        const int64_t len = n->EvalInt(c);
                        TScriptValue* v = a->Ref(c);
                        v->Kind = VK::Str;
                        // A string is padded with spaces or cut to the new length; a negative
                        // length gives an empty string.
                        v->S.resize(static_cast<qsizetype>(std::max<int64_t>(len, 0)), QChar(' '));
                        return TScriptValue();
                    },
                    nullptr);
            if (t->Kind != K::DynArray)
                Fail(QStringLiteral("Type mismatch"), where);
            TScriptType* elem = t->Elem;
            return L(
                [a, n, elem](TScriptContext& c) {
                    const int64_t len = n->EvalInt(c);
                    // Lengths outside 0 to 100000000 raise ERangeError before anything changes.
                    if (len < 0 || len > 100000000)
                        throw EScriptError(QStringLiteral("Out Of Range"), QStringLiteral("ERangeError"));
                    TScriptValue* v = a->Ref(c);
                    // A new array is built from a copy of the old items, so the old storage is
                    // never modified. New elements start at the element type's default value.
                    auto data = std::make_shared<TScriptArrayData>();
                    if (v->Kind == VK::Array && v->P)
                        data->Items = v->ArrayData()->Items;
                    const size_t old = data->Items.size();
                    data->Items.resize(static_cast<size_t>(len));
                    for (size_t i = old; i < data->Items.size(); ++i)
                        data->Items[i] = ScriptConv::DefaultValue(elem);
                    *v = TScriptValue::Array(std::move(data));
                    return TScriptValue();
                },
                nullptr);
        }
        case mOrd: {
            argc(1, 1);
            TScriptType* t = args[0]->Type;
            if (!t->IsOrdinal() && t->Kind != K::Variant)
                Fail(QStringLiteral("Type mismatch"), where);
            // Ord of a Boolean is a cast to 0 or 1; a constant argument is folded to a constant.
            if (t->Kind == K::Boolean)
                return Cast(std::move(args[0]), tInteger, where);
            TScriptExprPtr e = std::move(args[0]);
            TScriptType* rt = t->Kind == K::Int64 ? tInt64 : tInteger;
            if (e->IsConst()) {
                TScriptContext c;
                return N::Const(TScriptValue::Int(e->EvalInt(c)), rt);
            }
            TScriptExpr* a = e.get();
            auto r = N::Lambda([a](TScriptContext& c) { return TScriptValue::Int(a->EvalInt(c)); }, rt,
                               Keep(std::move(e)));
            return r;
        }
        case mChr: {
            argc(1, 1);
            TScriptExprPtr e = Coerce(std::move(args[0]), tInteger, where);
            return N::Convert(std::move(e), tChar);
        }
        case mSucc:
        case mPred: {
            argc(1, 1);
            TScriptType* t = args[0]->Type;
            if (!t->IsOrdinal())
                Fail(QStringLiteral("Type mismatch"), where);
            // Succ and Pred add or subtract 1 in Int64, then Convert brings the result back to the
            // argument's type.
            TScriptExprPtr e =
                N::Binary(id == mSucc ? N::Op::Add : N::Op::Sub, Cast(std::move(args[0]), tInt64, where),
                          N::Const(TScriptValue::Int(1), tInt64), tInt64, tInt64);
            return N::Convert(std::move(e), t);
        }
        case mInclude:
        case mExclude: {
            argc(2, 2);
            lvalue(0);
            TScriptType* st = args[0]->Type;
            if (st->Kind != K::Set)
                Fail(QStringLiteral("Type mismatch"), where);
            TScriptExpr* s = args[0].get();
            TScriptExpr* v = Coerce(std::move(args[1]), st->Elem, where).release();
            args[1].reset(v);
            const bool inc = id == mInclude;
            return L(
                [s, v, inc](TScriptContext& c) {
                    const int64_t x = v->EvalInt(c);
                    TScriptValue* cell = s->Ref(c);
                    // The set data is copied before one bit changes, so any other value sharing
                    // the old data keeps it. Elements outside 0 to 255 are not stored.
                    auto data = cell->Kind == VK::Set && cell->P
                                    ? std::make_shared<TScriptSetData>(*cell->SetData())
                                    : std::make_shared<TScriptSetData>();
                    if (x >= 0 && x < 256)
                        data->Bits.set(static_cast<size_t>(x), inc);
                    cell->Kind = VK::Set;
                    cell->P = std::move(data);
                    return TScriptValue();
                },
                nullptr);
        }
        case mAssigned: {
            argc(1, 1);
            TScriptExpr* a = args[0].get();
            return L(
                [a](TScriptContext& c) {
                    const TScriptValue v = a->Eval(c);
                    const TScriptValue& d = v.Kind == VK::Ref ? *v.R : v;
                    // True for a non-null value, and for an object only while its box is still
                    // alive.
                    return TScriptValue::Bool(d.P != nullptr && (d.Kind != VK::Obj || d.Box()->Alive));
                },
                tBoolean);
        }
        case mAbs:
        case mSqr: {
            argc(1, 1);
            TScriptType* t = args[0]->Type;
            if (t->IsInteger()) {
                TScriptType* rt = t->Kind == K::Int64 ? tInt64 : tInteger;
                TScriptExpr* a = Coerce(std::move(args[0]), rt, where).release();
                args[0].reset(a);
                const bool abs = id == mAbs;
                const K rk = rt->Kind;
                return L(
                    [a, abs, rk](TScriptContext& c) {
                        const int64_t x = a->EvalInt(c);
                        // Integer Abs and Sqr run in unsigned arithmetic and are wrapped to the
                        // result type, so negating the lowest value or squaring a large one wraps
                        // instead of overflowing.
                        const auto ux = static_cast<uint64_t>(x);
                        return TScriptValue::Int(ScriptConv::WrapToType(
                            abs ? (x < 0 ? static_cast<int64_t>(0 - ux) : x) : static_cast<int64_t>(ux * ux),
                            rk));
                    },
                    rt);
            }
            if (!t->IsFloat() && t->Kind != K::Variant)
                Fail(QStringLiteral("Type mismatch"), where);
            TScriptExpr* a = Coerce(std::move(args[0]), tExtended, where).release();
            args[0].reset(a);
            const bool abs = id == mAbs;
            return L(
                [a, abs](TScriptContext& c) {
                    const long double x = a->EvalFloat(c);
                    return TScriptValue::Float(abs ? std::fabs(x) : x * x);
                },
                tExtended);
        }
        case mCopy: {
            argc(2, 3);
            TScriptType* t = args[0]->Type;
            // Without a count, INT32_MAX is used, which takes everything to the end.
            if (args.size() == 2)
                args.push_back(N::Const(TScriptValue::Int(INT32_MAX), tInteger));
            TScriptExpr* from = Coerce(std::move(args[1]), tInt64, where).release();
            args[1].reset(from);
            TScriptExpr* cnt = Coerce(std::move(args[2]), tInt64, where).release();
            args[2].reset(cnt);
            if (t->Kind == K::DynArray || t->Kind == K::OpenArray) {
                TScriptExpr* a = args[0].get();
                TScriptType* rt = t;
                if (t->Kind == K::OpenArray) {
                    rt = NewType(K::DynArray, "array of " + t->Elem->Name);
                    rt->Elem = t->Elem;
                }
                return L(
                    [a, from, cnt](TScriptContext& c) {
                        const TScriptValue v = a->Eval(c);
                        const int64_t f = from->EvalInt(c), n = cnt->EvalInt(c);
                        auto data = std::make_shared<TScriptArrayData>();
                        if (v.Kind == VK::Array && v.P) {
                            const auto& items = v.ArrayData()->Items;
                            const int64_t size = static_cast<int64_t>(items.size());
                            // Array copies start at 0 and are clipped to the array: Copy(A, 1, 2)
                            // of five items gives items 1 and 2, and a start past the end gives an
                            // empty array.
                            const int64_t s = std::clamp<int64_t>(f, 0, size);
                            const int64_t e = std::clamp<int64_t>(s + std::max<int64_t>(n, 0), s, size);
                            data->Items.assign(items.begin() + s, items.begin() + e);
                        }
                        return TScriptValue::Array(std::move(data));
                    },
                    rt);
            }
            TScriptExpr* a = Coerce(std::move(args[0]), tString, where).release();
            args[0].reset(a);
            return L(
                [a, from, cnt](TScriptContext& c) {
                    const QString s = a->EvalStr(c);
                    int64_t f = from->EvalInt(c);
                    int64_t n = cnt->EvalInt(c);
                    // String copies start at 1. Copy('abcdef', 2, 3) gives 'bcd'; a start below 1
                    // counts as 1, and a start past the end or a count of 0 or less gives ''.
                    if (f < 1)
                        f = 1;
                    if (f > s.size() || n <= 0)
                        return TScriptValue::Str(QString());
                    n = std::min<int64_t>(n, s.size() - f + 1);
                    return TScriptValue::Str(s.mid(static_cast<qsizetype>(f - 1), static_cast<qsizetype>(n)));
                },
                tString);
        }
        case mDelete: {
            argc(3, 3);
            lvalue(0);
            if (args[0]->Type->Kind != K::String)
                Fail(QStringLiteral("Type mismatch"), where);
            TScriptExpr* a = args[0].get();
            TScriptExpr* from = Coerce(std::move(args[1]), tInt64, where).release();
            args[1].reset(from);
            TScriptExpr* cnt = Coerce(std::move(args[2]), tInt64, where).release();
            args[2].reset(cnt);
            return L(
                [a, from, cnt](TScriptContext& c) {
                    const int64_t f = from->EvalInt(c), n = cnt->EvalInt(c);
                    TScriptValue* v = a->Ref(c);
                    // Out-of-range starts or non-positive counts change nothing, and the count is
                    // clipped to the string, so Delete of 10 characters at 5 from 'abcdef' leaves
                    // 'abcd'.
                    if (f >= 1 && f <= v->S.size() && n > 0)
                        v->S.remove(static_cast<qsizetype>(f - 1),
                                    static_cast<qsizetype>(std::min<int64_t>(n, v->S.size() - f + 1)));
                    return TScriptValue();
                },
                nullptr);
        }
        case mInsert: {
            argc(3, 3);
            lvalue(1);
            if (args[1]->Type->Kind != K::String)
                Fail(QStringLiteral("Type mismatch"), where);
            TScriptExpr* src = Coerce(std::move(args[0]), tString, where).release();
            args[0].reset(src);
            TScriptExpr* dst = args[1].get();
            TScriptExpr* at = Coerce(std::move(args[2]), tInt64, where).release();
            args[2].reset(at);
            return L(
                [src, dst, at](TScriptContext& c) {
                    const QString s = src->EvalStr(c);
                    int64_t p = at->EvalInt(c);
                    TScriptValue* v = dst->Ref(c);
                    // The position is clamped to 1 .. length + 1, so inserting 'x' at 9 into 'ab'
                    // gives 'abx'.
                    if (p < 1)
                        p = 1;
                    if (p > v->S.size())
                        p = v->S.size() + 1;
                    v->S.insert(static_cast<qsizetype>(p - 1), s);
                    return TScriptValue();
                },
                nullptr);
        }
        case mSizeOf: {
            argc(1, 1);
            const K k = args[0]->Type->Kind;
            // SizeOf depends on the type kind alone; kinds not listed count as 4 bytes.
            int size = 4;
            switch (k) {
            case K::Int64:
            case K::Double:
            case K::Currency:
            case K::DateTime:
                size = 8;
                break;
            case K::Byte:
            case K::ShortInt:
            case K::Boolean:
                size = 1;
                break;
            case K::Word:
            case K::SmallInt:
            case K::Char:
                size = 2;
                break;
            case K::Extended:
                size = 10;
                break;
            case K::Variant:
                size = 16;
                break;
            default:
                break;
            }
            return N::Const(TScriptValue::Int(size), tInteger);
        }
        case mExit:
        case mBreak:
        case mContinue:
            Fail(QStringLiteral("'%1' is a statement").arg(name), where);
        default:
            break;
        }
        return nullptr;
    }

    // ---------------- statements ----------------
    TScriptStmtPtr ParseStatement() {
        const TScriptPos where = Tok.Where;
        TScriptStmtPtr s = ParseStatementInner();
        if (s)
            s->Where = where;
        return s;
    }

    // DirectList is read and reset before anything nested is parsed, so only a statement standing
    // directly in a list may carry a label. Ident or number followed by a colon is a label only
    // when declared as one.
    TScriptStmtPtr ParseStatementInner() {
        const TScriptPos where = Tok.Where;
        const int direct = DirectList;
        DirectList = -1;
        if ((Tok.Kind == T::Ident || Tok.Kind == T::IntLit) && PeekTok().Kind == T::Colon)
            if (const Sym* s = Lookup(LabelKey()); s && s->K == Sym::kLabel)
                return ParseLabelled(s->Slot, direct, where);
        switch (Tok.Kind) {
        case T::KwBegin:
            return ParseCompound();
        case T::KwIf: {
            Next();
            // Both branches are parsed as parts, so an error inside one skips only that branch.
            // The then branch also stops at else, which keeps the else branch parseable.
            TScriptExprPtr cond = CondExpr();
            Expect(T::KwThen);
            TScriptStmtPtr th = ParsePartStatement(true);
            TScriptStmtPtr el;
            if (Accept(T::KwElse))
                el = ParsePartStatement(false);
            return N::If(std::move(cond), std::move(th), std::move(el));
        }
        case T::KwWhile: {
            Next();
            TScriptExprPtr cond = CondExpr();
            Expect(T::KwDo);
            ++LoopDepth;
            TScriptStmtPtr body = ParseStatement();
            --LoopDepth;
            return N::While(std::move(cond), std::move(body));
        }
        case T::KwRepeat: {
            Next();
            // repeat counts as an open block so that recovery inside its body still finds the
            // matching until.
            ++Open;
            ++LoopDepth;
            std::vector<TScriptStmtPtr> list = ParseStatementList(T::KwUntil);
            --LoopDepth;
            Expect(T::KwUntil);
            --Open;
            TScriptExprPtr cond = CondExpr();
            return N::Repeat(N::Block(std::move(list)), std::move(cond));
        }
        case T::KwFor:
            return ParseFor();
        case T::KwCase:
            return ParseCase();
        case T::KwTry:
            return ParseTry();
        case T::KwWith:
            return ParseWith();
        case T::KwRaise: {
            Next();
            // raise with nothing after it gives a Raise node without an exception object; an
            // expression must be of class type.
            if (Tok.Kind == T::Semicolon || Tok.Kind == T::KwEnd || Tok.Kind == T::KwElse ||
                Tok.Kind == T::KwExcept || Tok.Kind == T::KwFinally || Tok.Kind == T::KwUntil)
                return N::Raise(nullptr);
            TScriptExprPtr e = ParseExpr();
            if (e->Type->Kind != K::Class)
                Fail(QStringLiteral("Class type expected"), where);
            return N::Raise(std::move(e));
        }
        case T::Semicolon:
        case T::KwEnd:
        case T::KwUntil:
        case T::KwExcept:
        case T::KwFinally:
        case T::KwElse:
            // An empty statement gives null, which statement lists leave out.
            return nullptr;
        case T::Ident:
            break;
        case T::LParen:
            break;
        default:
            Fail(QStringLiteral("Syntax error"));
        }
        // goto is not reserved, so it is read as a goto only when nothing named GOTO is declared.
        if (Tok.Kind == T::Ident && Tok.Upper == QLatin1String("GOTO") && !Lookup(Tok.Upper))
            return ParseGoto(where);
        // flow statements
        if (Tok.Kind == T::Ident) {
            const Sym* s = Lookup(Tok.Upper);
            if (s && s->K == Sym::kMagic &&
                (s->MagicId == mBreak || s->MagicId == mContinue || s->MagicId == mExit)) {
                const int id = s->MagicId;
                Next();
                if (id == mExit) {
                    // Exit(value) stores the value into Result first; only functions, which have a
                    // result slot, accept it.
                    if (Accept(T::LParen)) {
                        if (!Cur || Cur->ResultSlot < 0)
                            Fail(QStringLiteral("Invalid number of parameters"), where);
                        TScriptExprPtr v = Coerce(ParseExpr(), Cur->Result, where);
                        Expect(T::RParen);
                        return N::ExitWith(N::LocalVar(Cur->ResultSlot, Cur->Result, false), std::move(v));
                    }
                    return N::Flow(TScriptFlow::Exit);
                }
                if (LoopDepth == 0)
                    Fail(QStringLiteral("'%1' outside a loop").arg(id == mBreak ? "Break" : "Continue"),
                         where);
                return N::Flow(id == mBreak ? TScriptFlow::Break : TScriptFlow::Continue);
            }
        }
        // Anything else is a designator, which is either the target of an assignment or a call
        // used as a statement.
        Operand o = ParseDesignator();
        if (Tok.Kind == T::Assign) {
            Next();
            return ParseAssignment(std::move(o), where);
        }
        switch (o.K) {
        case Operand::Value:
            if (o.E->Type && o.E->Type->Kind == K::Procedure) {
                std::vector<TScriptExprPtr> none;
                return N::ExprStmt(CallProcValue(std::move(o.E), none, where));
            }
            return N::ExprStmt(std::move(o.E));
        case Operand::Routines: {
            std::vector<TScriptExprPtr> none;
            return N::ExprStmt(CallRoutines(o, none, where));
        }
        case Operand::MagicRoutine:
            Fail(QStringLiteral("Invalid number of parameters"), where);
        default:
            Fail(QStringLiteral("Syntax error"), where);
        }
    }

    // ---------------- labels ----------------
    QString LabelKey() const { return Tok.Kind == T::IntLit ? QString::number(Tok.IntValue) : Tok.Upper; }

    void ParseLabelSection() {
        Next();
        do {
            const TScriptPos where = Tok.Where;
            if (Tok.Kind != T::Ident && Tok.Kind != T::IntLit)
                Fail(QStringLiteral("Identifier expected"));
            Sym s;
            s.K = Sym::kLabel;
            s.Slot = static_cast<int>(Labels.size());
            // Each label is tied to the routine being compiled and stays undefined (List -1) until
            // its statement is parsed.
            Labels.push_back({Tok.Kind == T::IntLit ? LabelKey() : Tok.Text, Cur, -1});
            Declare(LabelKey(), s, where);
            Next();
        } while (Accept(T::Comma));
        Expect(T::Semicolon);
    }

    TScriptStmtPtr ParseLabelled(int id, int list, const TScriptPos& where) {
        LabelInfo& l = Labels[static_cast<size_t>(id)];
        if (l.Owner != Cur)
            Fail(QStringLiteral("Label '%1' is not declared in this routine").arg(l.Name), where);
        if (list < 0)
            Fail(QStringLiteral("Label '%1' must stand in a statement list").arg(l.Name), where);
        if (l.List >= 0)
            Fail(QStringLiteral("Label '%1' already defined").arg(l.Name), where);
        l.List = list;
        // Skips the label and its colon before parsing the labelled statement.
        Next();
        Next();
        return N::Label(id, ParseStatement());
    }

    TScriptStmtPtr ParseGoto(const TScriptPos& where) {
        Next();
        const Sym* s = Tok.Kind == T::Ident || Tok.Kind == T::IntLit ? Lookup(LabelKey()) : nullptr;
        if (!s || s->K != Sym::kLabel)
            Fail(QStringLiteral("Label expected"));
        if (Labels[static_cast<size_t>(s->Slot)].Owner != Cur)
            Fail(QStringLiteral("Label '%1' is not declared in this routine")
                     .arg(Labels[static_cast<size_t>(s->Slot)].Name));
        // The goto is only recorded here; its target may still lie ahead, and CheckGotos judges it
        // once the routine is complete.
        Gotos.push_back({s->Slot, ListStack, TryPart, where});
        Next();
        return N::Goto(s->Slot);
    }

    // At the end of a routine (or the main block): every goto of it reaches a defined label.
    void CheckGotos(const TScriptRoutine* owner) {
        auto mine = [&](const GotoUse& g) { return Labels[static_cast<size_t>(g.Label)].Owner == owner; };
        for (const GotoUse& g : Gotos) {
            if (!mine(g))
                continue;
            const LabelInfo& l = Labels[static_cast<size_t>(g.Label)];
            if (l.List < 0)
                Report(QStringLiteral("Label '%1' is not defined").arg(l.Name), g.Where);
            else if (std::find(g.Lists.begin(), g.Lists.end(), l.List) == g.Lists.end())
                Report(QStringLiteral("Goto cannot jump into the statement of label '%1'").arg(l.Name),
                       g.Where);
            else if (ListTry[static_cast<size_t>(l.List)] != g.Try)
                Report(QStringLiteral("Goto leads into or out of a try statement"), g.Where);
        }
        Gotos.erase(std::remove_if(Gotos.begin(), Gotos.end(), mine), Gotos.end());
    }

    // Conditions must be Boolean or Variant; a Variant is coerced to Boolean.
    TScriptExprPtr CondExpr() {
        const TScriptPos where = Tok.Where;
        TScriptExprPtr e = ParseExpr();
        if (e->Type->Kind != K::Boolean && e->Type->Kind != K::Variant)
            Fail(QStringLiteral("Type mismatch"), where);
        return Coerce(std::move(e), tBoolean, where);
    }

    TScriptStmtPtr ParseAssignment(Operand o, const TScriptPos& where) {
        TScriptExprPtr target;
        // Assigning to the name of the function being compiled writes its Result slot.
        if (o.K == Operand::Routines && Cur && Cur->ResultSlot >= 0 &&
            std::find(o.Rs.begin(), o.Rs.end(), Cur) != o.Rs.end() && !o.E) {
            target = N::LocalVar(Cur->ResultSlot, Cur->Result, false);
        } else if (o.K == Operand::Value) {
            target = std::move(o.E);
        } else {
            Fail(QStringLiteral("Variable expected"), where);
        }
        const TScriptPos vwhere = Tok.Where;
        if (o.Plain && target->Type == tString && Tok.Kind == T::Ident && Tok.Upper == o.Name.toUpper() &&
            PeekTok().Kind == T::Plus) {
            // s := s + x appends in place
            Next();
            // Fast path for s := s + x. Both tokens are consumed and the rest of the additive
            // chain is read. If it is a string or character and the statement ends there, the
            // value is appended in place. Otherwise the addition is rebuilt with a fresh node for
            // s.
            Next();
            TScriptExprPtr rest = ParseExprAsValue(ParseSimple());
            if (rest->Type->Kind == K::String || rest->Type->Kind == K::Char) {
                if (Tok.Kind == T::Semicolon || Tok.Kind == T::KwEnd || Tok.Kind == T::KwElse ||
                    Tok.Kind == T::KwUntil || Tok.Kind == T::KwExcept || Tok.Kind == T::KwFinally ||
                    Tok.Kind == T::Eof)
                    return N::Append(std::move(target), Coerce(std::move(rest), tString, vwhere));
            }
            const Sym* s = Lookup(o.Name.toUpper());
            TScriptExprPtr lhs = VarNode(*s);
            TScriptExprPtr sum = BinaryOp(N::Op::Add, std::move(lhs), std::move(rest), vwhere);
            return N::Assign(std::move(target), Coerce(std::move(sum), tString, vwhere));
        }
        if (o.Plain && target->Type->IsInteger() && Tok.Kind == T::Ident && Tok.Upper == o.Name.toUpper() &&
            PeekTok().Kind == T::Plus) {
            // i := i + x adds in place (integer addition is associative modulo the type's size)
            Next();
            Next();
            TScriptExprPtr rest = ParseExprAsValue(ParseSimple());
            // Fast path for i := i + x. When x is an integer and the statement ends here, x is
            // added in place as Int64. i := i + 1.5 falls back to normal addition, which is
            // Extended and then fails to coerce back to the integer.
            if (rest->Type->IsInteger() && IsStatementEnd())
                return N::Accumulate(std::move(target), Cast(std::move(rest), tInt64, vwhere));
            const Sym* s = Lookup(o.Name.toUpper());
            TScriptExprPtr lhs = VarNode(*s);
            TScriptExprPtr sum = BinaryOp(N::Op::Add, std::move(lhs), std::move(rest), vwhere);
            if (!IsStatementEnd())
                Fail(QStringLiteral("Type mismatch"), vwhere);
            return N::Assign(std::move(target), Coerce(std::move(sum), target->Type, vwhere));
        }
        TScriptExprPtr value = ParseValueFor(target->Type);
        // Property targets become a native statement that owns both the property node and the
        // value and calls Write. Read-only properties are refused at compile time.
        if (auto* p = dynamic_cast<PropNode*>(target.get())) {
            if (p->Info.Def->Access == TScriptAccess::Read)
                Fail(QStringLiteral("Property '%1' is read-only").arg(p->Name), where);
            value = Coerce(std::move(value), p->Type, vwhere);
            PropNode* pn = p;
            TScriptExpr* v = value.get();
            std::vector<TScriptExprPtr> keep;
            keep.push_back(std::move(target));
            keep.push_back(std::move(value));
            return N::Native([pn, v](TScriptContext& c) { pn->Write(c, v->Eval(c)); }, std::move(keep));
        }
        // s[i] := c writes into the string's cell, so the string must itself be assignable.
        if (auto* se = dynamic_cast<StrElemExpr*>(target.get())) {
            if (!se->Str->Assignable())
                Fail(QStringLiteral("Variable expected"), where);
            value = Coerce(std::move(value), tChar, vwhere);
            return N::StrCharAssign(std::move(se->Str), std::move(se->Idx), std::move(value));
        }
        if (!target->Assignable())
            Fail(QStringLiteral("Variable expected"), where);
        value = Coerce(std::move(value), target->Type, vwhere);
        return N::Assign(std::move(target), std::move(value));
    }

    // An expression assigned to a target of the given type: a routine named alone becomes a
    // procedure value when the target is procedural.
    TScriptExprPtr ParseValueFor(TScriptType* target) {
        if (!target || target->Kind != K::Procedure)
            return ParseExpr();
        const TScriptPos where = Tok.Where;
        Operand o = ParseRelational();
        if (o.K == Operand::Routines && !o.E && IsStatementEnd())
            return RoutineValue(o, target, where);
        return ParseExprAsValue(std::move(o));
    }

    bool IsStatementEnd() const {
        return Tok.Kind == T::Semicolon || Tok.Kind == T::KwEnd || Tok.Kind == T::KwElse ||
               Tok.Kind == T::KwUntil || Tok.Kind == T::KwExcept || Tok.Kind == T::KwFinally ||
               Tok.Kind == T::Eof;
    }

    // Open counts the begin so that recovery can find the matching end.
    TScriptStmtPtr ParseCompound() {
        Expect(T::KwBegin);
        ++Open;
        std::vector<TScriptStmtPtr> list = ParseStatementList(T::KwEnd);
        Expect(T::KwEnd);
        --Open;
        return N::Block(std::move(list));
    }

    // Each list gets a new id and records the try part it stands in, which goto checks use.
    // PopList takes the id off ListStack on every exit, thrown errors included. A failed statement
    // is reported and skipped, and parsing goes on with the next one. Lists ended by end also stop
    // at except or finally, so a try body ends there.
    std::vector<TScriptStmtPtr> ParseStatementList(T end) {
        std::vector<TScriptStmtPtr> list;
        const int id = ListCount++;
        ListTry.push_back(TryPart);
        ListStack.push_back(id);
        struct PopList {
            std::vector<int>& Stack;
            ~PopList() { Stack.pop_back(); }
        } pop{ListStack};
        for (;;) {
            const StatementState saved = SaveStatementState();
            try {
                DirectList = id;
                TScriptStmtPtr s = ParseStatement();
                if (s)
                    list.push_back(std::move(s));
                if (Accept(T::Semicolon))
                    continue;
                if (Tok.Kind == end ||
                    (end == T::KwEnd && (Tok.Kind == T::KwExcept || Tok.Kind == T::KwFinally)))
                    break;
                // At the end of the text the list's closing keyword is named as missing; otherwise
                // a semicolon is.
                if (Tok.Kind == T::Eof)
                    Fail(TokName(end) + " expected");
                Fail(QStringLiteral("Semicolon (';') expected"));
            } catch (const TScriptCompileError& e) {
                Report(e.Text, e.Where);
                if (!RecoverStatement(saved))
                    break;
            } catch (const TSilentAbort&) {
                if (!RecoverStatement(saved))
                    break;
            } catch (const EScriptError& e) {
                // a constant that cannot be evaluated
                Report(e.Message(), Tok.Where);
                if (!RecoverStatement(saved))
                    break;
            }
        }
        return list;
    }

    // ---------------- error recovery ----------------
    struct StatementState {
        size_t Scopes, Withs;
        int LoopDepth, Open;
    };
    StatementState SaveStatementState() const { return {Scopes.size(), Withs.size(), LoopDepth, Open}; }

    static bool IsDeclarationStart(T k) {
        return k == T::KwVar || k == T::KwConst || k == T::KwType || k == T::KwProcedure ||
               k == T::KwFunction || k == T::KwLabel;
    }
    static bool OpensBlock(T k) {
        return k == T::KwBegin || k == T::KwCase || k == T::KwTry || k == T::KwRepeat || k == T::KwRecord;
    }

    // Skips the rest of a failed statement, including the blocks it opened. True when the next
    // statement of the list follows; false at the end of the list. A declaration or the end of
    // the text ends the whole statement part.
    bool RecoverStatement(const StatementState& saved) {
        SkipStatementRest(saved, false);
        return Accept(T::Semicolon);
    }

    // Skips to the semicolon, else (when asked) or block end that follows the failed statement.
    void SkipStatementRest(const StatementState& saved, bool stopAtElse) {
        Scopes.resize(saved.Scopes);
        Withs.resize(saved.Withs);
        LoopDepth = saved.LoopDepth;
        int depth = Open - saved.Open;
        Open = saved.Open;
        for (;; Next()) {
            if (Tok.Kind == T::Eof || IsDeclarationStart(Tok.Kind))
                throw TSilentAbort{};
            if (OpensBlock(Tok.Kind)) {
                ++depth;
            } else if (Tok.Kind == T::KwEnd || Tok.Kind == T::KwUntil) {
                if (depth == 0)
                    return;
                --depth;
            } else if (depth == 0 && (Tok.Kind == T::KwExcept || Tok.Kind == T::KwFinally ||
                                      Tok.Kind == T::Semicolon || (stopAtElse && Tok.Kind == T::KwElse))) {
                return;
            }
        }
    }

    // A statement that is one part of a larger one (a branch of if or case, an exception
    // handler): after an error only that part is skipped.
    TScriptStmtPtr ParsePartStatement(bool stopAtElse) {
        const StatementState saved = SaveStatementState();
        try {
            return ParseStatement();
        } catch (const TScriptCompileError& e) {
            Report(e.Text, e.Where);
        } catch (const TSilentAbort&) {
        } catch (const EScriptError& e) {
            Report(e.Message(), Tok.Where);
        }
        SkipStatementRest(saved, stopAtElse);
        return nullptr;
    }

    // Skips a failed declaration up to its closing semicolon (kept: false) or up to the next
    // section, routine or block (true).
    bool SkipDeclaration() {
        int depth = 0;
        for (;; Next()) {
            if (Tok.Kind == T::Eof)
                throw TFatalStop{};
            if (depth == 0 && (IsDeclarationStart(Tok.Kind) || Tok.Kind == T::KwBegin))
                return true;
            if (OpensBlock(Tok.Kind)) {
                ++depth;
            } else if (Tok.Kind == T::KwEnd) {
                depth = std::max(depth - 1, 0);
            } else if (depth == 0 && Tok.Kind == T::Semicolon) {
                Next();
                return false;
            }
        }
    }

    // Runs one declaration; after an error it skips to the next one.
    template <typename F> void Guarded(F parse) {
        try {
            parse();
        } catch (const TScriptCompileError& e) {
            if (!Soft())
                throw;
            Report(e.Text, e.Where);
            SkipDeclaration();
        } catch (const TSilentAbort&) {
            SkipDeclaration();
        } catch (const EScriptError& e) {
            if (!Soft())
                throw;
            Report(e.Message(), Tok.Where);
            SkipDeclaration();
        }
    }

    // The control variable is looked up by name alone, so it must be a plain ordinal variable;
    // with subjects and fields are not searched. Both bounds are coerced to its type.
    TScriptStmtPtr ParseFor() {
        Next();
        const TScriptPos where = Tok.Where;
        const QString name = ExpectIdent();
        const Sym* s = Lookup(name.toUpper());
        if (!s || s->K != Sym::kVar)
            Fail(QStringLiteral("Variable expected"), where);
        CheckPoison(s->Type);
        s->Used = true;
        if (!s->Type->IsOrdinal())
            Fail(QStringLiteral("Type mismatch"), where);
        TScriptType* vt = s->Type;
        TScriptExprPtr v = VarNode(*s);
        Expect(T::Assign);
        TScriptExprPtr from = Coerce(ParseExpr(), vt, where);
        bool down = false;
        if (Accept(T::KwDownto))
            down = true;
        else
            Expect(T::KwTo);
        TScriptExprPtr to = Coerce(ParseExpr(), vt, where);
        Expect(T::KwDo);
        ++LoopDepth;
        TScriptStmtPtr body = ParseStatement();
        --LoopDepth;
        return N::For(std::move(v), std::move(from), std::move(to), down, std::move(body));
    }

    // A one-character string label counts as its code; other strings and floats cannot label an
    // ordinal case.
    int64_t CaseOrdinal(const TScriptValue& v, const TScriptPos& where) {
        if (v.Kind == VK::Str && v.S.size() == 1)
            return v.S[0].unicode();
        if (v.Kind == VK::Str || v.Kind == VK::Float)
            Fail(QStringLiteral("Type mismatch"), where);
        return v.ToInt();
    }

    // A Variant selector is compared as a string. For string selectors a label given as a
    // character code is turned back into a one-character string. Each branch is a part statement,
    // so an error skips only that branch. The else part is a statement list up to end.
    TScriptStmtPtr ParseCase() {
        Next();
        ++Open;
        const TScriptPos where = Tok.Where;
        TScriptExprPtr sel = ParseExpr();
        TScriptType* st = sel->Type;
        if (!st->IsOrdinal() && st->Kind != K::String && st->Kind != K::Variant)
            Fail(QStringLiteral("Type mismatch"), where);
        if (st->Kind == K::Variant)
            sel = Coerce(std::move(sel), tString, where);
        const bool isStr = sel->Type->Kind == K::String;
        Expect(T::KwOf);
        std::vector<N::TCaseBranch> branches;
        TScriptStmtPtr otherwise;
        while (Tok.Kind != T::KwEnd && Tok.Kind != T::KwElse) {
            N::TCaseBranch b;
            do {
                const TScriptPos lwhere = Tok.Where;
                TScriptValue lo = ParseConstValue();
                TScriptValue hi = lo;
                if (Accept(T::DotDot))
                    hi = ParseConstValue();
                if (isStr) {
                    lo = TScriptValue::Str(lo.Kind == VK::Int ? QString(QChar(static_cast<char16_t>(lo.I)))
                                                              : lo.ToStr());
                } else {
                    lo = TScriptValue::Int(CaseOrdinal(lo, lwhere));
                    hi = TScriptValue::Int(CaseOrdinal(hi, lwhere));
                }
                b.Ranges.push_back({lo, hi});
            } while (Accept(T::Comma));
            Expect(T::Colon);
            b.Body = ParsePartStatement(true);
            branches.push_back(std::move(b));
            if (!Accept(T::Semicolon))
                break;
        }
        if (Accept(T::KwElse)) {
            std::vector<TScriptStmtPtr> list = ParseStatementList(T::KwEnd);
            otherwise = N::Block(std::move(list));
        }
        Expect(T::KwEnd);
        --Open;
        return N::Case(std::move(sel), std::move(branches), std::move(otherwise));
    }

    TScriptStmtPtr ParseTry() {
        Next();
        ++Open;
        // each part of the statement is a region no goto may leave or enter
        struct RestorePart {
            int& Part;
            int Saved;
            ~RestorePart() { Part = Saved; }
        } restore{TryPart, TryPart};
        TryPart = ++TryParts;
        std::vector<TScriptStmtPtr> body = ParseStatementList(T::KwEnd);
        TryPart = ++TryParts;
        if (Accept(T::KwFinally)) {
            std::vector<TScriptStmtPtr> fin = ParseStatementList(T::KwEnd);
            Expect(T::KwEnd);
            --Open;
            return N::TryFinally(N::Block(std::move(body)), N::Block(std::move(fin)));
        }
        Expect(T::KwExcept);
        std::vector<N::TExceptHandler> handlers;
        TScriptStmtPtr otherwise;
        bool hasOn = false;
        // With on handlers, each names a class and may bind a variable in its own scope, stored in
        // a fresh slot. Without on, the whole except part is the otherwise block, and hasOn tells
        // the node which form it has.
        if (IsWord("ON")) {
            hasOn = true;
            while (IsWord("ON")) {
                Next();
                N::TExceptHandler h;
                const TScriptPos where = Tok.Where;
                QString varName;
                if (PeekTok().Kind == T::Colon) {
                    varName = ExpectIdent();
                    Expect(T::Colon);
                }
                TScriptType* ct = ParseType(QString());
                CheckPoison(ct);
                if (ct->Kind != K::Class)
                    Fail(QStringLiteral("Class type expected"), where);
                h.Class = ct->Class;
                Expect(T::KwDo);
                Scopes.emplace_back();
                if (!varName.isEmpty()) {
                    Sym s;
                    s.K = Sym::kVar;
                    s.Type = ct;
                    s.Global = !Cur;
                    s.Level = Cur ? Cur->Level : 0;
                    s.Slot = NewSlot(ct);
                    h.VarSlot = s.Slot;
                    h.VarGlobal = s.Global;
                    Scopes.back().insert(varName.toUpper(), s);
                }
                h.Body = ParsePartStatement(false);
                Scopes.pop_back();
                handlers.push_back(std::move(h));
                if (!Accept(T::Semicolon))
                    break;
            }
            if (Accept(T::KwElse))
                otherwise = N::Block(ParseStatementList(T::KwEnd));
        } else {
            otherwise = N::Block(ParseStatementList(T::KwEnd));
        }
        Expect(T::KwEnd);
        --Open;
        return N::TryExcept(N::Block(std::move(body)), std::move(handlers), std::move(otherwise), hasOn);
    }

    // Inside a routine the slot is the next frame index. At main level a new global is appended
    // with the type's default value and an empty name, which DeclareVar or DeclareHostVariables
    // fill in.
    int NewSlot(TScriptType* t) {
        if (Cur) {
            Cur->SlotTypes.push_back(t);
            return Cur->FrameSize++;
        }
        Prog.Globals.push_back(ScriptConv::DefaultValue(t));
        Prog.GlobalTypes.push_back(t);
        Prog.GlobalNames.push_back(QString());
        return static_cast<int>(Prog.Globals.size()) - 1;
    }

    // Each subject is evaluated once into its own slot, before the body. A record is stored as a
    // reference with a keep-alive pointer, so field writes inside the body reach the original
    // record. A class value is stored as it is. The with entries are dropped after the body.
    TScriptStmtPtr ParseWith() {
        Next();
        std::vector<TScriptStmtPtr> setup;
        const size_t withs = Withs.size();
        do {
            const TScriptPos where = Tok.Where;
            TScriptExprPtr e = ParseExpr();
            TScriptType* t = e->Type;
            if (t->Kind != K::Record && t->Kind != K::Class)
                Fail(QStringLiteral("Record, class or object type expected"), where);
            WithEntry w;
            w.Type = t;
            w.Global = !Cur;
            // Record slots get no type, since they hold a reference, not a record value.
            w.Slot = NewSlot(t->Kind == K::Record ? nullptr : t);
            if (t->Kind == K::Record) {
                if (!e->Assignable())
                    Fail(QStringLiteral("Variable expected"), where);
                TScriptExpr* src = e.get();
                const int slot = w.Slot;
                const bool global = w.Global;
                setup.push_back(N::Native(
                    [src, slot, global](TScriptContext& c) {
                        TScriptValue& cell = (global ? c.Globals : c.Frame)[slot];
                        std::shared_ptr<void> keep;
                        cell.R = src->RefKeep(c, keep);
                        cell.Kind = VK::Ref;
                        cell.P = std::move(keep);
                    },
                    Keep(std::move(e))));
            } else {
                setup.push_back(N::Assign(w.Global ? N::GlobalVar(w.Slot, t) : N::LocalVar(w.Slot, t, false),
                                          std::move(e)));
            }
            Withs.push_back(w);
        } while (Accept(T::Comma));
        Expect(T::KwDo);
        TScriptStmtPtr body = ParseStatement();
        Withs.resize(withs);
        if (body)
            setup.push_back(std::move(body));
        return N::Block(std::move(setup));
    }

    // ---------------- declarations ----------------
    void ParseVarSection(bool global) {
        Next();
        // Each entry is guarded, so a broken entry is skipped and the next identifier starts a new
        // one.
        while (Tok.Kind == T::Ident)
            Guarded([&] { ParseVarEntry(global); });
    }

    // When any part fails, the names are still declared with type tError before the error goes on
    // to Guarded. Later uses of them then add no further messages. An initial value is written
    // into the global slots.
    void ParseVarEntry(bool global) {
        std::vector<std::pair<QString, TScriptPos>> names;
        do {
            const TScriptPos where = Tok.Where;
            names.push_back({ExpectIdent(), where});
        } while (Accept(T::Comma));
        try {
            Expect(T::Colon);
            TScriptType* t = ParseType(QString());
            TScriptValue init;
            const bool hasInit = Accept(T::Eq);
            if (hasInit)
                init = ParseTypedConst(t);
            Expect(T::Semicolon);
            for (auto& [n, where] : names) {
                const int slot = DeclareVar(n, where, t, global);
                if (hasInit && global)
                    Prog.Globals[static_cast<size_t>(slot)] = init;
            }
        } catch (...) {
            // the names exist even so, and their uses add no further errors
            for (auto& [n, where] : names)
                DeclareVar(n, where, tError, global);
            throw;
        }
    }

    // Returns the variable's slot.
    int DeclareVar(const QString& n, const TScriptPos& where, TScriptType* t, bool global) {
        Sym s;
        s.K = Sym::kVar;
        s.Type = t;
        s.Global = global;
        s.Local = !global && t != tError;
        s.Level = global ? 0 : Cur->Level;
        s.Name = n;
        s.Where = where;
        s.Slot = NewSlot(t);
        if (global) {
            Prog.GlobalNames[static_cast<size_t>(s.Slot)] = n;
            if (Debug)
                Owner->Declarations.push_back({TScriptDeclKind::Var, n, t->Name, {}});
        }
        const int slot = s.Slot;
        try {
            Declare(n, s, where);
        } catch (const TScriptCompileError& e) {
            Report(e.Text, e.Where);
        }
        return slot;
    }

    void ParseConstSection() {
        Next();
        while (Tok.Kind == T::Ident)
            Guarded([&] { ParseConstEntry(); });
    }

    // Typed record and static array constants are read as typed constant lists. Other constants
    // must be constant expressions or bracket lists, and an untyped bracket list becomes a set of
    // Integer, as in const Digits = [0..9]. Until the entry completes, the guard poisons the name
    // on any exit.
    void ParseConstEntry() {
        const TScriptPos where = Tok.Where;
        const QString name = ExpectIdent();
        struct PoisonUnlessDone {
            Impl* I;
            QString Name;
            bool Done = false;
            ~PoisonUnlessDone() {
                if (!Done)
                    I->DeclarePoison(Name);
            }
        } poison{this, name};
        TScriptType* t = nullptr;
        if (Accept(T::Colon))
            t = ParseType(QString());
        Expect(T::Eq);
        Sym s;
        s.K = Sym::kConst;
        if (t && (t->IsValueAggregate())) {
            s.Type = t;
            s.Value = ParseTypedConst(t);
        } else {
            if (t && t->IsArray())
                Fail(QStringLiteral("Constant of this type is not supported"), where);
            const TScriptPos vwhere = Tok.Where;
            TScriptExprPtr e = ParseExpr();
            if (!e->IsConst() && !dynamic_cast<BracketExpr*>(e.get()))
                Fail(QStringLiteral("Constant expression expected"), vwhere);
            if (!t)
                t = dynamic_cast<BracketExpr*>(e.get()) ? nullptr : e->Type;
            if (!t) {
                TScriptType* st = NewType(K::Set, "set");
                st->Elem = tInteger;
                t = st;
            }
            e = Coerce(std::move(e), t, vwhere);
            TScriptContext c;
            s.Type = t;
            s.Value = e->Eval(c);
        }
        Expect(T::Semicolon);
        if (Debug)
            Owner->Declarations.push_back({TScriptDeclKind::Const, name, t->Name, {}});
        poison.Done = true;
        Declare(name, s, where);
    }

    // The value of a typed constant: nested lists for arrays, (Field: value; ...) for records.
    TScriptValue ParseTypedConst(TScriptType* t) {
        if (t->Kind == K::StaticArray)
            return ParseArrayConst(t);
        if (t->Kind == K::Record)
            return ParseRecordConst(t);
        return ScriptConv::ConvertTo(ParseConstValue(), t);
    }

    TScriptValue ParseArrayConst(TScriptType* t) {
        const TScriptPos where = Tok.Where;
        Expect(T::LParen);
        auto data = std::make_shared<TScriptArrayData>();
        data->Low = t->Low;
        do {
            data->Items.push_back(ParseTypedConst(t->Elem));
        } while (Accept(T::Comma));
        Expect(T::RParen);
        // The count must equal High - Low + 1; array[1..3] needs exactly three values.
        if (static_cast<int64_t>(data->Items.size()) != t->High - t->Low + 1)
            Fail(QStringLiteral("Number of elements differs from declaration"), where);
        return TScriptValue::Array(std::move(data));
    }

    // Fields in declaration order; trailing ones may be left out and stay zero.
    TScriptValue ParseRecordConst(TScriptType* t) {
        Expect(T::LParen);
        TScriptValue v = ScriptConv::DefaultValue(t);
        size_t next = 0;
        while (Tok.Kind == T::Ident) {
            const TScriptPos where = Tok.Where;
            const QString name = ExpectIdent();
            const int fi = t->FieldIndex(name);
            if (fi < 0)
                Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
            if (static_cast<size_t>(fi) < next)
                Fail(QStringLiteral("Duplicate identifier '%1'").arg(name), where);
            next = static_cast<size_t>(fi) + 1;
            Expect(T::Colon);
            TScriptType* ft = t->Fields[static_cast<size_t>(fi)].Type;
            CheckPoison(ft);
            v.RecordData()->Fields[static_cast<size_t>(fi)] = ParseTypedConst(ft);
            if (!Accept(T::Semicolon))
                break;
        }
        Expect(T::RParen);
        return v;
    }

    void ParseTypeSection() {
        Next();
        while (Tok.Kind == T::Ident)
            Guarded([&] { ParseTypeEntry(); });
    }

    // The guard declares the name on every exit. If parsing failed, the type stays tError, so uses
    // of the name are silent. A duplicate found then is reported rather than thrown from the
    // destructor.
    void ParseTypeEntry() {
        const TScriptPos where = Tok.Where;
        const QString name = ExpectIdent();
        Sym s;
        s.K = Sym::kType;
        s.Type = tError;
        struct DeclareAlways {
            Impl* I;
            const QString& Name;
            Sym& S;
            const TScriptPos& Where;
            ~DeclareAlways() {
                try {
                    I->Declare(Name, S, Where);
                } catch (const TScriptCompileError& e) {
                    I->Report(e.Text, e.Where);
                }
            }
        } declare{this, name, s, where};
        Expect(T::Eq);
        s.Type = ParseType(name);
        Expect(T::Semicolon);
        if (Debug)
            Owner->Declarations.push_back({TScriptDeclKind::Type, name, s.Type->Name, {}});
    }

    // The routine's name is read ahead so it can be poisoned if its heading fails. Routines at
    // main level get level 1 and nested ones one more than their parent. A heading that matches an
    // earlier forward declaration in the same scope with the same parameter count gets its body
    // compiled into that declaration.
    void ParseRoutine() {
        const TScriptPos where = Tok.Where;
        if (Tok.Kind == T::KwConstructor)
            Fail(QStringLiteral("Syntax error"));
        TScriptRoutine* r = nullptr;
        const QString name = PeekTok().Kind == T::Ident ? PeekTok().Text : QString();
        try {
            r = ParseHeading(nullptr);
        } catch (const TScriptCompileError& e) {
            if (!Soft())
                throw;
            Report(e.Text, e.Where);
            SkipBrokenRoutine(name);
            return;
        } catch (const TSilentAbort&) {
            SkipBrokenRoutine(name);
            return;
        }
        r->Level = (Cur ? Cur->Level : 0) + 1;
        // a body for an earlier forward declaration
        TScriptRoutine* target = r;
        if (const Sym* s =
                Scopes.back().contains(r->Name.toUpper()) ? &Scopes.back()[r->Name.toUpper()] : nullptr;
            s && s->K == Sym::kRoutines && !r->Forward) {
            for (TScriptRoutine* old : s->Rs)
                if (old->Forward && !old->Body && old->Params.size() == r->Params.size()) {
                    target = old;
                    break;
                }
        }
        if (target == r) {
            const QString u = r->Name.toUpper();
            // A name already used by a non-routine in this scope is reported, and the routine is
            // left out of the scope, though its body is still compiled.
            if (Scopes.back().contains(u) && Scopes.back()[u].K != Sym::kRoutines)
                Report(QStringLiteral("Duplicate identifier '%1'").arg(r->Name), where);
            else
                AddRoutine(r);
            if (Debug && !Cur)
                Owner->Declarations.push_back(
                    {r->Result ? TScriptDeclKind::Function : TScriptDeclKind::Procedure, r->Name,
                     r->Result ? r->Result->Name : QString(), r->ParamText()});
        }
        // Forward and external headings end here; a forward one waits for a later heading with a
        // body.
        if (r->Forward || r->External)
            return;
        target->Forward = false;
        CompileBody(target, r);
    }

    // After a broken heading the routine's declarations and body go unread, and calls of it add
    // no further errors.
    void SkipBrokenRoutine(const QString& name) {
        if (!name.isEmpty() && !Scopes.back().contains(name.toUpper()))
            DeclarePoison(name);
        int depth = 0;
        for (; !(Tok.Kind == T::KwBegin && depth == 0); Next()) {
            if (Tok.Kind == T::Eof)
                throw TFatalStop{};
            if (OpensBlock(Tok.Kind))
                ++depth;
            else if (Tok.Kind == T::KwEnd)
                depth = std::max(depth - 1, 0);
        }
        for (depth = 0;; Next()) {
            if (Tok.Kind == T::Eof)
                throw TFatalStop{};
            if (OpensBlock(Tok.Kind)) {
                ++depth;
            } else if (Tok.Kind == T::KwEnd && --depth == 0) {
                Next();
                Accept(T::Semicolon);
                return;
            }
        }
    }

    // The heading's parameters, result and level are copied onto the target, which may be an
    // earlier forward declaration. Parameters take the first frame slots and Result the next, and
    // locals follow through NewSlot. Restore returns Cur, loop depth and scopes on any exit.
    void CompileBody(TScriptRoutine* target, TScriptRoutine* heading) {
        target->Params = heading->Params;
        target->Result = heading->Result;
        target->Level = heading->Level;
        target->SlotTypes.clear();
        // an error that ends the body leaves the enclosing state as it was
        struct Restore {
            Impl* I;
            TScriptRoutine* Cur;
            int LoopDepth;
            size_t Scopes;
            ~Restore() {
                I->Cur = Cur;
                I->LoopDepth = LoopDepth;
                I->Scopes.resize(Scopes);
            }
        } restore{this, Cur, LoopDepth, Scopes.size()};
        // Deeper nesting than the context supports is refused.
        if (target->Level >= TScriptContext::kMaxLevels)
            Fail(QStringLiteral("Routines nested too deeply"), target->Where);
        // Marks the enclosing routine as having nested routines.
        if (Cur)
            Cur->Encloses = true;
        Scopes.emplace_back();
        Cur = target;
        LoopDepth = 0;
        target->FrameSize = 0;
        auto local = [&](const QString& name, TScriptType* type, bool byRef) {
            Sym s;
            s.K = Sym::kVar;
            s.Type = type;
            s.ByRef = byRef;
            s.Level = target->Level;
            s.Slot = target->FrameSize++;
            Scopes.back().insert(name.toUpper(), s);
            return s.Slot;
        };
        for (auto& p : target->Params) {
            // Untyped parameters are seen as Variant inside the body, while SlotTypes keeps the
            // declared null type.
            local(p.Name, p.Type ? p.Type : tVariant, p.ByRef());
            target->SlotTypes.push_back(p.Type);
        }
        if (target->Result) {
            target->ResultSlot = local(QStringLiteral("Result"), target->Result, false);
            target->SlotTypes.push_back(target->Result);
        }
        for (;;) {
            if (Tok.Kind == T::KwVar)
                ParseVarSection(false);
            else if (Tok.Kind == T::KwConst)
                ParseConstSection();
            else if (Tok.Kind == T::KwType)
                ParseTypeSection();
            else if (Tok.Kind == T::KwLabel)
                Guarded([&] { ParseLabelSection(); });
            else if (Tok.Kind == T::KwProcedure || Tok.Kind == T::KwFunction)
                Guarded([&] { ParseRoutine(); });
            else
                break;
        }
        target->Body = ParseCompound();
        CheckGotos(target);
        // A missing semicolon after a body is reported without stopping the compile.
        if (!Accept(T::Semicolon))
            Report(TokName(T::Semicolon) + " expected", Tok.Where);
        HintUnused(Scopes.back());
    }

    // Hash order is arbitrary, so unused locals are sorted by position to give hints in text
    // order.
    void HintUnused(const QHash<QString, Sym>& scope) {
        std::vector<const Sym*> unused;
        for (const Sym& s : scope)
            if (s.K == Sym::kVar && s.Local && !s.Used)
                unused.push_back(&s);
        std::sort(unused.begin(), unused.end(),
                  [](const Sym* a, const Sym* b) { return a->Where.Pos < b->Where.Pos; });
        for (const Sym* s : unused) {
            TScriptMessage m;
            m.Kind = TScriptMessageKind::Hint;
            m.Module = s->Where.Module;
            m.Row = s->Where.Row;
            m.Col = s->Where.Col;
            m.Pos = s->Where.Pos;
            m.Text = QStringLiteral("Variable '%1' never used").arg(s->Name);
            Owner->Hints.push_back(m);
        }
    }

    // An optional program or unit header and a uses list are read and ignored. Top-level parts
    // follow until the main block ends the program, and an error skips to the next declaration.
    void ParseProgram() {
        Guarded([&] {
            if (Accept(T::KwProgram) || Accept(T::KwUnit)) {
                ExpectIdent();
                Expect(T::Semicolon);
            }
            if (Accept(T::KwUses)) {
                do {
                    ExpectIdent();
                } while (Accept(T::Comma));
                Expect(T::Semicolon);
            }
        });
        for (;;) {
            try {
                if (ParseTopLevel())
                    return;
            } catch (const TScriptCompileError& e) {
                if (!Soft())
                    throw;
                Report(e.Text, e.Where);
                SkipDeclaration();
            } catch (const TSilentAbort&) {
                SkipDeclaration();
            } catch (const EScriptError& e) {
                Report(e.Message(), Tok.Where);
                SkipDeclaration();
            }
        }
    }

    // One section, routine or the main block; true when the program is complete.
    bool ParseTopLevel() {
        switch (Tok.Kind) {
        case T::KwVar:
            ParseVarSection(true);
            return false;
        case T::KwConst:
            ParseConstSection();
            return false;
        case T::KwType:
            ParseTypeSection();
            return false;
        case T::KwLabel:
            Guarded([&] { ParseLabelSection(); });
            return false;
        case T::KwProcedure:
        case T::KwFunction:
            ParseRoutine();
            return false;
        case T::KwBegin:
            Prog.Main = ParseCompound();
            CheckGotos(nullptr);
            // A missing final period is reported, but the program is still complete.
            if (Tok.Kind != T::Dot)
                Report(TokName(T::Dot) + " expected", Tok.Where);
            CheckForwards();
            return true;
        case T::Eof:
            // a program cut short by an earlier error needs no second message
            if (!Owner->Errors.empty())
                return true;
            Fail(QStringLiteral("'BEGIN' expected"));
        default:
            Fail(QStringLiteral("'BEGIN' expected"));
        }
    }

    // Runs once the main block is parsed, when the innermost scope is the script's global scope
    // again; only script routines there are checked for a missing body.
    void CheckForwards() {
        for (auto it = Scopes.back().begin(); it != Scopes.back().end(); ++it)
            if (it->K == Sym::kRoutines && it->FromScript)
                for (TScriptRoutine* r : it->Rs)
                    if (r->Forward && !r->Body)
                        Report(
                            QStringLiteral("Unsatisfied forward or external declaration: '%1'").arg(r->Name),
                            r->Where);
    }

    // Called after scope 1 is pushed, so host variables sit with the script's globals. Each gets a
    // global slot named after it, and its type text is parsed as a registration.
    void DeclareHostVariables() {
        const QString mod = QStringLiteral("[variables]");
        for (const auto& v : Engine.Variables()) {
            TScriptType* t = WithText(v.TypeText, mod, [&] { return ParseType(QString()); });
            Sym s;
            s.K = Sym::kVar;
            s.Type = t;
            s.Global = true;
            s.Slot = NewSlot(t);
            Prog.GlobalNames[static_cast<size_t>(s.Slot)] = v.Name;
            Scopes.back().insert(v.Name.toUpper(), s);
        }
    }
};

// The Impl keeps a pointer back to this compiler to add errors, hints and debug records.
TScriptCompiler::TScriptCompiler(TScriptEngine& engine, TScriptProgram& program, bool debug)
    : D(std::make_unique<Impl>(engine, program, debug)) {
    D->Owner = this;
}

TScriptCompiler::~TScriptCompiler() = default;

// The order matters: scope 0 gets system names, then registrations, and scope 1 then takes host
// variables and script globals. Defines are upper-cased for the scanner. InScript is set only
// after setup, so a failing registration text throws to the caller. Script errors end up in Errors
// instead.
void TScriptCompiler::Compile(const QString& script, const QString& module,
                              const TScriptIncludeResolver& resolver, const QStringList& defines) {
    D->SetupSystem();
    D->SetupRegistrations();
    D->Scopes.emplace_back(); // globals of the script
    D->DeclareHostVariables();
    QSet<QString> defs;
    for (const QString& d : defines)
        defs.insert(d.toUpper());
    D->Scanner = std::make_unique<TScriptScanner>(script, module, resolver, defs);
    D->InScript = true;
    try {
        D->Next();
        D->ParseProgram();
    } catch (const TFatalStop&) {
        // reported where it happened
    } catch (const TSilentAbort&) {
    }
}
