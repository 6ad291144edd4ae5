#include "foundation/core/json_writer.h"

#include "foundation/core/json.h"
#include "foundation/core/json_pool.h"
#include "foundation/core/json_text.h"
#include "platform/page_store.h"

#include <algorithm>
#include <cstring>
#include <iterator>

QString TJSONWriter::Finish() {
    FText.resize(FPos ? FPos - reinterpret_cast<const char16_t*>(FText.constData()) : 0);
    if (FText.capacity() > 2 * FText.size() + 4096) // reserved for far more than was written
        FText.squeeze();
    if (!FSink)
        return std::move(FText);
    FSink(FText);
    return QString();
}

void TJSONWriter::Reserve(qsizetype Count) {
    if (FSink || FPos || Count <= 0)
        return;
    FText.resize(Count);
    FPos = reinterpret_cast<char16_t*>(FText.data());
    FEnd = FPos + Count;
    // Made in one piece, so its pages can be made at once: growing it later would copy it.
    // (A fault per 4 KB page costs more than writing the page.)
    TPageStore::AdviseWhole(FPos, size_t(Count) * sizeof(char16_t), true);
}

QString TJSONWriter::KeyText(QStringView Key) {
    TJSONWriter writer;
    writer.Put(u'"');
    writer.Escaped(Key);
    writer.Put(u'"');
    writer.Put(u':');
    return writer.Finish();
}

void TJSONWriter::Node(const TJSON& N, bool WithKey) {
    if (WithKey) {
        // A key is written the same each time: as the tree keeps each key once, its text is made once.
        if (N.fKey && !N.fOwnsPool) {
            if (N.fKey->Written.isNull())
                N.fKey->Written = KeyText(N.fKey->Text);
            Put(N.fKey->Written);
        } else {
            Put(u"\"\":");
        }
    }
    switch (N.fType) {
    case dtValue:
        if (N.fForm == TJSON::fmUtf8) {
            PutUtf8(static_cast<const char*>(N.fText), N.fLength, N.fValType == vtText);
        } else if (N.fValType == vtText) {
            Put(u'"');
            Escaped(N.ValueView());
            Put(u'"');
        } else {
            Put(N.ValueView());
        }
        break;
    case dtObject:
    case dtArray: {
        const bool object = N.fType == dtObject;
        Put(object ? u'{' : u'[');
        for (uint32_t i = 0; i < N.fCount; ++i) {
            if (i)
                Put(u',');
            // Every member of an object carries its key, also an empty one, so that the text is JSON.
            Node(*N.fChild[i], object || N.fChild[i]->fKey);
        }
        Put(object ? u'}' : u']');
        break;
    }
    case dtUnset:
        Put(u"\"\"");
        break;
    }
}

void TJSONWriter::Room(qsizetype Count) {
    if (FEnd - FPos >= Count)
        return;
    qsizetype used = FPos ? FPos - reinterpret_cast<const char16_t*>(FText.constData()) : 0;
    if (FSink && used > 0) {
        FSink(QStringView(FText.constData(), used));
        used = 0;
    }
    const qsizetype size = FSink ? std::max({FText.size(), Count, PieceSize})
                                 : std::max({used * 2, used + Count, qsizetype(256)});
    FText.resize(size);
    FPos = reinterpret_cast<char16_t*>(FText.data()) + used;
    FEnd = reinterpret_cast<const char16_t*>(FText.constData()) + size;
}

void TJSONWriter::Put(QStringView S) {
    Room(S.size());
    const char16_t* from = S.utf16();
    if (S.size() <= 16) // keys, numbers and most texts: a call to memcpy costs more
        for (qsizetype i = 0; i < S.size(); ++i)
            *FPos++ = from[i];
    else
        FPos = std::copy(from, from + S.size(), FPos);
}

void TJSONWriter::PutUtf8(const char* From, size_t Count, bool Text) {
    Room(qsizetype(Count) + 2); // never more characters than bytes, and the quotes
    char16_t* const start = FPos;
    if (Text)
        *FPos++ = u'"';
    // A stretch of a file holds no quote or backslash (the parser decodes those), but may hold a raw control
    // character, which is written escaped.
    bool control = false;
    size_t i = 0;
    for (; i < Count && static_cast<unsigned char>(From[i]) < 0x80; ++i) {
        control |= static_cast<unsigned char>(From[i]) < 0x20;
        *FPos++ = char16_t(From[i]);
    }
    if (i < Count) {
        char16_t* const rest = FPos;
        FPos = JSONUtf8Into(FPos, From + i, Count - i);
        control |= std::any_of(rest, FPos, [](char16_t c) { return c < 0x20; });
    }
    if (Text && control) {
        const QString raw(reinterpret_cast<const QChar*>(start + 1), FPos - start - 1);
        FPos = start + 1;
        Escaped(raw);
    }
    if (Text)
        Put(u'"');
}

void TJSONWriter::Escaped(QStringView S) {
    const QChar* run = S.constData();
    const QChar* const end = run + S.size();
    for (const QChar* p = run; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF))
            continue;
        if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && p[1].unicode() >= 0xDC00 &&
            p[1].unicode() <= 0xDFFF) {
            ++p; // a whole surrogate pair
            continue;
        }
        Put(QStringView(run, p - run));
        run = p + 1;
        // Control characters and lone surrogates as \u, but for those with a short form.
        const auto escape = std::find_if(std::begin(JSONEscapes), std::end(JSONEscapes),
                                         [c](const TJSONEscape& x) { return x.Character == c; });
        if (escape != std::end(JSONEscapes))
            Put(u'\\', escape->Letter);
        else
            Put(QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')));
    }
    Put(QStringView(run, end - run));
}
