/*
 * Reads a document into a tree of TQzXMLNode objects and writes the tree back out as text of its
 * own. Load hands the parsed document to Fill and ReadElement. These turn each element, attribute,
 * text, CDATA, comment and processing instruction into a node; an element holding only text keeps
 * that text as its value instead of as children. Callers edit the tree through the node methods,
 * and XMLText serializes it through Write and the escaping helpers, while SaveToFile writes the
 * loaded document rather than the tree. Each node owns its children and attributes through raw
 * pointers that its destructor deletes.
 */
#include "foundation/xml/qz_xml_class.h"

#include <QStringList>
#include <algorithm>

namespace {

// ---- reading

// A name beginning with its colon has no prefix: the colon stays in the name, so that it is written back
// the way it was read.
void SplitName(const QString& Qualified, QString& Prefix, QString& Local) {
    // Example: "x:Item" gives prefix "x" and name "Item"; ":Item" has its colon at 0 and stays
    // whole; with no colon indexOf gives -1 and the name stays whole.
    const qsizetype colon = Qualified.indexOf(QLatin1Char(':'));
    Prefix = colon <= 0 ? QString() : Qualified.left(colon);
    Local = colon <= 0 ? Qualified : Qualified.mid(colon + 1);
}

TNodeType KindOf(const pugi::xml_node& D) {
    switch (D.type()) {
    case pugi::node_element:
        return ntElement;
    case pugi::node_pcdata:
        return ntText;
    case pugi::node_cdata:
        return ntCData;
    case pugi::node_comment:
        return ntComment;
    case pugi::node_doctype:
        return ntDocType;
    // Every other pugixml type, such as a declaration, maps to ntProcessingInstr.
    default:
        return ntProcessingInstr;
    }
}

// The text of an element whose children are all text or CDATA: one node, or several such as a CDATA
// section split around "]]>" leaves; false for an element with other children or none.
bool OnlyText(const pugi::xml_node& D, QString& Text, bool& HasCData) {
    // An element with no children is not text-only, so Fill sets no value for it and ReadElement
    // adds no child nodes.
    if (!D.first_child())
        return false;
    Text.clear();
    HasCData = false;
    for (pugi::xml_node child : D.children()) {
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            return false;
        // Parts are joined in order: the pieces "a]]" and ">b" of a split section give "a]]>b".
        Text += XmlText(child.value());
        HasCData = HasCData || child.type() == pugi::node_cdata;
    }
    return true;
}

void Fill(TQzXMLNode& N, const pugi::xml_node& D) {
    N.NodeType = KindOf(D);
    if (N.NodeType == ntElement || N.NodeType == ntProcessingInstr)
        SplitName(XmlText(D.name()), N.NodePrefix, N.NodeName);
    else
        N.NodeName = XmlNodeName(D);
    if (N.NodeType != ntElement) {
        N.NodeValue = XmlText(D.value());
        return;
    }
    QString text;
    bool cdata = false;
    if (OnlyText(D, text, cdata)) {
        N.NodeValue = text;
        // An element whose text holds any CDATA is marked ntCData while its name stays the tag
        // name, and Write treats it as an ordinary element.
        if (cdata)
            N.NodeType = ntCData;
    }
}

TQzXMLNode* NewNode(TQzXMLNode& Parent, std::vector<TQzXMLNode*>& List) {
    auto* node = new TQzXMLNode(&Parent, Parent.QzXMLClass);
    // Index is the node's position in its list when it was added.
    node->Index = static_cast<int32_t>(List.size());
    List.push_back(node);
    return node;
}

void ReadElement(TQzXMLNode& N, const pugi::xml_node& D, int Depth) {
    // Depth is 0 at the document element; the throw reaches Load before the new tree is installed,
    // so the current tree stays as it was.
    if (Depth > TQzXMLClass::MaxDepth)
        throw EXMLDocError(
            QStringLiteral("XML: elements nested deeper than %1 levels").arg(TQzXMLClass::MaxDepth));
    for (pugi::xml_attribute attribute : D.attributes()) {
        TQzXMLNode* a = NewNode(N, N.Attributes);
        SplitName(XmlText(attribute.name()), a->NodePrefix, a->NodeName);
        a->NodeValue = XmlText(attribute.value());
        // Attributes are kept in a list of their own, as nodes typed ntAttribute.
        a->NodeType = ntAttribute;
    }
    QString text;
    bool cdata = false;
    // Text-only elements get no child nodes, because Fill already placed their text in the value.
    if (OnlyText(D, text, cdata))
        return;
    for (pugi::xml_node child : D.children()) {
        TQzXMLNode* c = NewNode(N, N.ChildNodes);
        // Fill runs before the recursion, so a child's type and value are set before its own
        // children are read.
        Fill(*c, child);
        if (child.type() == pugi::node_element)
            ReadElement(*c, child, Depth + 1);
    }
}

// ---- writing: every value escaped, so that the text is well formed and reads back the same

QString EscapeText(const QString& Value) {
    const QString valid = XmlValidChars(Value);
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    // A value of blanks only goes as character references, as a reader drops blank text between tags.
    if (!valid.isEmpty() && std::all_of(valid.begin(), valid.end(), blank)) {
        QString refs;
        for (QChar c : valid)
            refs += QStringLiteral("&#%1;").arg(c.unicode());
        return refs;
    }
    QString text;
    text.reserve(valid.size());
    for (QChar c : valid) {
        switch (c.unicode()) {
        case u'&':
            text += QStringLiteral("&amp;");
            break;
        case u'<':
            text += QStringLiteral("&lt;");
            break;
        case u'>':
            // Escaping '>' means a "]]>" in the value never appears literally, which XML does not
            // allow in text.
            text += QStringLiteral("&gt;");
            break;
        case u'\r': // a reader turns a bare CR into LF
            text += QStringLiteral("&#13;");
            break;
        default:
            text += c;
        }
    }
    return text;
}

QString EscapeAttribute(const QString& Value) {
    QString text = EscapeText(Value);
    // Attributes are always written in double quotes, so only the double quote needs escaping.
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('\t'), QStringLiteral("&#9;")); // a reader turns these into blanks
    text.replace(QLatin1Char('\n'), QStringLiteral("&#10;"));
    return text;
}

