#pragma once

#include "platform/exception.h"

#include <QString>
#include <memory>
#include <pugixml.hpp>

// Node kinds, numbered as the DOM numbers them.
enum TNodeType {
    ntReserved,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

// Text that is no well-formed XML, a file that cannot be read or written, an encoding we cannot convert.
class EXMLDocError : public Exception {
public:
    using Exception::Exception;
};

// The XML document the library's XML models stand on: the text as it was given and its parsed tree
// (pugixml). Files are read in the encoding their byte-order mark or declaration names (UTF-8 without
// either) and written back in it. A text that does not parse leaves the document as it was.
class TXMLDocument {
public:
    // AKeepWhitespace: keep text of blanks only (between elements), so that the text written after a
    // change keeps the layout it was read with; without it such text is dropped.
    explicit TXMLDocument(bool AKeepWhitespace = false);
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    void LoadFromText(const QString& AText);
    void LoadFromFile(const QString& AFileName);
    // Text() in the declared encoding, replacing the file atomically.
    void SaveToFile(const QString& AFileName) const;
    // The text as given; once the tree has been changed (SetModified), the tree written out.
    QString Text() const;
    void SetModified() { FModified = true; }

    pugi::xml_document& Doc() { return *FDoc; }
    const pugi::xml_document& Doc() const { return *FDoc; }
    // The declaration's values; '' when the document has no declaration or no such value.
    QString Version() const;
    QString Encoding() const;

private:
    std::unique_ptr<pugi::xml_document> FDoc;
    QString FText;
    bool FModified = false;
    bool FKeepWhitespace;
};

// The DOM name of a node: an element's or attribute's qualified name, "#text", "#cdata-section",
// "#comment", or a processing instruction's target.
QString XmlNodeName(const pugi::xml_node& ANode);
// Name comparison of the XML models: equal when equal apart from the case of the letters A-Z.
bool XmlSameName(const QString& A, const QString& B);
// The characters XML 1.0 cannot hold at all (most control characters, lone surrogates) made U+FFFD.
QString XmlValidChars(const QString& Value);
// Whether the text can be an element's name.
bool XmlIsName(const QString& AName);

inline QString XmlText(const pugi::char_t* AText) {
    return QString::fromUtf8(AText);
}
