#pragma once

// TUtils' XML walking.

#include <QString>
#include <functional>
#include <pugixml.hpp>

namespace TUtils {

// Follows element names separated by "\" from the document's top level; false (and a null node) as soon
// as one is missing.
bool XmlFindNode(const pugi::xml_document& ADoc, const QString& APath, pugi::xml_node& ANode);
// Visits the found node and, when it has children, each following element sibling.
bool XmlForEach(const pugi::xml_document& ADoc, const QString& APath,
                const std::function<void(pugi::xml_node)>& AProc);
bool XmlForEach(const QString& XmlFile, const QString& APath,
                const std::function<void(pugi::xml_node)>& AProc);

} // namespace TUtils
