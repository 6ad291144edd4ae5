#pragma once

// The character encoding of a reply: taken from a byte order mark, else from the HTTP content type's
// charset, else from the XML declaration, else UTF-8. Where the charset and the declaration name
// different encodings, the declaration is followed when the text is valid in it (as the common SOAP
// stacks do), else the reply is refused: text is never decoded in an encoding the document itself
// contradicts. The text is converted to UTF-8 in place (through iconv, which knows every encoding a
// server may name) and checked: an unknown encoding, bytes that are not valid in the encoding and
// characters XML does not allow are refused, never replaced. A charset no converter knows is passed over
// for a body of plain ASCII, which is then read as its declaration says, else as UTF-8.

#include "platform/soap/soap_body.h"

#include <QStringView>
#include <string>
#include <string_view>

class TSoapCharset {
public:
    TSoapCharset() = delete;

    // Leaves ABody as UTF-8 text of XML characters (a UTF-8 byte order mark is kept); raises ESOAPError.
    static void ToUtf8(TSoapBody& ABody, QStringView AContentType);
    // The encoding the reply names: byte order mark, content type, declaration; empty for none.
    static std::string Declared(std::string_view ABody, QStringView AContentType);
    // Whether the encoding name means UTF-8.
    static bool IsUtf8(std::string_view AName);
    // The offset of the first byte that is not valid UTF-8 or not an XML character, or npos.
    static size_t FirstInvalid(std::string_view AText);

private:
    static std::string Declared(std::string_view ABody, std::string ACharset);
};
