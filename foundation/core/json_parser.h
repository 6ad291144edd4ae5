#pragma once

// TJSON's parser, for UTF-16 text and the UTF-8 bytes of a file, and what it shares with the nodes: the
// keys' lower case and the plain form of numbers.

#include <QString>
#include <cstddef>

class TJSON;
struct TJSONSource;
struct TDecimalDigits;

// Parses the text into Node, which has no children, raising EJSONError for text that is no JSON and keeping
// what was parsed before the fault. Values that need no decoding stay stretches of the text, which Source
// holds; the parser holds one use of Source and gives it back at the end.
void ParseJSON(TJSON& Node, TJSONSource* Source, const char16_t* Begin, const char16_t* End);
void ParseJSON(TJSON& Node, TJSONSource* Source, const char* Begin, const char* End);

// Keys compare in lower case, each letter mapped on its own (A-Z and the simple Unicode mapping beyond), so
// that a key keeps its length and "İsim" becomes "isim" rather than "i" with a combining dot.
QString JSONLowerKey(const QString& Key);

// Digits in plain decimal form, without an exponent.
QString JSONPlainDigits(const TDecimalDigits& Digits);

// UTF-8 bytes as UTF-16 at Out, which has room for Count characters; the end of what was written. Each call
// stands alone: an invalid byte becomes U+FFFD, as QString::fromUtf8 has it.
char16_t* JSONUtf8Into(char16_t* Out, const char* From, size_t Count);
// The same as a text. Unlike QString::fromUtf8 it keeps a byte-order mark at the start, which inside a
// document is a character like any other.
QString JSONUtf8Text(const char* From, size_t Count);

// The one-letter escapes of JSON: the letter after the backslash and the character it stands for.
struct TJSONEscape {
    char16_t Letter, Character;
};
inline constexpr TJSONEscape JSONEscapes[] = {{u'"', u'"'},  {u'\\', u'\\'}, {u'/', u'/'},  {u'b', u'\b'},
                                              {u'f', u'\f'}, {u'n', u'\n'},  {u'r', u'\r'}, {u't', u'\t'}};

// The texts of true, false and null, which the nodes share.
extern const QString JSONTrueText;
extern const QString JSONFalseText;
extern const QString JSONNullText;
