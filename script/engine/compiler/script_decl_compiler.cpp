/*
 * Parses the declaration parts of a script: type, var, const and label sections, routine headings
 * with their directives, and routine bodies. It builds types and symbols through the shared
 * context C and leaves statements to C.Stmt and expressions to C.Expr. ParseProgram is the entry
 * point: an optional program or unit header and uses clause, then top-level sections until the
 * main begin block. In soft mode each entry runs under Guarded, so an error is reported and
 * SkipDeclaration resumes at the next declaration. A name whose declaration failed is still
 * declared, with tError or as poison, so its later uses add no second message.
 */
#include "script/engine/compiler/script_decl_compiler.h"

#include "script/engine/compiler/script_expr_compiler.h"
#include "script/engine/compiler/script_registrations.h"
#include "script/engine/compiler/script_stmt_compiler.h"
#include "script/engine/compiler/script_type_rules.h"
#include "script/engine/script_heap.h"
#include "script/engine/script_record.h"

#include <algorithm>

namespace ScriptCompile {

namespace {

using K = TScriptTypeKind;
using T = TScriptTok;
using VK = TScriptValueKind;

// The most elements one static array may have.
constexpr int64_t kMaxStaticElements = int64_t(1) << 28;

} // namespace

// Dispatches on the first token of a type; name is empty for an anonymous type and otherwise
// becomes the new type's name. EnterNesting runs once per nested type, so text such as "array of
// array of ..." fails before the native stack runs out.
TScriptType* TDeclCompiler::ParseType(const QString& name) {
    const TScriptPos where = C.Tok.Where;
    C.EnterNesting();
    switch (C.Tok.Kind) {
    case T::LParen:
        return ParseEnumType(name, where);
    case T::KwSet:
        return ParseSetType(name, where);
    case T::KwArray:
        return ParseArrayType(name);
    case T::KwRecord:
        return ParseRecordType(name);
    case T::KwProcedure:
    case T::KwFunction:
        return ParseProcType(name, where);
    // "^T": the target is parsed, so it must be a valid type, and then dropped; every pointer type
    // is the single tPointer.
    case T::Caret:
        C.Next();
        ParseType(QString());
        return C.tPointer;
    case T::IntLit:
    case T::Minus:
    case T::StrLit:
        return ParseSubrange(name);
    case T::Ident:
        return ParseNamedType(name);
    default:
        break;
    }
    // Fail throws, so no value is returned here.
    C.Fail(QStringLiteral("Type expected"), where);
}

// Values run from 0 in the order written: "(Red, Green, Blue)" gives Red = 0, Green = 1, Blue = 2,
// Low 0 and High 2.
TScriptType* TDeclCompiler::ParseEnumType(const QString& name, const TScriptPos& where) {
    C.Next();
    TScriptType* t = C.NewType(K::Enum, name.isEmpty() ? QStringLiteral("enum") : name);
    int64_t i = 0;
    do {
        const QString n = C.ExpectIdent();
        t->EnumNames << n;
        Sym s;
        s.K = Sym::kConst;
        s.Type = t;
        s.Value = TScriptValue::Int(i++);
        // Each name is declared at the position of the opening parenthesis, not at its own.
        C.Declare(n, s, where);
    } while (C.Accept(T::Comma));
    C.Expect(T::RParen);
    t->Low = 0;
    t->High = i - 1;
    return t;
}

// The element type must be ordinal, and the message is the "ordinal type" form of Mismatch; an
// anonymous set is named "set of " plus the element's name.
TScriptType* TDeclCompiler::ParseSetType(const QString& name, const TScriptPos& where) {
    C.Next();
    C.Expect(T::KwOf);
    TScriptType* elem = ParseType(QString());
    if (!elem->IsOrdinal())
        C.Mismatch(QStringLiteral("ordinal type"), elem, where);
    TScriptType* t = C.NewType(K::Set, name.isEmpty() ? "set of " + elem->Name : name);
    t->Elem = elem;
    return t;
}

// "array[1..3, Boolean, TEnum] of T" nests one static array per dimension, each indexed by a
// range or an ordinal type; "array of T" is dynamic.
TScriptType* TDeclCompiler::ParseArrayType(const QString& name) {
    // "array[...]" builds static arrays; otherwise "of" must follow, for a dynamic array or "array
    // of const".
    C.Next();
    const TScriptPos start = C.Tok.Where;
    if (C.Accept(T::LBracket)) {
        std::vector<TScriptType*> dims;
        do {
            const TScriptPos where = C.Tok.Where;
            TScriptType* index = ParseIndexType();
            // Only the element count of one dimension is limited here: High - Low must stay below
            // 2^28, so 0..268435455 (2^28 elements) passes and one element more fails.
            if (index->OrdHigh() - index->OrdLow() >= kMaxStaticElements)
                C.Fail(QStringLiteral("Data type too large"), where);
            dims.push_back(index);
        } while (C.Accept(T::Comma));
        C.Expect(T::RBracket);
        C.Expect(T::KwOf);
        TScriptType* elem = ParseType(QString());
        // Built from the last dimension outward: "array[1..3, Boolean] of T" becomes array[1..3]
        // of (array[Boolean] of T). Anonymous levels are named from the inner one: "array of T",
        // then "array of array of T".
        for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
            TScriptType* t = C.NewType(K::StaticArray, name.isEmpty() ? "array of " + elem->Name : name);
            t->Elem = elem;
            t->Index = *it;
            t->Low = (*it)->OrdLow();
            t->High = (*it)->OrdHigh();
            elem = t;
        }
        // The total size of all dimensions together is checked once, at the token after "array".
        CheckDataSize(elem, start);
        return elem;
    }
    C.Expect(T::KwOf);
    // "array of const" is always the shared tConstArray.
    if (C.Accept(T::KwConst))
        return C.tConstArray;
    TScriptType* elem = ParseType(QString());
    TScriptType* t = C.NewType(K::DynArray, name.isEmpty() ? "array of " + elem->Name : name);
    t->Elem = elem;
    return t;
}

