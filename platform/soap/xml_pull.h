#pragma once

// A forward XML reader over a whole UTF-8 text in memory, made for SOAP replies: elements are read as
// they come, without building a tree, and a text is decoded only when asked for (into a scratch buffer,
// so that the text stays as it is and an element can be read again from its start). Each element's
// namespace is resolved from the declarations in scope. Refuses what is not well-formed (an undeclared
// prefix and "]]>" in text among it), document type declarations, entity references other than the five
// predefined ones and character references to characters XML does not allow (&#0; among them). Works in
// time linear in the text.

#include <cstddef>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TXmlAttribute {
    std::string_view Name;     // qualified
    std::string_view RawValue; // as written, between the quotes
};

// An element whose start tag was read; its views point into the text.
struct TXmlElement {
    std::string_view Name;      // qualified
    std::string_view Namespace; // empty for none
    size_t Start = 0;           // offset of its "<"
    size_t Content = 0;         // offset just past its start tag
    int OuterScope = -1;        // the namespace declarations in scope around it
    bool Empty = false;         // written as <name/>

    explicit operator bool() const { return !Name.empty(); }
    std::string_view LocalName() const { return LocalPart(Name); }
    std::string_view Prefix() const;
    static std::string_view LocalPart(std::string_view AName);
};

class TXmlPull {
public:
    // AText must stay unchanged while the reader and its elements are in use.
    TXmlPull(std::string_view AText, int AMaxDepth);
    ~TXmlPull();
    TXmlPull(const TXmlPull&) = default;
    TXmlPull(TXmlPull&&) noexcept = default;
    TXmlPull& operator=(const TXmlPull&) = default;
    TXmlPull& operator=(TXmlPull&&) noexcept = default;

    // Reads the prolog and the document element's start tag.
    TXmlElement Root();
    // A reader of AElement alone (read earlier by this reader or one made like this), from its start tag
    // on, as if Next had just returned it.
    TXmlPull At(const TXmlElement& AElement) const;

    // The next child element of the element read last, its start tag read and its attributes at hand;
    // false when that element's end tag comes, which is then read. Each child returned must be read to
    // its end (Next until false, Text or Skip) before the next one.
    bool Next(TXmlElement& AChild);
    // The character content of the element read last up to its end tag, which is read (text and CDATA
    // joined, line ends made "\n"): a view into the text where nothing needs decoding, else the decoded
    // text in AScratch. A child element is refused (a simple value holds none) unless AChildren allows
    // passing over it.
    std::string_view Text(std::string& AScratch, bool AChildren = false);
    // Passes over the rest of the element read last, checking it, and reads its end tag.
    void Skip();
    // Reads what follows the document element's end tag; checks that it ends the text properly.
    void Finish();

    // The namespace of a prefixed attribute of the start tag read last; empty for an unprefixed one.
    std::string_view AttributeNamespace(const TXmlAttribute& AAttribute) const;

    // The attributes of the start tag read last.
    const std::vector<TXmlAttribute>& Attributes() const { return FAttributes; }
    // An attribute's value with references resolved and whitespace made blanks.
    static std::string_view Value(const TXmlAttribute& AAttribute, std::string& AScratch);
    std::string_view Source() const { return FText; }
    // Where the end tag read last starts.
    size_t LastEndTag() const { return FLastEndTag; }
    int Depth() const { return int(FOpen.size()); }

    static constexpr int MaxNamespaces = 256; // declarations in scope at once
    static constexpr std::string_view XmlNamespace = "http://www.w3.org/XML/1998/namespace";
    static constexpr std::string_view XmlnsNamespace = "http://www.w3.org/2000/xmlns/";

private:
    struct TBinding {
        std::string_view Prefix; // empty for the default namespace
        std::string_view Uri;
        int Outer; // the binding in scope before this one, or -1
        int Count; // bindings in scope with this one
    };
    // Shared by the copies of a reader (At, the well-formedness check): bindings are only ever added.
    struct TScopes {
        std::vector<TBinding> Bindings;
        std::forward_list<std::string> Decoded; // values that held references
    };
    struct TOpen {
        std::string_view Name;
        int OuterScope;
    };
    struct TSpare;
    static TSpare& Spare();

    [[noreturn]] void Fail(const char* AWhat, size_t APos) const;
    bool StartsWith(size_t APos, std::string_view AText) const;
    size_t NameEnd(size_t APos) const;
    void SkipBlanks();
    // A reference at FPos ("&..."); appends its text to AOut when given. Leaves FPos after it.
    void Reference(std::string* AOut);
    void StartTag(TXmlElement& AElement);
    void Declare(const TXmlElement& AElement);
    void CheckExpandedNames(const TXmlElement& AElement);
    // The namespace of APrefix in the current scope; raises an error for an undeclared one.
    std::string_view Resolve(std::string_view APrefix, size_t APos) const;
    void EndTag();
    // Passes the ">" at FPos in character data that began at ARunStart: "]]>" may not occur there.
    void CheckGreater(size_t ARunStart);
    // Passes a comment, CDATA section or processing instruction at FPos; false when none starts there.
    // A CDATA section's content is given in ARun when asked for.
    bool Special(bool AInElement, std::string_view* ARun);
    void Prolog();

    std::string_view FText;
    size_t FPos = 0;
    size_t FLastEndTag = 0;
    int FMaxDepth;
    bool FPendingEnd = false; // the element read last was empty: its end comes next
    std::vector<TOpen> FOpen;
    std::vector<TXmlAttribute> FAttributes;
    std::shared_ptr<TScopes> FScopes;
    int FScope = -1; // the innermost binding in scope
    struct TResolved {
        int Scope = -2;
        std::string_view Prefix;
        std::string_view Uri;
    };
    mutable TResolved FResolved; // the last prefix resolved
};
