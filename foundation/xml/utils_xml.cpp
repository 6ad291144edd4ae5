/*
 * Finds elements in pugixml documents by a path of names separated by "\" and hands them to a
 * callback. XmlFindNode steps down from the document; XmlForEach uses it, then visits the found
 * node alone or with its element siblings; the file overload parses first and delegates.
 */
#include "foundation/xml/utils_xml.h"

#include <QFile>

bool TUtils::XmlFindNode(const pugi::xml_document& ADoc, const QString& APath, pugi::xml_node& ANode) {
    pugi::xml_node node = ADoc;
    for (const QString& part : APath.split(QLatin1Char('\\'))) {
        // child() takes the first element of that name, so a later namesake is never reached.
        node = node.child(part.toUtf8().constData());
        if (!node) {
            ANode = pugi::xml_node();
            return false;
        }
    }
    ANode = node;
    return true;
}

bool TUtils::XmlForEach(const pugi::xml_document& ADoc, const QString& APath,
                        const std::function<void(pugi::xml_node)>& AProc) {
    pugi::xml_node node;
    if (!XmlFindNode(ADoc, APath, node))
        return false;
    if (!node.first_child()) {
        AProc(node);
        return true;
    }
    // Element siblings only: a document without white space between elements loses none of them.
    for (; node; node = node.next_sibling())
        if (node.type() == pugi::node_element)
            AProc(node);
    return true;
}

bool TUtils::XmlForEach(const QString& XmlFile, const QString& APath,
                        const std::function<void(pugi::xml_node)>& AProc) {
    pugi::xml_document doc;
    QFile file(XmlFile);
    // An unreadable file or a text that does not parse returns false without calling AProc.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                         pugi::parse_default | pugi::parse_ws_pcdata))
        return false;
    return XmlForEach(doc, APath, AProc);
}
