/*
 * A pull parser over one XML reply held as a single string view. A caller gets the document
 * element from Root, walks children with Next, reads an element's content with Text, and passes
 * over subtrees with Skip, then calls Finish. Names, attributes and plain text come back as views
 * into the input, and decoded text goes into scratch strings the caller supplies. FOpen stacks the
 * open elements, each with the namespace scope to restore when it closes. Namespace bindings form
 * linked chains in a shared TScopes, so a reader made by At resolves prefixes from the same
 * bindings. Every well-formedness error raises ESOAPError with a byte offset, and document type
 * declarations and unknown entity references are refused outright.
 */
#include "platform/soap/xml_pull.h"

#include "platform/soap/soap_error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Bit flags, so one table byte can mark a character for several different scans at once.
enum TCharClass : uint8_t {
    ccNone = 0,
    ccBlank = 1,
    ccNameEnd = 2,
    ccTextStop = 4,
    ccValueStop = 8,
    ccQuotedStop = 16 // what stops the scan of an attribute value in a start tag
};

// Blank marks XML whitespace. NameEnd marks what ends a name: blanks and markup punctuation.
// TextStop stops Text's scan at markup, references, a CR to normalize, and a ">" to check for
// "]]>". ValueStop marks where an attribute value needs rebuilding: references and whitespace
// other than a space. QuotedStop stops the attribute value scan.
constexpr std::array<uint8_t, 256> Classes() {
    std::array<uint8_t, 256> c{};
    for (char b : {' ', '\t', '\n', '\r'})
        c[uint8_t(b)] |= ccBlank | ccNameEnd;
    for (char b : {'/', '>', '=', '<', '"', '\'', '?', '!', '&', ';'})
        c[uint8_t(b)] |= ccNameEnd;
    for (char b : {'<', '&', '\r', '>'})
        c[uint8_t(b)] |= ccTextStop;
    for (char b : {'&', '\t', '\n', '\r'})
        c[uint8_t(b)] |= ccValueStop;
    for (char b : {'"', '\'', '<', '&'})
        c[uint8_t(b)] |= ccQuotedStop;
    return c;
}

constexpr std::array<uint8_t, 256> Class = Classes();

bool Is(char c, TCharClass AClass) {
    return Class[uint8_t(c)] & AClass;
}

// The Char production of XML 1.0, which excludes most control characters, the surrogate range, and
// U+FFFE and U+FFFF.
bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Plain UTF-8 encoding. Here it is called only with values IsXmlChar accepted, so the four-byte
// branch stays within U+10FFFF. For example, 0xE9 becomes C3 A9.
void AppendUtf8(std::string& AOut, uint32_t c) {
    if (c < 0x80) {
        AOut += char(c);
    } else if (c < 0x800) {
        AOut += char(0xC0 | (c >> 6));
        AOut += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        AOut += char(0xE0 | (c >> 12));
        AOut += char(0x80 | ((c >> 6) & 0x3F));
        AOut += char(0x80 | (c & 0x3F));
    } else {
        AOut += char(0xF0 | (c >> 18));
        AOut += char(0x80 | ((c >> 12) & 0x3F));
        AOut += char(0x80 | ((c >> 6) & 0x3F));
        AOut += char(0x80 | (c & 0x3F));
    }
}

enum class TReference { Valid, Malformed, NotAllowedChar, UnknownEntity };

