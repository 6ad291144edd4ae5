/*
 * Turns the host engine's registered classes, types, constants, functions, methods, properties and
 * variables into compiler symbols by parsing their declaration texts with the script's own parser.
 * WithText points the compiler at one registration text, hides every scope but the outermost, runs
 * a parse and restores the compiler's state on exit, also when the parse throws.
 * SetupRegistrations declares classes before types, constants and function names. Function
 * headings wait in Sym::Pending until ResolvePending parses them, and a class's methods and
 * properties are parsed on its first lookup through Info. Parse errors are rethrown with the
 * failing registration's name or header in front.
 */
#include "script/engine/compiler/script_registrations.h"

#include "script/engine/compiler/script_decl_compiler.h"

namespace ScriptCompile {

namespace {

using K = TScriptTypeKind;
using T = TScriptTok;
using VK = TScriptValueKind;

const QString kModule = QStringLiteral("[registration]");

} // namespace

// Saves the scanner, current and peeked tokens, InRegistration, the scopes above the outermost and
// the with-list. Restore's destructor puts them back, so they return whether f returns or throws.
template <typename F> auto TRegistrations::WithText(const QString& text, const QString& module, F f) {
    auto saved = std::move(C.Scanner);
    TScriptToken savedTok = C.Tok;
    auto savedPeek = C.Peeked;
    C.Peeked.reset();
    C.Scanner = std::make_unique<TScriptScanner>(text, module, nullptr, QSet<QString>{});
    // registration texts see only the registrations, not the names of the script
    std::vector<QHash<QString, Sym>> scriptScopes(std::make_move_iterator(C.Scopes.begin() + 1),
                                                  std::make_move_iterator(C.Scopes.end()));
    // Only the outermost scope, where the registrations live, stays visible while the text is
    // parsed.
    C.Scopes.resize(1);
    struct Restore {
        TCompilerContext* I;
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
            // Scopes pushed during the parse are dropped before the hidden script scopes are
            // appended again in their old order.
            I->Scopes.resize(1);
            I->Scopes.insert(I->Scopes.end(), std::make_move_iterator(Hidden.begin()),
                             std::make_move_iterator(Hidden.end()));
            I->Withs = std::move(Withs);
        }
    } restore{&C,
              std::move(saved),
              savedTok,
              savedPeek,
              C.InRegistration,
              std::move(scriptScopes),
              std::move(C.Withs)};
    // The script's with-blocks are moved aside and cleared, so their members never resolve inside
    // a registration text.
    C.Withs.clear();
    C.InRegistration = true;
    // Loads the first token of the text before f parses it.
    C.Next();
    return f();
}

void TRegistrations::SetupRegistrations() {
    // classes first, so every header may name them
    DeclareClasses();
    DeclareTypes();
    DeclareConstants();
    DeclareFunctions();
}

void TRegistrations::DeclareClasses() {
    for (const auto& c : C.Engine.Classes()) {
        TScriptType* t = C.NewType(K::Class, c->Name());
        t->Class = c.get();
        ClassTypes.insert(c.get(), t);
        C.DeclareType(c->Name(), t);
    }
    // Null when no class named TObject is registered; TypeOfValue then falls back to the pointer
    // type.
    C.tTObject = ClassTypes.value(C.Engine.FindClass("TObject"), nullptr);
}

void TRegistrations::DeclareTypes() {
    for (const auto& td : C.Engine.Types()) {
        try {
            TScriptType* t = WithText(td.Text, kModule, [&] { return C.Decl->ParseType(td.Name); });
            C.DeclareType(td.Name, t);
        } catch (const TScriptCompileError& e) {
            // The position is kept from the registration text; only the message gains the type's
            // name.
            throw TScriptCompileError{QStringLiteral("Type '%1': %2").arg(td.Name, e.Text), e.Where};
        }
    }
}

