#include "platform/soap/soap_reader.h"

#include "platform/soap/xs_value.h"

#include <QList>
#include <cstring>
#include <sstream>

namespace {

QString Utf8(std::string_view AText) {
    return QString::fromUtf8(AText.data(), qsizetype(AText.size()));
}

template <class T> T& As(void* AStorage) {
    return *static_cast<T*>(AStorage);
}

bool StartsWith(const char* p, const char* end, std::string_view AText) {
    return size_t(end - p) >= AText.size() && std::memcmp(p, AText.data(), AText.size()) == 0;
}

// Whether APos lies between the last AOpen before it and its AClose.
bool Inside(const std::string& ABuffer, size_t APos, std::string_view AOpen, std::string_view AClose) {
    const std::string_view before(ABuffer.data(), APos);
    const size_t open = before.rfind(AOpen);
    if (open == std::string_view::npos)
        return false;
    const size_t close = before.rfind(AClose);
    return close == std::string_view::npos || close < open;
}

} // namespace

std::string_view TSoapReader::LocalName(const char* AName) {
    const char* colon = std::strchr(AName, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(AName);
}

std::string_view TSoapReader::LocalName(pugi::xml_node ANode) {
    return LocalName(ANode.name());
}

bool TSoapReader::IsNil(pugi::xml_node AElement) {
    for (pugi::xml_attribute a = AElement.first_attribute(); a; a = a.next_attribute())
        if (LocalName(a.name()) == "nil") {
            const std::string_view value = TXSLexical::Trim(a.value());
            return value == "true" || value == "1";
        }
    return false;
}

std::string TSoapReader::Text(pugi::xml_node AElement) {
    pugi::xml_node child = AElement.first_child();
    if (child && !child.next_sibling() &&
        (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata))
        return child.value();
    std::string text;
    for (; child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

std::string_view TSoapReader::TextView(pugi::xml_node AElement, std::string& AScratch) {
    pugi::xml_node child = AElement.first_child();
    if (!child)
        return {};
    if (!child.next_sibling() && (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata))
        return child.value();
    AScratch = Text(AElement);
    return AScratch;
}

QString TSoapReader::TextOf(pugi::xml_node AElement) {
    return QString::fromStdString(Text(AElement));
}

QString TSoapReader::Markup(pugi::xml_node ANode) {
    std::ostringstream out;
    ANode.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

// Only the five predefined entities and character references; anything else would need a DTD.
void TSoapReader::CheckReferences(const std::string& ABuffer) {
    const char* begin = ABuffer.data();
    const char* end = begin + ABuffer.size();
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)))); ++p) {
        const char* q = p + 1;
        bool valid = false;
        if (q < end && *q == '#') {
            ++q;
            const bool hex = q < end && *q == 'x';
            q += hex;
            const char* digits = q;
            while (q < end && (std::isdigit(uchar(*q)) || (hex && std::isxdigit(uchar(*q)))))
                ++q;
            valid = q > digits && q < end && *q == ';';
        } else {
            for (std::string_view name : {"lt;", "gt;", "amp;", "apos;", "quot;"})
                valid = valid || StartsWith(q, end, name);
        }
        const size_t pos = size_t(p - begin);
        if (!valid && !Inside(ABuffer, pos, "<![CDATA[", "]]>") && !Inside(ABuffer, pos, "<!--", "-->"))
            throw ESOAPError(
                QStringLiteral("The reply uses an entity reference that is not allowed (at byte %1)")
                    .arg(pos));
    }
}

void TSoapReader::Parse(std::string& ABuffer) {
    if (qint64(ABuffer.size()) > FLimits.MaxSize)
        throw ESOAPError(QStringLiteral("The reply is larger than %1 bytes").arg(FLimits.MaxSize));
    CheckReferences(ABuffer);
    const unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result result =
        FDocument.load_buffer_inplace(ABuffer.data(), ABuffer.size(), options, pugi::encoding_auto);
    if (!result)
        throw ESOAPError(QStringLiteral("The reply is not well-formed XML: %1 at byte %2")
                             .arg(QString::fromUtf8(result.description()))
                             .arg(result.offset));
    for (pugi::xml_node node = FDocument.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype)
            throw ESOAPError(
                QStringLiteral("The reply has a document type declaration, which is not allowed"));
    if (!FDocument.document_element())
        throw ESOAPError(QStringLiteral("The reply holds no XML element"));
    CheckDepth();
}

