#pragma once

#include "platform/exception.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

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

class TJSON {
public:
    TJSON();
    ~TJSON();
    TJSON(const TJSON&) = delete;
    TJSON& operator=(const TJSON&) = delete;

    // Frees the children; kind and value stay.
    void Clear();
    int Count() const { return static_cast<int>(fChild.size()); }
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
    JDType getType(JDType) const { return fType; }
    JVType getValType() const { return fValType; }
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
    friend class TJSONParser;
    friend class TJSONWriter;

    explicit TJSON(TJSONPool* APool);
    TJSONPool* Pool() const;
    static void DeleteNode(TJSONPool* APool, TJSON* Node);
    // A new last child; it takes a use of the key (null for an array's element).
    TJSON* Append(const TJSONKey* Key);
    // The child with that key of the tree, appended when missing.
    TJSON* ItemKey(const TJSONKey* Key);
    void FreeChildren();
    void SetValue(JVType Kind, QString Value);
    // A value that is a stretch of a parsed text, which the pool keeps while a node refers to it.
    void SetValue(JVType Kind, TJSONSource* Source, const QChar* From, qsizetype Length);
    void ReleaseSource();
    QStringView ValueView() const;
    QString ValueText() const;
    void DropIndex() { fIndex.reset(); }

    // A tree's nodes and child lists come from one pool that its root owns, so that a large document is
    // built and freed without a trip to the heap per node. Declared first: it goes last.
    std::unique_ptr<TJSONPool> fOwnPool;
    const TJSONKey* fKey = nullptr; // the pool's, null for none
    QString fValue;                 // the value, unless it is a stretch of a parsed text:
    TJSONSource* fSource = nullptr; // that text,
    const QChar* fView = nullptr;   // where the value starts in it
    qsizetype fLength = 0;          // and its length
    JDType fType = dtValue;
    JVType fValType = vtText;
    std::pmr::vector<TJSON*> fChild; // owned
    // Key to first position, built for larger objects on their first look-up.
    std::unique_ptr<QHash<const TJSONKey*, int>> fIndex;
};

// Nodes nested deeper than this are refused by the parser.
constexpr int JSONMaxDepth = 1000;
