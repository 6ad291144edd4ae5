#pragma once

#include "platform/exception.h"

#include <QString>
#include <cstdint>

// Node kind and value kind; the numbers are those the scripts see.
enum JDType { dtValue = 0, dtObject = 1, dtArray = 2, dtUnset = 3 };
enum JVType { vtText = 0, vtNumber = 1, vtBoolean = 2, vtNull = 3 };

// Text that is no JSON, or a file that cannot be read.
class EJSONError : public Exception {
public:
    using Exception::Exception;
};

// A small JSON tree: every node is a value, an object or an array, children are found by key (kept in
// lower case, letter by letter, so that a key keeps its length) or by position. The parser is forgiving
// (a missing comma, extra commas, text after the value) but never reads past the end and refuses what
// JSON does not know inside a value (a point without digits, an unknown escape). Texts are decoded from
// their escapes and written escaped, so whatever code stores comes back the same; numbers read with an
// exponent are kept and written in plain form. Nodes handed out by Item and Value belong to their parent.
// Item never returns null; Value does for a position outside an object or a node that is no container.
// A tree keeps a parsed text while any of its values still points into it. One thread per tree.
class TJSONPool;
struct TJSONKey;
struct TJSONSource;
template <typename C> class TJSONParser;

class TJSON {
public:
    TJSON();
    ~TJSON();
    TJSON(const TJSON&) = delete;
    TJSON& operator=(const TJSON&) = delete;

    // Frees the children; kind and value stay.
    void Clear();
    int Count() const { return fType == dtValue ? 0 : static_cast<int>(fCount); }
    // Frees child n; nothing for a position outside 0..Count-1.
    void Remove(int n);
    // Reads the file's lines, each trimmed, joined without separators: UTF-8 when utf, else the system
    // code page. Raises EJSONError "JSON: Failed to load <name>" when it cannot be opened.
    void LoadFromFile(const QString& filename, bool utf);
    // Writes Code in the system code page; a character the code page lacks is written as its \u escape.
    void SaveToFile(const QString& filename) const;

    void setStr(const QString& value);
    void setInt(int32_t value);
    void setInt64(int64_t value);
    // The value in up to 15 significant digits with "." and without an exponent; NaN and infinities
    // become null.
    void setNum(double value);
    void setBool(bool value);
    void setNull();
    void setType(JDType aType);
    // Makes the node an array of at least newLength elements.
    void setArray(int newLength);

    // Getters give the default for a node that is no value.
    QString getStr(const QString& def) const;
    // "true" is 1, "false" 0, other texts are read as decimal numbers ("." point) and cut toward zero.
    int32_t getInt(int32_t def) const;
    int64_t getInt64(int64_t def) const;
    double getNum(double def) const;
    // "true"/"false" in any case, else whether the number is above 0.
    bool getBool(bool def) const;
    JDType getType(JDType) const { return JDType(fType); }
    JVType getValType() const { return JVType(fValType); }
    bool isNull() const { return fValType == vtNull; }
    // The text form without the node's own key.
    QString getJSON() const;

    const QString& Name() const;
    // The text form with the node's key ("\"key\":..." for a keyed node).
    QString Code() const;
    // Frees the children and parses the text; raises EJSONError for text that is no JSON, keeping what was
    // parsed before the fault.
    void SetCode(const QString& text);

    // The child with that key (in lower case), appended when missing; a node that is no object becomes one.
    TJSON* Item(const QString& Name);
    TJSON* operator[](const QString& Name) { return Item(Name); }
    // The child at a position; an array grows to hold it.
    TJSON* Value(int Index);
    QString Key(int Index);
    bool Has(const QString& Name) const;

private:
    template <typename C> friend class TJSONParser;
    friend class TJSONWriter;

    // How a value's text is held.
    enum TForm : uint8_t {
        fmNone,   // empty
        fmUtf16,  // a stretch of a parsed text or of its decoded escapes, which the pool keeps
        fmUtf8,   // a stretch of a file's bytes, which the pool keeps
        fmShared, // a text that outlives every tree
        fmOwned,  // a text of the node's own
    };

    explicit TJSON(const TJSONKey* AKey);
    TJSONPool* Pool() const;
    static void DeleteNode(TJSONPool* APool, TJSON* Node);
    // Frees the owned texts below Node, when the pool drops the rest at once.
    static void DropOwned(const TJSON* Node);
    // A new last child; it takes a use of the key (null for an array's element).
    TJSON* Append(const TJSONKey* Key);
    void Reserve(uint32_t Count);
    // The child with that key of the tree, appended when missing.
    TJSON* ItemKey(const TJSONKey* Key);
    void FreeChildren();
    void FreeList();
    void SetValue(JVType Kind, QString Value);
    void SetValue(JVType Kind, const QString* Shared);
    // A value that is a stretch of a parsed text; it takes a use of the source.
    void SetValue(JVType Kind, TJSONSource* Source, const char16_t* From, size_t Length);
    void SetValue(JVType Kind, TJSONSource* Source, const char* From, size_t Length);
    void SetView(JVType Kind, TJSONSource* Source, const void* From, size_t Length, TForm Form);
    void ReleaseValue();
    // The value for reading: UTF-16 unless it is held as UTF-8.
    QStringView ValueView() const;
    QString ValueText() const;
    // The value's whole part (cut toward zero) when it is a number, "true" or "false".
    bool WholeValue(int64_t& Value) const;
    void DropIndex();

    // Kept to 32 bytes, as a large document has a node per value. A child finds its pool at the start of
    // the page its slot is in; the root holds it in place of the key that a root never has. A value node has
    // no children and a container no value, so the two share their fields.
    union {
        const TJSONKey* fKey = nullptr; // the pool's, null for none
        TJSONPool* fOwnPool;            // the root's
    };
    union {
        const void* fText = nullptr; // a value's characters or QString, as fForm says
        TJSON** fChild;              // a container's children, owned
    };
    union {
        uint32_t fLength = 0; // of a value held as a stretch, in code units
        uint32_t fCount;
    };
    uint32_t fCapacity = 0; // 0 for a list made to measure by the parser, which the pool keeps
    uint8_t fType : 2 = dtValue;
    uint8_t fValType : 2 = vtText;
    uint8_t fForm : 3 = fmNone;
    uint8_t fOwnsPool : 1 = false; // the root
    uint8_t fIndexed : 1 = false;  // a larger object that has its key index in the pool
};

// Nodes nested deeper than this are refused by the parser.
constexpr int JSONMaxDepth = 1000;
