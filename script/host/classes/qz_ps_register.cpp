/*
 * Declares host classes to a script engine in two passes and serves their members at run time. The
 * C pass (RegisterClassC) declares each class from its type information: the enums, sets and data
 * types it needs, then its methods, properties and fields. Each member is bound to a lambda that
 * looks it up in the shared TQzClassImporter when the script runs. The R pass (RegisterClassR)
 * fills that importer with the members that may be read, written or called. A member that is
 * declared but not bound raises "not available at run time". Both passes recurse to parents and
 * member-type classes and stop at known classes. InstallHostHooks wires them into the script
 * host's import hooks once.
 */
#include "script/host/classes/qz_ps_register.h"

#include "platform/exception.h"
#include "script/host/classes/qz_ps_control_classes.h"
#include "script/host/classes/qz_ps_data_classes.h"
#include "script/host/classes/qz_ps_helper.h"
#include "script/host/classes/qz_ps_library_classes.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_dialogs.h"
#include "script/host/qz_script_events.h"
#include "script/host/qz_script_menu_item.h"

#include <exception>

namespace {

using V = TScriptValue;
using Index = std::vector<TScriptValue>;

// Fallback type name for a property whose own type text is empty and whose original type the
// compiler does not know. Kinds not listed give an empty text, and RegisterClassC then skips the
// property.
QString TypeByKind(TTypeKind k) {
    switch (k) {
    case tkInteger:
        return QStringLiteral("integer");
    case tkChar:
        return QStringLiteral("char");
    case tkFloat:
        return QStringLiteral("extended");
    case tkString:
        return QStringLiteral("string");
    case tkWChar:
        return QStringLiteral("WideChar");
    case tkLString:
        return QStringLiteral("AnsiString");
    case tkWString:
        return QStringLiteral("WideString");
    case tkVariant:
        return QStringLiteral("variant");
    case tkInt64:
        return QStringLiteral("int64");
    case tkUString:
        return QStringLiteral("UnicodeString");
    default:
        return {};
    }
}

// A property flagged neither readable nor writable is declared Read.
TScriptAccess PropertyAccessKind(bool AReadable, bool AWritable) {
    if (AReadable && AWritable)
        return TScriptAccess::ReadWrite;
    return AWritable ? TScriptAccess::Write : TScriptAccess::Read;
}

// The hook's answer; a hook that fails denies the access.
bool AccessAllowed(bool ARead, TObject* AObject, const QString& AName) {
    // Without a hook, every access is allowed.
    const auto& hook = QzPsClasses::MemberAccessHook();
    if (!hook)
        return true;
    // The hook starts from true, so a hook that leaves the flag alone permits the access.
    bool allowed = true;
    try {
        hook(ARead, AObject, allowed, AName);
    } catch (...) {
        // Any exception from the hook is swallowed and becomes a denial.
        return false;
    }
    return allowed;
}

[[noreturn]] void NotBound(const QString& AClassName, const QString& AName) {
    throw EScriptError(QStringLiteral("%1.%2 is not available at run time").arg(AClassName, AName));
}

// The classes scripts get by hash; all global ones when the list says nothing or in debug mode.
std::vector<const TQzMetaClass*> ChosenClasses(const QStringList& AHashList, bool ADebugMode) {
    // A list holding only blank lines counts as saying nothing, so every global class is chosen.
    std::vector<const TQzMetaClass*> chosen;
    bool anyText = false;
    for (const QString& line : AHashList)
        anyText = anyText || !line.trimmed().isEmpty();
    if (!ADebugMode && anyText) {
        for (const QString& line : AHashList) {
            if (line.trimmed().isEmpty())
                continue;
            bool ok = false;
            // Each line is parsed as a 64-bit number and kept as its low 32 bits read as signed,
            // e.g. "4294967295" becomes -1. Unparsable lines and zero are skipped.
            const qlonglong n = line.trimmed().toLongLong(&ok);
            const int32_t hash = ok ? static_cast<int32_t>(static_cast<uint32_t>(n)) : 0;
            if (hash == 0)
                continue;
            TQzClass* entry = QzPsClasses::FindScriptClassByHash(hash);
            // Hashes of classes that are unknown or not global are skipped. A repeated line pushes
            // the class twice, and the later registration returns early because the class is
            // known.
            if (entry && entry->GlobalClass)
                chosen.push_back(entry->FClass());
        }
        return chosen;
    }
    for (const auto& entry : QzPsClasses::Registry())
        if (entry->GlobalClass)
            chosen.push_back(entry->FClass());
    return chosen;
}

// Return, parameter and member-type classes can be null; the C and R wrappers skip them.
void RegisterClassOfC(TQzClassImport& AImport, const TQzMetaClass* AClass, bool AGlobal) {
    if (AClass)
        QzPsRegister::RegisterClassC(AImport, AClass, AGlobal);
}

void RegisterClassOfR(TQzClassImport& AImport, const TQzMetaClass* AClass, bool AGlobal) {
    if (AClass)
        QzPsRegister::RegisterClassR(AImport, AClass, AGlobal);
}

// The declared member's run-time helpers, looked up when the script runs.
TScriptGetter MemberGetter(TQzClassImport& AImport, const TQzMetaClass* AClass, const QString& AName) {
    // The importer is held by shared_ptr so the getter keeps it alive. The engine is held by a raw
    // pointer, so the getter must not outlive its engine.
    std::shared_ptr<TQzClassImporter> importer = AImport.Importer;
    TScriptEngine* engine = &AImport.Engine;
    return [importer, engine, AClass, AName](TObject* o, const Index&) {
        // The check runs at every read, so bindings the R pass adds after the C pass declared the
        // property still take effect.
        if (!importer->CanRead(AClass->Name, AName))
            NotBound(AClass->Name, AName);
        return QzPsRegister::ReadMemberValue(*engine, AClass, o, AName);
    };
}

TScriptSetter MemberSetter(TQzClassImport& AImport, const TQzMetaClass* AClass, const QString& AName) {
    std::shared_ptr<TQzClassImporter> importer = AImport.Importer;
    // Like the getter, but without the engine: WriteMemberValue works only from the class, the
    // object and the value.
    return [importer, AClass, AName](TObject* o, const Index&, const V& v) {
        if (!importer->CanWrite(AClass->Name, AName))
            NotBound(AClass->Name, AName);
        QzPsRegister::WriteMemberValue(AClass, o, AName, v);
    };
}

// The default indexed properties of the library's list classes that this system describes.
struct TDefaultProperty {
    QString ClassName;
    QString Name;
    QString ItemType;
    TScriptAccess Access;
    TScriptGetter Get;
    TScriptSetter Set; // a run-time write helper
};

[[noreturn]] void OutOfBounds(int64_t AIndex) {
    throw EScriptError(QStringLiteral("List index out of bounds (%1)").arg(AIndex),
                       QStringLiteral("EListError"));
}

// With no index the result is -1, which the Components getter rejects as out of bounds.
int64_t FirstIndex(const Index& i) {
    return i.empty() ? -1 : i[0].Deref().ToInt();
}

// The class's own default property, as a stock library declared it.
const TScriptClass::PropertyDef* OwnDefault(const TScriptClass* AClass) {
    for (const auto& p : AClass->Properties())
        if (p.Default)
            return &p;
    return nullptr;
}

// Rebuilt on each call, with getters that hold this engine.
std::vector<TDefaultProperty> DefaultProperties(TScriptEngine& e) {
    TScriptEngine* engine = &e;
    std::vector<TDefaultProperty> list{{QStringLiteral("TComponent"),
                                        QStringLiteral("Components"),
                                        QStringLiteral("TComponent"),
                                        TScriptAccess::Read,
                                        [engine](TObject* o, const Index& i) {
                                            auto* c = dynamic_cast<TComponent*>(o);
                                            const int64_t n = FirstIndex(i);
                                            // An object that is not a component also raises,
                                            // reporting the index asked for: index 3 of a
                                            // component with 3 children raises "List index out of
                                            // bounds (3)".
                                            if (!c || n < 0 || n >= c->ComponentCount())
                                                OutOfBounds(n);
                                            return QzWrapObject(*engine, c->Components(static_cast<int>(n)));
                                        },
                                        {}},
                                       {QStringLiteral("TMenuItem"),
                                        QStringLiteral("Items"),
                                        QStringLiteral("TMenuItem"),
                                        TScriptAccess::Read,
                                        [engine](TObject* o, const Index& i) {
                                            auto* item = dynamic_cast<TPsMenuItem*>(o);
                                            // An object that is not a menu item raises with the
                                            // index asked for.
                                            if (!item)
                                                OutOfBounds(FirstIndex(i));
                                            return QzWrapObject(*engine,
                                                                item->Items(static_cast<int>(FirstIndex(i))));
                                        },
                                        {}}};
    // the engine's own list keeps its items: its accessors serve
    if (const TScriptClass* stock = e.FindClass(QStringLiteral("TList")))
        if (const TScriptClass::PropertyDef* items = OwnDefault(stock); items && items->Get)
            list.push_back({QStringLiteral("TList"), QStringLiteral("Items"), QStringLiteral("TObject"),
                            TScriptAccess::Read, items->Get, items->Set});
    // The entries come in this order: TComponent, TMenuItem, and then TList only when the engine
    // declares a TList whose default property has a getter.
    return list;
}

// The registrations one engine's hooks share: the class list's classes find the importer of the
// registry's classes of the same engine.
struct TLastImport {
    // The engine Import was made for. The Classes hook reuses Import only when its engine matches
    // this one.
    TScriptEngine* Engine = nullptr;
    std::shared_ptr<TQzClassImport> Import;
};
TLastImport& LastImport() {
    // One slot for the process, so only the latest AllClasses run can be handed on. The Classes
    // hook empties it.
    static TLastImport last;
    return last;
}

} // namespace

