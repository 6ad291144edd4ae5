#pragma once

#include "foundation/xml/xml_document.h"
#include "platform/component.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TQzXMLClass;

// One node of TQzXMLClass's own tree: an element (with its attributes and children), or a text, CDATA,
// comment or processing-instruction node of mixed content. A node frees its children and attributes;
// its parent is ParentNode (the owner list of TComponent is not used, so that freeing a node with many
// children stays linear).
class TQzXMLNode : public TComponent {
public:
    TQzXMLNode(TQzXMLNode* AParent, TQzXMLClass* AXMLClass);
    ~TQzXMLNode() override;

    bool Visible = true; // an invisible node is left out of the text with everything under it
    int32_t Index = -1;  // the position in the parent's ChildNodes or Attributes
    QString NodeName;    // without the prefix
    QString NodeValue;
    QString NodePrefix;
    TNodeType NodeType = ntElement;
    bool RootNode = false;
    TQzXMLClass* QzXMLClass = nullptr;
    std::vector<TQzXMLNode*> ChildNodes; // owned
    std::vector<TQzXMLNode*> Attributes; // owned

    TQzXMLNode* AddChild(const QString& ANodeName, const QString& ANodeValue, const QString& ANodePrefix,
                         TNodeType ANodeType);
    // With the document's Prefix, as a CDATA node when the document's CData is set.
    TQzXMLNode* AddChild1(const QString& ANodeName, const QString& ANodeValue);
    TQzXMLNode* AddAttributes(const QString& ANodeName, const QString& ANodeValue);
    // The parent, or the node itself for the root.
    TQzXMLNode* ParentNode();
    // Names compare apart from the case of A-Z; null when none matches.
    TQzXMLNode* FindNode(const QString& ANodeName) const;
    TQzXMLNode* FindNodeAttributes(const QString& ANodeName) const;
    // Depth first, this node first.
    TQzXMLNode* FindNodeAll(const QString& ANodeName);
    // FindNode name after name.
    TQzXMLNode* FindNodeParent(const QStringList& ANodeNames);
    // Null outside the list.
    TQzXMLNode* GetChildNode(int AIndex) const;
    TQzXMLNode* GetAttribute(int AIndex) const;

private:
    TQzXMLNode* FParent;
};

// A parsed XML document copied into a tree of TQzXMLNode that a program walks, searches and extends, and
// writes out with XMLText. The document text and the tree part after loading: SaveToFile writes the text
// as it was loaded, XMLText the tree. Values are written escaped, so every value reads back the same.
class TQzXMLClass : public TComponent {
public:
    explicit TQzXMLClass(TComponent* AOwner = nullptr);
    ~TQzXMLClass() override;

    QString Prefix;                          // given to the nodes AddChild1 adds
    bool CData = false;                      // leaf values as CDATA sections
    QString Version = QStringLiteral("1.0"); // written in the declaration; the loaded document's own
    QString Encoding = QStringLiteral("UTF-8");
    std::unique_ptr<TXMLDocument> XMLDoc;

    TQzXMLNode* RootNode() const { return FRootNode.get(); }
    // A new, empty root node.
    void Clear();
    // The document "<?xml ...?>", "<AMainRootName>", "</AMainRootName>", and its tree.
    void NewXML(const QString& AMainRootName);
    // A text that is no XML raises EXMLDocError and leaves the document and the tree as they were.
    void LoadFromFile(const QString& AFileName);
    void LoadFromText(const QString& AText);
    void SaveToFile(const QString& AFileName);
    QString XMLText() const;

    // Elements nested deeper than this are refused on loading.
    static constexpr int MaxDepth = 1000;

private:
    void Load(std::unique_ptr<TXMLDocument> ADoc);

    std::unique_ptr<TQzXMLNode> FRootNode;
};