// Each group "a, b: T" gives every name the same field type. The semicolon before "end" may be
// left out, and the loop stops at the first token that is not an identifier.
TScriptType* TDeclCompiler::ParseRecordType(const QString& name) {
    C.Next();
    TScriptType* t = C.NewType(K::Record, name.isEmpty() ? QStringLiteral("record") : name);
    while (C.Tok.Kind == T::Ident) {
        std::vector<QString> names{C.ExpectIdent()};
        while (C.Accept(T::Comma))
            names.push_back(C.ExpectIdent());
        C.Expect(T::Colon);
        TScriptType* ft = ParseType(QString());
        for (auto& n : names)
            t->Fields.push_back({n, ft});
        if (!C.Accept(T::Semicolon))
            break;
    }
    C.Expect(T::KwEnd);
    // The layout is computed only after every field is known.
    ScriptRecord::Layout(t);
    return t;
}

// A procedural type; "of object" adds nothing, as values of both kinds are script routines.
TScriptType* TDeclCompiler::ParseProcType(const QString& name, const TScriptPos& where) {
    // The signature is a routine object that Prog.Routines owns; the type keeps only a plain
    // pointer to it.
    const bool isFunc = C.Tok.Kind == T::KwFunction;
    C.Next();
    auto sig = std::make_unique<TScriptRoutine>();
    sig->Name = name;
    sig->Where = where;
    if (C.Tok.Kind == T::LParen)
        sig->Params = ParseParams();
    if (isFunc) {
        C.Expect(T::Colon);
        sig->Result = ParseType(QString());
    }
    // Whatever identifier follows "of" is read and not checked.
    if (C.Accept(T::KwOf))
        C.ExpectIdent();
    TScriptType* t = C.NewType(K::Procedure, name.isEmpty() ? QStringLiteral("procedure") : name);
    t->Signature = sig.get();
    C.Prog.Routines.push_back(std::move(sig));
    return t;
}

// The index of a static array: an ordinal type by name, or a subrange.
TScriptType* TDeclCompiler::ParseIndexType() {
    // A parenthesis or an identifier that names a type is parsed as a type; anything else,
    // including an identifier naming a constant, is read as a subrange.
    const TScriptPos where = C.Tok.Where;
    const Sym* s = C.Tok.Kind == T::Ident ? C.Lookup(C.Tok.Upper) : nullptr;
    if (C.Tok.Kind == T::LParen || (s && s->K == Sym::kType)) {
        TScriptType* t = ParseType(QString());
        C.CheckPoison(t);
        // Int64 is refused like a non-ordinal type.
        if (!t->IsOrdinal() || t->Kind == K::Int64)
            C.Fail(QStringLiteral("Ordinal type required"), where);
        return t;
    }
    return ParseSubrange(QString());
}

// "lo..hi": a subrange of its bounds' type, an integer, character, Boolean or enumeration.
TScriptType* TDeclCompiler::ParseSubrange(const QString& typeName) {
    // Both bounds must be constant expressions. The subrange takes the kind of the low bound, with
    // every integer type widened to Integer.
    const TScriptPos where = C.Tok.Where;
    TScriptExprPtr lo = ParseConstExpr();
    C.Expect(T::DotDot);
    TScriptExprPtr hi = ParseConstExpr();
    TScriptType* base = lo->Type;
    if (!base->IsOrdinal() || base->Kind == K::Int64)
        C.Fail(QStringLiteral("Ordinal type required"), where);
    if (base->IsInteger())
        base = C.tInteger;
    TScriptType* t = C.NewType(base->Kind, typeName.isEmpty() ? base->Name : typeName);
    // Copying the names keeps an enumeration subrange such as Green..Blue printable by name.
    t->EnumNames = base->EnumNames;
    t->Subrange = true;
    // An empty context is enough, since both bounds are constant.
    TScriptContext c;
    t->Low = lo->EvalInt(c);
    // Only the high bound is coerced, to the low bound's type, before evaluation. Example: 1..10
    // gives Low 1 and High 10, while 10..1 fails below.
    t->High = C.Rules->Coerce(std::move(hi), base, where)->EvalInt(c);
    if (t->Low > t->High)
        C.Fail(QStringLiteral("Low bound exceeds high bound"), where);
    return t;
}