// Walks the tree without recursion, so that the check itself cannot run out of stack.
void TSoapReader::CheckDepth() const {
    int depth = 0;
    pugi::xml_node node = FDocument.document_element();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > FLimits.MaxDepth)
                throw ESOAPError(
                    QStringLiteral("The reply is nested deeper than %1 levels").arg(FLimits.MaxDepth));
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (depth < 0)
                return;
        }
        if (node)
            node = node.next_sibling();
    }
}

void TSoapReader::Invalid(pugi::xml_node AElement, std::string_view AText, const char* AWhat) const {
    QString text = Utf8(AText);
    if (text.size() > 60)
        text = text.left(60) + QStringLiteral("...");
    throw ESOAPError(QStringLiteral("Reply element %1 holds \"%2\", which is not a valid %3")
                         .arg(Utf8(LocalName(AElement)), text, QLatin1String(AWhat)));
}

void TSoapReader::ReadScalar(const TValueDesc& AValue, void* AStorage, std::string_view AText,
                             pugi::xml_node AElement) {
    switch (AValue.Kind) {
    case TValueKind::String:
        As<QString>(AStorage) = Utf8(AText);
        return;
    case TValueKind::Integer:
        if (!TXSLexical::ParseInt32(AText, As<int32_t>(AStorage)))
            Invalid(AElement, AText, "32-bit integer");
        return;
    case TValueKind::Int64:
        if (!TXSLexical::ParseInt64(AText, As<int64_t>(AStorage)))
            Invalid(AElement, AText, "64-bit integer");
        return;
    case TValueKind::Double:
        if (!TXSLexical::ParseDouble(AText, As<double>(AStorage)))
            Invalid(AElement, AText, "double");
        return;
    case TValueKind::Boolean:
        if (!TXSLexical::ParseBoolean(AText, As<bool>(AStorage)))
            Invalid(AElement, AText, "boolean");
        return;
    case TValueKind::Bytes: {
        QByteArray base64(AText.data(), qsizetype(AText.size()));
        base64.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
        auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            Invalid(AElement, AText, "base64 text");
        As<QByteArray>(AStorage) = std::move(*decoded);
        return;
    }
    case TValueKind::Enum: {
        const TTypeInfo& info = FTypes.Info(AValue.Type());
        int ordinal = info.FindEnumValue(AText);
        if (ordinal < 0)
            ordinal = info.FindEnumValue(TXSLexical::Trim(AText));
        if (ordinal < 0)
            Invalid(AElement, AText, (QStringLiteral("value of ") + info.WireName()).toUtf8().constData());
        As<int32_t>(AStorage) = ordinal;
        return;
    }
    case TValueKind::DateTime:
    case TValueKind::Date:
    case TValueKind::Time:
    case TValueKind::Decimal: {
        const std::string_view text = TXSLexical::Trim(AText);
        const QString value = Utf8(text);
        switch (AValue.Kind) {
        case TValueKind::DateTime:
            if (!TXSDateTime::IsValid(text))
                Invalid(AElement, AText, "date-time");
            As<std::unique_ptr<TXSDateTime>>(AStorage) =
                std::make_unique<TXSDateTime>(value, TXSValue::Checked);
            return;
        case TValueKind::Date:
            if (!TXSDate::IsValid(text))
                Invalid(AElement, AText, "date");
            As<std::unique_ptr<TXSDate>>(AStorage) = std::make_unique<TXSDate>(value, TXSValue::Checked);
            return;
        case TValueKind::Time:
            if (!TXSTime::IsValid(text))
                Invalid(AElement, AText, "time");
            As<std::unique_ptr<TXSTime>>(AStorage) = std::make_unique<TXSTime>(value, TXSValue::Checked);
            return;
        default:
            if (!TXSDecimal::IsValid(text))
                Invalid(AElement, AText, "decimal");
            As<std::unique_ptr<TXSDecimal>>(AStorage) =
                std::make_unique<TXSDecimal>(value, TXSValue::Checked);
            return;
        }
    }
    default:
        Invalid(AElement, AText, "value");
    }
}