QString CDataSection(const QString& Value) {
    QString text = XmlValidChars(Value);
    // A "]]>" would end the section, so it is split across two: "a]]>b" becomes
    // "<![CDATA[a]]]]><![CDATA[>b]]>" and reads back as "a]]" and ">b".
    text.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    // Each CR is taken out as a reference between two sections, since a reader would turn a CR
    // inside a section into LF.
    text.replace(QLatin1Char('\r'), QStringLiteral("]]>&#13;<![CDATA["));
    return QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>");
}

QString Comment(const QString& Value) {
    QString text = XmlValidChars(Value);
    // One pass can leave a new "--": "---" becomes "- --", and a second pass gives "- - -".
    while (text.contains(QStringLiteral("--")))
        text.replace(QStringLiteral("--"), QStringLiteral("- -"));
    // A trailing '-' would make "--->", so a blank is added.
    if (text.endsWith(QLatin1Char('-')))
        text += QLatin1Char(' ');
    return QStringLiteral("<!--") + text + QStringLiteral("-->");
}

QString TagName(const TQzXMLNode& N) {
    // A prefix of blanks only counts as none.
    return N.NodePrefix.trimmed().isEmpty() ? N.NodeName : N.NodePrefix + QLatin1Char(':') + N.NodeName;
}

QString AttributeText(const TQzXMLNode& N) {
    QString text;
    for (const TQzXMLNode* a : N.Attributes)
        if (a->Visible)
            text += QLatin1Char(' ') + TagName(*a) + QStringLiteral("=\"") + EscapeAttribute(a->NodeValue) +
                    QLatin1Char('"');
    return text;
}

