#include "platform/soap/soap_reader.h"

#include "platform/soap/soap_charset.h"
#include "platform/soap/soap_string.h"
#include "platform/soap/soap_text.h"
#include "platform/soap/xs_value.h"

#include <QList>
#include <cstring>
#include <utility>

namespace {

using SoapText::Utf8;
using SoapText::View;

template <class T> T& As(void* AStorage) {
    return *static_cast<T*>(AStorage);
}

// Base64 text with the blanks a line-wrapping writer puts in; padded to whole groups of four, "=" only
// at the end.
bool DecodeBase64(std::string_view AText, QByteArray& AValue) {
    QByteArray base64;
    base64.reserve(qsizetype(AText.size()));
    for (char c : AText)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            base64 += c;
    const qsizetype padding = base64.endsWith("==") ? 2 : base64.endsWith('=') ? 1 : 0;
    const qsizetype firstPad = base64.indexOf('=');
    if (base64.size() % 4 != 0 || (firstPad >= 0 && firstPad < base64.size() - padding))
        return false;
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    AValue = std::move(*decoded);
    return true;
}

constexpr std::string_view XsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

template <class T> bool MakeXS(std::string_view AText, void* AStorage) {
    AText = TXSLexical::Trim(AText);
    if (!T::IsValid(AText))
        return false;
    As<std::unique_ptr<T>>(AStorage) = std::make_unique<T>(AText, TXSValue::Checked);
    return true;
}

} // namespace

TXmlElement TSoapReader::Start(TSoapBody& ABody, QStringView AContentType) {
    if (qint64(ABody.size()) > FLimits.MaxSize)
        throw ESOAPError(QStringLiteral("The reply is larger than %1 bytes").arg(FLimits.MaxSize));
    TSoapCharset::ToUtf8(ABody, AContentType);
    FXml.emplace(ABody, FLimits.MaxDepth);
    return FXml->Root();
}

void TSoapReader::CheckWellFormed() {
    TXmlPull copy = *FXml;
    copy.Finish();
}

bool TSoapReader::IsNil() const {
    for (const TXmlAttribute& a : FXml->Attributes())
        if (TXmlElement::LocalPart(a.Name) == "nil" && FXml->AttributeNamespace(a) == XsiNamespace) {
            const std::string_view value = TXSLexical::Trim(a.RawValue);
            return value == "true" || value == "1";
        }
    return false;
}

QString TSoapReader::String(std::string_view AText) {
    if (AText.empty() || AText.size() > MaxShared || ++FStrings <= SharedAfter)
        return Utf8(AText);
    if (!FShared)
        FShared = std::make_unique<std::array<TShared, 256>>();
    uint32_t hash = 2166136261u; // FNV-1a
    for (char c : AText)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    TShared& slot = (*FShared)[hash % FShared->size()];
    if (slot.Size != AText.size() || std::memcmp(slot.Text, AText.data(), AText.size()) != 0) {
        slot.Size = AText.size();
        std::memcpy(slot.Text, AText.data(), AText.size());
        slot.Value = Utf8(AText);
    }
    return slot.Value;
}

bool TSoapReader::Invalid(const TXmlElement& AElement, std::string_view AAttribute, std::string_view AText,
                          const QString& AWhat) {
    QString text = Utf8(AText);
    if (text.size() > 60)
        text = text.left(60) + QStringLiteral("...");
    const QString where =
        AAttribute.empty() ? QStringLiteral("Reply element %1").arg(Utf8(AElement.LocalName()))
                           : QStringLiteral("Attribute %1 of reply element %2")
                                 .arg(Utf8(TXmlElement::LocalPart(AAttribute)), Utf8(AElement.LocalName()));
    Fail(QStringLiteral("%1 holds \"%2\", which is not a valid %3").arg(where, text, AWhat));
    return false;
}

bool TSoapReader::ReadScalar(const TValueDesc& AValue, void* AStorage, std::string_view AText,
                             const TXmlElement& AElement, std::string_view AAttribute) {
    const auto check = [&](bool AValid, const char* AWhat) {
        return AValid || Invalid(AElement, AAttribute, AText, QLatin1String(AWhat));
    };
    switch (AValue.Kind) {
    case TValueKind::String:
        As<QString>(AStorage) = String(AText);
        return true;
    case TValueKind::Text:
        As<TSoapString>(AStorage).Assign(AText);
        return true;
    case TValueKind::Integer:
        return check(TXSLexical::ParseInt32(AText, As<int32_t>(AStorage)), "32-bit integer");
    case TValueKind::Int64:
        return check(TXSLexical::ParseInt64(AText, As<int64_t>(AStorage)), "64-bit integer");
    case TValueKind::Double:
        return check(TXSLexical::ParseDouble(AText, As<double>(AStorage)), "double");
    case TValueKind::Boolean:
        return check(TXSLexical::ParseBoolean(AText, As<bool>(AStorage)), "boolean");
    case TValueKind::Bytes:
        return check(DecodeBase64(AText, As<QByteArray>(AStorage)), "base64 text");
    case TValueKind::Enum: {
        const TTypeInfo& info = FTypes.Info(AValue.Type());
        int ordinal = info.FindEnumValue(AText);
        if (ordinal < 0)
            ordinal = info.FindEnumValue(TXSLexical::Trim(AText));
        if (ordinal < 0)
            return Invalid(AElement, AAttribute, AText, QStringLiteral("value of ") + info.WireName());
        As<int32_t>(AStorage) = ordinal;
        return true;
    }
    case TValueKind::DateTime:
        return check(MakeXS<TXSDateTime>(AText, AStorage), "date-time");
    case TValueKind::Date:
        return check(MakeXS<TXSDate>(AText, AStorage), "date");
    case TValueKind::Time:
        return check(MakeXS<TXSTime>(AText, AStorage), "time");
    case TValueKind::Decimal:
        return check(MakeXS<TXSDecimal>(AText, AStorage), "decimal");
    default:
        return Invalid(AElement, AAttribute, AText, QStringLiteral("value"));
    }
}

