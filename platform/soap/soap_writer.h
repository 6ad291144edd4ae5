#pragma once

// Writes XML for SOAP messages: a small UTF-8 builder with default-namespace switching, and the values of
// the generated types as their type descriptions and registrations say.

#include "platform/soap/type_registry.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

class TSoapWriter {
public:
    explicit TSoapWriter(const TRemotableTypeRegistry& ATypes) : FTypes(ATypes) {
        FOut.reserve(1024);
        FOpen.reserve(8);
    }

    // Markup. A prefixed name ("soap:Body") leaves the default namespace alone; a local name is put in
    // ANamespace by declaring it as the default where it differs from the enclosing one.
    // <?xml version="1.0" encoding="utf-8"?>, before the first element.
    void XmlDeclaration();
    void StartPrefixed(const char* AQualifiedName);
    // A start tag made once and kept ("soap:Envelope xmlns:soap=..."): the prefixed name of
    // ANameSize bytes and its attributes, without "<" and ">". It is open as if StartPrefixed and
    // Attribute had written it.
    void StartWritten(std::string_view AStartTag, size_t ANameSize);
    void StartElement(const QString& ALocalName, const QString& ANamespace);
    void Attribute(const char* AName, const QString& AValue);
    void Attribute(const QString& AName, const QString& AValue);
    void Text(const QString& AText);
    void EndElement();
    void Nil(); // xsi:nil="true" on the open element
    std::string Take();

    // An object as an element: nil becomes an element with xsi:nil (nillable) or an empty element.
    void WriteObject(const TRemotable* AObject, const TTypeDesc& AType, const QString& AName,
                     const QString& ANamespace, bool ANillable);
    // A value of any kind held in AStorage (the storage a member of that kind has).
    void WriteValue(const TValueDesc& AValue, const void* AStorage, const QString& AName,
                    const QString& ANamespace, uint16_t AFlags);

private:
    struct TOpen {
        size_t NameAt; // in FOut
        size_t NameSize;
        QString Namespace;
    };
    void CloseStartTag();
    void AppendName(const QString& AName);
    void AppendEscaped(const QString& AText, bool AAttribute);
    // The default namespace declared as ANamespace on the open start tag.
    void DeclareNamespace(const QString& ANamespace);
    // A text member's UTF-8 bytes as the element's content; false (nothing written) unless they are all
    // characters that go out as they are.
    bool AppendPlainText(std::string_view AUtf8);
    const QChar* AppendEscapedChar(const QChar* AAt, const QChar* AEnd, bool AAttribute);
    void WriteMembers(const TRemotable& AObject, const TTypeInfo& AInfo);
    void WriteArray(const TValueDesc& AValue, const void* AStorage, const QString& AName,
                    const QString& ANamespace, uint16_t AFlags);
    QString ScalarText(const TValueDesc& AValue, const void* AStorage) const;

    const TRemotableTypeRegistry& FTypes;
    std::string FOut;
    std::vector<TOpen> FOpen;
    bool FStartOpen = false;
    // The namespace declared last and where its escaped value is in FOut: the elements of a request
    // declare the same few again and again.
    struct TDeclared {
        QString Namespace;
        size_t At = 0;
        size_t Size = 0;
    } FDeclared;
    // The element being written, for error messages: "Element Amount of TInvoiceLine"; its text is made
    // only for a message.
    struct TContext {
        const char* Kind = nullptr; // "Element", "Attribute"; none before the first
        QString Name;
        const char* Type = nullptr; // the class it is a member of, if any
        QString Text() const;
    } FContext;
};