void Write(const TQzXMLNode& N, bool CData, QStringList& Lines) {
    // A hidden node is skipped together with all its children and attributes.
    if (!N.Visible)
        return;
    // Text and CDATA nodes are told apart from elements by their names "#text" and
    // "#cdata-section".
    if (N.NodeType == ntText && N.NodeName == u"#text") {
        Lines << EscapeText(N.NodeValue);
        return;
    }
    if (N.NodeType == ntCData && N.NodeName == u"#cdata-section") {
        Lines << CDataSection(N.NodeValue);
        return;
    }
    if (N.NodeType == ntComment) {
        Lines << Comment(N.NodeValue);
        return;
    }
    if (N.NodeType == ntProcessingInstr) {
        // A "?>" inside the value would end the instruction early, so it is written "? >".
        Lines << QStringLiteral("<?") + TagName(N) + QLatin1Char(' ') +
                     XmlValidChars(N.NodeValue).replace(QStringLiteral("?>"), QStringLiteral("? >")) +
                     QStringLiteral("?>");
        return;
    }
    const QString tag = TagName(N);
    const QString open = QLatin1Char('<') + tag + AttributeText(N);
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const bool children =
        std::any_of(N.ChildNodes.begin(), N.ChildNodes.end(), [](const TQzXMLNode* c) { return c->Visible; });
    if (!children) {
        // With CData set, every element without visible children writes its value as a CDATA
        // section, even an empty one.
        if (CData)
            Lines << open + QLatin1Char('>') + CDataSection(N.NodeValue) + close;
        else if (N.NodeValue.isEmpty())
            Lines << open + QStringLiteral("/>");
        else // a value of blanks only is kept too
            Lines << open + QLatin1Char('>') + EscapeText(N.NodeValue) + close;
        return;
    }
    // A node with both a value and children (never read from a document) keeps the value in front.
    const bool value = !CData && !N.NodeValue.trimmed().isEmpty();
    Lines << open + QLatin1Char('>') + (value ? EscapeText(N.NodeValue) : QString());
    for (const TQzXMLNode* child : N.ChildNodes)
        Write(*child, CData, Lines);
    // The closing tag gets a line of its own; XMLText joins the lines with CRLF.
    Lines << close;
}

} // namespace

// ---- TQzXMLNode

TQzXMLNode::TQzXMLNode(TQzXMLNode* AParent, TQzXMLClass* AXMLClass)
    : TComponent(nullptr), QzXMLClass(AXMLClass), FParent(AParent) {}

TQzXMLNode::~TQzXMLNode() {
    // Children and attributes are deleted last to first, and each deletion frees that node's whole
    // subtree.
    for (auto it = ChildNodes.rbegin(); it != ChildNodes.rend(); ++it)
        delete *it;
    for (auto it = Attributes.rbegin(); it != Attributes.rend(); ++it)
        delete *it;
}

TQzXMLNode* TQzXMLNode::AddChild(const QString& ANodeName, const QString& ANodeValue,
                                 const QString& ANodePrefix, TNodeType ANodeType) {
    TQzXMLNode* node = NewNode(*this, ChildNodes);
    node->NodeName = ANodeName;
    node->NodeValue = ANodeValue;
    node->NodePrefix = ANodePrefix;
    node->NodeType = ANodeType;
    return node;
}

TQzXMLNode* TQzXMLNode::AddChild1(const QString& ANodeName, const QString& ANodeValue) {
    // Without an owning class the child gets no prefix and is an ordinary element.
    const bool cdata = QzXMLClass && QzXMLClass->CData;
    return AddChild(ANodeName, ANodeValue, QzXMLClass ? QzXMLClass->Prefix : QString(),
                    cdata ? ntCData : ntElement);
}

TQzXMLNode* TQzXMLNode::AddAttributes(const QString& ANodeName, const QString& ANodeValue) {
    TQzXMLNode* node = NewNode(*this, Attributes);
    node->NodeName = ANodeName;
    node->NodeValue = ANodeValue;
    node->NodeType = ntElement;
    return node;
}

TQzXMLNode* TQzXMLNode::ParentNode() {
    // The root has no parent and returns itself, so climbing never yields null.
    return FParent ? FParent : this;
}

TQzXMLNode* TQzXMLNode::FindNode(const QString& ANodeName) const {
    // Only direct children are searched, and the first name that matches wins.
    for (TQzXMLNode* child : ChildNodes)
        if (XmlSameName(child->NodeName, ANodeName))
            return child;
    return nullptr;
}

TQzXMLNode* TQzXMLNode::FindNodeAttributes(const QString& ANodeName) const {
    for (TQzXMLNode* attribute : Attributes)
        if (XmlSameName(attribute->NodeName, ANodeName))
            return attribute;
    return nullptr;
}

