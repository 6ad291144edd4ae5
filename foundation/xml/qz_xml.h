#pragma once

#include "foundation/xml/xml_document.h"
#include "platform/component.h"

#include <QString>
#include <QStringList>
#include <memory>

// An XML document addressed by paths of element names below the document element, compared apart from
// the case of A-Z: values read, written and added in place. The text it writes keeps the layout it was
// read with and holds the changes made.
class TQzXML : public TComponent {
public:
    explicit TQzXML(TComponent* AOwner = nullptr);
    ~TQzXML() override;

    std::unique_ptr<TXMLDocument> XMLDoc;

    // The document "<?xml version="1.0" encoding="UTF-8"?>", "<AXmlName>", "</AXmlName>".
    void NewXML(const QString& AXmlName);
    // A text that is no XML raises EXMLDocError and leaves the document as it was.
    void LoadFromFile(const QString& AFileName);
    void LoadFromText(const QString& AText);
    void SaveToFile(const QString& AFileName);
    QString XMLText() const;

    bool NodeExists(const QStringList& APath) const;
    // The text of the element AName in the element the path names; '' when either is missing or the
    // element holds elements rather than text.
    QString GetValue(const QStringList& APath, const QString& AName) const;
    // Replaces the element's text; nothing when the path or the element is missing.
    void SetValue(const QStringList& APath, const QString& AName, const QString& AValue);
    // Appends the element AName with the text AValue to the element the path names (the document
    // element for an empty path); false when the path does not resolve or AName is no element name.
    bool AddNode(const QStringList& APath, const QString& AName, const QString& AValue);

private:
    // The element whose children the path names; null when a name is missing.
    pugi::xml_node Walk(const QStringList& APath) const;
    static pugi::xml_node Find(const pugi::xml_node& AParent, const QString& AName);
};
