/*
 * Edits a pugixml document in place, addressed by paths of element names. Walk follows the path
 * from the document element one child name at a time, and Find picks the first child whose name
 * matches. The getters and setters then act on the child named AName in the element reached. Every
 * change marks the document modified. An element's text is read and written as its text and CDATA
 * children, and its other children stay where they are.
 */
#include "foundation/xml/qz_xml.h"

namespace {

bool IsText(const pugi::xml_node& Node) {
    return Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata;
}

void SetText(pugi::xml_node Element, const QString& Value) {
    // The next sibling is taken before removal, since a removed node can no longer lead to its
    // sibling.
    for (pugi::xml_node child = Element.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (IsText(child))
            Element.remove_child(child);
        child = next;
    }
    // An empty value leaves the element with no text node at all.
    if (!Value.isEmpty())
        Element.prepend_child(pugi::node_pcdata).set_value(XmlValidChars(Value).toUtf8().constData());
}

} // namespace

TQzXML::TQzXML(TComponent* AOwner) : TComponent(AOwner), XMLDoc(std::make_unique<TXMLDocument>(true)) {}

TQzXML::~TQzXML() = default;

void TQzXML::NewXML(const QString& AXmlName) {
    LoadFromText(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<%1>\r\n</%1>").arg(AXmlName));
}

void TQzXML::LoadFromFile(const QString& AFileName) {
    XMLDoc->LoadFromFile(AFileName);
}

void TQzXML::LoadFromText(const QString& AText) {
    XMLDoc->LoadFromText(AText);
}

void TQzXML::SaveToFile(const QString& AFileName) {
    XMLDoc->SaveToFile(AFileName);
}

QString TQzXML::XMLText() const {
    return XMLDoc->Text();
}

pugi::xml_node TQzXML::Find(const pugi::xml_node& AParent, const QString& AName) {
    // A null parent has no children, so the lookup yields null and a broken path falls through
    // every caller.
    for (pugi::xml_node child : AParent.children())
        if (XmlSameName(XmlNodeName(child), AName))
            return child;
    return {};
}

pugi::xml_node TQzXML::Walk(const QStringList& APath) const {
    // An empty path names the document element itself.
    pugi::xml_node node = XMLDoc->Doc().document_element();
    for (const QString& name : APath)
        if (!node || !(node = Find(node, name)))
            return {};
    return node;
}

bool TQzXML::NodeExists(const QStringList& APath) const {
    return bool(Walk(APath));
}

QString TQzXML::GetValue(const QStringList& APath, const QString& AName) const {
    const pugi::xml_node node = Find(Walk(APath), AName);
    if (!node)
        return {};
    // A node that is not an element returns its own value.
    if (node.type() != pugi::node_element)
        return XmlText(node.value());
    QString text;
    for (pugi::xml_node child : node.children()) {
        // A child element makes the value '' even when text surrounds it; comments are skipped.
        if (child.type() == pugi::node_element)
            return {};
        if (IsText(child))
            text += XmlText(child.value());
    }
    return text;
}

void TQzXML::SetValue(const QStringList& APath, const QString& AName, const QString& AValue) {
    pugi::xml_node node = Find(Walk(APath), AName);
    if (!node)
        return;
    if (node.type() == pugi::node_element)
        SetText(node, AValue);
    else
        node.set_value(XmlValidChars(AValue).toUtf8().constData());
    XMLDoc->SetModified();
}

bool TQzXML::AddNode(const QStringList& APath, const QString& AName, const QString& AValue) {
    if (!XmlIsName(AName))
        return false;
    pugi::xml_node parent = XMLDoc->Doc().document_element();
    // The last name is looked up under the element the rest of the path names, so the path ["A",
    // "B"] appends under B inside A.
    if (!APath.isEmpty())
        parent = Find(Walk(APath.mid(0, APath.size() - 1)), APath.last());
    if (!parent || parent.type() != pugi::node_element)
        return false;
    pugi::xml_node element = parent.append_child(AName.toUtf8().constData());
    SetText(element, AValue);
    XMLDoc->SetModified();
    return true;
}