std::unique_ptr<TRemotable> TSoapReader::ReadObject(const TTypeDesc& AType, const TXmlElement& AElement) {
    if (IsNil()) {
        FXml->Skip();
        return nullptr;
    }
    std::unique_ptr<TRemotable> object = AType.Create();
    const TTypeInfo& info = FTypes.Info(AType);
    // An enumeration the reply leaves out holds no value of it, not its first.
    for (int index : info.EnumMembers)
        As<int32_t>(AType.Field(object.get(), index)) = -1;
    ReadMembers(*object, info, AElement);
    return object;
}

// An attribute member is unqualified: an attribute of another namespace is not it.
bool TSoapReader::IsMemberAttribute(const TXmlAttribute& AAttribute, const TResolvedMember& AMember) const {
    if (FLocalNames)
        return TXmlElement::LocalPart(AAttribute.Name) == View(AMember.WireUtf8);
    return AAttribute.Name == View(AMember.WireUtf8);
}

// An array the reply leaves out reads as an empty one: a service that has nothing to list (an error
// reply among them) writes no item, required or not.
void TSoapReader::CheckRequired(const TRemotable& AObject, const TTypeInfo& AInfo,
                                const TXmlElement& AElement) {
    for (int index : AInfo.Required) {
        const TResolvedMember& m = AInfo.Members[size_t(index)];
        if (AObject.IsMemberSpecified(index) || m.Desc->Value.Kind == TValueKind::Array)
            continue;
        Fail(QStringLiteral("Reply element %1 lacks its required %2 %3")
                 .arg(Utf8(AElement.LocalName()),
                      (m.Desc->Flags & mfAttribute) ? QStringLiteral("attribute") : QStringLiteral("member"),
                      m.WireName));
    }
}

void TSoapReader::Fail(const QString& AMessage) {
    if (!FCollect)
        throw ESOAPError(AMessage);
    FErrors << AMessage;
}

bool TSoapReader::NilAllowed(const TXmlElement& AElement, bool ANillable) {
    if (ANillable)
        return true;
    Fail(QStringLiteral("Reply element %1 is nil, which its contract does not allow")
             .arg(Utf8(AElement.LocalName())));
    return false;
}

// A member element is matched by its local name in the namespace the contract gives it, in the
// namespace of the type that declares it or in none: servers do not all keep to the contract's element
// form, and either way the element is what the contract means. Other namespaces are not its.
//
// The one exception is the half-qualified form: a writer that declares its own namespace as the default
// and writes the members of another namespace's types unprefixed leaves them, unmeant, in that default
// namespace. An unprefixed element in the unprefixed parent's namespace is taken as the member of its
// name, which no other element could be.
bool TSoapReader::IsMemberElement(const TXmlElement& AElement, const TResolvedMember& AMember,
                                  const TXmlElement& AParent) const {
    if (AMember.Desc->Flags & mfAttribute)
        return false;
    return FLocalNames || !AMember.NamespaceKnown || AElement.Namespace.empty() ||
           AElement.Namespace == View(AMember.NamespaceUtf8) ||
           AElement.Namespace == View(AMember.ContractNamespaceUtf8) ||
           (AElement.Prefix().empty() && AParent.Prefix().empty() && AElement.Namespace == AParent.Namespace);
}