void TRegistrations::DeclareConstants() {
    for (const auto& cd : C.Engine.Constants()) {
        Sym s;
        s.K = Sym::kConst;
        // A constant without type text takes its type from its value, and the value is then
        // converted to the chosen type.
        s.Type = cd.TypeText.isEmpty()
                     ? TypeOfValue(cd.Value)
                     : WithText(cd.TypeText, kModule, [&] { return C.Decl->ParseType(QString()); });
        s.Value = ScriptConv::ConvertTo(cd.Value, s.Type);
        // Keyed by the upper-cased name, so lookups ignore case and a later constant of the same
        // name replaces an earlier one.
        C.Scopes.back().insert(cd.Name.toUpper(), s);
    }
}

// Headers are parsed when a script first names the function.
void TRegistrations::DeclareFunctions() {
    const auto& fns = C.Engine.Functions();
    for (int i = 0; i < static_cast<int>(fns.size()); ++i) {
        // Only the name is read here; the index into Functions is kept so the header can be parsed
        // later. Headers whose name reads as empty are skipped.
        const QString u = HeaderName(fns[static_cast<size_t>(i)].Header).toUpper();
        if (u.isEmpty())
            continue;
        auto& scope = C.Scopes.back();
        auto it = scope.find(u);
        // A name held by a type or constant is replaced by a routine group; an existing group
        // collects further headers.
        if (it == scope.end() || it->K != Sym::kRoutines) {
            Sym s;
            s.K = Sym::kRoutines;
            it = scope.insert(u, s);
        }
        it->Pending.push_back(i);
    }
}

