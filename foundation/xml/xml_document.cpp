#include "foundation/xml/xml_document.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"

#include <QFile>
#include <QRegularExpression>
#include <cstring>

namespace {

constexpr int CpUtf8 = 65001;
constexpr int CpUtf16 = 1200;

unsigned ParseOptions(bool KeepWhitespace) {
    return pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi |
           (KeepWhitespace ? pugi::parse_ws_pcdata : 0u);
}

// The code page of an encoding name; 0 for one we do not know.
int CodePageOf(const QString& Encoding) {
    QString e = Encoding.trimmed().toLower();
    e.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (e.isEmpty() || e == u"utf-8" || e == u"utf8" || e == u"us-ascii" || e == u"ascii")
        return CpUtf8;
    if (e == u"utf-16" || e == u"utf-16le" || e == u"ucs-2")
        return CpUtf16;
    static const QRegularExpression windows(QStringLiteral("^(?:windows-|cp|x-cp)(\\d{3,4})$"));
    static const QRegularExpression iso(QStringLiteral("^iso-?8859-(\\d)$"));
    if (const auto m = windows.match(e); m.hasMatch())
        return m.captured(1).toInt();
    if (const auto m = iso.match(e); m.hasMatch())
        return 28590 + m.captured(1).toInt();
    if (e == u"latin1" || e == u"latin-1")
        return 28591;
    if (e == u"latin5" || e == u"latin-5")
        return 28599;
    return 0;
}

int SupportedCodePage(const QString& Encoding) {
    const int cp = CodePageOf(Encoding);
    if (cp == CpUtf8 || cp == CpUtf16 || (cp != 0 && CodePageSupported(cp)))
        return cp;
    throw EXMLDocError(QStringLiteral("XML: the encoding \"%1\" is not supported").arg(Encoding));
}

QString DeclaredEncoding(const QByteArray& Bytes) {
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*?encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const auto m = declaration.match(QString::fromLatin1(Bytes.left(512)));
    return m.hasMatch() ? m.captured(1) : QString();
}

QString Decode(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    const bool le = Bytes.startsWith("\xFF\xFE") || Bytes.startsWith(QByteArray("<\0?\0", 4));
    const bool be = Bytes.startsWith("\xFE\xFF") || Bytes.startsWith(QByteArray("\0<\0?", 4));
    if (le || be) {
        const qsizetype skip = Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF") ? 2 : 0;
        QByteArray units = Bytes.mid(skip);
        if (be)
            for (qsizetype i = 0; i + 1 < units.size(); i += 2)
                std::swap(units[i], units[i + 1]);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), units.size() / 2);
    }
    const int cp = SupportedCodePage(DeclaredEncoding(Bytes));
    return cp == CpUtf8 || cp == CpUtf16 ? QString::fromUtf8(Bytes) : AnsiToUnicode(Bytes, cp);
}

// The text in the code page; a character it lacks becomes a character reference.
QByteArray EncodeForCodePage(const QString& Text, int CodePage) {
    QString text;
    text.reserve(Text.size());
    for (QChar c : Text) {
        if (c.unicode() >= 0x80 && AnsiToUnicode(UnicodeToAnsi(QString(c), CodePage), CodePage) != QString(c))
            text += QStringLiteral("&#%1;").arg(c.unicode());
        else
            text += c;
    }
    return UnicodeToAnsi(text, CodePage);
}

QByteArray Encode(const QString& Text, const QString& Encoding) {
    const int cp = SupportedCodePage(Encoding);
    if (cp == CpUtf8)
        return Text.toUtf8();
    if (cp == CpUtf16)
        return QByteArray("\xFF\xFE", 2) +
               QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
    return EncodeForCodePage(Text, cp);
}