// The reference at APos ("&..."): checks it, appends its character to AOut when given and moves APos past
// it.
TReference DecodeReference(std::string_view AText, size_t& APos, std::string* AOut) {
    size_t p = APos + 1;
    if (p < AText.size() && AText[p] == '#') {
        ++p;
        // Only a lowercase "x" starts a hexadecimal reference. "&#X41;" finds no digit and is
        // reported as malformed.
        const bool hex = p < AText.size() && AText[p] == 'x';
        p += hex;
        uint32_t value = 0;
        size_t digits = 0;
        for (; p < AText.size(); ++p, ++digits) {
            const char c = AText[p];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            // Clamping at 0x110000 keeps a long run of digits from overflowing while still failing
            // IsXmlChar: "&#99999999;" is refused as a character XML does not allow rather than
            // wrapping to some other value.
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + uint32_t(digit), 0x110000);
        }
        // At least one digit and a closing ";" are needed, so "&#;" and a "&#65" at the end of the
        // text are both malformed.
        if (digits == 0 || p >= AText.size() || AText[p] != ';')
            return TReference::Malformed;
        if (!IsXmlChar(value))
            return TReference::NotAllowedChar;
        if (AOut)
            AppendUtf8(*AOut, value);
        APos = p + 1;
        return TReference::Valid;
    }
    // Only the five predefined entities are known. Each match includes the ";", so "&lt" without
    // one is reported as an unknown entity, not as malformed.
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    const std::string_view rest = AText.substr(p);
    for (const auto& [name, c] : entities)
        if (rest.substr(0, name.size()) == name) {
            if (AOut)
                *AOut += c;
            APos = p + name.size();
            return TReference::Valid;
        }
    return TReference::UnknownEntity;
}

} // namespace

// The part after the first colon; a name without a colon is all local part, and for such a name
// Prefix gives an empty view.
std::string_view TXmlElement::LocalPart(std::string_view AName) {
    const size_t colon = AName.find(':');
    return colon == std::string_view::npos ? AName : AName.substr(colon + 1);
}

std::string_view TXmlElement::Prefix() const {
    const size_t colon = Name.find(':');
    return colon == std::string_view::npos ? std::string_view() : Name.substr(0, colon);
}

// The containers of this thread's last reader, taken over by its next one: reading a small reply then
// allocates nothing of its own. Kept only while small, so that one large reply holds no memory after it.
struct TXmlPull::TSpare {
    // The largest capacity, in elements, a container may have to be handed on to the next reader.
    static constexpr size_t MaxKept = 64;
    std::vector<TOpen> Open;
    std::vector<TXmlAttribute> Attributes;
    std::shared_ptr<TScopes> Scopes;
};

TXmlPull::TSpare& TXmlPull::Spare() {
    // Thread-local, so readers on different threads never hand containers to each other.
    thread_local TSpare spare;
    return spare;
}

// Swaps in the spare containers, leaving the spare with this reader's empty ones. Reused scopes
// are cleared but keep their capacity. A fresh TScopes is made when none is spare.
TXmlPull::TXmlPull(std::string_view AText, int AMaxDepth) : FText(AText), FMaxDepth(AMaxDepth) {
    TSpare& spare = Spare();
    FOpen.swap(spare.Open);
    FAttributes.swap(spare.Attributes);
    if (spare.Scopes) {
        FScopes = std::move(spare.Scopes);
        FScopes->Bindings.clear();
        FScopes->Decoded.clear();
    } else {
        FScopes = std::make_shared<TScopes>();
    }
    if (FOpen.capacity() < 8)
        FOpen.reserve(8); // a SOAP reply's usual depth
}

// A container is handed back only if it is larger than the spare's and within MaxKept. FOpen grown
// to 16 replaces a spare of capacity 8, while one grown to 100 is freed with the reader.
TXmlPull::~TXmlPull() {
    TSpare& spare = Spare();
    const auto keep = [](auto& AMine, auto& ASpare) {
        if (AMine.capacity() > ASpare.capacity() && AMine.capacity() <= TSpare::MaxKept) {
            AMine.clear();
            AMine.swap(ASpare);
        }
    };
    keep(FOpen, spare.Open);
    keep(FAttributes, spare.Attributes);
    // Only a scope no copy of this reader still reads.
    if (!spare.Scopes && FScopes.use_count() == 1 && FScopes->Bindings.capacity() <= TSpare::MaxKept)
        spare.Scopes = std::move(FScopes);
}

// Every well-formedness error comes through here. APos is a byte offset into the whole text.
void TXmlPull::Fail(const char* AWhat, size_t APos) const {
    throw ESOAPError(QStringLiteral("The reply is not well-formed XML: %1 at byte %2")
                         .arg(QLatin1String(AWhat))
                         .arg(APos));
}