// A type named by an identifier, or a subrange that starts with a constant.
TScriptType* TDeclCompiler::ParseNamedType(const QString& name) {
    // A constant first, as in "Red..Blue", makes a subrange. An unknown name is reported and
    // yields tError in soft mode, so the rest of the declaration still parses; in a registration
    // text it throws.
    const Sym* s = C.Lookup(C.Tok.Upper);
    if (s && s->K == Sym::kConst)
        return ParseSubrange(name);
    if (!s || s->K != Sym::kType) {
        if (!C.Soft())
            C.Fail(QStringLiteral("Unknown type '%1'").arg(C.Tok.Text));
        C.Report(QStringLiteral("Unknown type '%1'").arg(C.Tok.Text), C.Tok.Where);
        C.Next();
        return C.tError;
    }
    TScriptType* t = s->Type;
    C.NoteClassUse(t);
    C.Next();
    // "string[N]" keeps the plain String type: N is read as a constant and dropped.
    if (t->Kind == K::String && C.Accept(T::LBracket)) { // string[N]
        ParseConstValue();
        C.Expect(T::RBracket);
    }
    return t;
}

// The error points at the start of the expression, not at the token where parsing stopped.
TScriptExprPtr TDeclCompiler::ParseConstExpr() {
    const TScriptPos where = C.Tok.Where;
    TScriptExprPtr e = C.Expr->ParseExprAsValue(C.Expr->ParseSimple());
    if (!e->IsConst())
        C.Fail(QStringLiteral("Constant expression expected"), where);
    return e;
}

// Evaluated at once with an empty context, because ParseConstExpr already required a constant.
TScriptValue TDeclCompiler::ParseConstValue() {
    TScriptContext c;
    return ParseConstExpr()->Eval(c);
}

