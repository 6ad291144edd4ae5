#pragma once

// TJSON's text form: a writer into a buffer of its own that grows by doubling, cut to size at the end, or
// that hands its text over in pieces, for a file.

#include <QString>
#include <QStringView>
#include <functional>

class TJSON;

class TJSONWriter {
public:
    TJSONWriter() = default;
    // The text goes to Sink in pieces of about PieceSize characters; a piece may end inside a surrogate pair.
    explicit TJSONWriter(std::function<void(QStringView)> ASink) : FSink(std::move(ASink)) {}

    // Room for Count characters before the first write, for a text of about that length.
    void Reserve(qsizetype Count);
    // Writes the node, with its key when WithKey.
    void Node(const TJSON& N, bool WithKey);
    // The text, or with a sink the last piece handed over and an empty text.
    QString Finish();

    static constexpr qsizetype PieceSize = 32768;

    // A key as written before its value: in quotes, escaped, with the colon.
    static QString KeyText(QStringView Key);

private:
    void Room(qsizetype Count);
    void Put(char16_t C) {
        Room(1);
        *FPos++ = C;
    }
    void Put(QStringView S);
    void Put(char16_t Backslash, char16_t C) {
        Put(Backslash);
        Put(C);
    }
    // UTF-8 bytes, escaped as text when Text.
    void PutUtf8(const char* From, size_t Count, bool Text);
    void Escaped(QStringView S);

    std::function<void(QStringView)> FSink;
    QString FText;
    char16_t* FPos = nullptr;
    const char16_t* FEnd = nullptr;
};
