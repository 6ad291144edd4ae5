/*
 * Collects the native routines the script engine offers and registers them in one fixed order.
 * Each Add* helper fills a TEntries table keyed by the upper-cased routine name taken from its
 * header, and a later Add of the same name replaces an earlier one. Register then walks Names()
 * and, for each name, takes the table entry or else the engine's own last definition, so the final
 * declaration of every name follows that list. Install makes Register the host's function import
 * hook. The random seed, the YetkiKontrol default and its source are process-wide statics shared
 * by every engine.
 */
#include "script/host/functions/qz_script_functions.h"

#include "data/qz_ad_query.h"
#include "data/qz_ib_query.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "script/engine/script_heap.h"
#include "script/host/classes/qz_ps_helper.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_events.h"
#include "script/host/qz_script_variant.h"

#include <QPointer>

namespace QzScriptFunctions {

const QStringList& Names() {
    // The list is split on comma plus space, so every entry must be separated exactly that way;
    // its order is the registration order, and a name found neither in the entries nor in the
    // engine is skipped.
    static const QStringList names =
        QStringLiteral(
            "GetParentForm, Min, Max, Ceil, Floor, Frac, Exp, Int, Power, Sqrt, IfThen, IfThenStr, "
            "SayiYuvarla, "
            "Abort, SetPropValue, GetPropValue, SetEventMethod, QueryCreate, SQLCalistir1, StringsVeriAktar, "
            "GetServerDate, SQLCalistirScr, TrsCommitA, ExecProc, QzFrac, SQLSayiCevir, IsNumeric, "
            "KesisenSureInt, "
            "KesisenSureExt, QzIfThenV, WebTo, MailTo, SetFocus, ShellExec, ShellExec2, ShellExecAndWait, "
            "ShellExecAndWait2, Random, RandomRange, Randomize, GetMachine, NumaraUret, AnalizGunBul, "
            "FUPEng, "
            "StringSaveToFile, StringSaveToFileUTF8, PanelFormGoster, SayiyiYaziyaCevir, "
            "SayiyiYaziyaCevirEng, "
            "SureyiYaziyaCevir, AnalizGunBulDB, QzUpperCase, MadSifrele, MadSifreCoz, YetkilimiFunc, _, "
            "AdSoyadAyir, "
            "CheckTCNoA, ProgramDizini, DataDizini, WindowsTempDizini, TempDizini, TempFileDizini, "
            "IniDizini, "
            "UtilsDizini, FormAyarDizini, KisayolDizini, RaporDizini, GridDizini, RaporIniDizini, "
            "DefDizaynDizini, "
            "MesajBilgi, MesajBilgiExit, MesajYESNO, CepTelKontrol, CepTelHarfDuzelt, MessageBox, "
            "OtomatikSMSGonder, "
            "FFormTemizle, FFormSQLKodAktar, FFormFiltreBasla, FFormFiltreBitir, GetValueItems, NewKodu, "
            "YetkiKontrol, ToolButtonAdd, ExecNotifyEvent, ExecEvent, ExecEvent1, GetEvent, CreateField, "
            "_Pobject, "
            "_PobjectToObj, _PobjectFree, _Integer, _IntegerToObject, QzIn, GriddeAlanBulCol, Clipboard, "
            "CollItem, "
            "Base64Decode, Base64Encode, Helper, SendScriptMessage, SendMessage, PostMessage, FreeAndNil, "
            "TrsCommitB, "
            "TrsCommitScr, TrsRollbackA, NewKoduField, GetActiveMonitorNumber, GridColumnsCreate, "
            "DataSetAcInt, "
            "StringToLineText, FieldHassAyarla, FieldHassAyarla1, GlobalStoreExists, GlobalStoreGetValue, "
            "GlobalStoreGetObject, GlobalStoreDelete, GlobalStoreAdd, GlobalStoreClear, "
            "ComponentToGlobalVariable, "
            "YearOf, MonthOf, WeekOf, DayOf, HourOf, MinuteOf, SecondOf, MilliSecondOf, "
            "FreeMessageBaseComponent, "
            "PostMessageCalcEvent, VarArrayOf, FindWindowMessage, Handle, PCharToStr, CopyDirectory, "
            "MoveDirectory, "
            "DeleteDirectory, PathExtractPathDepth, PathGetDepth, ExecTimerEvent, RestoreEvent, "
            "TextToShortCut, "
            "FileCopy, GetTickCount, GridColumnAdd, GetFindForm, ExecSQL, FindClassToCompList, DataSetClone, "
            "OrdToChar, PStringToStr, PStringToStrAndDispose, PDispose, StrToPString, AddLogScr, Point, "
            "BarcodePaintQrImage")
            .split(QStringLiteral(", "));
    return names;
}

namespace {

QString HeaderName(const QString& AHeader) {
    // The name is read after the first space, skipping further spaces, up to the first character
    // that is not a letter, digit or underscore: "function Min(const A, B:Extended):Extended;"
    // gives Min. A header with no space yields -1 here, so reading starts at the first character.
    const QString text = AHeader.trimmed();
    const int space = static_cast<int>(text.indexOf(QLatin1Char(' ')));
    int i = space + 1;
    while (i < text.size() && text[i].isSpace())
        ++i;
    int end = i;
    while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
        ++end;
    return text.mid(i, end - i);
}

// What this host or an earlier hook has registered under the name: the last definition.
const TScriptEngine::FunctionDef* Registered(const TScriptEngine& AEngine, const QString& AName) {
    const auto& fns = AEngine.Functions();
    // Walking backwards returns the most recent definition; names match without regard to case.
    for (auto it = fns.rbegin(); it != fns.rend(); ++it)
        if (HeaderName(it->Header).compare(AName, Qt::CaseInsensitive) == 0)
            return &*it;
    return nullptr;
}

} // namespace

void EnsureTypes(TScriptEngine& e) {
    // THelper for Helper's header, where the class registry's hook has not declared it
    QzPsHelper::Register(e);
    if (!e.FindClass(QStringLiteral("TWinControl")))
        e.RegisterClass(QStringLiteral("TWinControl"), QStringLiteral("TControl"));
    // the library's queries are the stock TQuery to scripts (QueryCreate gives them)
    if (!e.FindClass(QStringLiteral("TQzAdQuery")))
        e.RegisterClassOf<TQzAdQuery>(QStringLiteral("TQzAdQuery"), QStringLiteral("TQuery"));
    if (!e.FindClass(QStringLiteral("TQzIBQuery")))
        e.RegisterClassOf<TQzIBQuery>(QStringLiteral("TQzIBQuery"), QStringLiteral("TQuery"));
    bool point = false;
    // Types are compared case-insensitively, matching how routine names are looked up.
    for (const auto& t : e.Types())
        point = point || t.Name.compare(QStringLiteral("TPoint"), Qt::CaseInsensitive) == 0;
    if (!point)
        e.RegisterType(QStringLiteral("TPoint"), QStringLiteral("record X, Y: Integer; end"));
}

void Register(TQzPascalScript& AHost, TScriptEngine& AEngine) {
    // Types come first because the headers registered below name them.
    EnsureTypes(AEngine);
    TEntries entries;
    // The order of the Add calls matters only when two of them add the same name: the later one
    // wins in the table.
    AddPlatform(entries, AEngine);
    AddShellAndFiles(entries);
    AddGenel(entries, AHost);
    AddData(entries, AHost);
    AddMemory(entries);
    AddControls(entries, AHost);
    AddGrid(entries, AEngine);
    // the names the host itself serves (events, messages, store, finder, log) are declared again at
    // their place, so that the last declaration of every name follows the table's order
    std::vector<TScriptEngine::FunctionDef> ordered;
    for (const QString& name : Names()) {
        // The upper-cased name matches the keys Add stores.
        auto it = entries.find(name.toUpper());
        if (it != entries.end())
            ordered.push_back({it->second.Header, it->second.Fn});
        else if (const TScriptEngine::FunctionDef* own = Registered(AEngine, name))
            ordered.push_back(*own);
    }
    // Registration waits until every name has been looked up, so Registered only ever sees the
    // definitions the engine had before this hook ran.
    for (auto& f : ordered)
        AEngine.RegisterFunction(f.Header, std::move(f.Fn));
}

void Install() {
    // Grid classes are registered before the hook is set, so they exist when it first runs.
    RegisterGridClasses();
    TQzPascalScript::ImportHooks().Functions = &Register;
}

bool& YetkiKontrolDefault() {
    // Starts true and is shared by the whole process.
    static bool value = true;
    return value;
}

std::function<bool(const QString&, bool)>& YetkiSource() {
    // Empty until assigned; calling it while empty throws std::bad_function_call.
    static std::function<bool(const QString&, bool)> source;
    return source;
}

int32_t& RandSeed() {
    // Starts at zero, so until Randomize runs the sequence is the same in every run.
    static int32_t seed = 0;
    return seed;
}

int32_t Random(int32_t ARange) {
    int32_t& seed = RandSeed();
    // A linear congruential step in unsigned 32-bit arithmetic, wrapping on overflow.
    seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 0x08088405u + 1u);
    // The 32-bit seed times the range, shifted right by 32, scales the seed into 0 up to ARange -
    // 1 for a positive range: from seed 0 the first step gives seed 1, and Random(10) gives (1 ×
    // 10) >> 32 = 0. A range of 0 always yields 0.
    return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(seed)) *
                                 static_cast<uint64_t>(static_cast<uint32_t>(ARange))) >>
                                32);
}

