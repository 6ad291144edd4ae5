/*
 * Keeps one record per type of the module, indexed by the type's index in its module, plus the
 * order in which types were first registered. Each registration call is logged and then written
 * into its record through Slot, which refuses a type of another module and grows the table as
 * needed. Find and Info read records back and treat a slot never registered as absent. Resolve
 * must run after every registration. It rebuilds the wire names, namespaces and UTF-8 copies of
 * members, array items and enumeration values from the records, so a rename registered later takes
 * effect only at the next Resolve.
 */
#include "platform/soap/type_registry.h"

#include "platform/soap/soap_text.h"

namespace {

using SoapText::Utf8;
using SoapText::View;

} // namespace

// A right hint costs one comparison. Otherwise every member is scanned in order, so with duplicate
// wire names the first one wins. A hint out of range is ignored rather than refused.
int TTypeInfo::FindMember(std::string_view ALocalName, int AHint) const {
    const int count = int(Members.size());
    if (AHint >= 0 && AHint < count && View(Members[size_t(AHint)].WireUtf8) == ALocalName)
        return AHint;
    for (int i = 0; i < count; ++i)
        if (View(Members[size_t(i)].WireUtf8) == ALocalName)
            return i;
    return -1;
}

// Linear scan over the wire texts that Resolve fills. Before Resolve the list is empty, so every
// lookup gives -1.
int TTypeInfo::FindEnumValue(std::string_view AText) const {
    for (size_t i = 0; i < EnumWireUtf8.size(); ++i)
        if (View(EnumWireUtf8[i]) == AText)
            return int(i);
    return -1;
}

// Every call that writes a registration comes through here. The table grows to fit AType.Index and
// leaves default, unregistered records in the gaps: a first call with Index 5 on an empty table
// makes 6 records, and only the last gets Desc. Desc is set even for a record that a rename or an
// options call creates before the type itself is registered.
TTypeInfo& TRemotableTypeRegistry::Slot(const TTypeDesc& AType) {
    if (&AType.Module() != &FModule)
        throw ESOAPError(QStringLiteral("Type %1 belongs to another module, not %2")
                             .arg(Utf8(AType.Name), FLog.ModuleName()));
    if (size_t(AType.Index) >= FTypes.size())
        FTypes.resize(size_t(AType.Index) + 1);
    TTypeInfo& info = FTypes[size_t(AType.Index)];
    info.Desc = &AType;
    return info;
}

void TRemotableTypeRegistry::Register(const char* AOperation, bool AClass, const TTypeDesc& AType,
                                      const QString& ANamespace, const QString& AXmlName,
                                      const QString& AExternalName) {
    FLog.Record(QLatin1String(AOperation),
                {Utf8(AType.Name), TRegistrationLog::Quote(ANamespace), TRegistrationLog::Quote(AXmlName),
                 TRegistrationLog::Quote(AExternalName)});
    TTypeInfo& info = Slot(AType);
    // Only the first registration of a type appends to FOrder, so Types() lists each type once. A
    // repeated registration overwrites the names and namespace but keeps the type's first place.
    if (!info.Registered)
        FOrder.push_back(AType.Index);
    info.Registered = true;
    info.IsClass = AClass;
    info.XmlName = AXmlName;
    info.ExternalName = AExternalName;
    // Tells an explicit namespace apart from the default filled in below. Resolve copies it into
    // NamespaceKnown for qualified members.
    info.NamespaceGiven = !ANamespace.isEmpty();
    // Without a namespace the registry records its default: "urn:" and the module for classes,
    // enumerations and arrays, "urn:" alone for a named simple type.
    info.Namespace = !ANamespace.isEmpty()             ? ANamespace
                     : AType.Kind == TTypeKind::Simple ? QStringLiteral("urn:")
                                                       : QStringLiteral("urn:") + FLog.ModuleName();
}

void TRemotableTypeRegistry::RegisterXSClass(const TTypeDesc& AType, const QString& ANamespace,
                                             const QString& AXmlName, const QString& AExternalName) {
    Register("RegisterXSClass", true, AType, ANamespace, AXmlName, AExternalName);
}