// ---- the importer

QString TQzClassImporter::Key(const QString& AClassName, const QString& AName) {
    // Keys ignore case: "tEdit"/"text" and "TEDIT"/"TEXT" both give "TEDIT.TEXT".
    return AClassName.toUpper() + u'.' + AName.toUpper();
}

bool TQzClassImporter::Known(const QString& AClassName) const {
    return FClasses.contains(AClassName.toUpper());
}

void TQzClassImporter::Add(const QString& AClassName) {
    FClasses.insert(AClassName.toUpper());
}

// The constructor flag is not used, and every method is stored the same way.
void TQzClassImporter::BindMethod(const QString& AClassName, const QString& AName, TScriptNative ACode,
                                  bool) {
    FMethods.insert(Key(AClassName, AName), std::move(ACode));
}

void TQzClassImporter::BindRead(const QString& AClassName, const QString& AName) {
    FReads.insert(Key(AClassName, AName));
}

void TQzClassImporter::BindWrite(const QString& AClassName, const QString& AName) {
    FWrites.insert(Key(AClassName, AName));
}

// nullptr when nothing is bound under this class and name.
const TScriptNative* TQzClassImporter::Method(const QString& AClassName, const QString& AName) const {
    const auto it = FMethods.constFind(Key(AClassName, AName));
    return it == FMethods.constEnd() ? nullptr : &it.value();
}

