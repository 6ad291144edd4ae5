#include "support/soap/soap_contract.h"

#include "platform/soap/soap_module.h"

#include <QMap>
#include <QSet>
#include <QXmlStreamWriter>
#include <vector>

namespace {

constexpr const char* XsNs = "http://www.w3.org/2001/XMLSchema";
constexpr const char* WsdlNs = "http://schemas.xmlsoap.org/wsdl/";

QString U(const char* AText) {
    return QString::fromUtf8(AText);
}

class TContractWriter {
public:
    explicit TContractWriter(const TPortDesc& APort)
        : FPort(APort), FTypes(APort.Module().RemClassRegistry()),
          FInfo(APort.Module().InvRegistry().Info(APort)) {}

    QString Write(const QString& ALocation);

private:
    struct TChild {
        QString Name;
        QString Type;
        bool Nillable;
    };
    struct TElement {
        QString Name;
        QString Type; // qualified; empty for a wrapper
        bool Nillable = false;
        QList<TChild> Children; // a wrapper's sequence
    };

    // A type's schema namespace (the XML Schema namespace itself cannot be a target).
    QString NamespaceOf(const TTypeDesc& AType) const {
        const QString ns = FTypes.Info(AType).Namespace;
        return ns == QLatin1String(XsNs) ? QStringLiteral("urn:contract:xs") : ns;
    }
    QString Prefix(const QString& ANamespace) {
        if (!FPrefixes.contains(ANamespace))
            FPrefixes.insert(ANamespace, QStringLiteral("n%1").arg(FPrefixes.size()));
        return FPrefixes.value(ANamespace);
    }
    QString TypeRef(const TTypeDesc& AType) {
        Need(AType);
        return Prefix(NamespaceOf(AType)) + QLatin1Char(':') + U(AType.Name);
    }
    QString ValueType(const TValueDesc& AValue);
    QString ItemType(const TValueDesc& AArray) { return ValueType(AArray.Type().Item); }
    void Need(const TTypeDesc& AType);
    void Collect();
    void AddElement(const QString& ANamespace, TElement AElement);
    // A literal parameter's class, or a base of it, is registered so.
    bool IsLiteral(const TTypeDesc& AType) const {
        for (const TTypeDesc* type = &AType; type; type = type->Base ? &type->Base() : nullptr)
            if (FTypes.Info(*type).Options & xoLiteralParam)
                return true;
        return false;
    }
    void WriteSchema(QXmlStreamWriter& AXml, const QString& ANamespace);
    void WriteType(QXmlStreamWriter& AXml, const TTypeDesc& AType);
    void WriteClass(QXmlStreamWriter& AXml, const TTypeDesc& AType);
    void WriteMember(QXmlStreamWriter& AXml, const TResolvedMember& AMember);
    void WriteAttribute(QXmlStreamWriter& AXml, const TResolvedMember& AMember);
    void WriteMessages(QXmlStreamWriter& AXml);
    void WriteBinding(QXmlStreamWriter& AXml, const QString& ALocation);