TQzXMLNode* TQzXMLNode::FindNodeAll(const QString& ANodeName) {
    // Searches depth first in document order, starting with this node itself; children are pushed
    // in reverse so that the first child comes off the stack first.
    std::vector<TQzXMLNode*> stack{this};
    while (!stack.empty()) {
        TQzXMLNode* node = stack.back();
        stack.pop_back();
        if (XmlSameName(node->NodeName, ANodeName))
            return node;
        stack.insert(stack.end(), node->ChildNodes.rbegin(), node->ChildNodes.rend());
    }
    return nullptr;
}

TQzXMLNode* TQzXMLNode::FindNodeParent(const QStringList& ANodeNames) {
    TQzXMLNode* node = this;
    // An empty list returns this node, and any missing name returns null.
    for (const QString& name : ANodeNames)
        if (!(node = node->FindNode(name)))
            return nullptr;
    return node;
}

TQzXMLNode* TQzXMLNode::GetChildNode(int AIndex) const {
    // An index out of range, negative ones included, gives null.
    return AIndex >= 0 && size_t(AIndex) < ChildNodes.size() ? ChildNodes[size_t(AIndex)] : nullptr;
}

TQzXMLNode* TQzXMLNode::GetAttribute(int AIndex) const {
    return AIndex >= 0 && size_t(AIndex) < Attributes.size() ? Attributes[size_t(AIndex)] : nullptr;
}

// ---- TQzXMLClass

TQzXMLClass::TQzXMLClass(TComponent* AOwner) : TComponent(AOwner), XMLDoc(std::make_unique<TXMLDocument>()) {
    // Starts with an empty root, so RootNode() is not null before any load.
    Clear();
}

TQzXMLClass::~TQzXMLClass() = default;

void TQzXMLClass::Clear() {
    // Replaces only the tree; the loaded document, Version and Encoding stay.
    FRootNode = std::make_unique<TQzXMLNode>(nullptr, this);
    FRootNode->RootNode = true;
}

void TQzXMLClass::NewXML(const QString& AMainRootName) {
    auto doc = std::make_unique<TXMLDocument>();
    // The declaration uses the current Version and Encoding; a text that fails to parse throws
    // before Load, leaving the tree as it was.
    doc->LoadFromText(QStringLiteral("<?xml version=\"%1\" encoding=\"%2\"?>\r\n<%3>\r\n</%3>")
                          .arg(Version, Encoding, AMainRootName));
    Load(std::move(doc));
}

void TQzXMLClass::LoadFromFile(const QString& AFileName) {
    auto doc = std::make_unique<TXMLDocument>();
    doc->LoadFromFile(AFileName);
    Load(std::move(doc));
}

void TQzXMLClass::LoadFromText(const QString& AText) {
    auto doc = std::make_unique<TXMLDocument>();
    doc->LoadFromText(AText);
    Load(std::move(doc));
}

// The tree is built aside and both take their places only when it stands.
void TQzXMLClass::Load(std::unique_ptr<TXMLDocument> ADoc) {
    auto root = std::make_unique<TQzXMLNode>(nullptr, this);
    root->RootNode = true;
    const pugi::xml_node element = ADoc->Doc().document_element();
    // The root node takes the document element's name, type and value, and ReadElement then adds
    // its attributes and children.
    Fill(*root, element);
    ReadElement(*root, element, 0);
    // Reached only when the whole tree was read, so a failed load changes neither the document nor
    // the tree.
    XMLDoc = std::move(ADoc);
    FRootNode = std::move(root);
    // A document without a declaration keeps the values we had, so that the text we write stays XML.
    if (!XMLDoc->Version().isEmpty())
        Version = XMLDoc->Version();
    if (!XMLDoc->Encoding().isEmpty())
        Encoding = XMLDoc->Encoding();
}

void TQzXMLClass::SaveToFile(const QString& AFileName) {
    XMLDoc->SaveToFile(AFileName);
}

QString TQzXMLClass::XMLText() const {
    // The declaration is always written, from Version and Encoding, whatever the loaded text held.
    QStringList lines{QStringLiteral("<?xml version=\"%1\" encoding=\"%2\"?>").arg(Version, Encoding)};
    Write(*FRootNode, CData, lines);
    return lines.join(QStringLiteral("\r\n"));
}
