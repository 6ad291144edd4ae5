#include "data/db/collation.h"

#include "data/db/variants.h"

#include <QCollator>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <vector>

namespace Collation {

namespace {

std::mutex& SettingLock() {
    static std::mutex lock;
    return lock;
}

QLocale& Setting() {
    static QLocale locale(QLocale::Turkish, QLocale::Turkey);
    return locale;
}

std::atomic<unsigned> SettingGeneration{1};

struct TCloseCollator {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using TIcuCollator = std::unique_ptr<UCollator, TCloseCollator>;

// An ICU collator set up as QCollator sets up its own, so that its keys give QCollator's order: the
// language's rules, normalized, case ignored at the secondary strength, digits one by one, punctuation
// counted. None for C, which QCollator orders by code units.
TIcuCollator MakeIcuCollator(const QLocale& locale, bool caseInsensitive) {
    if (locale.language() == QLocale::C)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    TIcuCollator c(ucol_open(
        locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1().constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    ucol_setAttribute(c.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(c.get(), UCOL_STRENGTH, caseInsensitive ? UCOL_SECONDARY : UCOL_DEFAULT_STRENGTH,
                      &status);
    ucol_setAttribute(c.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(c.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return U_FAILURE(status) ? nullptr : std::move(c);
}

// The calling thread's collators (case-sensitive and case-blind) and the language they were made for.
struct TThreadCollators {
    unsigned Generation = 0;
    QLocale Locale;
    std::optional<QCollator> Sensitive;
    std::optional<QCollator> Insensitive;
    TIcuCollator IcuSensitive;
    TIcuCollator IcuInsensitive;
    std::vector<UChar> Text; // a UTF-8 text turned into UTF-16 for its key
    // The room a key is first given, in bytes per UTF-16 unit: raised to the most a key has needed, so
    // that ICU works a key out once, not a second time into a buffer of the size it reported.
    int32_t KeyBytesPerUnit = 3;
};

TThreadCollators& Current() {
    thread_local TThreadCollators collators;
    const unsigned generation = SettingGeneration.load(std::memory_order_acquire);
    if (collators.Generation != generation) {
        collators.Locale = Locale();
        collators.Sensitive.emplace(collators.Locale);
        collators.Sensitive->setCaseSensitivity(Qt::CaseSensitive);
        collators.Insensitive.emplace(collators.Locale);
        collators.Insensitive->setCaseSensitivity(Qt::CaseInsensitive);
        collators.IcuSensitive = MakeIcuCollator(collators.Locale, false);
        collators.IcuInsensitive = MakeIcuCollator(collators.Locale, true);
        collators.Generation = generation;
    }
    return collators;
}

const QCollator& Collator(bool caseInsensitive) {
    TThreadCollators& c = Current();
    return caseInsensitive ? *c.Insensitive : *c.Sensitive;
}

int Sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool IsText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

} // namespace

QLocale Locale() {
    const std::lock_guard guard(SettingLock());
    return Setting();
}

void SetLocale(const QLocale& locale) {
    const std::lock_guard guard(SettingLock());
    Setting() = locale;
    SettingGeneration.fetch_add(1, std::memory_order_release);
}

int Compare(const QString& a, const QString& b, bool caseInsensitive) {
    return Sign(Collator(caseInsensitive).compare(a, b));
}

bool Equal(const QString& a, const QString& b, bool caseInsensitive) {
    if (!caseInsensitive)
        return a == b;
    return a == b || Collator(true).compare(a, b) == 0;
}

bool StartsWith(const QString& text, const QString& prefix, bool caseInsensitive) {
    if (!caseInsensitive)
        return text.startsWith(prefix);
    // The part of the text as long as the prefix, with no character cut in two (a surrogate pair or a
    // letter and its combining marks stay whole).
    qsizetype n = std::min(prefix.size(), text.size());
    while (n < text.size() && (text[n].isLowSurrogate() || text[n].isMark()))
        ++n;
    return Equal(text.left(n), prefix, true);
}

QString Fold(const QString& text) {
    return Current().Locale.toLower(text);
}

QString Upper(const QString& text) {
    return Current().Locale.toUpper(text);
}

QCollatorSortKey SortKey(const QString& text, bool caseInsensitive) {
    return Collator(caseInsensitive).sortKey(text);
}

bool AppendSortKey(std::string_view utf8, bool caseInsensitive, std::string& out) {
    TThreadCollators& c = Current();
    const UCollator* collator = caseInsensitive ? c.IcuInsensitive.get() : c.IcuSensitive.get();
    if (!collator || utf8.size() > size_t(INT32_MAX / 2))
        return false;
    // UTF-8 never takes fewer bytes than UTF-16 code units.
    if (c.Text.size() < utf8.size() + 1)
        c.Text.resize(utf8.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0, replaced = 0;
    u_strFromUTF8WithSub(c.Text.data(), int32_t(c.Text.size()), &length, utf8.data(), int32_t(utf8.size()),
                         0xFFFD, &replaced, &status);
    if (U_FAILURE(status) || replaced) // QString's way with broken bytes is its own
        return false;
    const size_t at = out.size();
    int32_t room = c.KeyBytesPerUnit * length + 16;
    for (;;) {
        out.resize(at + size_t(room));
        const int32_t size = ucol_getSortKey(collator, c.Text.data(), length,
                                             reinterpret_cast<uint8_t*>(out.data() + at), room);
        if (size <= room) {
            out.resize(at + size_t(size));
            return size > 0;
        }
        c.KeyBytesPerUnit = std::max(c.KeyBytesPerUnit, size / std::max(length, 1) + 1);
        room = size;
    }
}

int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive) {
    if (IsText(a) && IsText(b))
        return Compare(a.toString(), b.toString(), caseInsensitive);
    return CompareVariants(a, b, caseInsensitive);
}

} // namespace Collation