    const TPortDesc& FPort;
    const TRemotableTypeRegistry& FTypes;
    const TPortInfo& FInfo;
    QMap<QString, QString> FPrefixes;
    std::vector<const TTypeDesc*> FNeeded;
    QSet<const TTypeDesc*> FSeen;
    QMap<QString, std::vector<TElement>> FElements; // by namespace
    std::vector<QStringList> FInputs;               // per operation: the input parts' qualified elements
    std::vector<QString> FOutputs;
};

QString TContractWriter::ValueType(const TValueDesc& AValue) {
    switch (AValue.Kind) {
    case TValueKind::String:
    case TValueKind::Text:
        return QStringLiteral("xs:string");
    case TValueKind::Integer:
        return QStringLiteral("xs:int");
    case TValueKind::Int64:
        return QStringLiteral("xs:long");
    case TValueKind::Double:
        return QStringLiteral("xs:double");
    case TValueKind::Boolean:
        return QStringLiteral("xs:boolean");
    case TValueKind::DateTime:
        return QStringLiteral("xs:dateTime");
    case TValueKind::Date:
        return QStringLiteral("xs:date");
    case TValueKind::Time:
        return QStringLiteral("xs:time");
    case TValueKind::Decimal:
        return QStringLiteral("xs:decimal");
    case TValueKind::Bytes:
        return QStringLiteral("xs:base64Binary");
    case TValueKind::Enum:
    case TValueKind::Object:
    case TValueKind::Array:
        return TypeRef(AValue.Type());
    }
    return {};
}

void TContractWriter::Need(const TTypeDesc& AType) {
    if (FSeen.contains(&AType))
        return;
    FSeen.insert(&AType);
    FNeeded.push_back(&AType);
    Prefix(NamespaceOf(AType));
    if (AType.Base)
        Need(AType.Base());
    for (int i = 0; i < AType.MemberCount; ++i) {
        const TValueDesc& value = AType.Members[i].Value;
        if (value.Kind == TValueKind::Array && (AType.Members[i].Flags & mfUnbounded))
            ItemType(value); // the items stand for the member: the array type itself is not needed
        else
            ValueType(value);
    }
    if (AType.Kind == TTypeKind::Array)
        ValueType(AType.Item);
}

void TContractWriter::AddElement(const QString& ANamespace, TElement AElement) {
    for (const TElement& e : FElements[ANamespace])
        if (e.Name == AElement.Name)
            return; // twins of one element name: the first stands for both
    FElements[ANamespace].push_back(std::move(AElement));
}

// Request and reply elements: a bare port's parts are elements of their types' namespaces, a wrapped
// port's operations have a request and a reply element in the port's namespace.
void TContractWriter::Collect() {
    const QString portNs = FInfo.Namespace;
    const QString portPrefix = Prefix(portNs);
    for (int o = 0; o < FPort.OperationCount; ++o) {
        const TOperationDesc& op = FPort.Operations[o];
        QStringList inputs;
        if (FInfo.Wrapped()) {
            TElement request{U(op.Name), {}, false, {}};
            for (int p = 0; p < op.ParamCount; ++p)
                request.Children.append({FInfo.ParamWireName(o, p), ValueType(op.Params[p].Value), false});
            AddElement(portNs, request);
            // A result may be nil where the reader takes nil for none.
            const TValueKind kind = op.Result.Kind;
            const bool nillable = kind == TValueKind::Object || kind == TValueKind::String || IsXSKind(kind);
            TElement reply{U(op.Name) + QStringLiteral("Response"), {}, false, {}};
            reply.Children.append({U(op.Name) + QStringLiteral("Result"), ValueType(op.Result), nillable});
            AddElement(portNs, reply);
            FInputs.push_back({portPrefix + QLatin1Char(':') + U(op.Name)});
            FOutputs.push_back(portPrefix + QLatin1Char(':') + reply.Name);
            continue;
        }
        for (int p = 0; p < op.ParamCount; ++p) {
            const TValueDesc& value = op.Params[p].Value;
            const bool typed = value.Type != nullptr;
            const QString ns = typed ? NamespaceOf(value.Type()) : portNs;
            // A literal parameter is its type's element, whatever the parameter is called.
            const bool literal = value.Kind == TValueKind::Object && IsLiteral(value.Type());
            const QString name = literal ? FTypes.Info(value.Type()).WireName() : FInfo.ParamWireName(o, p);
            AddElement(ns, {name, ValueType(value), false, {}});
            inputs << Prefix(ns) + QLatin1Char(':') + name;
        }
        FInputs.push_back(inputs);
        QString name = FInfo.ReturnName(o);
        if (name.isEmpty() && op.Result.Type)
            name = FTypes.Info(op.Result.Type()).WireName();
        const QString ns = op.Result.Type ? NamespaceOf(op.Result.Type()) : portNs;
        AddElement(ns, {name, ValueType(op.Result), op.Result.Kind == TValueKind::Object, {}});
        FOutputs.push_back(Prefix(ns) + QLatin1Char(':') + name);
    }
}

void TContractWriter::WriteMember(QXmlStreamWriter& AXml, const TResolvedMember& AMember) {
    const TMemberDesc& m = *AMember.Desc;
    const bool unbounded = m.Value.Kind == TValueKind::Array && (m.Flags & mfUnbounded);
    AXml.writeStartElement(QStringLiteral("xs:element"));
    AXml.writeAttribute(QStringLiteral("name"), AMember.WireName);
    AXml.writeAttribute(QStringLiteral("form"), (m.Flags & mfUnqualified) ? QStringLiteral("unqualified")
                                                                          : QStringLiteral("qualified"));
    AXml.writeAttribute(QStringLiteral("type"), unbounded ? ItemType(m.Value) : ValueType(m.Value));
    if (m.Flags & mfOptional)
        AXml.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
    if (unbounded)
        AXml.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
    if (m.Flags & mfNillable)
        AXml.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
    AXml.writeEndElement();
}

void TContractWriter::WriteAttribute(QXmlStreamWriter& AXml, const TResolvedMember& AMember) {
    AXml.writeStartElement(QStringLiteral("xs:attribute"));
    AXml.writeAttribute(QStringLiteral("name"), AMember.WireName);
    AXml.writeAttribute(QStringLiteral("type"), ValueType(AMember.Desc->Value));
    if (!(AMember.Desc->Flags & mfOptional))
        AXml.writeAttribute(QStringLiteral("use"), QStringLiteral("required"));
    AXml.writeEndElement();
}

// A class with simple content is its text's type extended by the attributes; any other class extends its
// base (whose members are in the base's namespace) by a sequence of its own elements and its attributes.
void TContractWriter::WriteClass(QXmlStreamWriter& AXml, const TTypeDesc& AType) {
    const TTypeInfo& info = FTypes.Info(AType);
    const TResolvedMember* text = nullptr;
    for (const TResolvedMember& m : info.Members)
        if (m.Desc->Flags & mfText)
            text = &m;
    const auto own = [&](const TResolvedMember& AMember) {
        return text || &AMember.Desc->Declaring() == &AType;
    };
    AXml.writeStartElement(QStringLiteral("xs:complexType"));
    AXml.writeAttribute(QStringLiteral("name"), U(AType.Name));
    const bool extension = text || AType.Base;
    if (extension) {
        AXml.writeStartElement(text ? QStringLiteral("xs:simpleContent")
                                    : QStringLiteral("xs:complexContent"));
        AXml.writeStartElement(QStringLiteral("xs:extension"));
        AXml.writeAttribute(QStringLiteral("base"),
                            text ? ValueType(text->Desc->Value) : TypeRef(AType.Base()));
    }
    if (!text) {
        AXml.writeStartElement(QStringLiteral("xs:sequence"));
        for (const TResolvedMember& m : info.Members)
            if (own(m) && !(m.Desc->Flags & mfAttribute))
                WriteMember(AXml, m);
        AXml.writeEndElement();
    }
    for (const TResolvedMember& m : info.Members)
        if (own(m) && (m.Desc->Flags & mfAttribute))
            WriteAttribute(AXml, m);
    if (extension) {
        AXml.writeEndElement();
        AXml.writeEndElement();
    }
    AXml.writeEndElement();
}

void TContractWriter::WriteType(QXmlStreamWriter& AXml, const TTypeDesc& AType) {
    const TTypeInfo& info = FTypes.Info(AType);
    switch (AType.Kind) {
    case TTypeKind::Enumeration:
        AXml.writeStartElement(QStringLiteral("xs:simpleType"));
        AXml.writeAttribute(QStringLiteral("name"), U(AType.Name));
        AXml.writeStartElement(QStringLiteral("xs:restriction"));
        AXml.writeAttribute(QStringLiteral("base"), QStringLiteral("xs:string"));
        for (const QString& value : info.EnumWire) {
            AXml.writeEmptyElement(QStringLiteral("xs:enumeration"));
            AXml.writeAttribute(QStringLiteral("value"), value);
        }
        AXml.writeEndElement();
        AXml.writeEndElement();
        return;
    case TTypeKind::Array: {
        const TValueKind item = AType.Item.Kind;
        AXml.writeStartElement(QStringLiteral("xs:complexType"));
        AXml.writeAttribute(QStringLiteral("name"), U(AType.Name));
        AXml.writeStartElement(QStringLiteral("xs:sequence"));
        AXml.writeEmptyElement(QStringLiteral("xs:element"));
        AXml.writeAttribute(QStringLiteral("name"), info.ItemName);
        AXml.writeAttribute(QStringLiteral("type"), ValueType(AType.Item));
        AXml.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        AXml.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
        if (item == TValueKind::Object || item == TValueKind::String || item == TValueKind::Bytes)
            AXml.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
        AXml.writeEndElement();
        AXml.writeEndElement();
        return;
    }
    case TTypeKind::Simple:
        return; // members of named simple types are written with the underlying kind
    default:
        WriteClass(AXml, AType);
    }
}

void TContractWriter::WriteSchema(QXmlStreamWriter& AXml, const QString& ANamespace) {
    AXml.writeStartElement(QStringLiteral("xs:schema"));
    AXml.writeAttribute(QStringLiteral("targetNamespace"), ANamespace);
    AXml.writeAttribute(QStringLiteral("elementFormDefault"), QStringLiteral("qualified"));
    for (auto it = FPrefixes.cbegin(); it != FPrefixes.cend(); ++it)
        if (it.key() != ANamespace) {
            AXml.writeEmptyElement(QStringLiteral("xs:import"));
            AXml.writeAttribute(QStringLiteral("namespace"), it.key());
        }
    for (const TElement& e : FElements.value(ANamespace)) {
        AXml.writeStartElement(QStringLiteral("xs:element"));
        AXml.writeAttribute(QStringLiteral("name"), e.Name);
        if (!e.Type.isEmpty())
            AXml.writeAttribute(QStringLiteral("type"), e.Type);
        if (e.Nillable)
            AXml.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
        if (e.Type.isEmpty()) {
            AXml.writeStartElement(QStringLiteral("xs:complexType"));
            AXml.writeStartElement(QStringLiteral("xs:sequence"));
            for (const TChild& child : e.Children) {
                AXml.writeEmptyElement(QStringLiteral("xs:element"));
                AXml.writeAttribute(QStringLiteral("name"), child.Name);
                AXml.writeAttribute(QStringLiteral("type"), child.Type);
                AXml.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
                if (child.Nillable)
                    AXml.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
            }
            AXml.writeEndElement();
            AXml.writeEndElement();
        }
        AXml.writeEndElement();
    }
    for (const TTypeDesc* type : FNeeded)
        if (NamespaceOf(*type) == ANamespace)
            WriteType(AXml, *type);
    AXml.writeEndElement();
}

void TContractWriter::WriteMessages(QXmlStreamWriter& AXml) {
    const auto message = [&](const QString& AName, const QStringList& AElements) {
        AXml.writeStartElement(QStringLiteral("wsdl:message"));
        AXml.writeAttribute(QStringLiteral("name"), AName);
        for (int i = 0; i < AElements.size(); ++i) {
            AXml.writeEmptyElement(QStringLiteral("wsdl:part"));
            AXml.writeAttribute(QStringLiteral("name"), QStringLiteral("p%1").arg(i));
            AXml.writeAttribute(QStringLiteral("element"), AElements[i]);
        }
        AXml.writeEndElement();
    };
    for (int o = 0; o < FPort.OperationCount; ++o) {
        message(U(FPort.Operations[o].Name) + QStringLiteral("In"), FInputs[size_t(o)]);
        message(U(FPort.Operations[o].Name) + QStringLiteral("Out"), {FOutputs[size_t(o)]});
    }
    AXml.writeStartElement(QStringLiteral("wsdl:portType"));
    AXml.writeAttribute(QStringLiteral("name"), U(FPort.Name));
    for (int o = 0; o < FPort.OperationCount; ++o) {
        const QString name = U(FPort.Operations[o].Name);
        AXml.writeStartElement(QStringLiteral("wsdl:operation"));
        AXml.writeAttribute(QStringLiteral("name"), name);
        AXml.writeEmptyElement(QStringLiteral("wsdl:input"));
        AXml.writeAttribute(QStringLiteral("message"), QStringLiteral("tns:") + name + QStringLiteral("In"));
        AXml.writeEmptyElement(QStringLiteral("wsdl:output"));
        AXml.writeAttribute(QStringLiteral("message"), QStringLiteral("tns:") + name + QStringLiteral("Out"));
        AXml.writeEndElement();
    }
    AXml.writeEndElement();
}

void TContractWriter::WriteBinding(QXmlStreamWriter& AXml, const QString& ALocation) {
    const QString port = U(FPort.Name);
    AXml.writeStartElement(QStringLiteral("wsdl:binding"));
    AXml.writeAttribute(QStringLiteral("name"), port + QStringLiteral("Binding"));
    AXml.writeAttribute(QStringLiteral("type"), QStringLiteral("tns:") + port);
    AXml.writeEmptyElement(QStringLiteral("soap:binding"));
    AXml.writeAttribute(QStringLiteral("style"), QStringLiteral("document"));
    AXml.writeAttribute(QStringLiteral("transport"), QStringLiteral("http://schemas.xmlsoap.org/soap/http"));
    for (int o = 0; o < FPort.OperationCount; ++o) {
        AXml.writeStartElement(QStringLiteral("wsdl:operation"));
        AXml.writeAttribute(QStringLiteral("name"), U(FPort.Operations[o].Name));
        AXml.writeEmptyElement(QStringLiteral("soap:operation"));
        AXml.writeAttribute(QStringLiteral("soapAction"), FInfo.Action(o));
        for (const char* direction : {"wsdl:input", "wsdl:output"}) {
            AXml.writeStartElement(QLatin1String(direction));
            AXml.writeEmptyElement(QStringLiteral("soap:body"));
            AXml.writeAttribute(QStringLiteral("use"), QStringLiteral("literal"));
            AXml.writeEndElement();
        }
        AXml.writeEndElement();
    }
    AXml.writeEndElement();
    AXml.writeStartElement(QStringLiteral("wsdl:service"));
    AXml.writeAttribute(QStringLiteral("name"), port + QStringLiteral("Service"));
    AXml.writeStartElement(QStringLiteral("wsdl:port"));
    AXml.writeAttribute(QStringLiteral("name"), port);
    AXml.writeAttribute(QStringLiteral("binding"), QStringLiteral("tns:") + port + QStringLiteral("Binding"));
    AXml.writeEmptyElement(QStringLiteral("soap:address"));
    AXml.writeAttribute(QStringLiteral("location"), ALocation);
    AXml.writeEndElement();
    AXml.writeEndElement();
}

QString TContractWriter::Write(const QString& ALocation) {
    Collect();
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("wsdl:definitions"));
    xml.writeAttribute(QStringLiteral("targetNamespace"), FInfo.Namespace);
    xml.writeNamespace(QLatin1String(WsdlNs), QStringLiteral("wsdl"));
    xml.writeNamespace(QLatin1String(XsNs), QStringLiteral("xs"));
    xml.writeNamespace(FInfo.Soap12 ? QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap12/")
                                    : QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/"),
                       QStringLiteral("soap"));
    xml.writeNamespace(FInfo.Namespace, QStringLiteral("tns"));
    for (auto it = FPrefixes.cbegin(); it != FPrefixes.cend(); ++it)
        xml.writeNamespace(it.key(), it.value());
    xml.writeStartElement(QStringLiteral("wsdl:types"));
    for (auto it = FPrefixes.cbegin(); it != FPrefixes.cend(); ++it)
        WriteSchema(xml, it.key());
    xml.writeEndElement();
    WriteMessages(xml);
    WriteBinding(xml, ALocation);
    xml.writeEndDocument();
    return text;
}

} // namespace

QString ContractWsdl(const TPortDesc& APort, const QString& ALocation) {
    return TContractWriter(APort).Write(ALocation);
}