// The remaining size is compared first, so memcmp never reads past the end. APos must not exceed
// FText.size().
bool TXmlPull::StartsWith(size_t APos, std::string_view AText) const {
    return FText.size() - APos >= AText.size() &&
           std::memcmp(FText.data() + APos, AText.data(), AText.size()) == 0;
}

// Gives APos itself when its character already ends a name, and the text size when the name runs
// to the end.
size_t TXmlPull::NameEnd(size_t APos) const {
    while (APos < FText.size() && !Is(FText[APos], ccNameEnd))
        ++APos;
    return APos;
}

void TXmlPull::SkipBlanks() {
    while (FPos < FText.size() && Is(FText[FPos], ccBlank))
        ++FPos;
}

// A malformed or disallowed reference is a well-formedness failure. An unknown entity gets its own
// message instead.
void TXmlPull::Reference(std::string* AOut) {
    const size_t at = FPos;
    switch (DecodeReference(FText, FPos, AOut)) {
    case TReference::Valid:
        return;
    case TReference::Malformed:
        Fail("a malformed character reference", at);
    case TReference::NotAllowedChar:
        Fail("a character reference to a character XML does not allow", at);
    case TReference::UnknownEntity:
        throw ESOAPError(
            QStringLiteral("The reply uses an entity reference that is not allowed (at byte %1)").arg(at));
    }
}

// Expects FPos at the "<" of a start tag. Reads the name and attributes as views, checks them,
// then pushes the element together with the scope to restore at its end. For an empty-element tag,
// FPendingEnd makes the next Next or Text report the end without reading anything.
void TXmlPull::StartTag(TXmlElement& AElement) {
    AElement.Start = FPos;
    AElement.OuterScope = FScope;
    const size_t nameEnd = NameEnd(FPos + 1);
    // A name must not be empty and must not begin with "-", ".", a digit or ":".
    if (nameEnd == FPos + 1 || std::strchr("-.0123456789:", FText[FPos + 1]))
        Fail("a tag without a proper name", FPos);
    AElement.Name = FText.substr(FPos + 1, nameEnd - FPos - 1);
    FPos = nameEnd;
    FAttributes.clear();
    for (;;) {
        // Recorded before the blanks are skipped, so an attribute that directly follows the
        // previous value's quote, as in a="1"b="2", fails the check below.
        const size_t before = FPos;
        SkipBlanks();
        if (FPos >= FText.size())
            Fail("an unclosed start tag", AElement.Start);
        if (FText[FPos] == '>') {
            ++FPos;
            AElement.Empty = false;
            break;
        }
        if (StartsWith(FPos, "/>")) {
            FPos += 2;
            AElement.Empty = true;
            break;
        }
        const size_t end = NameEnd(FPos);
        if (FPos == before || end == FPos)
            Fail("a malformed attribute", FPos);
        const std::string_view name = FText.substr(FPos, end - FPos);
        FPos = end;
        SkipBlanks();
        if (FPos >= FText.size() || FText[FPos] != '=')
            Fail("an attribute without a value", FPos);
        ++FPos;
        SkipBlanks();
        if (FPos >= FText.size() || (FText[FPos] != '"' && FText[FPos] != '\''))
            Fail("an attribute value without quotes", FPos);
        const char quote = FText[FPos];
        const size_t valueStart = ++FPos;
        // Only quotes, "<" and "&" stop the scan, and the other kind of quote is ordinary text.
        // Each reference is checked now but left encoded, so Value can decode later without
        // checking again.
        for (;;) {
            while (FPos < FText.size() && !Is(FText[FPos], ccQuotedStop))
                ++FPos;
            if (FPos >= FText.size() || FText[FPos] == quote)
                break;
            if (FText[FPos] == '<')
                Fail("a \"<\" in an attribute value", FPos);
            if (FText[FPos] == '&')
                Reference(nullptr);
            else // the other quote
                ++FPos;
        }
        if (FPos >= FText.size())
            Fail("an unclosed attribute value", valueStart);
        // The raw value is kept as a view, and decoding happens only on request through Value.
        FAttributes.push_back({name, FText.substr(valueStart, FPos - valueStart)});
        ++FPos;
    }
    // Each name once; sorted copies keep a tag with many attributes linear-logarithmic.
    if (FAttributes.size() > 1) {
        std::vector<std::string_view> names;
        names.reserve(FAttributes.size());
        for (const TXmlAttribute& a : FAttributes)
            names.push_back(a.Name);
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end())
            Fail("an attribute given twice", AElement.Start);
    }
    AElement.Content = FPos;
    // FOpen does not yet include this element. With FMaxDepth 0 the document element opens, but
    // its first child is refused.
    if (int(FOpen.size()) > FMaxDepth)
        throw ESOAPError(QStringLiteral("The reply is nested deeper than %1 levels").arg(FMaxDepth));
    // Declarations are brought into scope before the element's own prefix is resolved, so a tag
    // may use a prefix it declares itself. A tag without attributes skips both steps.
    if (!FAttributes.empty()) {
        Declare(AElement);
        CheckExpandedNames(AElement);
    }
    AElement.Namespace = Resolve(AElement.Prefix(), AElement.Start);
    FOpen.push_back({AElement.Name, AElement.OuterScope});
    FPendingEnd = AElement.Empty;
}

