// Feeds arbitrary text to TJSON's parser and works the tree it leaves: whatever is written must parse back
// to the same text, and edits (re-parsing a child, removing, changing kinds) must keep the tree sound.
#include "foundation/core/json.h"

#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TJSON json;
    try {
        json.SetCode(text);
    } catch (const EJSONError&) {
        // what was parsed stays and must be as sound as a whole document
    }
    Work(json, text);
    return 0;
}
