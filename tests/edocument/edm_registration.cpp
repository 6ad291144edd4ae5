/*
 * Turns a SOAP module's recorded registration calls and its registry into text that tests can
 * compare. The module's call log is the common source. RegistrationLog renders the whole log.
 * TypeRegistrations splits it into per-type groups and pairs each group with the registry entry at
 * the same position. TypeSignature folds one group and its type description into a single string,
 * and SharedNamePairs collects namespace and XML name pairs across modules. The pairing by index
 * assumes the registry lists types in the order the log registers them.
 */
#include "edm_registration.h"

#include <QSet>
#include <iterator>

QStringList RegistrationLog(const TSoapModule& AModule) {
    QStringList calls;
    // Keeps log order; an empty log gives an empty list.
    for (const TRegistrationCall& call : AModule.CallLog())
        calls << call.Text();
    return calls;
}

std::vector<TTypeRegistration> TypeRegistrations(const TSoapModule& AModule) {
    const std::vector<const TTypeInfo*> infos = AModule.RemClassRegistry().Types();
    std::vector<TTypeRegistration> types;
    for (const TRegistrationCall& call : AModule.CallLog()) {
        // Each RegisterXSClass or RegisterXSInfo call opens a new group whose info is the registry
        // entry at the same index, so the third such call pairs with Types()[2].
        if (call.Operation == QLatin1String("RegisterXSClass") ||
            call.Operation == QLatin1String("RegisterXSInfo")) {
            // Stops at the first registration call beyond the registry's type count, dropping it
            // and every later call, so the index into infos stays in range.
            if (types.size() >= infos.size())
                break;
            types.push_back({infos[types.size()], {}});
        }
        // Calls logged before the first type registration, such as the interface and invoke
        // options, join no group. Every later call, the opening one included, goes to the newest
        // group.
        if (!types.empty())
            types.back().Calls << call.Text();
    }
    return types;
}

namespace {

QString Kind(TValueKind AKind) {
    static const char* const names[] = {"String", "Text", "Integer", "Int64", "Double", "Boolean", "DateTime",
                                        "Date",   "Time", "Decimal", "Bytes", "Enum",   "Object",  "Array"};
    // The table must have one name per enumerator up to Array, since the enumerator's integer
    // value indexes it directly.
    static_assert(std::size(names) == size_t(TValueKind::Array) + 1, "a name for every kind");
    return QLatin1String(names[int(AKind)]);
}

QString ValueText(const TValueDesc& AValue) {
    return Kind(AValue.Kind) +
           (AValue.Type ? QLatin1Char(' ') + QString::fromUtf8(AValue.Type().Name) : QString());
}

} // namespace

QString TypeSignature(const TTypeRegistration& AType) {
    const TTypeDesc& desc = *AType.Info->Desc;
    QStringList parts = AType.Calls;
    // The kind is written as its number, not as a name.
    parts << QStringLiteral("kind %1").arg(int(desc.Kind));
    if (desc.Base)
        parts << QStringLiteral("base ") + QString::fromUtf8(desc.Base().Name);
    if (desc.Kind == TTypeKind::Array)
        parts << QStringLiteral("item ") + ValueText(desc.Item);
    for (int i = 0; i < desc.EnumCount; ++i)
        parts << QString::fromUtf8(desc.EnumValues[i]);
    for (int i = 0; i < desc.MemberCount; ++i) {
        const TMemberDesc& member = desc.Members[i];
        // Lists only members declared by this description itself, so inherited ones don't appear.
        // Flags print as four zero-padded hex digits, e.g. 5 becomes 0005.
        if (&member.Declaring() == &desc)
            parts << QStringLiteral("%1: %2 [%3]")
                         .arg(QString::fromUtf8(member.Name), ValueText(member.Value))
                         .arg(member.Flags, 4, 16, QLatin1Char('0'));
    }
    return parts.join(QLatin1Char('\n'));
}

QMap<TNamePair, QStringList> SharedNamePairs(std::span<TSoapModule* const> AModules) {
    QMap<TNamePair, QStringList> modules;
    // Drops the first and last characters, the quotes the log puts round string arguments: a
    // quoted abc becomes abc, and an empty quoted argument becomes an empty string.
    const auto unquote = [](const QString& AText) { return AText.mid(1, AText.size() - 2); };
    for (const TSoapModule* module : AModules) {
        // A set per module, so a module that registers one pair twice is listed once for it.
        QSet<TNamePair> own;
        for (const TRegistrationCall& call : module->CallLog())
            if (call.Operation == QLatin1String("RegisterXSClass") ||
                call.Operation == QLatin1String("RegisterXSInfo"))
                own.insert({unquote(call.Args[1]), unquote(call.Args[2])});
        for (const TNamePair& pair : own)
            modules[pair] << module->Name();
    }
    // Keeps pairs with more than one owner; erase returns the following iterator, so the loop only
    // advances explicitly when an entry is kept.
    for (auto it = modules.begin(); it != modules.end();)
        it = it->size() > 1 ? std::next(it) : modules.erase(it);
    return modules;
}