void TRemotableTypeRegistry::RegisterXSInfo(const TTypeDesc& AType, const QString& ANamespace,
                                            const QString& AXmlName, const QString& AExternalName) {
    Register("RegisterXSInfo", false, AType, ANamespace, AXmlName, AExternalName);
}

void TRemotableTypeRegistry::RegisterExternalPropName(const TTypeDesc& AType, const QString& AInternalName,
                                                      const QString& AExternalName) {
    FLog.Record(
        QStringLiteral("RegisterExternalPropName"),
        {Utf8(AType.Name), TRegistrationLog::Quote(AInternalName), TRegistrationLog::Quote(AExternalName)});
    // Renames are appended, never replaced, and this does not mark the type registered. With two
    // renames of one name, WireMemberName takes the first pair and Resolve's enumeration loop
    // takes the last.
    Slot(AType).ExternalPropNames.append({AInternalName, AExternalName});
}

void TRemotableTypeRegistry::RegisterSerializeOptions(const TTypeDesc& AType,
                                                      TSerializationOptions AOptions) {
    // The log spells out only xoLiteralParam, but Options keeps every bit of AOptions.
    FLog.Record(QStringLiteral("RegisterSerializeOptions"),
                {Utf8(AType.Name),
                 (AOptions & xoLiteralParam) ? QStringLiteral("[xoLiteralParam]") : QStringLiteral("[]")});
    Slot(AType).Options = AOptions;
}

const TTypeInfo* TRemotableTypeRegistry::Find(const TTypeDesc& AType) const {
    // A type of another module, an index past the table, or a slot filled only by a rename or an
    // options call all give nullptr.
    if (&AType.Module() != &FModule || size_t(AType.Index) >= FTypes.size())
        return nullptr;
    const TTypeInfo& info = FTypes[size_t(AType.Index)];
    return info.Registered ? &info : nullptr;
}

const TTypeInfo& TRemotableTypeRegistry::Info(const TTypeDesc& AType) const {
    if (const TTypeInfo* info = Find(AType))
        return *info;
    throw ESOAPError(
        QStringLiteral("Type %1 is not registered in module %2").arg(Utf8(AType.Name), FLog.ModuleName()));
}

// Pointers into FTypes. A later registration that grows the table can reallocate it and leave them
// dangling.
std::vector<const TTypeInfo*> TRemotableTypeRegistry::Types() const {
    std::vector<const TTypeInfo*> result;
    for (int index : FOrder)
        result.push_back(&FTypes[size_t(index)]);
    return result;
}

std::vector<const TTypeInfo*> TRemotableTypeRegistry::ExceptionTypes() const {
    std::vector<const TTypeInfo*> result;
    // Filtered by the descriptor's kind, not by which call registered the type, and kept in the
    // same order as Types().
    for (int index : FOrder)
        if (FTypes[size_t(index)].Desc->Kind == TTypeKind::Exception)
            result.push_back(&FTypes[size_t(index)]);
    return result;
}

// Counts registered types, not table slots, which can be more.
int TRemotableTypeRegistry::Count() const {
    return int(FOrder.size());
}

// A rename registered on the type itself or on a base up to the class that declares the member.
QString TRemotableTypeRegistry::WireMemberName(const TTypeDesc& AType, const TMemberDesc& AMember) const {
    const QString name = Utf8(AMember.Name);
    // The nearest level wins: for member Amount declared in TLine and asked for through
    // TSpecialLine, renames on TSpecialLine are searched first, then those on TLine, and the walk
    // stops there. Within one level the first matching pair wins.
    for (const TTypeDesc* type = &AType; type; type = type->Base ? &type->Base() : nullptr) {
        if (const TTypeInfo* info = Find(*type))
            for (const auto& [internal, external] : info->ExternalPropNames)
                if (internal == name)
                    return external;
        if (type == &AMember.Declaring())
            break;
    }
    return name;
}