// Resolves the prefixes of the start tag's attributes (an undeclared one is refused) and refuses two
// attributes of one namespace and local name under different prefixes ("a:x" and "b:x" where a and b
// name one namespace).
void TXmlPull::CheckExpandedNames(const TXmlElement& AElement) {
    // Qualified attributes other than declarations are counted first, and the sorted list is built
    // only when two or more could clash. Declarations are left out here because the raw-name check
    // already catches a repeated one.
    int qualified = 0;
    for (const TXmlAttribute& a : FAttributes) {
        const std::string_view ns = AttributeNamespace(a);
        qualified += !ns.empty() && ns != XmlnsNamespace;
    }
    if (qualified < 2) // the common case: none, or one xsi:nil
        return;
    std::vector<std::pair<std::string_view, std::string_view>> names;
    for (const TXmlAttribute& a : FAttributes)
        if (const std::string_view ns = AttributeNamespace(a); !ns.empty() && ns != XmlnsNamespace)
            names.emplace_back(ns, TXmlElement::LocalPart(a.Name));
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end())
        Fail("two attributes of one namespace and name", AElement.Start);
}

// The namespace declarations of the start tag just read come into scope.
void TXmlPull::Declare(const TXmlElement& AElement) {
    // Each declaration becomes a binding whose Outer is the previous innermost binding, and FScope
    // moves onto it. A later declaration of the same prefix on the same tag therefore shadows an
    // earlier one.
    for (const TXmlAttribute& a : FAttributes) {
        std::string_view prefix;
        if (a.Name.size() > 6 && a.Name.substr(0, 6) == "xmlns:")
            prefix = a.Name.substr(6);
        else if (a.Name != "xmlns")
            continue;
        std::string scratch;
        std::string_view uri = Value(a, scratch);
        // Value returns either a view into the raw text or AScratch. Only a decoded value needs
        // moving into Decoded, and the view is then taken from the stored copy.
        if (uri.data() == scratch.data())
            uri = FScopes->Decoded.emplace_front(std::move(scratch));
        // xmlns="" is allowed: it binds the default prefix to no namespace, which Resolve then
        // returns as an empty view. A named prefix cannot be undeclared that way.
        if (!prefix.empty() && uri.empty())
            Fail("a prefix declared without a namespace", AElement.Start);
        // "xml" may bind only to its fixed namespace, and that namespace only to "xml". "xmlns"
        // may not be declared at all.
        if (prefix == "xmlns" || (prefix == "xml") != (uri == XmlNamespace))
            Fail("a reserved prefix or namespace declared", AElement.Start);
        // Count is the chain's length at this binding. Three declarations on the document element
        // and then two on a child give counts 1, 2, 3, 4, 5, and a sibling of that child starts
        // again from 4.
        const int count = FScope < 0 ? 1 : FScopes->Bindings[size_t(FScope)].Count + 1;
        if (count > MaxNamespaces)
            throw ESOAPError(
                QStringLiteral("The reply declares more than %1 namespaces in one scope").arg(MaxNamespaces));
        FScopes->Bindings.push_back({prefix, uri, FScope, count});
        FScope = int(FScopes->Bindings.size()) - 1;
    }
}

