/*
 * Builds the reply body of one operation of a port in a chosen namespace form, and calls an
 * operation through the port runtime. ReplyBody has TSoapWriter write the result as the port would
 * and wraps it in a temporary root that declares xsi. Unless the form is AsWritten, it parses that
 * with pugixml, reshapes namespaces with InheritNamespace and TReformer, and prints the written
 * element back raw. ReplyEnvelope picks the SOAP version from the port's info. CallOperation
 * invokes an operation with default arguments and turns its result or error into a TCallOutcome in
 * the form Comparable gives.
 */
#include "support/soap/soap_reply_forms.h"

#include "platform/soap/soap_port.h"
#include "platform/soap/soap_writer.h"
#include "support/soap/soap_reference.h"
#include "support/soap/soap_stand_in.h"

#include <cstring>
#include <pugixml.hpp>
#include <stdexcept>

namespace {

QString U8(const char* AText) {
    return QString::fromUtf8(AText);
}

const TRemotableTypeRegistry& TypesOf(const TPortDesc& APort) {
    return APort.Module().RemClassRegistry();
}

// Re-shapes elements of a reply in one form: the writer declares each namespace as the default, so that
// an element is put in another by declaring that one as its own default.
class TReformer {
public:
    // Keeps a reference to the registry, so the reformer must not outlive it.
    TReformer(const TRemotableTypeRegistry& ATypes, TReplyForm AForm) : FTypes(ATypes), FForm(AForm) {}

    // Replaces the element's own default namespace declaration. Qualified declares the contract
    // namespace; the other forms declare xmlns="", which means no namespace.
    void SetNamespace(pugi::xml_node AElement, const QByteArray& AContract) const {
        AElement.remove_attribute("xmlns");
        AElement.prepend_attribute("xmlns") = FForm == TReplyForm::Qualified ? AContract.constData() : "";
    }
    // AElement holds a value of AValue; its own namespace is set already.
    void Value(pugi::xml_node AElement, const TValueDesc& AValue, bool AUnbounded) const {
        if (AValue.Kind == TValueKind::Object)
            return Members(AElement, FTypes.Info(AValue.Type()));
        if (AValue.Kind != TValueKind::Array)
            return;
        const TValueDesc item = AValue.Type().Item;
        // An unbounded member's element is itself one item, so it is reshaped as the item kind.
        if (AUnbounded)
            return Value(AElement, item, false);
        const TTypeInfo& array = FTypes.Info(AValue.Type());
        // Only children named as the array's item are reshaped; other children are left as they
        // are.
        for (pugi::xml_node i = AElement.first_child(); i; i = i.next_sibling())
            if (i.type() == pugi::node_element && array.ItemUtf8 == i.name()) {
                SetNamespace(i, array.NamespaceUtf8);
                Value(i, item, false);
            }
    }

private:
    // Child elements are matched to registered members by name. Unknown children and attribute
    // members are skipped.
    void Members(pugi::xml_node AElement, const TTypeInfo& AInfo) const {
        for (pugi::xml_node c = AElement.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const int index = AInfo.FindMember(c.name(), 0);
            if (index < 0 || (AInfo.Members[size_t(index)].Desc->Flags & mfAttribute))
                continue;
            const TResolvedMember& m = AInfo.Members[size_t(index)];
            // Each member element gets the namespace its contract declares, or none unless the
            // form is Qualified.
            SetNamespace(c, m.ContractNamespaceUtf8);
            Value(c, m.Desc->Value, m.Desc->Flags & mfUnbounded);
        }
    }

    const TRemotableTypeRegistry& FTypes;
    TReplyForm FForm;
};

// Storage for a parameter or result of any kind the tests call with.
struct TAnyStorage {
    QString Text;
    int32_t Int = 0;
    int64_t Long = 0;
    double Real = 0;
    bool Flag = false;
    QByteArray Bytes;
    TOwnedBase Object;
    TObjectArray Objects;
    QList<QString> Texts;

    void* At(const TValueDesc& AValue) {
        switch (AValue.Kind) {
        case TValueKind::String:
            return &Text;
        case TValueKind::Integer:
        // Enum values share the int32 slot, as they do in Items.
        case TValueKind::Enum:
            return &Int;
        case TValueKind::Int64:
            return &Long;
        case TValueKind::Double:
            return &Real;
        case TValueKind::Boolean:
            return &Flag;
        case TValueKind::Bytes:
            return &Bytes;
        case TValueKind::Object:
            return &Object;
        case TValueKind::Array:
            return AValue.Type().Item.Kind == TValueKind::Object ? static_cast<void*>(&Objects)
                                                                 : static_cast<void*>(&Texts);
        default:
            // Kinds without a slot, such as dates and decimals, throw.
            throw std::runtime_error("no storage for this kind");
        }
    }
};

// Every element below AElement takes the namespace it inherits.
void InheritNamespace(pugi::xml_node AElement) {
    // Recurses through all descendants; AElement keeps its own declaration.
    for (pugi::xml_node c = AElement.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            c.remove_attribute("xmlns");
            InheritNamespace(c);
        }
}

class TAnyPort : public TSoapPort {
public:
    TAnyPort(const TPortDesc& ADesc, const QString& AUrl) : TSoapPort(ADesc, {}) { Settings().Url = AUrl; }
    using TSoapPort::Invoke;
};

} // namespace