std::unique_ptr<TRemotable> TSoapReader::ReadObject(const TTypeDesc& AType, pugi::xml_node AElement) {
    if (IsNil(AElement))
        return nullptr;
    std::unique_ptr<TRemotable> object = AType.Create();
    ReadMembers(*object, FTypes.Info(AType), AElement, 0);
    return object;
}

void TSoapReader::ReadMembers(TRemotable& AObject, const TTypeInfo& AInfo, pugi::xml_node AElement, int) {
    const TTypeDesc& type = *AInfo.Desc;
    for (const TResolvedMember& m : AInfo.Members) {
        const uint16_t flags = m.Desc->Flags;
        if (flags & mfAttribute) {
            for (pugi::xml_attribute a = AElement.first_attribute(); a; a = a.next_attribute())
                if (LocalName(a.name()) ==
                    std::string_view(m.WireUtf8.constData(), size_t(m.WireUtf8.size()))) {
                    ReadScalar(m.Desc->Value, type.Field(&AObject, m.Index), a.value(), AElement);
                    AObject.MarkSpecified(m.Index);
                }
        } else if (flags & mfText) {
            std::string scratch;
            ReadScalar(m.Desc->Value, type.Field(&AObject, m.Index), TextView(AElement, scratch), AElement);
            AObject.MarkSpecified(m.Index);
        }
    }
    int hint = 0;
    for (pugi::xml_node child = AElement.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const int index = AInfo.FindMember(LocalName(child), hint);
        if (index < 0)
            continue; // an element the contract does not (yet) know
        const TResolvedMember& m = AInfo.Members[size_t(index)];
        const uint16_t flags = m.Desc->Flags;
        if (flags & (mfAttribute | mfText))
            continue;
        void* storage = type.Field(&AObject, m.Index);
        const TValueDesc& value = m.Desc->Value;
        if (value.Kind == TValueKind::Array && (flags & mfUnbounded)) {
            AppendItem(value, storage, child);
            AObject.MarkSpecified(m.Index);
            hint = index;
            continue;
        }
        hint = index + 1;
        if (IsNil(child)) {
            if (value.Kind == TValueKind::Object)
                As<TOwnedBase>(storage).Exchange(nullptr);
            AObject.MarkNil(m.Index);
            continue;
        }
        ReadValue(value, storage, child);
        AObject.MarkSpecified(m.Index);
    }
}

void TSoapReader::ReadValue(const TValueDesc& AValue, void* AStorage, pugi::xml_node AElement) {
    switch (AValue.Kind) {
    case TValueKind::Object:
        As<TOwnedBase>(AStorage).Exchange(ReadObject(AValue.Type(), AElement));
        return;
    case TValueKind::Array:
        for (pugi::xml_node item = AElement.first_child(); item; item = item.next_sibling())
            if (item.type() == pugi::node_element)
                AppendItem(AValue, AStorage, item);
        return;
    default: {
        std::string scratch;
        ReadScalar(AValue, AStorage, TextView(AElement, scratch), AElement);
    }
    }
}

void TSoapReader::AppendItem(const TValueDesc& AArray, void* AStorage, pugi::xml_node AElement) {
    const TValueDesc item = AArray.Type().Item;
    const auto append = [&](auto& AList) {
        typename std::remove_reference_t<decltype(AList)>::value_type value{};
        std::string scratch;
        if (!IsNil(AElement))
            ReadScalar(item, &value, TextView(AElement, scratch), AElement);
        AList.append(std::move(value));
    };
    switch (item.Kind) {
    case TValueKind::Object:
        As<TObjectArray>(AStorage).Append(ReadObject(item.Type(), AElement));
        return;
    case TValueKind::String:
        append(As<QList<QString>>(AStorage));
        return;
    case TValueKind::Bytes:
        append(As<QList<QByteArray>>(AStorage));
        return;
    case TValueKind::Boolean:
        append(As<QList<bool>>(AStorage));
        return;
    case TValueKind::Integer:
    case TValueKind::Enum:
        append(As<QList<int32_t>>(AStorage));
        return;
    case TValueKind::Int64:
        append(As<QList<int64_t>>(AStorage));
        return;
    case TValueKind::Double:
        append(As<QList<double>>(AStorage));
        return;
    default:
        Invalid(AElement, {}, "array item");
    }
}