// Walks the binding chain from the innermost scope outward, and the first matching prefix wins. An
// empty prefix with no binding means no namespace, and "xml" needs no declaration.
std::string_view TXmlPull::Resolve(std::string_view APrefix, size_t APos) const {
    // Siblings share their scope and mostly their prefix: the last answer is likely the next one.
    if (FResolved.Scope == FScope && FResolved.Prefix == APrefix)
        return FResolved.Uri;
    for (int i = FScope; i >= 0;) {
        const TBinding& b = FScopes->Bindings[size_t(i)];
        if (b.Prefix == APrefix) {
            FResolved = {FScope, APrefix, b.Uri};
            return b.Uri;
        }
        i = b.Outer;
    }
    if (APrefix.empty()) {
        FResolved = {FScope, APrefix, {}};
        return {};
    }
    if (APrefix == "xml")
        return XmlNamespace;
    Fail("an undeclared namespace prefix", APos);
}

// An unprefixed attribute has no namespace, unlike an unprefixed element, which takes the default
// one. The error position comes from the name view's address within the text.
std::string_view TXmlPull::AttributeNamespace(const TXmlAttribute& AAttribute) const {
    const size_t colon = AAttribute.Name.find(':');
    if (colon == std::string_view::npos)
        return {};
    const std::string_view prefix = AAttribute.Name.substr(0, colon);
    if (prefix == "xmlns")
        return XmlnsNamespace;
    return Resolve(prefix, size_t(AAttribute.Name.data() - FText.data()));
}

// FPos is on a ">" inside a text run that starts at ARunStart. The look-back stays within the run,
// so only a "]]" inside the run itself makes it "]]>".
void TXmlPull::CheckGreater(size_t ARunStart) {
    if (FPos >= ARunStart + 2 && FText[FPos - 1] == ']' && FText[FPos - 2] == ']')
        Fail("\"]]>\" in text", FPos - 2);
    ++FPos;
}

// Expects FPos at "</". The name must equal the innermost open element's name byte for byte, with
// prefixes compared as written, not by namespace. Restoring OuterScope drops the declarations the
// element's start tag made.
void TXmlPull::EndTag() {
    const size_t start = FPos;
    const size_t nameEnd = NameEnd(FPos + 2);
    const std::string_view name = FText.substr(FPos + 2, nameEnd - FPos - 2);
    FPos = nameEnd;
    SkipBlanks();
    if (FPos >= FText.size() || FText[FPos] != '>')
        Fail("a malformed end tag", start);
    if (FOpen.empty() || FOpen.back().Name != name)
        Fail("an end tag that does not match its start tag", start);
    ++FPos;
    FScope = FOpen.back().OuterScope;
    FOpen.pop_back();
    FLastEndTag = start;
}