// Items of an array are named after their type unless the array names them: "InvoiceInfoDTO",
// "string", "base64Binary".
QString TRemotableTypeRegistry::ItemName(const TTypeDesc& AArray) const {
    if (AArray.ItemName)
        return Utf8(AArray.ItemName);
    // Object and enumeration items take their type's wire name, and Info throws if that type is
    // not registered. Scalar kinds map to the XML Schema built-in names.
    switch (AArray.Item.Kind) {
    case TValueKind::Object:
    case TValueKind::Enum:
        return Info(AArray.Item.Type()).WireName();
    case TValueKind::String:
        return QStringLiteral("string");
    case TValueKind::Bytes:
        return QStringLiteral("base64Binary");
    case TValueKind::Boolean:
        return QStringLiteral("boolean");
    case TValueKind::Integer:
        return QStringLiteral("int");
    case TValueKind::Int64:
        return QStringLiteral("long");
    case TValueKind::Double:
        return QStringLiteral("double");
    default:
        throw ESOAPError(
            QStringLiteral("Array %1 has items of a kind no array holds").arg(Utf8(AArray.Name)));
    }
}

// Clears and rebuilds every derived list of each registered record, so a second call reflects
// renames added since the first. Unregistered slots are left untouched.
void TRemotableTypeRegistry::Resolve() {
    for (TTypeInfo& info : FTypes) {
        if (!info.Registered)
            continue;
        const TTypeDesc& type = *info.Desc;
        info.WireUtf8 = info.WireName().toUtf8();
        info.NamespaceUtf8 = info.Namespace.toUtf8();
        if (type.Kind == TTypeKind::Array) {
            info.ItemName = ItemName(type);
            info.ItemUtf8 = info.ItemName.toUtf8();
        }
        info.Members.clear();
        info.Required.clear();
        info.EnumMembers.clear();
        for (int i = 0; i < type.MemberCount; ++i) {
            const TMemberDesc& member = type.Members[i];
            TResolvedMember resolved;
            resolved.Desc = &member;
            resolved.Index = i;
            resolved.WireName = WireMemberName(type, member);
            resolved.WireUtf8 = resolved.WireName.toUtf8();
            resolved.NamespaceKnown = true;
            // Attributes and text members get no namespace at all. Elements always record the
            // declaring class's namespace as their contract namespace, and take it as their own
            // only when qualified. Info throws here if the declaring class is not registered.
            if (!(member.Flags & (mfAttribute | mfText))) {
                const TTypeInfo& declaring = Info(member.Declaring());
                resolved.ContractNamespaceUtf8 = declaring.Namespace.toUtf8();
                if (!(member.Flags & mfUnqualified)) {
                    resolved.Namespace = declaring.Namespace;
                    // An unqualified element keeps NamespaceKnown true. A qualified one is known
                    // only if the declaring type's registration gave its namespace explicitly
                    // rather than getting the default.
                    resolved.NamespaceKnown = declaring.NamespaceGiven;
                }
            }
            resolved.NamespaceUtf8 = resolved.Namespace.toUtf8();
            // Required and EnumMembers hold member indexes in declaration order.
            if (!(member.Flags & mfOptional))
                info.Required.push_back(i);
            if (member.Value.Kind == TValueKind::Enum)
                info.EnumMembers.push_back(i);
            info.Members.push_back(std::move(resolved));
        }
        info.EnumWire.clear();
        info.EnumWireUtf8.clear();
        // Enumeration values are renamed through the same ExternalPropNames list as members. The
        // loop does not stop at a match, so with two renames of one value the later one wins.
        for (int i = 0; i < type.EnumCount; ++i) {
            const QString name = Utf8(type.EnumValues[i]);
            QString value = name;
            for (const auto& [internal, external] : info.ExternalPropNames)
                if (internal == name)
                    value = external;
            info.EnumWire.append(value);
            info.EnumWireUtf8.push_back(value.toUtf8());
        }
    }
}