// Linear search by name; an unknown name throws with that name in the message.
int OperationIndex(const TPortDesc& APort, const char* AName) {
    for (int i = 0; i < APort.OperationCount; ++i)
        if (std::strcmp(APort.Operations[i].Name, AName) == 0)
            return i;
    throw std::runtime_error(std::string("no operation ") + AName);
}

QString ReplyBody(const TPortDesc& APort, int AOperation, const void* AResult, TReplyForm AForm) {
    const TRemotableTypeRegistry& types = TypesOf(APort);
    const TPortInfo& port = APort.Module().InvRegistry().Info(APort);
    const TOperationDesc& op = APort.Operations[AOperation];
    TSoapWriter writer(types);
    // In a wrapped port, operation "Get" gives a "GetResponse" element holding "GetResult", both
    // in the port namespace.
    if (port.Wrapped()) {
        writer.StartElement(U8(op.Name) + QStringLiteral("Response"), port.Namespace);
        writer.WriteValue(op.Result, AResult, U8(op.Name) + QStringLiteral("Result"), port.Namespace,
                          mfNillable);
        writer.EndElement();
    } else {
        // A bare reply element takes the operation's return name, or else the result type's wire
        // name, in the type's namespace.
        const TTypeInfo& type = types.Info(op.Result.Type());
        const QString name =
            port.ReturnName(AOperation).isEmpty() ? type.WireName() : port.ReturnName(AOperation);
        writer.WriteValue(op.Result, AResult, name, type.Namespace, mfNillable);
    }
    // The writer's xsi prefix is the envelope's: declared here, for the parser, and dropped again.
    const std::string text =
        "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>" + writer.Take() + "</r>";
    // Cuts away the temporary root: everything up to its first '>' and the four characters of
    // "</r>". The prefix is ASCII, so its byte offset from std::string equals its QString index.
    if (AForm == TReplyForm::AsWritten)
        return QString::fromStdString(text).mid(text.find('>') + 1).chopped(4);
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        throw std::runtime_error("the writer wrote no XML");
    // The root's first child is the written element. In a wrapped port, that is the response
    // wrapper and the result is its first child.
    pugi::xml_node result = document.document_element().first_child();
    if (port.Wrapped())
        result = result.first_child();
    const TReformer reformer(types, AForm);
    // DefaultNamespace first strips the declarations below the result, and Unqualified clears the
    // result's own. Then the reformer sets each member as the form gives.
    if (AForm == TReplyForm::DefaultNamespace)
        InheritNamespace(result);
    else if (AForm == TReplyForm::Unqualified)
        reformer.SetNamespace(result, {});
    reformer.Value(result, op.Result, false);
    std::string out;
    struct TOut : pugi::xml_writer {
        std::string& Text;
        explicit TOut(std::string& AText) : Text(AText) {}
        void write(const void* AData, size_t ASize) override {
            Text.append(static_cast<const char*>(AData), ASize);
        }
    } sink(out);
    // Prints the root's first child with no indentation, so the temporary root and its xsi
    // declaration are left out.
    document.document_element().first_child().print(sink, "", pugi::format_raw);
    return QString::fromStdString(out);
}

QString ReplyEnvelope(const TPortDesc& APort, const QString& ABody) {
    // The SOAP version follows the port's registered Soap12 flag.
    return APort.Module().InvRegistry().Info(APort).Soap12 ? Envelope12(ABody) : Envelope11(ABody);
}

TCallOutcome CallOperation(const TPortDesc& APort, int AOperation, const QString& AUrl) {
    const TOperationDesc& op = APort.Operations[AOperation];
    std::vector<TAnyStorage> storage(size_t(op.ParamCount));
    std::vector<const void*> args(size_t(op.ParamCount), nullptr);
    for (int i = 0; i < op.ParamCount; ++i) {
        const TValueKind kind = op.Params[i].Value.Kind;
        // Object and XS-kind parameters are passed as null pointers; others point at
        // default-valued storage.
        if (kind != TValueKind::Object && !IsXSKind(kind))
            args[size_t(i)] = storage[size_t(i)].At(op.Params[i].Value);
    }
    TAnyStorage result;
    TAnyPort port(APort, AUrl);
    try {
        port.Invoke(AOperation, args.data(), result.At(op.Result));
    } catch (const Exception& e) { // the runtime's errors and the faults the server raised
        return {{}, e.Message()};
    }
    // On success, the result is put in Comparable form so it can be compared with zeep's reading.
    return {Comparable(op.Result, result.At(op.Result)), {}};
}