// Returns false with FPos unmoved when the "<" begins a start tag or an end tag, and the callers
// test for "</" before calling. Otherwise it consumes one comment, CDATA section or processing
// instruction. ARun receives a CDATA section's content without its delimiters.
bool TXmlPull::Special(bool AInElement, std::string_view* ARun) {
    // Moves FPos past the first AEnd found from AFrom and gives where the construct began and
    // where AEnd starts. A missing AEnd fails at the construct's start.
    const auto pass = [&](size_t AFrom, std::string_view AEnd, const char* AWhat) {
        const size_t end = FText.find(AEnd, AFrom);
        if (end == std::string_view::npos)
            Fail(AWhat, FPos);
        const size_t start = FPos;
        FPos = end + AEnd.size();
        return std::pair(start, end);
    };
    const char kind = FPos + 1 < FText.size() ? FText[FPos + 1] : '\0';
    if (kind != '!' && kind != '?') // a start tag, the common case
        return false;
    if (StartsWith(FPos, "<!--")) {
        // "--" only ends a comment, which must not end in "-" either ("--->").
        const size_t dashes = FText.find("--", FPos + 4);
        if (dashes != std::string_view::npos && !StartsWith(dashes, "-->"))
            Fail("\"--\" in a comment", dashes);
        pass(FPos + 4, "-->", "an unclosed comment");
    } else if (StartsWith(FPos, "<![CDATA[")) {
        if (!AInElement)
            Fail("a CDATA section outside the document element", FPos);
        const auto [start, end] = pass(FPos + 9, "]]>", "an unclosed CDATA section");
        if (ARun)
            *ARun = FText.substr(start + 9, end - start - 9);
    } else if (StartsWith(FPos, "<?")) {
        // Processing instructions, an XML declaration among them, are passed over without checking
        // their content.
        pass(FPos + 2, "?>", "an unclosed processing instruction");
    } else if (StartsWith(FPos, "<!DOCTYPE")) {
        // Tested before the generic "<!" case, so a DOCTYPE gets its own message.
        throw ESOAPError(QStringLiteral("The reply has a document type declaration, which is not allowed"));
    } else if (StartsWith(FPos, "<!")) {
        Fail("a malformed declaration", FPos);
    } else {
        return false;
    }
    return true;
}

// Passes blanks, comments and processing instructions before the document element, and leaves FPos
// at its "<".
void TXmlPull::Prolog() {
    if (StartsWith(0, "\xEF\xBB\xBF"))
        FPos = 3;
    for (;;) {
        SkipBlanks();
        if (FPos >= FText.size())
            Fail("no document element", FPos);
        if (FText[FPos] != '<')
            Fail("text before the document element", FPos);
        if (!Special(false, nullptr))
            return;
    }
}

TXmlElement TXmlPull::Root() {
    Prolog();
    TXmlElement root;
    StartTag(root);
    return root;
}

// The new reader shares the bindings and starts in the scope outside the element, so re-reading
// the tag declares its namespaces again. Its FOpen holds only that element, so its walk ends at
// the element's end.
TXmlPull TXmlPull::At(const TXmlElement& AElement) const {
    TXmlPull reader(FText, FMaxDepth);
    reader.FScopes = FScopes;
    reader.FScope = AElement.OuterScope;
    reader.FPos = AElement.Start;
    TXmlElement element;
    reader.StartTag(element);
    return reader;
}

bool TXmlPull::Next(TXmlElement& AChild) {
    // An empty-element tag has no content, so its end is reported without moving FPos.
    if (FPendingEnd) {
        FPendingEnd = false;
        FLastEndTag = FPos;
        FScope = FOpen.back().OuterScope;
        FOpen.pop_back();
        return false;
    }
    for (;;) {
        const size_t run = FPos;
        // Text between children is checked for references and the "]]>" rule, then dropped.
        while (FPos < FText.size() && FText[FPos] != '<') {
            if (FText[FPos] == '&')
                Reference(nullptr);
            else if (FText[FPos] == '>')
                CheckGreater(run);
            else
                ++FPos;
        }
        if (FPos >= FText.size())
            Fail("an element that is not closed", FPos);
        if (StartsWith(FPos, "</")) {
            EndTag();
            // After false the parent is current again, so further calls go on with the parent's
            // remaining children.
            return false;
        }
        if (!Special(true, nullptr)) {
            AChild = TXmlElement();
            StartTag(AChild);
            return true;
        }
    }
}

// Consumes everything up to and including the current element's end tag, descendants included,
// stopping once FOpen is shallower than on entry. With nothing open it does nothing.
void TXmlPull::Skip() {
    const size_t depth = FOpen.size();
    TXmlElement child;
    while (FOpen.size() >= depth && !FOpen.empty())
        Next(child);
}