// Groups such as "var a, b: T = d" share a mode, a type and a default. Groups are separated by
// ';', and "()" gives an empty list.
std::vector<TScriptParam> TDeclCompiler::ParseParams() {
    std::vector<TScriptParam> ps;
    C.Expect(T::LParen);
    if (C.Accept(T::RParen))
        return ps;
    for (;;) {
        TScriptParamMode mode = TScriptParamMode::Value;
        if (C.Accept(T::KwVar))
            mode = TScriptParamMode::Var;
        else if (C.Accept(T::KwConst))
            mode = TScriptParamMode::Const;
        else if (C.IsWord("OUT") && C.PeekTok().Kind == T::Ident) {
            C.Next();
            mode = TScriptParamMode::Out;
        }
        std::vector<QString> names{C.ExpectIdent()};
        while (C.Accept(T::Comma))
            names.push_back(C.ExpectIdent());
        TScriptType* type = nullptr;
        if (C.Accept(T::Colon)) {
            if (C.Tok.Kind == T::KwArray) {
                C.Next();
                C.Expect(T::KwOf);
                if (C.Accept(T::KwConst)) {
                    type = C.tConstArray;
                } else {
                    TScriptType* elem = ParseType(QString());
                    // An "array of T" parameter gets its own OpenArray type, not the dynamic array
                    // that a type section builds.
                    type = C.NewType(K::OpenArray, "array of " + elem->Name);
                    type->Elem = elem;
                }
            } else {
                type = ParseType(QString());
            }
        } else if (mode == TScriptParamMode::Value) {
            C.Fail(QStringLiteral("Colon (':') expected"));
        }
        TScriptValue def;
        bool hasDef = false;
        if (C.Accept(T::Eq)) {
            // The default is converted once to the parameter's type, and the same value is copied
            // to every name of the group.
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
        if (C.Accept(T::RParen))
            break;
        C.Expect(T::Semicolon);
    }
    return ps;
}

// Reads "procedure", "function" or "constructor" with its name, parameters and result; a
// constructor of cls returns the class type. Prog.Routines takes ownership, and the caller gets a
// plain pointer. The semicolon after the heading is optional, and directives follow it.
TScriptRoutine* TDeclCompiler::ParseHeading(TScriptClass* cls) {
    const TScriptPos where = C.Tok.Where;
    const bool isFunc = C.Tok.Kind == T::KwFunction;
    const bool isCtor = C.Tok.Kind == T::KwConstructor;
    if (C.Tok.Kind != T::KwProcedure && !isFunc && !isCtor)
        C.Fail(QStringLiteral("'PROCEDURE' expected"));
    C.Next();
    auto r = std::make_unique<TScriptRoutine>();
    r->Where = where;
    r->Name = C.ExpectIdent();
    r->IsConstructor = isCtor;
    if (C.Tok.Kind == T::LParen)
        r->Params = ParseParams();
    if (isFunc) {
        C.Expect(T::Colon);
        r->Result = ParseType(QString());
    }
    if (isCtor && cls)
        r->Result = C.Reg->ClassType(cls);
    C.Accept(T::Semicolon);
    ParseDirectives(r.get());
    C.Prog.Routines.push_back(std::move(r));
    return C.Prog.Routines.back().get();
}

namespace {

// What is wrong with the text of an external declaration, 'Name@library [convention] [options]' (empty when
// nothing is): a missing name or library is an invalid external, any other word an invalid convention.
QString ExternalTextError(const QString& AText) {
    // at <= 0 covers both a missing '@' and an empty name before it.
    const auto at = AText.indexOf(u'@');
    if (at <= 0)
        return QStringLiteral("Invalid External");
    static const QStringList words{"STDCALL", "CDECL",     "REGISTER",
                                   "PASCAL",  "DELAYLOAD", "LOADWITHALTEREDSEARCHPATH"};
    QString rest = AText.mid(at + 1).trimmed();
    QString library;
    // A quoted library may hold spaces; an unclosed quote makes the text invalid.
    if (rest.startsWith(u'"')) {
        const auto close = rest.indexOf(u'"', 1);
        if (close < 0)
            return QStringLiteral("Invalid External");
        library = rest.mid(1, close - 1);
        rest = rest.mid(close + 1);
    } else {
        library = rest.section(u' ', 0, 0, QString::SectionSkipEmpty);
        rest = rest.section(u' ', 1, -1, QString::SectionSkipEmpty);
        // a convention where the library belongs: the library is missing
        if (words.contains(library.toUpper()))
            library.clear();
    }
    if (library.trimmed().isEmpty())
        return QStringLiteral("Invalid External");
    for (const QString& word : rest.split(u' ', Qt::SkipEmptyParts))
        if (!words.contains(word.toUpper()))
            return QStringLiteral("Invalid Calling Convention");
    return {};
}

} // namespace

// Directives may come in any order and number, each with an optional ';'. Only OVERLOAD, FORWARD
// and EXTERNAL change the routine; the others are consumed and ignored. The loop returns at the
// first token that is none of them.
void TDeclCompiler::ParseDirectives(TScriptRoutine* r) {
    for (;;) {
        if (C.IsWord("OVERLOAD"))
            r->Overload = true;
        if (C.IsWord("OVERLOAD") || C.IsWord("STDCALL") || C.IsWord("CDECL") || C.IsWord("REGISTER") ||
            C.IsWord("PASCAL") || C.IsWord("VIRTUAL") || C.IsWord("OVERRIDE") || C.IsWord("SAFECALL") ||
            C.IsWord("DYNAMIC") || C.IsWord("REINTRODUCE") || C.IsWord("INLINE")) {
            C.Next();
            C.Accept(T::Semicolon);
        } else if (C.IsWord("FORWARD")) {
            C.Next();
            r->Forward = true;
            C.Accept(T::Semicolon);
        } else if (C.IsWord("EXTERNAL")) {
            C.Next();
            r->External = true;
            // The text after EXTERNAL must be a string literal, checked by ExternalTextError.
            if (C.Tok.Kind != T::StrLit)
                C.Fail(QStringLiteral("Invalid External"));
            if (const QString error = ExternalTextError(C.Tok.Text); !error.isEmpty())
                C.Fail(error);
            // After the check, every token up to ';' is skipped unread.
            while (C.Tok.Kind != T::Semicolon && C.Tok.Kind != T::Eof)
                C.Next();
            C.Accept(T::Semicolon);
        } else {
            return;
        }
    }
}

// Resynchronizes after an error. It returns true, without consuming anything, at a declaration
// start or "begin" outside any nested block. It returns false after consuming a ';' at that level.
// Blocks are counted, so an "end" inside a record or a case does not count as the end of the
// declaration, and a stray "end" never drives the depth below zero. End of file throws TFatalStop,
// which nothing here catches.
bool TDeclCompiler::SkipDeclaration() {
    int depth = 0;
    for (;; C.Next()) {
        if (C.Tok.Kind == T::Eof)
            throw TFatalStop{};
        if (depth == 0 && (C.IsDeclarationStart(C.Tok.Kind) || C.Tok.Kind == T::KwBegin))
            return true;
        if (C.OpensBlock(C.Tok.Kind)) {
            ++depth;
        } else if (C.Tok.Kind == T::KwEnd) {
            depth = std::max(depth - 1, 0);
        } else if (depth == 0 && C.Tok.Kind == T::Semicolon) {
            C.Next();
            return false;
        }
    }
}

// Runs one entry. In soft mode a compile error is reported and skipped over; otherwise it is
// rethrown. TSilentAbort is always skipped without a message, since its error was already
// reported. An EScriptError carries no position, so it is reported at the current token.
template <typename F> void TDeclCompiler::Guarded(F parse) {
    try {
        parse();
    } catch (const TScriptCompileError& e) {
        if (!C.Soft())
            throw;
        C.Report(e.Text, e.Where);
        SkipDeclaration();
    } catch (const TSilentAbort&) {
        SkipDeclaration();
    } catch (const EScriptError& e) {
        if (!C.Soft())
            throw;
        C.Report(e.Message(), C.Tok.Where);
        SkipDeclaration();
    }
}

// Each entry is guarded on its own, so one bad entry still lets the rest of the section declare
// their names.
void TDeclCompiler::ParseVarSection(bool global) {
    C.Next();
    while (C.Tok.Kind == T::Ident)
        Guarded([&] { ParseVarEntry(global); });
}

// A value built whole for each variable (and on each call for a local) must fit in memory.
void TDeclCompiler::CheckDataSize(const TScriptType* t, const TScriptPos& where) {
    if (ScriptStore::DataBytes(t) > ScriptStore::kMaxDataBytes)
        C.Fail(QStringLiteral("Data type too large"), where);
}

// Names keep their own positions for declaration and hints. declared counts the names entered so
// far, so the handler below declares each remaining name exactly once.
void TDeclCompiler::ParseVarEntry(bool global) {
    std::vector<std::pair<QString, TScriptPos>> names;
    do {
        const TScriptPos where = C.Tok.Where;
        names.push_back({C.ExpectIdent(), where});
    } while (C.Accept(T::Comma));
    size_t declared = 0;
    try {
        C.Expect(T::Colon);
        const TScriptPos typeWhere = C.Tok.Where;
        TScriptType* t = ParseType(QString());
        CheckDataSize(t, typeWhere);
        // All names of the entry are checked together: "a, b, c: T" adds three times the size of
        // T.
        C.CheckStaticBytes(names.size() * ScriptStore::DataBytes(t));
        TScriptValue init;
        const bool hasInit = C.Accept(T::Eq);
        if (hasInit)
            init = ParseTypedConst(t);
        C.Expect(T::Semicolon);
        for (; declared < names.size(); ++declared) {
            const auto& [n, where] = names[declared];
            const int slot = DeclareVar(n, where, t, global);
            // The initial value is parsed once and stored only into a global's slot.
            if (hasInit && global)
                C.Prog.Globals[static_cast<size_t>(slot)] = init;
        }
    } catch (...) {
        // the names not declared yet exist even so, and their uses add no further errors
        for (size_t i = declared; i < names.size(); ++i)
            DeclareVar(names[i].first, names[i].second, C.tError, global);
        throw;
    }
}

// Allocates the slot and declares the name; the slot is returned even if Declare fails. Only a
// local with a real type is marked Local, so a name declared with tError or a global never gets an
// unused hint.
int TDeclCompiler::DeclareVar(const QString& n, const TScriptPos& where, TScriptType* t, bool global) {
    Sym s;
    s.K = Sym::kVar;
    s.Type = t;
    s.Global = global;
    s.Local = !global && t != C.tError;
    // A global is level 0; a local takes the level of the routine being compiled.
    s.Level = global ? 0 : C.Cur->Level;
    s.Name = n;
    s.Where = where;
    s.Slot = C.NewSlot(t);
    if (global) {
        C.Prog.GlobalNames[static_cast<size_t>(s.Slot)] = n;
        if (C.Debug)
            C.Owner->Declarations.push_back({TScriptDeclKind::Var, n, t->Name, {}});
    }
    const int slot = s.Slot;
    // An error from Declare, such as a duplicate name, is reported here and not thrown, so the
    // remaining names of the entry are still declared.
    try {
        C.Declare(n, s, where);
    } catch (const TScriptCompileError& e) {
        C.Report(e.Text, e.Where);
    }
    return slot;
}

void TDeclCompiler::ParseConstSection() {
    C.Next();
    while (C.Tok.Kind == T::Ident)
        Guarded([&] { ParseConstEntry(); });
}

// A "const" entry, typed or untyped, whose value is computed now and stored in the symbol.
void TDeclCompiler::ParseConstEntry() {
    const TScriptPos where = C.Tok.Where;
    const QString name = C.ExpectIdent();
    // Any exit before Done, which means a throw, poisons the name, so later uses end silently.
    // Done is set just before Declare, so an error from Declare itself leaves the name unpoisoned.
    struct PoisonUnlessDone {
        TCompilerContext* I;
        QString Name;
        bool Done = false;
        ~PoisonUnlessDone() {
            if (!Done)
                I->DeclarePoison(Name);
        }
    } poison{&C, name};
    TScriptType* t = nullptr;
    if (C.Accept(T::Colon))
        t = ParseType(QString());
    C.Expect(T::Eq);
    Sym s;
    s.K = Sym::kConst;
    // Typed aggregates use the parenthesized forms of ParseTypedConst; other array types are
    // refused.
    if (t && (t->IsValueAggregate())) {
        s.Type = t;
        s.Value = ParseTypedConst(t);
    } else {
        if (t && t->IsArray())
            C.Fail(QStringLiteral("Constant of this type is not supported"), where);
        const TScriptPos vwhere = C.Tok.Where;
        // The full expression parser is used here, and a bracket list passes even though it is not
        // a constant node.
        TScriptExprPtr e = C.Expr->ParseExpr();
        if (!e->IsConst() && !dynamic_cast<BracketExpr*>(e.get()))
            C.Fail(QStringLiteral("Constant expression expected"), vwhere);
        if (!t)
            t = dynamic_cast<BracketExpr*>(e.get()) ? nullptr : e->Type;
        if (!t) {
            TScriptType* st = C.NewType(K::Set, "set");
            st->Elem = C.tInteger;
            t = st;
        }
        e = C.Rules->Coerce(std::move(e), t, vwhere);
        TScriptContext c;
        s.Type = t;
        s.Value = e->Eval(c);
    }
    C.Expect(T::Semicolon);
    if (C.Debug)
        C.Owner->Declarations.push_back({TScriptDeclKind::Const, name, t->Name, {}});
    poison.Done = true;
    C.Declare(name, s, where);
}

// Recurses through nested aggregates, so an array of records takes "((a: 1), (a: 2))".
TScriptValue TDeclCompiler::ParseTypedConst(TScriptType* t) {
    if (t->Kind == K::StaticArray)
        return ParseArrayConst(t);
    if (t->Kind == K::Record)
        return ParseRecordConst(t);
    const TScriptPos where = C.Tok.Where;
    TScriptExprPtr e = C.Rules->Coerce(C.Expr->ParseExprAsValue(C.Expr->ParseSimple()), t, where);
    if (!e->IsConst())
        C.Fail(QStringLiteral("Constant expression expected"), where);
    TScriptContext c;
    return e->Eval(c);
}

// The item count must equal the declared range exactly: array[1..3] needs three items, so "(1, 2)"
// fails. Items fill the elements in order from Low.
TScriptValue TDeclCompiler::ParseArrayConst(TScriptType* t) {
    const TScriptPos where = C.Tok.Where;
    C.Expect(T::LParen);
    std::vector<TScriptValue> items;
    do {
        // Each element of a multi-dimensional array is itself a parenthesized list, as in "((1,
        // 2), (3, 4))".
        items.push_back(ParseTypedConst(t->Elem));
    } while (C.Accept(T::Comma));
    C.Expect(T::RParen);
    if (static_cast<int64_t>(items.size()) != t->High - t->Low + 1)
        C.Fail(QStringLiteral("Number of elements differs from declaration"), where);
    TScriptValue v = ScriptConv::DefaultValue(t);
    for (size_t i = 0; i < items.size(); ++i)
        v.ArrayData()->Loc(i).Put(items[i]);
    return v;
}

// Fields in declaration order; trailing ones may be left out and stay zero.
TScriptValue TDeclCompiler::ParseRecordConst(TScriptType* t) {
    // Fields may be skipped anywhere, not only at the end, but never revisited. With fields a, b,
    // c, "(a: 1; c: 3)" leaves b at its default, and "(b: 2; a: 1)" fails at a as a duplicate.
    // "()" leaves every field at its default.
    C.Expect(T::LParen);
    TScriptValue v = ScriptConv::DefaultValue(t);
    size_t next = 0;
    while (C.Tok.Kind == T::Ident) {
        const TScriptPos where = C.Tok.Where;
        const QString name = C.ExpectIdent();
        const int fi = t->FieldIndex(name);
        if (fi < 0)
            C.Fail(QStringLiteral("Unknown identifier '%1'").arg(name), where);
        if (static_cast<size_t>(fi) < next)
            C.Fail(QStringLiteral("Duplicate identifier '%1'").arg(name), where);
        next = static_cast<size_t>(fi) + 1;
        C.Expect(T::Colon);
        TScriptType* ft = t->Fields[static_cast<size_t>(fi)].Type;
        C.CheckPoison(ft);
        v.RecordData()->Set(static_cast<size_t>(fi), ParseTypedConst(ft));
        if (!C.Accept(T::Semicolon))
            break;
    }
    C.Expect(T::RParen);
    return v;
}

void TDeclCompiler::ParseTypeSection() {
    C.Next();
    while (C.Tok.Kind == T::Ident)
        Guarded([&] { ParseTypeEntry(); });
}

// The type is parsed under its own name, so the new type carries it. The name enters the scope
// only after that, so the definition cannot refer to this declaration.
void TDeclCompiler::ParseTypeEntry() {
    const TScriptPos where = C.Tok.Where;
    const QString name = C.ExpectIdent();
    Sym s;
    s.K = Sym::kType;
    s.Type = C.tError;
    // The destructor declares the name on both success and failure; on failure s.Type is still
    // tError, so uses of the name stay silent. Errors from Declare are reported rather than
    // thrown, because a throw from a destructor during unwinding ends the program.
    struct DeclareAlways {
        TCompilerContext* I;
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
    } declare{&C, name, s, where};
    C.Expect(T::Eq);
    s.Type = ParseType(name);
    C.Expect(T::Semicolon);
    if (C.Debug)
        C.Owner->Declarations.push_back({TScriptDeclKind::Type, name, s.Type->Name, {}});
}

// A constructor outside a class is a syntax error. The name is peeked before the heading is
// parsed, so recovery can poison it even when the heading breaks before the name is read.
void TDeclCompiler::ParseRoutine() {
    const TScriptPos where = C.Tok.Where;
    if (C.Tok.Kind == T::KwConstructor)
        C.Fail(QStringLiteral("Syntax error"));
    TScriptRoutine* r = nullptr;
    const QString name = C.PeekTok().Kind == T::Ident ? C.PeekTok().Text : QString();
    try {
        r = ParseHeading(nullptr);
    } catch (const TScriptCompileError& e) {
        if (!C.Soft())
            throw;
        C.Report(e.Text, e.Where);
        SkipBrokenRoutine(name);
        return;
    } catch (const TSilentAbort&) {
        SkipBrokenRoutine(name);
        return;
    }
    // Top-level routines are level 1, and each nesting adds one.
    r->Level = (C.Cur ? C.Cur->Level : 0) + 1;
    TScriptRoutine* target = ForwardDeclaration(r);
    if (target == r) {
        const QString u = r->Name.toUpper();
        // A name held by anything other than routines is a duplicate; otherwise the routine joins
        // the overloads of that name.
        if (C.Scopes.back().contains(u) && C.Scopes.back()[u].K != Sym::kRoutines)
            C.Report(QStringLiteral("Duplicate identifier '%1'").arg(r->Name), where);
        else
            C.AddRoutine(r);
        // Only top-level routines enter the debug declaration list.
        if (C.Debug && !C.Cur)
            C.Owner->Declarations.push_back(
                {r->Result ? TScriptDeclKind::Function : TScriptDeclKind::Procedure, r->Name,
                 r->Result ? r->Result->Name : QString(), r->ParamText()});
    }
    if (r->External)
        r->Prepare();
    // A forward or external heading has no body to compile.
    if (r->Forward || r->External)
        return;
    target->Forward = false;
    CompileBody(target, r);
}

// The earlier forward declaration a routine gives the body of; the routine itself when none.
TScriptRoutine* TDeclCompiler::ForwardDeclaration(TScriptRoutine* r) {
    // The first bodiless forward routine in the current scope with the same parameter count is
    // chosen; parameter types are not compared. A heading that itself says forward never matches
    // an earlier one.
    if (r->Forward)
        return r;
    const auto it = C.Scopes.back().constFind(r->Name.toUpper());
    if (it == C.Scopes.back().constEnd() || it->K != Sym::kRoutines)
        return r;
    for (TScriptRoutine* old : it->Rs)
        if (old->Forward && !old->Body && old->Params.size() == r->Params.size())
            return old;
    return r;
}

// After a broken heading the routine's declarations and body go unread, and calls of it add
// no further errors.
void TDeclCompiler::SkipBrokenRoutine(const QString& name) {
    // The name is poisoned only when nothing in the current scope already holds it.
    if (!name.isEmpty() && !C.Scopes.back().contains(name.toUpper()))
        C.DeclarePoison(name);
    // First phase: skips to a "begin" outside nested blocks. Second phase: consumes through the
    // "end" that closes it and an optional ';'. End of file ends the compile.
    int depth = 0;
    for (; !(C.Tok.Kind == T::KwBegin && depth == 0); C.Next()) {
        if (C.Tok.Kind == T::Eof)
            throw TFatalStop{};
        if (C.OpensBlock(C.Tok.Kind))
            ++depth;
        else if (C.Tok.Kind == T::KwEnd)
            depth = std::max(depth - 1, 0);
    }
    for (depth = 0;; C.Next()) {
        if (C.Tok.Kind == T::Eof)
            throw TFatalStop{};
        if (C.OpensBlock(C.Tok.Kind)) {
            ++depth;
        } else if (C.Tok.Kind == T::KwEnd && --depth == 0) {
            C.Next();
            C.Accept(T::Semicolon);
            return;
        }
    }
}

void TDeclCompiler::CompileBody(TScriptRoutine* target, TScriptRoutine* heading) {
    // The heading that carries the body supplies the parameter list, replacing a forward
    // declaration's.
    target->Params = heading->Params;
    target->Result = heading->Result;
    target->Level = heading->Level;
    target->SlotTypes.clear();
    // an error that ends the body leaves the enclosing state as it was
    struct Restore {
        TCompilerContext& C;
        TScriptRoutine* Cur;
        int LoopDepth;
        size_t Scopes;
        ~Restore() {
            C.Cur = Cur;
            C.LoopDepth = LoopDepth;
            C.Scopes.resize(Scopes);
        }
    } restore{C, C.Cur, C.LoopDepth, C.Scopes.size()};
    // Deeper nesting ends the whole compile with TFatalStop after one report, instead of one
    // report per nested routine.
    if (target->Level >= TScriptContext::kMaxLevels) {
        // the routines nested in this one would each fail alike: the compile ends at the first
        if (!C.Soft())
            C.Fail(QStringLiteral("Routines nested too deeply"), target->Where);
        C.Report(QStringLiteral("Routines nested too deeply"), target->Where);
        throw TFatalStop{};
    }
    if (C.Cur)
        C.Cur->Encloses = true;
    C.Scopes.emplace_back();
    C.Cur = target;
    C.LoopDepth = 0;
    // Parameters take the first slots; locals declared next get slots after them through NewSlot.
    DeclareParams(target);
    ParseLocalDeclarations();
    target->Body = C.Stmt->ParseCompound();
    C.Stmt->CheckGotos(target);
    if (!C.Accept(T::Semicolon))
        C.Report(C.TokName(T::Semicolon) + " expected", C.Tok.Where);
    // Runs over the routine's own scope before Restore pops it.
    HintUnused(C.Scopes.back());
    // the defaults a call's frame starts with, which a failed compile never runs, are not built then
    if (C.Owner->Errors.empty())
        target->Prepare();
}

// The parameters and the result, as the first slots of the routine's frame.
void TDeclCompiler::DeclareParams(TScriptRoutine* target) {
    // Example: "function F(a, b: Integer): string" gives a slot 0, b slot 1 and Result slot 2,
    // with FrameSize 3. An untyped parameter is declared as Variant, while SlotTypes keeps its
    // null type.
    target->FrameSize = 0;
    auto local = [&](const QString& name, TScriptType* type, bool byRef, bool readOnly = false) {
        Sym s;
        s.K = Sym::kVar;
        s.Type = type;
        s.ByRef = byRef;
        s.ReadOnly = readOnly;
        s.Level = target->Level;
        s.Slot = target->FrameSize++;
        // Inserted straight into the scope, bypassing Declare and never marked Local, so
        // parameters and Result get no unused hint.
        C.Scopes.back().insert(name.toUpper(), s);
        return s.Slot;
    };
    for (auto& p : target->Params) {
        local(p.Name, p.Type ? p.Type : C.tVariant, p.Refers(), p.Mode == TScriptParamMode::Const);
        target->SlotTypes.push_back(p.Type);
    }
    if (target->Result) {
        target->ResultSlot = local(QStringLiteral("Result"), target->Result, false);
        target->SlotTypes.push_back(target->Result);
    }
}

// Sections come in any order and any number, stopping at the first other token. Var, const and
// type sections guard each entry themselves; labels and routines are guarded here as a whole.
void TDeclCompiler::ParseLocalDeclarations() {
    for (;;) {
        if (C.Tok.Kind == T::KwVar)
            ParseVarSection(false);
        else if (C.Tok.Kind == T::KwConst)
            ParseConstSection();
        else if (C.Tok.Kind == T::KwType)
            ParseTypeSection();
        else if (C.Tok.Kind == T::KwLabel)
            Guarded([&] { C.Stmt->ParseLabelSection(); });
        else if (C.Tok.Kind == T::KwProcedure || C.Tok.Kind == T::KwFunction)
            Guarded([&] { ParseRoutine(); });
        else
            break;
    }
}

void TDeclCompiler::HintUnused(const QHash<QString, Sym>& scope) {
    std::vector<const Sym*> unused;
    for (const Sym& s : scope)
        if (s.K == Sym::kVar && s.Local && !s.Used)
            unused.push_back(&s);
    // Hash order is unspecified, so hints are sorted into source order.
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
        C.Owner->Hints.push_back(m);
    }
}