bool TQzClassImporter::CanRead(const QString& AClassName, const QString& AName) const {
    return FReads.contains(Key(AClassName, AName));
}

bool TQzClassImporter::CanWrite(const QString& AClassName, const QString& AName) const {
    return FWrites.contains(Key(AClassName, AName));
}

namespace QzPsRegister {

// Built-in names are matched in lower case, and registered types and constants without regard to
// case. A known constant also counts, so no type is registered over a constant's name.
bool CompilerKnowsType(const TScriptEngine& e, const QString& AName) {
    static const QStringList builtin{
        "integer",    "int64",         "byte",     "shortint", "word",     "smallint", "cardinal",
        "longint",    "boolean",       "char",     "widechar", "ansichar", "string",   "ansistring",
        "widestring", "unicodestring", "extended", "double",   "single",   "real",     "currency",
        "tdatetime",  "variant",       "pointer",  "tobject",  "longword", "nativeint"};
    if (builtin.contains(AName.toLower()) || e.FindClass(AName))
        return true;
    for (const auto& t : e.Types())
        if (t.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return true;
    for (const auto& c : e.Constants())
        if (c.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void RegisterScriptClassesC(TQzClassImport& AImport, const QStringList& AHashList, bool ADebugMode) {
    // Extra types go first so members can name them. Default properties go last because they skip
    // any class not yet declared.
    RegisterExtraTypes(AImport.Engine);
    RegisterClassC(AImport, QzTGenelClassClass(), true);
    for (const TQzMetaClass* c : ChosenClasses(AHashList, ADebugMode))
        RegisterClassC(AImport, c, true);
    RegisterDefaultPropertiesC(AImport);
}

// The same order as the C pass, without types. It must fill the importer of the same import so
// that the C pass's lambdas find these bindings.
void RegisterScriptClassesR(TQzClassImport& AImport, const QStringList& AHashList, bool ADebugMode) {
    RegisterClassR(AImport, QzTGenelClassClass(), true);
    for (const TQzMetaClass* c : ChosenClasses(AHashList, ADebugMode))
        RegisterClassR(AImport, c, true);
    RegisterDefaultPropertiesR(AImport);
}

void RegisterClassC(TQzClassImport& AImport, const TQzMetaClass* AClass, bool AGlobal) {
    TScriptEngine& e = AImport.Engine;
    // A class the engine already declares ends the call. Because Declare runs before the members,
    // a member whose type is this class, or a class that refers back to it, stops here instead of
    // recursing.
    if (e.FindClass(AClass->Name))
        return;
    // The parent is declared first so that Declare can name it.
    if (AClass->Parent && !e.FindClass(AClass->Parent->Name))
        RegisterClassC(AImport, AClass->Parent, AGlobal);
    TClassInfo* info = QzPsClasses::BuildClassInfo(AClass, AGlobal);
    TScriptClass& sc = AClass->Declare(e, AClass->Parent ? AClass->Parent->Name : QString());
    // Without type information the class is declared with no members.
    if (!info)
        return;
    // Enums and sets are registered only under unknown names and are marked Recorded. An enum with
    // list "a, b" becomes the type text "(a, b)"; a set becomes "set of" and its base class name.
    for (const auto& en : info->Enums)
        if (!CompilerKnowsType(e, en->EnumName)) {
            en->Recorded = true;
            e.RegisterType(en->EnumName, QStringLiteral("(%1)").arg(en->EnumList));
        }
    for (const auto& s : info->SetOfs)
        if (!CompilerKnowsType(e, s->SetOfClassName)) {
            s->Recorded = true;
            e.RegisterType(s->SetOfClassName, QStringLiteral("set of %1").arg(s->SetOfBaseClassName));
        }
    // Data types follow the same rule, but nothing marks them as recorded.
    for (const auto& d : info->DataTypes)
        if (!CompilerKnowsType(e, d->FName()))
            e.RegisterType(d->FName(), d->Params);
    const std::shared_ptr<TQzClassImporter> importer = AImport.Importer;
    for (const auto& m : info->Methods) {
        RegisterClassOfC(AImport, m->ReturnClass, AGlobal);
        for (const TQzMetaClass* p : m->ParamsList)
            RegisterClassOfC(AImport, p, AGlobal);
        const QString name = m->MethodName;
        // The code is looked up at each call, so a method declared without an R-pass binding
        // compiles but raises when called.
        sc.Method(m->MethodFullName, [importer, AClass, name](TScriptCall& c) {
            const TScriptNative* code = importer->Method(AClass->Name, name);
            if (!code)
                NotBound(AClass->Name, name);
            return (*code)(c);
        });
    }
    for (const auto& p : info->Propertys) {
        RegisterClassOfC(AImport, p->PropertyClass, AGlobal);
        // The type is the property's own type text, else its original type name when the compiler
        // knows it, else a name from its kind. A property left with no type is not declared.
        QString type = p->PropertyTypeStr;
        if (type.isEmpty())
            type = CompilerKnowsType(e, p->PropertyTypeOrj) ? p->PropertyTypeOrj : TypeByKind(p->TypeKind);
        if (type.isEmpty())
            continue;
        sc.Property(p->PropertyName, type, PropertyAccessKind(p->IsReadable, p->IsWritable),
                    MemberGetter(AImport, AClass, p->PropertyName),
                    MemberSetter(AImport, AClass, p->PropertyName));
    }
    // fields of every visibility compile; only the public ones get run-time helpers
    for (const auto& f : info->Fields) {
        RegisterClassOfC(AImport, f->FieldClass, AGlobal);
        sc.Property(f->FieldName, f->TypeStr, TScriptAccess::ReadWrite,
                    MemberGetter(AImport, AClass, f->FieldName), MemberSetter(AImport, AClass, f->FieldName));
    }
}

// The same recursion as the C pass, guarded by the importer's own class set.
void RegisterClassR(TQzClassImport& AImport, const TQzMetaClass* AClass, bool AGlobal) {
    TQzClassImporter& r = *AImport.Importer;
    if (r.Known(AClass->Name))
        return;
    if (AClass->Parent && !r.Known(AClass->Parent->Name))
        RegisterClassR(AImport, AClass->Parent, AGlobal);
    TClassInfo* info = QzPsClasses::BuildClassInfo(AClass, AGlobal);
    // The class is added before its members are visited, so a member typed with this class stops
    // at Known.
    r.Add(AClass->Name);
    if (!info)
        return;
    // Property classes are visited for every property, whatever its visibility; the binding loop
    // below covers only public and published ones.
    for (const auto& p : info->Propertys)
        RegisterClassOfR(AImport, p->PropertyClass, AGlobal);
    for (const auto& f : info->Fields) {
        // Non-public fields are declared by the C pass but never bound here, so using one raises
        // at run time.
        if (f->Visibility != mvPublic && f->Visibility != mvPublished)
            continue;
        RegisterClassOfR(AImport, f->FieldClass, AGlobal);
        r.BindRead(AClass->Name, f->FieldName);
        r.BindWrite(AClass->Name, f->FieldName);
    }
    for (const auto& p : info->Propertys) {
        if (p->Visibility != mvPublic && p->Visibility != mvPublished)
            continue;
        if (p->IsReadable)
            r.BindRead(AClass->Name, p->PropertyName);
        if (p->IsWritable)
            r.BindWrite(AClass->Name, p->PropertyName);
    }
    for (const auto& m : info->Methods) {
        RegisterClassOfR(AImport, m->ReturnClass, AGlobal);
        for (const TQzMetaClass* p : m->ParamsList)
            RegisterClassOfR(AImport, p, AGlobal);
        // Methods are bound whatever their visibility.
        r.BindMethod(AClass->Name, m->MethodName, m->CodeAddress, m->IsConstructor);
    }
}

// An empty AOnlyClass covers every class and then the data classes' defaults. A class name limits
// the work to that class (compared with case) and leaves the data classes out.
void RegisterDefaultPropertiesC(TQzClassImport& AImport, const QString& AOnlyClass) {
    const std::shared_ptr<TQzClassImporter> importer = AImport.Importer;
    for (TDefaultProperty& d : DefaultProperties(AImport.Engine)) {
        TScriptClass* c = AImport.Engine.FindClass(d.ClassName);
        // the first declaration stands: a stock library that declared one before keeps it
        if (!c || OwnDefault(c) || (!AOnlyClass.isEmpty() && AOnlyClass != d.ClassName))
            continue;
        const QString cls = d.ClassName, name = d.Name;
        // The wrapper checks the binding at each access, as member getters do.
        TScriptGetter get = [importer, cls, name, inner = std::move(d.Get)](TObject* o, const Index& i) {
            if (!importer->CanRead(cls, name))
                NotBound(cls, name);
            return inner(o, i);
        };
        TScriptSetter set;
        if (d.Set)
            set = [importer, cls, name, inner = std::move(d.Set)](TObject* o, const Index& i, const V& v) {
                if (!importer->CanWrite(cls, name))
                    NotBound(cls, name);
                inner(o, i, v);
            };
        // Declared with one Integer index.
        c->DefaultProperty(d.Name, QStringLiteral("Index: Integer"), d.ItemType, d.Access, std::move(get),
                           std::move(set));
    }
    if (AOnlyClass.isEmpty())
        QzPsDataClasses::RegisterDefaultPropertiesC(AImport);
}

void RegisterDefaultPropertiesR(TQzClassImport& AImport, const QString& AOnlyClass) {
    for (const TDefaultProperty& d : DefaultProperties(AImport.Engine)) {
        // Bindings are made only for classes this importer knows. A property without a setter gets
        // only a read binding.
        if (!AImport.Importer->Known(d.ClassName) || (!AOnlyClass.isEmpty() && AOnlyClass != d.ClassName))
            continue;
        AImport.Importer->BindRead(d.ClassName, d.Name);
        if (d.Set)
            AImport.Importer->BindWrite(d.ClassName, d.Name);
    }
    if (AOnlyClass.isEmpty())
        QzPsDataClasses::RegisterDefaultPropertiesR(AImport);
}

void RegisterExtraTypes(TScriptEngine& e) {
    // Each type and constant is added only under a name the compiler does not know yet, so an
    // earlier declaration wins and a second call adds nothing.
    auto type = [&e](const QString& AName, const QString& AText) {
        if (!CompilerKnowsType(e, AName))
            e.RegisterType(AName, AText);
    };
    auto constant = [&e](const QString& AName, const V& AValue, const QString& AType) {
        if (!CompilerKnowsType(e, AName))
            e.RegisterConstant(AName, AValue, AType);
    };
    type(QStringLiteral("TTypeKind"),
         QStringLiteral("(tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, "
                        "tkMethod, tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, "
                        "tkInt64, tkDynArray, tkUString, tkClassRef, tkPointer, tkProcedure, tkBoolean)"));
    constant(QStringLiteral("sLineBreak"), V::Str(QStringLiteral("\r\n")), QStringLiteral("string"));
    constant(QStringLiteral("MaxInt"), V::Int(2147483647), QStringLiteral("Integer"));
    type(QStringLiteral("ustring"), QStringLiteral("string"));
    type(QStringLiteral("TCaption"), QStringLiteral("string"));
    static const char* const cursors[] = {"crDefault", "crNone",      "crArrow",   "crCross",    "crIBeam",
                                          "crSize",    "crSizeNESW",  "crSizeNS",  "crSizeNWSE", "crSizeWE",
                                          "crUpArrow", "crHourGlass", "crDrag",    "crNoDrop",   "crHSplit",
                                          "crVSplit",  "crMultiDrag", "crSQLWait", "crNo",       "crAppStart",
                                          "crHelp",    "crHandPoint"};
    // Each cursor constant is minus its position: crDefault 0, crArrow -2, crHandPoint -21.
    // Position 5 (crSize) is the exception and gets -22, the same value as crSizeAll.
    for (int i = 0; i < static_cast<int>(std::size(cursors)); ++i)
        constant(QString::fromLatin1(cursors[i]), V::Int(i == 5 ? -22 : -i), QStringLiteral("SmallInt"));
    constant(QStringLiteral("crSizeAll"), V::Int(-22), QStringLiteral("SmallInt"));
    constant(QStringLiteral("MaxCustomColors"), V::Int(16), QStringLiteral("Integer"));
    static const std::pair<const char*, const char*> dialogs[] = {
        {"TOpenOption",
         "(ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, "
         "ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, "
         "ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, "
         "ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, "
         "ofForceShowHidden)"},
        {"TOpenOptions", "set of TOpenOption"},
        {"TOpenOptionEx", "(ofExNoPlacesBar)"},
        {"TOpenOptionsEx", "set of TOpenOptionEx"},
        {"TFileEditStyle", "(fsEdit, fsComboBox)"},
        {"TColorDialogOption", "(cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor)"},
        {"TColorDialogOptions", "set of TColorDialogOption"},
        {"TFontDialogOption",
         "(fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, "
         "fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, "
         "fdLimitSize, fdScalableOnly, fdApplyButton)"},
        {"TFontDialogOptions", "set of TFontDialogOption"},
        {"TFontDialogDevice", "(fdScreen, fdPrinter, fdBoth)"},
        {"TPrintRange", "(prAllPages, prSelection, prPageNums)"},
        {"TPrintDialogOption",
         "(poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile)"},
        {"TPrintDialogOptions", "set of TPrintDialogOption"},
        {"TPageSetupDialogOption",
         "(psoDefaultMinMargins, psoDisableMargins, psoDisableOrientation, psoDisablePagePainting, "
         "psoDisablePaper, psoDisablePrinter, psoMargins, psoMinMargins, psoShowHelp, psoWarning, "
         "psoNoNetworkButton)"},
        {"TPageSetupDialogOptions", "set of TPageSetupDialogOption"},
        {"TPrinterKind", "(pkDotMatrix, pkHPPCL)"},
        {"TPageType", "(ptEnvelope, ptPaper)"},
        {"TPageMeasureUnits", "(pmDefault, pmMillimeters, pmInches)"},
        {"TFindOption",
         "(frDown, frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown, frMatchCase, "
         "frDisableMatchCase, "
         "frDisableUpDown, frDisableWholeWord, frReplace, frReplaceAll, frWholeWord, frShowHelp, "
         "frHideEntireScope, frEntireScope)"},
        {"TFindOptions", "set of TFindOption"},
        {"TMsgDlgType", "(mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)"},
        {"TMsgDlgBtn",
         "(mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, "
         "mbClose)"},
        {"TMsgDlgButtons", "set of TMsgDlgBtn"}};
    for (const auto& [name, text] : dialogs)
        type(QString::fromLatin1(name), QString::fromLatin1(text));
    // the button sets (mbYesNoCancel, ...) and the modal results
    QzScriptDialogs::RegisterTypes(e);
    static const std::pair<const char*, int> ids[] = {{"IDOK", 1},
                                                      {"IDCANCEL", 2},
                                                      {"IDABORT", 3},
                                                      {"IDRETRY", 4},
                                                      {"IDIGNORE", 5},
                                                      {"IDYES", 6},
                                                      {"IDNO", 7},
                                                      {"IDCLOSE", 8},
                                                      {"IDHELP", 9},
                                                      {"IDTRYAGAIN", 10},
                                                      {"IDCONTINUE", 11},
                                                      {"ID_OK", 1},
                                                      {"ID_CANCEL", 2},
                                                      {"ID_ABORT", 3},
                                                      {"ID_RETRY", 4},
                                                      {"ID_IGNORE", 5},
                                                      {"ID_YES", 6},
                                                      {"ID_NO", 7},
                                                      {"ID_CLOSE", 8},
                                                      {"ID_HELP", 9},
                                                      {"MB_ICONHAND", 0x10},
                                                      {"MB_ICONQUESTION", 0x20},
                                                      {"MB_ICONEXCLAMATION", 0x30},
                                                      {"MB_ICONASTERISK", 0x40},
                                                      {"MB_USERICON", 0x80},
                                                      {"MB_ICONWARNING", 0x30},
                                                      {"MB_ICONERROR", 0x10},
                                                      {"MB_ICONINFORMATION", 0x40},
                                                      {"MB_ICONSTOP", 0x10},
                                                      {"MB_OK", 0},
                                                      {"MB_OKCANCEL", 1},
                                                      {"MB_ABORTRETRYIGNORE", 2},
                                                      {"MB_YESNOCANCEL", 3},
                                                      {"MB_YESNO", 4},
                                                      {"MB_RETRYCANCEL", 5},
                                                      {"MB_DEFBUTTON1", 0},
                                                      {"MB_DEFBUTTON2", 0x100},
                                                      {"MB_DEFBUTTON3", 0x200},
                                                      {"MB_DEFBUTTON4", 0x300}};
    for (const auto& [name, value] : ids)
        constant(QString::fromLatin1(name), V::Int(value), QStringLiteral("Integer"));
}

void RegisterRegistryTypes(TScriptEngine& e) {
    // The registry's extra types, each added only under an unknown name.
    for (const QzPsClasses::TExtraType& t : QzPsClasses::ExtraTypes())
        if (!CompilerKnowsType(e, t.Name))
            e.RegisterType(t.Name, t.Text);
}

TScriptValue ReadMemberValue(TScriptEngine& AEngine, const TQzMetaClass* AClass, TObject* AObject,
                             const QString& AName) {
    // A denied read gives an empty value instead of raising.
    if (!AccessAllowed(true, AObject, AName))
        return {};
    const TQzPropertyRtti* p = nullptr;
    const TQzFieldRtti* f = nullptr;
    FindMember(AClass, AName, &p, &f);
    // A property wins over a field of the same name. A member without a getter, or no member at
    // all, gives an empty value.
    if (p && p->Get)
        return p->Get(AEngine, AObject);
    if (f && f->Get)
        return f->Get(AEngine, AObject);
    return {};
}

void WriteMemberValue(const TQzMetaClass* AClass, TObject* AObject, const QString& AName,
                      const TScriptValue& AValue) {
    // A denied write is dropped without an error.
    if (!AccessAllowed(false, AObject, AName))
        return;
    const TQzPropertyRtti* p = nullptr;
    const TQzFieldRtti* f = nullptr;
    FindMember(AClass, AName, &p, &f);
    // The value is dereferenced before it is stored. Script errors pass unchanged; any other
    // std::exception becomes an EScriptError carrying its what() text.
    try {
        if (p && p->Set)
            p->Set(AObject, AValue.Deref());
        else if (f && f->Set)
            f->Set(AObject, AValue.Deref());
    } catch (const EScriptError&) {
        throw;
    } catch (const std::exception& ex) {
        throw EScriptError(QString::fromUtf8(ex.what()));
    }
}

const TQzFieldRtti* FindField(const TQzMetaClass* AClass, const QString& AName) {
    // Walks from the class up through its parents, and the first match wins, nearest class first.
    for (const TQzMetaClass* c = AClass; c; c = c->Parent)
        for (const TQzFieldRtti& f : c->Fields)
            if (f.Name.compare(AName, Qt::CaseInsensitive) == 0)
                return &f;
    return nullptr;
}

// Returns the class that declares the matching property, or nullptr when only a field matched or
// nothing did. ImportMeta runs on each class walked before its properties are read.
const TQzMetaClass* FindMember(const TQzMetaClass* AClass, const QString& AName,
                               const TQzPropertyRtti** AProperty, const TQzFieldRtti** AField) {
    *AProperty = nullptr;
    *AField = nullptr;
    for (const TQzMetaClass* c = AClass; c; c = c->Parent) {
        const_cast<TQzMetaClass*>(c)->ImportMeta();
        for (const TQzPropertyRtti& p : c->Properties)
            if (p.Name.compare(AName, Qt::CaseInsensitive) == 0) {
                *AProperty = &p;
                return c;
            }
    }
    *AField = FindField(AClass, AName);
    return nullptr;
}

void InstallHostHooks() {
    // The static runs its body once per process, so later calls install nothing. The component,
    // control and library classes are registered as global before the hooks are set.
    static const bool done = [] {
        QzPsClasses::RegisterScriptClasses({QzTComponentClass()}, true);
        QzPsClasses::RegisterScriptClasses(QzPsControlClasses::Classes(), true);
        QzPsClasses::RegisterScriptClasses(QzPsLibraryClasses::Classes(), true);
        QzScriptMenuItem::RegisterEvents();
        TQzScriptImportHooks& hooks = TQzPascalScript::ImportHooks();
        // Runs both passes over one new import and leaves it in LastImport for the Classes hook of
        // the same engine.
        hooks.AllClasses = [](TQzPascalScript& h, TScriptEngine& e) {
            auto import = std::make_shared<TQzClassImport>(e);
            RegisterScriptClassesC(*import, h.AllClassListHash, h.DebugMode);
            RegisterScriptClassesR(*import, h.AllClassListHash, h.DebugMode);
            LastImport() = {&e, import};
        };
        hooks.NamedClasses = [](TQzPascalScript&, TScriptEngine& e) {
            QzPsLibraryClasses::DeclareNamedClasses(e);
        };
        hooks.Classes = [](TQzPascalScript& h, TScriptEngine& e) {
            // std::exchange empties the slot, so an import is handed on only once. A different
            // engine, or an empty slot, gets a new import.
            TLastImport last = std::exchange(LastImport(), {});
            std::shared_ptr<TQzClassImport> import =
                last.Engine == &e ? last.Import : std::make_shared<TQzClassImport>(e);
            // Each listed name is trimmed and looked up, and unknown names are skipped. The listed
            // classes go in as non-global, through both passes on the same import.
            for (const QString& name : h.RegisterClassList)
                if (const TQzMetaClass* c = QzPsClasses::FindMetaClass(name.trimmed())) {
                    RegisterClassC(*import, c, false);
                    RegisterClassR(*import, c, false);
                }
            // After the listed classes come the missing control classes, the registry types (only
            // when RegisterAllClass is set) and the helper classes.
            QzPsControlClasses::DeclareMissing(e);
            if (h.RegisterAllClass)
                RegisterRegistryTypes(e);
            QzPsHelper::Register(e);
        };
        return true;
    }();
    (void)done;
}

} // namespace QzPsRegister
