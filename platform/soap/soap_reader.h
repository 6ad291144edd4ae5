#pragma once

// Reads SOAP replies with pugixml. Values are read as the static type of the member, parameter or
// result says (never by looking a name up across types): elements are matched by local name, unknown
// ones skipped, repeated ones appended to arrays. A document with a DOCTYPE or entity references, one
// nested too deep or one too large is refused.

#include "platform/soap/type_registry.h"

#include <QString>
#include <pugixml.hpp>
#include <string>
#include <string_view>

struct TSoapReaderLimits {
    int MaxDepth = 256;
    qint64 MaxSize = qint64(256) << 20;
};

class TSoapReader {
public:
    TSoapReader(const TRemotableTypeRegistry& ATypes, const TSoapReaderLimits& ALimits = {})
        : FTypes(ATypes), FLimits(ALimits) {}

    // Parses ABuffer in place (the buffer must outlive the reader's nodes).
    void Parse(std::string& ABuffer);
    pugi::xml_node Root() const { return FDocument.document_element(); }

    std::unique_ptr<TRemotable> ReadObject(const TTypeDesc& AType, pugi::xml_node AElement);
    // Reads AElement into AStorage, the storage a member of AValue's kind has. An array reads the
    // element's children as its items.
    void ReadValue(const TValueDesc& AValue, void* AStorage, pugi::xml_node AElement);
    // Appends one item read from AElement to the array in AStorage.
    void AppendItem(const TValueDesc& AArray, void* AStorage, pugi::xml_node AElement);

    static std::string_view LocalName(pugi::xml_node ANode);
    static std::string_view LocalName(const char* AName);
    static bool IsNil(pugi::xml_node AElement);
    // The element's character content (its text and CDATA children joined).
    static std::string Text(pugi::xml_node AElement);
    // The same without a copy where the element has one text node; AScratch holds a joined text.
    static std::string_view TextView(pugi::xml_node AElement, std::string& AScratch);
    static QString TextOf(pugi::xml_node AElement);
    // The element as XML text.
    static QString Markup(pugi::xml_node ANode);

private:
    void ReadMembers(TRemotable& AObject, const TTypeInfo& AInfo, pugi::xml_node AElement, int ADepth);
    void ReadScalar(const TValueDesc& AValue, void* AStorage, std::string_view AText,
                    pugi::xml_node AElement);
    [[noreturn]] void Invalid(pugi::xml_node AElement, std::string_view AText, const char* AWhat) const;
    static void CheckReferences(const std::string& ABuffer);
    void CheckDepth() const;

    const TRemotableTypeRegistry& FTypes;
    TSoapReaderLimits FLimits;
    pugi::xml_document FDocument;
};