// The program or unit name and the uses list are read and ignored. Then top-level parts are parsed
// until ParseTopLevel reports the end, with each error followed by resynchronization.
void TDeclCompiler::ParseProgram() {
    Guarded([&] {
        if (C.Accept(T::KwProgram) || C.Accept(T::KwUnit)) {
            C.ExpectIdent();
            C.Expect(T::Semicolon);
        }
        if (C.Accept(T::KwUses)) {
            do {
                C.ExpectIdent();
            } while (C.Accept(T::Comma));
            C.Expect(T::Semicolon);
        }
    });
    for (;;) {
        try {
            if (ParseTopLevel())
                return;
        } catch (const TScriptCompileError& e) {
            if (!C.Soft())
                throw;
            C.Report(e.Text, e.Where);
            SkipDeclaration();
        } catch (const TSilentAbort&) {
            SkipDeclaration();
        } catch (const EScriptError& e) {
            C.Report(e.Message(), C.Tok.Where);
            SkipDeclaration();
        }
    }
}

// Returns true once the program ends, after the main block or at an end of file that earlier
// errors explain.
bool TDeclCompiler::ParseTopLevel() {
    switch (C.Tok.Kind) {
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
        Guarded([&] { C.Stmt->ParseLabelSection(); });
        return false;
    case T::KwProcedure:
    case T::KwFunction:
        ParseRoutine();
        return false;
    case T::KwBegin:
        C.Prog.Main = C.Stmt->ParseCompound();
        C.Stmt->CheckGotos(nullptr);
        // A missing final dot is reported, and the compile still finishes.
        if (C.Tok.Kind != T::Dot)
            C.Report(C.TokName(T::Dot) + " expected", C.Tok.Where);
        // Forwards are checked only after the main block, since bodies may come anywhere before
        // it.
        CheckForwards();
        return true;
    case T::Eof:
        // a program cut short by an earlier error needs no second message
        if (!C.Owner->Errors.empty())
            return true;
        C.Fail(QStringLiteral("'BEGIN' expected"));
    default:
        // Any other token fails; in soft mode ParseProgram reports it and resumes at the next
        // declaration.
        C.Fail(QStringLiteral("'BEGIN' expected"));
    }
}

// Only script-declared routines in the current scope are checked; each forward still without a
// body is reported at its heading.
void TDeclCompiler::CheckForwards() {
    for (auto it = C.Scopes.back().begin(); it != C.Scopes.back().end(); ++it)
        if (it->K == Sym::kRoutines && it->FromScript)
            for (TScriptRoutine* r : it->Rs)
                if (r->Forward && !r->Body)
                    C.Report(QStringLiteral("Unsatisfied forward or external declaration: '%1'").arg(r->Name),
                             r->Where);
}

} // namespace ScriptCompile
