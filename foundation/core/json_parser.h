#pragma once

// TJSON's parser, for UTF-16 text and the UTF-8 bytes of a file.

#include <QString>
#include <cstddef>

class TJSON;
struct TJSONSource;

// Parses the text into Node, which has no children, raising EJSONError for text that is no JSON and keeping
// what was parsed before the fault. Values that need no decoding stay stretches of the text, which Source
// holds; the parser holds one use of Source and gives it back at the end.
void ParseJSON(TJSON& Node, TJSONSource* Source, const char16_t* Begin, const char16_t* End);
void ParseJSON(TJSON& Node, TJSONSource* Source, const char* Begin, const char* End);
