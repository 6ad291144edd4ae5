// Feeds arbitrary text to TJSON's parser and works the tree it leaves: whatever is written must parse back
// to the same text, and edits (re-parsing a child, removing, changing kinds) must keep the tree sound. The
// bytes are also read as a UTF-8 file, which the parser takes as bytes: where the file holds one line of
// valid UTF-8 that is the text, both ways must give the same tree or the same error.
#include "foundation/core/json.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace {

void Check(bool Condition) {
    if (!Condition)
        std::abort();
}

void Work(TJSON& Json, const QString& Text) {
    const QString code = Json.Code();
    TJSON back;
    back.SetCode(code);
    Check(back.Code() == code);

    if (Json.Count() > 0) {
        TJSON* first = Json.Value(0);
        if (first) {
            try {
                first->SetCode(Text.mid(Text.size() / 2));
            } catch (const EJSONError&) {
            }
            first->Item(QStringLiteral("K"))->setStr(Text.left(8));
        }
        Json.Remove(Json.Count() - 1);
        Json.setType(Json.getType(dtValue) == dtArray ? dtObject : dtArray);
        Check(Json.Key(0) == Json.Key(0));
        // The edits may have nested the tree one level deeper than the parser takes.
        try {
            TJSON copy;
            copy.SetCode(Json.getJSON());
        } catch (const EJSONError&) {
        }
    }
    Json.setStr(Text);
    TJSON text;
    text.SetCode(Json.Code());
    Check(text.getStr(QString()) == Text);
}

// The code, or the error, of a parse.
QString Parsed(TJSON& Json, const std::function<void()>& Parse) {
    try {
        Parse();
    } catch (const EJSONError& e) {
        return QStringLiteral("error ") + e.Message() + QStringLiteral(" after ") + Json.Code();
    }
    return Json.Code();
}

// Where the file's bytes are the text as it stands: valid UTF-8 on one line with nothing to trim, no
// byte-order mark at the start.
bool SameAsText(const QByteArray& Bytes, const QString& Text) {
    return Text.toUtf8() == Bytes && !Bytes.contains('\n') && !Bytes.contains('\r') &&
           !Bytes.startsWith("\xEF\xBB\xBF") &&
           (Bytes.isEmpty() || (uint8_t(Bytes.front()) > ' ' && uint8_t(Bytes.back()) > ' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QString text = QString::fromUtf8(bytes);
    TJSON json;
    const QString code = Parsed(json, [&] { json.SetCode(text); }); // what was parsed stays on an error

    static const QString path = QDir::tempPath() + QStringLiteral("/json_fuzz_%1.json").arg(getpid());
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();
    TJSON fromFile;
    const QString fileCode = Parsed(fromFile, [&] { fromFile.LoadFromFile(path, true); });
    Check(!SameAsText(bytes, text) || fileCode == code);
    Work(fromFile, text);

    Work(json, text);
    return 0;
}