void TSoapReader::ReadMembers(TRemotable& AObject, const TTypeInfo& AInfo, const TXmlElement& AElement) {
    const TTypeDesc& type = *AInfo.Desc;
    const TResolvedMember* text = nullptr;
    for (const TResolvedMember& m : AInfo.Members) {
        if (m.Desc->Flags & mfText)
            text = &m;
        if (!(m.Desc->Flags & mfAttribute))
            continue;
        for (const TXmlAttribute& a : FXml->Attributes())
            if (IsMemberAttribute(a, m) && ReadScalar(m.Desc->Value, type.Field(&AObject, m.Index),
                                                      TXmlPull::Value(a, FValueScratch), AElement, a.Name))
                AObject.MarkSpecified(m.Index);
    }
    if (text) { // simple content: the type's other members are attributes
        if (ReadScalar(text->Desc->Value, type.Field(&AObject, text->Index), FXml->Text(FScratch), AElement))
            AObject.MarkSpecified(text->Index);
        return CheckRequired(AObject, AInfo, AElement);
    }
    int hint = 0;
    TXmlElement child;
    while (FXml->Next(child)) {
        const int index = AInfo.FindMember(child.LocalName(), hint);
        const TResolvedMember* m = index < 0 ? nullptr : &AInfo.Members[size_t(index)];
        // An element the contract does not (yet) know, or one of another namespace.
        if (!m || !IsMemberElement(child, *m, AElement)) {
            SkipUnread(child, AElement);
            continue;
        }
        void* storage = type.Field(&AObject, m->Index);
        const TValueDesc& value = m->Desc->Value;
        if (value.Kind == TValueKind::Array && (m->Desc->Flags & mfUnbounded)) {
            if (AppendItem(value, storage, child, m->Desc->Flags & mfNillable))
                AObject.MarkSpecified(m->Index);
            hint = index;
            continue;
        }
        hint = index + 1;
        if (IsNil()) {
            FXml->Skip();
            if (!NilAllowed(child, m->Desc->Flags & mfNillable))
                continue;
            if (value.Kind == TValueKind::Object)
                As<TOwnedBase>(storage).Exchange(nullptr);
            AObject.MarkNil(m->Index);
            continue;
        }
        const int errors = int(FErrors.size());
        ReadValue(value, storage, child);
        if (FErrors.size() == errors)
            AObject.MarkSpecified(m->Index);
    }
    if (!AInfo.Required.empty())
        CheckRequired(AObject, AInfo, AElement);
}

// The items of an array element: its children of the item name, in the array's namespace, the element's
// own or none (the items of a contract whose elements are unqualified); other children are skipped. An
// item of an object, text or bytes may be nil, as contracts declare such items; a number, a Boolean or an
// enumeration value has no nil.
void TSoapReader::ReadItems(const TValueDesc& AArray, void* AStorage, const TXmlElement& AElement) {
    const TTypeInfo& info = FTypes.Info(AArray.Type());
    const std::string_view name = View(info.ItemUtf8);
    const std::string_view ns = View(info.NamespaceUtf8);
    const TValueKind kind = AArray.Type().Item.Kind;
    const bool nillable =
        kind == TValueKind::Object || kind == TValueKind::String || kind == TValueKind::Bytes;
    TXmlElement item;
    while (FXml->Next(item)) {
        if (item.LocalName() == name && (FLocalNames || !info.NamespaceGiven || item.Namespace.empty() ||
                                         item.Namespace == ns || item.Namespace == AElement.Namespace))
            AppendItem(AArray, AStorage, item, nillable);
        else
            SkipUnread(item, AElement);
    }
}

void TSoapReader::SkipUnread(const TXmlElement& AChild, const TXmlElement& AParent) {
    if (!FEnvelopeNamespace.empty() && AChild.LocalName() == "Fault" &&
        AChild.Namespace == FEnvelopeNamespace) {
        FXml->Skip();
        return Fail(QStringLiteral("Reply element %1 holds a SOAP Fault").arg(Utf8(AParent.LocalName())));
    }
    FXml->Skip();
}

void TSoapReader::ReadValue(const TValueDesc& AValue, void* AStorage, const TXmlElement& AElement) {
    switch (AValue.Kind) {
    case TValueKind::Object:
        As<TOwnedBase>(AStorage).Exchange(ReadObject(AValue.Type(), AElement));
        return;
    case TValueKind::Array:
        return ReadItems(AValue, AStorage, AElement);
    default:
        ReadScalar(AValue, AStorage, FXml->Text(FScratch), AElement);
    }
}

bool TSoapReader::AppendItem(const TValueDesc& AArray, void* AStorage, const TXmlElement& AElement,
                             bool ANillable) {
    const TValueDesc item = AArray.Type().Item;
    const bool nil = IsNil();
    if (nil && !NilAllowed(AElement, ANillable)) {
        FXml->Skip();
        return false;
    }
    const auto append = [&](auto& AList) {
        typename std::remove_reference_t<decltype(AList)>::value_type value{};
        if (nil)
            FXml->Skip();
        else if (!ReadScalar(item, &value, FXml->Text(FScratch), AElement))
            return false;
        AList.append(std::move(value));
        return true;
    };
    switch (item.Kind) {
    case TValueKind::Object:
        As<TObjectArray>(AStorage).Append(ReadObject(item.Type(), AElement));
        return true;
    case TValueKind::String:
        return append(As<QList<QString>>(AStorage));
    case TValueKind::Bytes:
        return append(As<QList<QByteArray>>(AStorage));
    case TValueKind::Boolean:
        return append(As<QList<bool>>(AStorage));
    case TValueKind::Integer:
    case TValueKind::Enum:
        return append(As<QList<int32_t>>(AStorage));
    case TValueKind::Int64:
        return append(As<QList<int64_t>>(AStorage));
    case TValueKind::Double:
        return append(As<QList<double>>(AStorage));
    default:
        FXml->Skip();
        return Invalid(AElement, {}, {}, QStringLiteral("array item"));
    }
}

QString TSoapReader::Text() {
    return Utf8(FXml->Text(FScratch, true));
}