void Add(TEntries& AOut, const char* AHeader, TScriptNative AFn) {
    const QString header = QString::fromUtf8(AHeader);
    // A second Add with the same name replaces the first.
    AOut[HeaderName(header).toUpper()] = {header, std::move(AFn)};
}

TScriptNative Stock(const TScriptEngine& AEngine, const QString& AName) {
    const TScriptEngine::FunctionDef* f = Registered(AEngine, AName);
    // An empty function when the engine has no such routine; AddPlatform tests for that.
    return f ? f->Fn : TScriptNative();
}

TQzGenelCmp& Genel(TQzPascalScript& AHost) {
    // Raises rather than dereferencing a null pointer when the host has no general component.
    if (!AHost.QzGenel())
        throw Exception(QStringLiteral("The script host has no general component"));
    return *AHost.QzGenel();
}

std::vector<TScriptValue> ArrayValues(const TScriptValue& AValue) {
    // Dereferenced first, so a variable reference to an array works; anything that is not an array
    // gives an empty vector.
    const TScriptValue v = AValue.Deref();
    if (TScriptArrayData* a = v.ArrayData())
        return a->Values();
    return {};
}

QVariant ToVariant(const TScriptValue& AValue) {
    return QzScriptVariant::ToVariant(AValue);
}

TScriptValue FromVariant(const QVariant& AValue) {
    return QzScriptVariant::FromVariant(AValue);
}

TObject* ObjectArg(TScriptCall& ACall, int AIndex) {
    return QzObjectOf(ACall.Arg(AIndex));
}

TScriptValue WrapObject(TScriptCall& ACall, TObject* AObject, bool AOwned) {
    // A null object becomes the script's nil object value rather than a wrapper.
    if (!AObject)
        return TScriptValue::NilObject();
    // Owned objects are handed to the engine through Own; others are only wrapped.
    return AOwned ? ACall.Engine->Own(AObject) : QzWrapObject(*ACall.Engine, AObject);
}

} // namespace QzScriptFunctions