// Line and column (from 1) of a byte offset.
QString Position(const QByteArray& Utf8, ptrdiff_t Offset) {
    const QByteArray before = Utf8.left(Offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("line %1, column %2")
        .arg(before.count('\n') + 1)
        .arg(QString::fromUtf8(before.mid(lineStart)).size() + 1);
}

pugi::xml_node Declaration(const pugi::xml_document& Doc) {
    for (pugi::xml_node node : Doc.children())
        if (node.type() == pugi::node_declaration)
            return node;
    return {};
}

// Visits each node from First on in document order, without recursion.
template <typename TVisit> void WalkNodes(pugi::xml_node Node, const TVisit& Visit) {
    while (Node) {
        Visit(Node);
        if (pugi::xml_node child = Node.first_child(); child) {
            Node = child;
            continue;
        }
        while (Node && !Node.next_sibling())
            Node = Node.parent();
        if (Node)
            Node = Node.next_sibling();
    }
}

// The parser lets an element name an attribute twice; XML does not.
void CheckAttributes(const pugi::xml_document& Doc) {
    WalkNodes(Doc.document_element(), [](const pugi::xml_node& Node) {
        for (pugi::xml_attribute a = Node.first_attribute(); a; a = a.next_attribute())
            for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                if (std::strcmp(a.name(), b.name()) == 0)
                    throw EXMLDocError(QStringLiteral("XML: the attribute %1 appears twice in the element %2")
                                           .arg(XmlText(a.name()), XmlText(Node.name())));
    });
}

[[noreturn]] void NotWellFormed(const QString& What, const QByteArray& Utf8, ptrdiff_t Offset) {
    throw EXMLDocError(QStringLiteral("XML: %1 (%2)").arg(What, Position(Utf8, Offset)));
}

bool IsBlank(const char* Text) {
    for (; *Text; ++Text)
        if (*Text != ' ' && *Text != '\t' && *Text != '\r' && *Text != '\n')
            return false;
    return true;
}

// One document element, and no text beside it: the parser takes "<a/><b/>" as a document and passes over
// text at the top level, which a fragment parse keeps.
void CheckTopLevel(const pugi::xml_document& Doc, const QByteArray& Utf8) {
    bool element = false;
    for (pugi::xml_node node : Doc.children()) {
        if (node.type() == pugi::node_element && element)
            NotWellFormed(QStringLiteral("a second document element <%1>").arg(XmlText(node.name())), Utf8,
                          std::max<ptrdiff_t>(0, node.offset_debug()));
        element |= node.type() == pugi::node_element;
    }
    pugi::xml_document fragment;
    if (!fragment.load_buffer(Utf8.constData(), size_t(Utf8.size()),
                              pugi::parse_minimal | pugi::parse_fragment, pugi::encoding_utf8))
        return;
    for (pugi::xml_node node : fragment.children())
        if (node.type() == pugi::node_pcdata && !IsBlank(node.value()))
            NotWellFormed(QStringLiteral("text outside the document element"), Utf8,
                          std::max<ptrdiff_t>(0, node.offset_debug()));
}

// Where the text of a construct that holds no references ends: comments, CDATA sections, processing
// instructions and the document type declaration are passed over whole.
qsizetype SkipMarkup(const QByteArray& Utf8, qsizetype At) {
    // The end is looked for past the opening, which "<!-->" and "<?>" would otherwise end at once.
    const auto past = [&](const char* Open, const char* End) {
        const qsizetype found = Utf8.indexOf(End, At + qsizetype(std::strlen(Open)));
        return found < 0 ? Utf8.size() : found + qsizetype(std::strlen(End));
    };
    const QByteArrayView rest = QByteArrayView(Utf8).sliced(At);
    if (rest.startsWith("<!--"))
        return past("<!--", "-->");
    if (rest.startsWith("<![CDATA["))
        return past("<![CDATA[", "]]>");
    if (rest.startsWith("<?"))
        return past("<?", "?>");
    if (!rest.startsWith("<!"))
        return At + 1;
    // A declaration, with its internal subset and quoted texts.
    int depth = 0;
    char quote = 0;
    for (qsizetype i = At + 2; i < Utf8.size(); ++i) {
        const char c = Utf8[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        else if (c == '>' && depth <= 0)
            return i + 1;
    }
    return Utf8.size();
}

// The control characters XML 1.0 cannot hold, raw or as references.
bool IsControl(char C) {
    const auto c = static_cast<unsigned char>(C);
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A raw control character makes the text no XML; the parser would take it, and the writer would then
// write a reference that no reader takes.
void CheckCharacters(const QByteArray& Utf8) {
    for (qsizetype at = 0; at < Utf8.size(); ++at) {
        const auto c = static_cast<unsigned char>(Utf8[at]);
        if (IsControl(char(c)))
            NotWellFormed(
                QStringLiteral("the control character U+%1 is not allowed").arg(uint(c), 4, 16, QChar(u'0')),
                Utf8, at);
    }
}

bool HasControl(const char* Text) {
    for (; *Text; ++Text)
        if (IsControl(*Text))
            return true;
    return false;
}

// What the parser made of the text, wherever the markup scan below may judge a construct otherwise: a
// value holding a control character would be written as a reference that no reader takes.
void CheckValues(const pugi::xml_document& Doc, const QByteArray& Utf8) {
    WalkNodes(Doc.first_child(), [&](const pugi::xml_node& Node) {
        bool control = HasControl(Node.value());
        for (pugi::xml_attribute a = Node.first_attribute(); a && !control; a = a.next_attribute())
            control = HasControl(a.value());
        if (control)
            NotWellFormed(QStringLiteral("a value holds a control character"), Utf8,
                          std::max<ptrdiff_t>(0, Node.offset_debug()));
    });
}

// Only the five predefined entities exist here (no DTD is read), and a character reference must name a
// character XML may hold: the parser keeps "&foo;" as text, which a later write turns into "&amp;foo;",
// and it cuts a text at "&#0;".
void CheckReference(const QByteArray& Utf8, qsizetype At) {
    static const QRegularExpression reference(QStringLiteral("^&(#x[0-9A-Fa-f]+|#[0-9]+|[^\\s&<;\"']+);"));
    const auto m = reference.match(QString::fromUtf8(Utf8.mid(At, 64)));
    if (!m.hasMatch())
        return;
    const QString name = m.captured(1);
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.startsWith(u"#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
        const bool isChar =
            ok && (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                   (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
        if (!isChar)
            NotWellFormed(
                QStringLiteral("the character reference &%1; names no character XML may hold").arg(name),
                Utf8, At);
    } else if (name != u"amp" && name != u"lt" && name != u"gt" && name != u"quot" && name != u"apos") {
        NotWellFormed(QStringLiteral("the entity &%1; is not defined").arg(name), Utf8, At);
    }
}

// Checks every reference in text and attribute values. Inside a tag the quotes are followed, so that a
// "<" in an attribute value (which the parser takes) is refused rather than read as markup.
void CheckReferences(const QByteArray& Utf8) {
    bool inTag = false;
    char quote = 0;
    for (qsizetype at = 0; at < Utf8.size(); ++at) {
        const char c = Utf8[at];
        if (c == '&') {
            CheckReference(Utf8, at);
        } else if (quote) {
            if (c == '<')
                NotWellFormed(QStringLiteral("\"<\" in an attribute value"), Utf8, at);
            quote = c == quote ? 0 : quote;
        } else if (inTag) {
            if (c == '"' || c == '\'')
                quote = c;
            inTag = c != '>';
        } else if (c == '<') {
            const qsizetype end = SkipMarkup(Utf8, at);
            inTag = end == at + 1;
            at = end - 1;
        }
    }
}

std::unique_ptr<pugi::xml_document> Parse(const QString& Text, bool KeepWhitespace) {
    const QByteArray utf8 = Text.toUtf8();
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result = doc->load_buffer(utf8.constData(), size_t(utf8.size()),
                                                           ParseOptions(KeepWhitespace), pugi::encoding_utf8);
    if (!result)
        throw EXMLDocError(QStringLiteral("XML: %1 (%2)")
                               .arg(QString::fromUtf8(result.description()), Position(utf8, result.offset)));
    CheckCharacters(utf8);
    CheckAttributes(*doc);
    CheckTopLevel(*doc, utf8);
    CheckReferences(utf8);
    CheckValues(*doc, utf8);
    // The parser also takes a declaration that ends without "?>" when one comes later in the text.
    static const QRegularExpression closed(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    if (Declaration(*doc) && !closed.match(Text).hasMatch())
        throw EXMLDocError(QStringLiteral("XML: the declaration does not end with \"?>\""));
    return doc;
}

class TByteWriter : public pugi::xml_writer {
public:
    QByteArray Bytes;
    void write(const void* Data, size_t Size) override {
        Bytes.append(static_cast<const char*>(Data), qsizetype(Size));
    }
};

} // namespace

TXMLDocument::TXMLDocument(bool AKeepWhitespace)
    : FDoc(std::make_unique<pugi::xml_document>()), FKeepWhitespace(AKeepWhitespace) {}

TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::LoadFromText(const QString& AText) {
    FDoc = Parse(AText, FKeepWhitespace);
    FText = AText;
    FModified = false;
}

void TXMLDocument::LoadFromFile(const QString& AFileName) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EXMLDocError(QStringLiteral("XML: cannot open %1: %2").arg(AFileName, file.errorString()));
    LoadFromText(Decode(file.readAll()));
}

void TXMLDocument::SaveToFile(const QString& AFileName) const {
    SaveFileAtomic(AFileName, Encode(Text(), Encoding()));
}

QString TXMLDocument::Text() const {
    if (!FModified)
        return FText;
    // Line ends were made LF on reading, so a CR left in the tree is one that code stored in a text; as
    // written raw a reader would make it LF, so it goes as a reference (the writer escapes it in
    // attributes already).
    const auto written = [](const TByteWriter& w) {
        return QString::fromUtf8(w.Bytes).replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
    };
    TByteWriter writer;
    if (!FKeepWhitespace) {
        FDoc->save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
        return written(writer);
    }
    // The layout is kept: the tree is written as it holds the text read (blank text included), the nodes
    // before the document element one to a line.
    const pugi::xml_node root = FDoc->document_element();
    QString text;
    for (pugi::xml_node node = FDoc->first_child(); node != root; node = node.next_sibling()) {
        TByteWriter prolog;
        node.print(prolog, "", pugi::format_raw, pugi::encoding_utf8);
        text += written(prolog) + QLatin1Char('\n');
    }
    for (pugi::xml_node node = root; node; node = node.next_sibling())
        node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return text + written(writer) + (FText.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QString());
}

QString TXMLDocument::Version() const {
    return XmlText(Declaration(*FDoc).attribute("version").value());
}

QString TXMLDocument::Encoding() const {
    return XmlText(Declaration(*FDoc).attribute("encoding").value());
}

QString XmlNodeName(const pugi::xml_node& ANode) {
    switch (ANode.type()) {
    case pugi::node_pcdata:
        return QStringLiteral("#text");
    case pugi::node_cdata:
        return QStringLiteral("#cdata-section");
    case pugi::node_comment:
        return QStringLiteral("#comment");
    case pugi::node_document:
        return QStringLiteral("#document");
    default:
        return XmlText(ANode.name());
    }
}

namespace {

bool IsXmlChar(char16_t C) {
    return C == 0x9 || C == 0xA || C == 0xD || (C >= 0x20 && C <= 0xFFFD && C != 0xFFFE);
}

} // namespace

QString XmlValidChars(const QString& Value) {
    QString text = Value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (!IsXmlChar(c) || QChar::isSurrogate(c))
            text[i] = QChar(0xFFFD);
    }
    return text;
}

bool XmlSameName(const QString& A, const QString& B) {
    if (A.size() != B.size())
        return false;
    const auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
    };
    for (qsizetype i = 0; i < A.size(); ++i)
        if (fold(A[i]) != fold(B[i]))
            return false;
    return true;
}

bool XmlIsName(const QString& AName) {
    if (AName.isEmpty())
        return false;
    for (qsizetype i = 0; i < AName.size(); ++i) {
        const QChar c = AName[i];
        const bool start = c.isLetter() || c == u'_' || c == u':';
        if (!(start || (i > 0 && (c.isDigit() || c.isMark() || c == u'-' || c == u'.'))))
            return false;
    }
    return true;
}
