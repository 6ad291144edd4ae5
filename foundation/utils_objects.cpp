// Object references in Variants, JSON member walks, XML path walks, and the application and GUID helpers.
#include "foundation/utils.h"
#include "platform/exe_path.h"

#include <QFile>

QVariant TUtils::ObjectToVariant(TObject* AObject) {
    return QVariant::fromValue(AObject);
}

// The meta-type must match exactly: an empty Variant, or one holding a pointer of some other
// registered type, raises instead of converting.
TObject* TUtils::ObjectAsVariant(const QVariant& AValue) {
    if (AValue.metaType() != QMetaType::fromType<TObject*>())
        throw EVariantTypeCastError();
    return AValue.value<TObject*>();
}

void TUtils::SuperObjFor(const nlohmann::ordered_json& AObject,
                         const std::function<void(const TJsonMember&)>& AProc) {
    if (!AObject.is_object())
        return;
    // ordered_json keeps insertion order, so members arrive as they appear in the source; each
    // value is copied into the pair handed to AProc.
    for (const auto& [key, value] : AObject.items())
        AProc({QString::fromStdString(key), value});
}

std::vector<TUtils::TJsonMember> TUtils::SuperObjArg(const nlohmann::ordered_json& AObject) {
    std::vector<TJsonMember> members;
    SuperObjFor(AObject, [&](const TJsonMember& member) { members.push_back(member); });
    return members;
}

// The walk starts at the document node, so the first name must be the root element; e.g. the path
// a\b finds the b inside <a><b/></a>. child() takes the first element of that name, so later
// duplicates are never reached.
bool TUtils::XmlFindNode(const pugi::xml_document& ADoc, const QString& APath, pugi::xml_node& ANode) {
    pugi::xml_node node = ADoc;
    for (const QString& part : APath.split(QLatin1Char('\\'))) {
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
    // A node with any child node, text included, does not take this branch and falls through to
    // the sibling walk.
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
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // parse_ws_pcdata keeps white-space-only text as nodes; the sibling walk skips them by type.
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                         pugi::parse_default | pugi::parse_ws_pcdata))
        return false;
    return XmlForEach(doc, APath, AProc);
}

QString TApplicationHelper::GetInfo(int AKind) {
    return AKind == 0 ? TUtils::ExeVersion(ApplicationExeName(), QStringLiteral("ProductVersion"))
                      : QString();
}

QUuid TGuidHelper::NewGuid() {
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull())
        throw Exception(QStringLiteral("GUID Oluşturalamadı (core\\HelperQz)"));
    return guid;
}

// toUpper changes only the hex letters; the braces and hyphens stay as they are.
QString TGuidHelper::ToString(const QUuid& AGuid) {
    return AGuid.toString(QUuid::WithBraces).toUpper();
}
