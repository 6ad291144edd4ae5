#include "data/db/collation.h"

#include "data/db/variants.h"

#include <QCollator>
#include <atomic>
#include <mutex>
#include <optional>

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

// The calling thread's collators (case-sensitive and case-blind) and the language they were made for.
struct TThreadCollators {
    unsigned Generation = 0;
    QLocale Locale;
    std::optional<QCollator> Sensitive;
    std::optional<QCollator> Insensitive;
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

int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive) {
    if (IsText(a) && IsText(b))
        return Compare(a.toString(), b.toString(), caseInsensitive);
    return CompareVariants(a, b, caseInsensitive);
}

} // namespace Collation
