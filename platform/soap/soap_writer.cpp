/*
 * Builds a request's XML in one std::string, FOut. Each start pushes the offset and size of the
 * element's name, and its namespace, onto FOpen. The start tag stays open (FStartOpen) so that
 * attributes can follow it, and the next start, text or end closes it; an end with nothing in
 * between writes "/>". WriteObject, WriteMembers, WriteValue and WriteArray walk a value through
 * its type descriptor, writing attributes before child elements and keeping FContext set for error
 * messages. Take hands over the text and resets the state.
 */
#include "platform/soap/soap_writer.h"

#include "platform/soap/soap_string.h"
#include "platform/soap/soap_text.h"
#include "platform/soap/xs_value.h"

#include <QList>
#include <algorithm>

namespace {

using SoapText::Utf8;

// Characters XML 1.0 cannot carry at all.
bool IsXmlChar(char32_t c) {
    // Excludes the other control characters below 0x20, the surrogate range, and U+FFFE and
    // U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A character that goes out as it is, in text and in attributes alike.
bool IsPlain(QChar c) {
    // The apostrophe passes as it is because Attribute always quotes with double quotes; tab, LF
    // and CR are not plain, so they go through AppendEscapedChar.
    const char16_t u = c.unicode();
    return u >= 0x20 && u < 0x7F && u != '&' && u != '<' && u != '>' && u != '"';
}

// The storage is untyped, so the caller must pick the T that matches the value's kind.
template <class T> const T& As(const void* AStorage) {
    return *static_cast<const T*>(AStorage);
}

} // namespace

void TSoapWriter::CloseStartTag() {
    if (FStartOpen) {
        FOut += '>';
        FStartOpen = false;
    }
}

void TSoapWriter::XmlDeclaration() {
    FOut += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
}

// The name is written as given and no namespace is declared; the entry inherits the parent's
// namespace, so a child started in that same namespace does not declare it again.
void TSoapWriter::StartPrefixed(const char* AQualifiedName) {
    CloseStartTag();
    FOut += '<';
    const size_t at = FOut.size();
    FOut += AQualifiedName;
    FOpen.push_back({at, FOut.size() - at, FOpen.empty() ? QString() : FOpen.back().Namespace});
    FStartOpen = true;
}

// AStartTag may already carry attributes after the name, and only its first ANameSize bytes are
// copied into the end tag. For "soap:Body a=\"1\"" with ANameSize 9, the end tag is
// "</soap:Body>".
void TSoapWriter::StartWritten(std::string_view AStartTag, size_t ANameSize) {
    CloseStartTag();
    FOut += '<';
    const size_t at = FOut.size();
    FOut += AStartTag;
    FOpen.push_back({at, ANameSize, FOpen.empty() ? QString() : FOpen.back().Namespace});
    FStartOpen = true;
}

void TSoapWriter::StartElement(const QString& ALocalName, const QString& ANamespace) {
    CloseStartTag();
    FOut += '<';
    const size_t at = FOut.size();
    AppendName(ALocalName);
    // A default-namespace declaration is needed only where the namespace differs from the
    // parent's; at the root, only when it is not empty.
    const bool declare = FOpen.empty() ? !ANamespace.isEmpty() : ANamespace != FOpen.back().Namespace;
    FOpen.push_back({at, FOut.size() - at, ANamespace});
    FStartOpen = true;
    if (declare)
        DeclareNamespace(ANamespace);
}

void TSoapWriter::DeclareNamespace(const QString& ANamespace) {
    // FDeclared records where the escaped form of the last declared namespace lies in FOut, so a
    // repeat of it copies those bytes instead of escaping it again.
    if (FDeclared.Size && FDeclared.Namespace == ANamespace) {
        FOut += " xmlns=\"";
        FOut.append(FOut, FDeclared.At, FDeclared.Size);
        FOut += '"';
        return;
    }
    FOut += " xmlns=\"";
    const size_t at = FOut.size();
    AppendEscaped(ANamespace, true);
    // An empty escaped form is not recorded, because a Size of 0 means that nothing is recorded.
    if (FOut.size() > at)
        FDeclared = {ANamespace, at, FOut.size() - at};
    FOut += '"';
}

bool TSoapWriter::AppendPlainText(std::string_view AUtf8) {
    // Any byte of 0x80 or more, which is part of a multi-byte UTF-8 character, fails this test;
    // the caller then falls back to Text, which escapes and closes the start tag itself.
    if (!std::all_of(AUtf8.begin(), AUtf8.end(), [](char c) { return IsPlain(QChar(uchar(c))); }))
        return false;
    CloseStartTag();
    FOut += AUtf8;
    return true;
}

// A name is written as it is.
void TSoapWriter::AppendName(const QString& AName) {
    // Room is made for an ASCII name up front. At the first non-ASCII character the partial copy
    // is undone and the name is appended as UTF-8 through toStdString.
    const size_t at = FOut.size();
    FOut.resize(at + size_t(AName.size()));
    char* out = FOut.data() + at;
    for (const QChar c : AName) {
        if (c.unicode() >= 0x80) {
            FOut.resize(at);
            FOut += AName.toStdString();
            return;
        }
        *out++ = char(c.unicode());
    }
}

void TSoapWriter::Attribute(const char* AName, const QString& AValue) {
    // Writes into the open start tag, so it has to come right after a start call and before any
    // text or child.
    FOut += ' ';
    FOut += AName;
    FOut += "=\"";
    AppendEscaped(AValue, true);
    FOut += '"';
}

void TSoapWriter::Attribute(const QString& AName, const QString& AValue) {
    Attribute(AName.toUtf8().constData(), AValue);
}

void TSoapWriter::Nil() {
    // The xsi prefix is written as it stands and is not declared here.
    Attribute("xsi:nil", QStringLiteral("true"));
}

void TSoapWriter::Text(const QString& AText) {
    CloseStartTag();
    AppendEscaped(AText, false);
}

// Must pair with a start call, because it pops the innermost FOpen entry and copies that entry's
// name from the start tag's bytes.
void TSoapWriter::EndElement() {
    if (FStartOpen) {
        FOut += "/>";
        FStartOpen = false;
    } else {
        FOut += "</";
        FOut.append(FOut, FOpen.back().NameAt, FOpen.back().NameSize); // the start tag's name
        FOut += '>';
    }
    FOpen.pop_back();
}

std::string TSoapWriter::Take() {
    FOpen.clear();
    FStartOpen = false;
    // The recorded offsets would point into text that is no longer held.
    FDeclared = {}; // its bytes go with the text
    return std::move(FOut);
}

void TSoapWriter::AppendEscaped(const QString& AText, bool AAttribute) {
    // Each round makes room for the whole rest, copies the run of plain characters, trims the
    // unused room and escapes one character. For "a&b": room for 3, "a" copied, trimmed to 1,
    // "&amp;" appended, then a second round copies "b".
    const QChar* it = AText.cbegin();
    while (it != AText.cend()) {
        // Room for the rest as plain characters, copied until one is not.
        const size_t at = FOut.size();
        FOut.resize(at + size_t(AText.cend() - it));
        char* out = FOut.data() + at;
        for (; it != AText.cend() && IsPlain(*it); ++it)
            *out++ = char(it->unicode());
        FOut.resize(size_t(out - FOut.data()));
        if (it != AText.cend())
            it = AppendEscapedChar(it, AText.cend(), AAttribute);
    }
}

// The character at AAt (two for a surrogate pair), escaped; returns what follows it.
const QChar* TSoapWriter::AppendEscapedChar(const QChar* AAt, const QChar* AEnd, bool AAttribute) {
    const QChar* it = AAt;
    char32_t c = it->unicode();
    // A valid surrogate pair is combined into one code point, and it is advanced onto the low
    // half.
    if (it->isHighSurrogate() && it + 1 != AEnd && (it + 1)->isLowSurrogate()) {
        c = QChar::surrogateToUcs4(*it, *(it + 1));
        ++it;
    } else if (it->isSurrogate()) {
        // 0xFFFF fails IsXmlChar, so a lone surrogate raises the error below.
        c = 0xFFFF; // a lone surrogate
    }
    if (!IsXmlChar(c))
        throw ESOAPError(QStringLiteral("%1 holds the character U+%2, which XML cannot carry")
                             .arg(FContext.Text())
                             .arg(uint(c), 4, 16, QLatin1Char('0')));
    // In attributes, tab and line feed become character references so that attribute-value
    // normalization does not turn them into spaces. A carriage return is a reference everywhere,
    // because a parser would otherwise normalize line ends.
    switch (c) {
    case '&':
        FOut += "&amp;";
        break;
    case '<':
        FOut += "&lt;";
        break;
    case '>':
        FOut += "&gt;";
        break;
    case '"':
        FOut += AAttribute ? "&quot;" : "\"";
        break;
    case '\t':
        FOut += AAttribute ? "&#9;" : "\t";
        break;
    case '\n':
        FOut += AAttribute ? "&#10;" : "\n";
        break;
    case '\r':
        FOut += "&#13;";
        break;
    default:
        // The only code point below 0x80 that reaches this point is 0x7F: the other non-plain
        // ASCII characters are either handled above or rejected by IsXmlChar.
        if (c < 0x80) {
            FOut += char(c);
        } else {
            char buffer[4];
            int n = 0;
            // Encodes the code point as UTF-8. For U+00E9: 0xC0|(0xE9>>6) = 0xC3, then
            // 0x80|(0xE9&0x3F) = 0xA9.
            if (c < 0x800) {
                buffer[n++] = char(0xC0 | (c >> 6));
            } else if (c < 0x10000) {
                buffer[n++] = char(0xE0 | (c >> 12));
                buffer[n++] = char(0x80 | ((c >> 6) & 0x3F));
            } else {
                buffer[n++] = char(0xF0 | (c >> 18));
                buffer[n++] = char(0x80 | ((c >> 12) & 0x3F));
                buffer[n++] = char(0x80 | ((c >> 6) & 0x3F));
            }
            buffer[n++] = char(0x80 | (c & 0x3F));
            FOut.append(buffer, size_t(n));
        }
    }
    // Moves past the character, or past the low surrogate when a pair was read.
    return it + 1;
}

QString TSoapWriter::TContext::Text() const {
    // Gives, for example, "Attribute currency of Amount", or "Element name" when there is no type.
    if (!Type)
        return QLatin1String(Kind) + u' ' + Name;
    return QStringLiteral("%1 %2 of %3").arg(QLatin1String(Kind), Name, Utf8(Type));
}

QString TSoapWriter::ScalarText(const TValueDesc& AValue, const void* AStorage) const {
    switch (AValue.Kind) {
    case TValueKind::String:
        return As<QString>(AStorage);
    case TValueKind::Text:
        return As<TSoapString>(AStorage).ToString();
    case TValueKind::Integer:
        return QString::number(As<int32_t>(AStorage));
    case TValueKind::Int64:
        return QString::number(qint64(As<int64_t>(AStorage)));
    case TValueKind::Double:
        return TXSLexical::FormatDouble(As<double>(AStorage));
    case TValueKind::Boolean:
        return TXSLexical::FormatBoolean(As<bool>(AStorage));
    case TValueKind::Bytes:
        return QString::fromLatin1(As<QByteArray>(AStorage).toBase64());
    // An enumeration is stored as an ordinal that indexes EnumWire; an ordinal outside it, such as
    // -1 or EnumWire.size(), is an error rather than an empty text.
    case TValueKind::Enum: {
        const TTypeInfo& info = FTypes.Info(AValue.Type());
        const int ordinal = As<int32_t>(AStorage);
        if (ordinal < 0 || ordinal >= info.EnumWire.size())
            throw ESOAPError(QStringLiteral("%1 holds %2, which is no value of %3")
                                 .arg(FContext.Text())
                                 .arg(ordinal)
                                 .arg(Utf8(AValue.Type().Name)));
        return info.EnumWire[ordinal];
    }
    case TValueKind::DateTime:
    case TValueKind::Date:
    case TValueKind::Time:
    case TValueKind::Decimal: {
        // A missing value object gives an empty text.
        const TXSValue* value = HeldXSValue(AValue.Kind, AStorage);
        return value ? value->Text() : QString();
    }
    default:
        throw ESOAPError(QStringLiteral("%1 cannot be written as text").arg(FContext.Text()));
    }
}

void TSoapWriter::WriteObject(const TRemotable* AObject, const TTypeDesc& AType, const QString& AName,
                              const QString& ANamespace, bool ANillable) {
    StartElement(AName, ANamespace);
    // A null object becomes an empty element, which carries xsi:nil only when the contract allows
    // it.
    if (!AObject) {
        if (ANillable)
            Nil();
    } else {
        WriteMembers(*AObject, FTypes.Info(AObject->TypeDesc()));
    }
    EndElement();
}

void TSoapWriter::WriteMembers(const TRemotable& AObject, const TTypeInfo& AInfo) {
    const TTypeDesc& type = *AInfo.Desc;
    // Field takes a non-const object; the fields are only read here.
    auto* object = const_cast<TRemotable*>(&AObject);
    const auto written = [&](const TResolvedMember& m) {
        // An optional member is written only when it was specified; a required one is always
        // written.
        return !(m.Desc->Flags & mfOptional) || AObject.IsMemberSpecified(m.Index);
    };
    // Attributes first, while the start tag is open.
    for (const TResolvedMember& m : AInfo.Members) {
        if (!(m.Desc->Flags & mfAttribute) || !written(m))
            continue;
        FContext = {"Attribute", m.WireName, type.Name};
        // A required enumeration attribute (the currency of an amount) has no meaningful default.
        if (m.Desc->Value.Kind == TValueKind::Enum && !AObject.IsMemberSpecified(m.Index))
            throw ESOAPError(QStringLiteral("%1 is required and was never set").arg(FContext.Text()));
        Attribute(m.WireName, ScalarText(m.Desc->Value, type.Field(object, m.Index)));
    }
    for (const TResolvedMember& m : AInfo.Members) {
        if ((m.Desc->Flags & mfAttribute) || !written(m))
            continue;
        FContext = {"Element", m.WireName, type.Name};
        const void* storage = type.Field(object, m.Index);
        // An mfText member becomes the element's own text content rather than a child element.
        if (m.Desc->Flags & mfText)
            Text(ScalarText(m.Desc->Value, storage));
        else if (AObject.IsMemberNil(m.Index) && (m.Desc->Flags & mfNillable))
            (StartElement(m.WireName, m.Namespace), Nil(), EndElement());
        else
            WriteValue(m.Desc->Value, storage, m.WireName, m.Namespace, m.Desc->Flags);
    }
}

void TSoapWriter::WriteValue(const TValueDesc& AValue, const void* AStorage, const QString& AName,
                             const QString& ANamespace, uint16_t AFlags) {
    // Keeps a context that WriteMembers set for the current member.
    if (!FContext.Kind)
        FContext = {"Element", AName, nullptr};
    switch (AValue.Kind) {
    case TValueKind::Object:
        WriteObject(As<TOwnedBase>(AStorage).Get(), AValue.Type(), AName, ANamespace, AFlags & mfNillable);
        return;
    case TValueKind::Array:
        WriteArray(AValue, AStorage, AName, ANamespace, AFlags);
        return;
    case TValueKind::DateTime:
    case TValueKind::Date:
    case TValueKind::Time:
    case TValueKind::Decimal:
        if (!HeldXSValue(AValue.Kind, AStorage)) {
            // Never dereferenced: a missing value object is an empty element, or nil where allowed.
            StartElement(AName, ANamespace);
            if (AFlags & mfNillable)
                Nil();
            EndElement();
            return;
        }
        break;
    case TValueKind::Text:
        StartElement(AName, ANamespace);
        if (!AppendPlainText(As<TSoapString>(AStorage).View()))
            Text(As<TSoapString>(AStorage).ToString());
        EndElement();
        return;
    default:
        break;
    }
    // The text is computed first, so an error it raises comes before any part of the element is
    // written.
    const QString text = ScalarText(AValue, AStorage);
    StartElement(AName, ANamespace);
    Text(text);
    EndElement();
}

void TSoapWriter::WriteArray(const TValueDesc& AValue, const void* AStorage, const QString& AName,
                             const QString& ANamespace, uint16_t AFlags) {
    // The items' members overwrite FContext, while the error messages below still need the array's
    // context.
    const TContext context = FContext; // the items' members take it over
    const TTypeInfo& array = FTypes.Info(AValue.Type());
    const TValueDesc item = AValue.Type().Item;
    // With mfUnbounded, the items repeat directly in the parent under the member's own name;
    // otherwise a wrapper named AName holds items named after the array's ItemName and in the
    // array's namespace.
    const bool inlineItems = AFlags & mfUnbounded;
    const QString itemName = inlineItems ? AName : array.ItemName;
    const QString itemNamespace = inlineItems ? ANamespace : array.Namespace;
    if (!inlineItems)
        StartElement(AName, ANamespace);
    const auto each = [&](const auto& AList) {
        for (const auto& value : AList)
            WriteValue(item, &value, itemName, itemNamespace, 0);
    };
    switch (item.Kind) {
    case TValueKind::Object: {
        // An item of a list is nillable; one repeated inline only where its member is.
        const bool nillable = !inlineItems || (AFlags & mfNillable);
        const auto& objects = As<TObjectArray>(AStorage);
        for (int i = 0; i < objects.Count(); ++i) {
            if (!objects.At(i) && !nillable)
                throw ESOAPError(QStringLiteral("%1: item %2 is null, which its contract does not allow")
                                     .arg(context.Text())
                                     .arg(i + 1));
            WriteObject(objects.At(i), item.Type(), itemName, itemNamespace, nillable);
        }
        break;
    }
    case TValueKind::String:
        each(As<QList<QString>>(AStorage));
        break;
    case TValueKind::Bytes:
        each(As<QList<QByteArray>>(AStorage));
        break;
    case TValueKind::Boolean:
        each(As<QList<bool>>(AStorage));
        break;
    case TValueKind::Integer:
    // Enumeration items are stored as int32 ordinals; WriteValue turns each one into its wire text
    // through ScalarText.
    case TValueKind::Enum:
        each(As<QList<int32_t>>(AStorage));
        break;
    case TValueKind::Int64:
        each(As<QList<int64_t>>(AStorage));
        break;
    case TValueKind::Double:
        each(As<QList<double>>(AStorage));
        break;
    default:
        throw ESOAPError(QStringLiteral("%1: arrays of this kind are not supported").arg(context.Text()));
    }
    if (!inlineItems)
        EndElement();
}