// Skips blanks, then the first run of letters as the keyword, blanks again, and reads letters,
// digits and underscores. Example: "  function Max(A: Integer)" gives "Max".
QString TRegistrations::HeaderName(const QString& header) {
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

void TRegistrations::ResolvePending(Sym& s) {
    if (s.Pending.empty())
        return;
    // Pending is emptied before any header is parsed, so each header is parsed at most once.
    const std::vector<int> pending = std::move(s.Pending);
    s.Pending.clear();
    for (int i : pending) {
        const auto& fd = C.Engine.Functions()[static_cast<size_t>(i)];
        TScriptRoutine* r = nullptr;
        try {
            r = WithText(fd.Header, kModule, [&] { return C.Decl->ParseHeading(nullptr); });
        } catch (const TScriptCompileError& e) {
            throw TScriptCompileError{QStringLiteral("Function '%1': %2").arg(fd.Header, e.Text), e.Where};
        }
        r->Native = fd.Fn;
        // a registration without "overload" replaces the earlier ones of that name
        if (!r->Overload)
            s.Rs.clear();
        // Example: A without overload, then B with it, then C without it: A clears and gives [A],
        // B gives [A, B], C clears and gives [C].
        s.Rs.push_back(r);
    }
}

TScriptType* TRegistrations::TypeOfValue(const TScriptValue& v) const {
    switch (v.Kind) {
    case VK::Int:
        // Example: 3000000000 exceeds INT32_MAX, so it is typed Int64; 5 is typed Integer.
        return (v.I >= INT32_MIN && v.I <= INT32_MAX) ? C.tInteger : C.tInt64;
    case VK::Float:
        return C.tExtended;
    case VK::Bool:
        return C.tBoolean;
    case VK::Str:
        return C.tString;
    case VK::Obj:
        return C.tTObject ? C.tTObject : C.tPointer;
    default:
        // Values of any other kind are typed Variant.
        return C.tVariant;
    }
}

ClassInfo& TRegistrations::Info(TScriptClass* cls) {
    ClassInfo& info = Infos[cls];
    if (info.Built)
        return info;
    // Built is set before parsing, so a call for the same class made during that parse returns the
    // entry as it stands instead of parsing again.
    info.Built = true;
    ParseMethods(cls, info);
    for (const auto& p : cls->Properties()) {
        const PropInfo pi = ParseProperty(cls, p);
        // When several properties are marked default, the last one listed wins.
        if (p.Default)
            info.Default = pi;
        info.Props.insert(p.Name.toUpper(), pi);
    }
    return info;
}

void TRegistrations::ParseMethods(TScriptClass* cls, ClassInfo& info) {
    const QString mod = QStringLiteral("[") + cls->Name() + "]";
    for (const auto& m : cls->Methods()) {
        TScriptRoutine* r = nullptr;
        try {
            r = WithText(m.Decl, mod, [&] { return C.Decl->ParseHeading(cls); });
        } catch (const TScriptCompileError& e) {
            throw TScriptCompileError{QStringLiteral("%1.%2: %3").arg(cls->Name(), m.Decl, e.Text), e.Where};
        }
        r->Native = m.Fn;
        r->OwnerClass = cls;
        // Methods are grouped by upper-cased name; same-named headings collect as overloads in
        // registration order.
        info.Methods[r->Name.toUpper()].push_back(r);
    }
}

// The property's type and the types of its index parameters ("Index: Integer; Name: string").
PropInfo TRegistrations::ParseProperty(TScriptClass* cls, const TScriptClass::PropertyDef& p) {
    const QString mod = QStringLiteral("[") + cls->Name() + "]";
    PropInfo pi;
    pi.Def = &p;
    pi.Owner = cls;
    pi.Type = WithText(p.TypeText, mod, [&] { return C.Decl->ParseType(QString()); });
    if (p.IndexText.isEmpty())
        return pi;
    // Read as a parameter list: "A, B: Integer; Name: string" gives Integer, Integer, String, one
    // type per name. The lambda returns 0 only because WithText returns f's result.
    WithText(p.IndexText, mod, [&] {
        for (;;) {
            std::vector<QString> names{C.ExpectIdent()};
            while (C.Accept(T::Comma))
                names.push_back(C.ExpectIdent());
            C.Expect(T::Colon);
            TScriptType* t = C.Decl->ParseType(QString());
            for (size_t i = 0; i < names.size(); ++i)
                pi.IndexTypes.push_back(t);
            if (!C.Accept(T::Semicolon))
                break;
        }
        return 0;
    });
    return pi;
}

const std::vector<TScriptRoutine*>* TRegistrations::FindMethod(TScriptClass* cls, const QString& upper) {
    // Walks from the class up through its parents; the nearest class that declares the name wins,
    // so its group hides same-named methods further up.
    for (; cls; cls = cls->Parent()) {
        ClassInfo& ci = Info(cls);
        auto it = ci.Methods.constFind(upper);
        if (it != ci.Methods.constEnd())
            return &it.value();
    }
    return nullptr;
}

const PropInfo* TRegistrations::FindProp(TScriptClass* cls, const QString& upper) {
    for (; cls; cls = cls->Parent()) {
        ClassInfo& ci = Info(cls);
        auto it = ci.Props.constFind(upper);
        if (it != ci.Props.constEnd())
            return &it.value();
    }
    return nullptr;
}

const PropInfo* TRegistrations::FindDefault(TScriptClass* cls) {
    // The nearest class in the parent chain that has a default property supplies it.
    for (; cls; cls = cls->Parent()) {
        ClassInfo& ci = Info(cls);
        if (ci.Default)
            return &*ci.Default;
    }
    return nullptr;
}

void TRegistrations::DeclareHostVariables() {
    const QString mod = QStringLiteral("[variables]");
    for (const auto& v : C.Engine.Variables()) {
        TScriptType* t = WithText(v.TypeText, mod, [&] { return C.Decl->ParseType(QString()); });
        Sym s;
        s.K = Sym::kVar;
        s.Type = t;
        s.Global = true;
        // Each host variable gets a global slot; GlobalNames, indexed by slot, records the host's
        // own spelling of the name.
        s.Slot = C.NewSlot(t);
        C.Prog.GlobalNames[static_cast<size_t>(s.Slot)] = v.Name;
        C.Scopes.back().insert(v.Name.toUpper(), s);
    }
}

} // namespace ScriptCompile