// Returns the element's character content and consumes its end tag. The result stays a view into
// the text while the content is one undecoded run. It switches to AScratch once a reference, a CR,
// or a second run around a comment or CDATA section has to be joined. With AChildren, child
// elements and their content are skipped; without it they raise ESOAPError.
std::string_view TXmlPull::Text(std::string& AScratch, bool AChildren) {
    if (FPendingEnd) {
        TXmlElement none;
        Next(none);
        return {};
    }
    std::string_view view; // the text while it is one run
    bool scratch = false;
    const auto toScratch = [&] {
        if (!scratch) {
            AScratch.assign(view);
            scratch = true;
        }
    };
    // Empty runs are ignored, so "<!--c-->abc" still comes back as a view into the text.
    const auto add = [&](std::string_view ARun) {
        if (ARun.empty())
            return;
        if (scratch) {
            AScratch.append(ARun);
        } else if (view.empty()) {
            view = ARun;
        } else {
            toScratch();
            AScratch.append(ARun);
        }
    };
    for (;;) {
        const size_t start = FPos;
        for (;;) { // a ">" stops the scan only to be checked
            while (FPos < FText.size() && !Is(FText[FPos], ccTextStop))
                ++FPos;
            if (FPos >= FText.size() || FText[FPos] != '>')
                break;
            CheckGreater(start);
        }
        add(FText.substr(start, FPos - start));
        if (FPos >= FText.size())
            Fail("an element that is not closed", FPos);
        const char c = FText[FPos];
        if (c == '&') {
            toScratch();
            Reference(&AScratch);
        } else if (c == '\r') { // line ends read as "\n"
            toScratch();
            AScratch += '\n';
            FPos += StartsWith(FPos, "\r\n") ? 2 : 1;
        } else if (StartsWith(FPos, "</")) {
            EndTag();
            return scratch ? std::string_view(AScratch) : view;
        } else {
            std::string_view cdata;
            if (Special(true, &cdata)) {
                // CDATA content is literal and has no references. Only line ends change:
                // "a\r\nb\rc" becomes "a\nb\nc".
                if (cdata.find('\r') == std::string_view::npos) {
                    add(cdata);
                    continue;
                }
                toScratch();
                for (size_t i = 0; i < cdata.size(); ++i)
                    if (cdata[i] != '\r')
                        AScratch += cdata[i];
                    else if (i + 1 == cdata.size() || cdata[i + 1] != '\n')
                        AScratch += '\n';
            } else {
                if (!AChildren)
                    throw ESOAPError(QStringLiteral("Reply element %1 holds child elements where a value is "
                                                    "expected")
                                         .arg(QString::fromUtf8(TXmlElement::LocalPart(FOpen.back().Name))));
                TXmlElement child;
                StartTag(child);
                Skip();
            }
        }
    }
}

// Skips every element still open, then allows only blanks, comments and processing instructions up
// to the end of the text.
void TXmlPull::Finish() {
    while (!FOpen.empty())
        Skip();
    for (;;) {
        SkipBlanks();
        if (FPos >= FText.size())
            return;
        if (FText[FPos] != '<' || !Special(false, nullptr))
            Fail("content after the document element", FPos);
    }
}

// Returns the raw view unchanged when it holds no reference, tab, LF or CR. Otherwise the clean
// prefix is copied into AScratch and the rest rebuilt there. Each whitespace character becomes a
// space, with CRLF counting as one: "a\r\nb" gives "a b". A reference such as "&#10;" is appended
// decoded, so it stays a line feed.
std::string_view TXmlPull::Value(const TXmlAttribute& AAttribute, std::string& AScratch) {
    const std::string_view raw = AAttribute.RawValue;
    size_t p = 0;
    while (p < raw.size() && !Is(raw[p], ccValueStop))
        ++p;
    if (p == raw.size())
        return raw;
    AScratch.assign(raw.substr(0, p));
    while (p < raw.size()) {
        const char c = raw[p];
        if (c == '&') {
            // The result is ignored because StartTag already accepted every reference in this
            // value.
            DecodeReference(raw, p, &AScratch); // checked when the tag was read
        } else if (Is(c, ccBlank)) {
            AScratch += ' ';
            p += raw.substr(p, 2) == "\r\n" ? 2 : 1;
        } else {
            AScratch += c;
            ++p;
        }
    }
    return AScratch;
}
