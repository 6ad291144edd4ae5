/*
 * Keeps one process-wide TSabitler behind a function static and answers its indexed properties.
 * Held() registers once a source through which the library reads the suite version from whatever
 * instance is held at that moment. Create replaces the instance and Sabitler makes an empty one on
 * demand, so references taken before a Create point to a freed one.
 */
#include "installer/sabitler.h"

#include "foundation/core/cache.h"
#include "foundation/core/utils_environment.h"
#include "platform/exe_path.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

std::unique_ptr<TSabitler>& Held() {
    static std::unique_ptr<TSabitler> held;
    // The library reads the suite version through TUtils::BrivanVersion.
    static const bool registered = [] {
        // The source calls Held() each time, so it follows later Create and release calls and
        // gives 0 when nothing is held.
        TUtils::SetBrivanVersionSource([] { return Held() ? Held()->BrivanVersion : uint8_t(0); });
        return true;
    }();
    (void)registered;
    return held;
}

// The digits of a version text as one number, computed once (0 means not computed yet).
int32_t DigitsNumber(const QString& text, int32_t& cached) {
    // Computed once per field: "26.02.03" keeps 260203 and later changes of the text are not seen.
    // A text without digits gives 0 and is scanned again at each call; digits beyond the int range
    // give 0 because toInt fails.
    if (cached == 0) {
        QString digits;
        for (QChar c : text)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits += c;
        cached = digits.isEmpty() ? 0 : digits.toInt();
    }
    return cached;
}

const QString kPortalDefault = QStringLiteral("https://portal.korventa.com.tr/");

} // namespace

TSabitler& TSabitler::Create(const QString& AAppKod, const QString& AVersiyon, uint8_t ABrivanVersion) {
    auto instance = std::make_unique<TSabitler>();
    instance->AppKod = AAppKod;
    instance->Versiyon = AVersiyon;
    instance->BrivanVersion = ABrivanVersion;
    Held() = std::move(instance);
    return *Held();
}

TSabitler& Sabitler() {
    if (!Held())
        Held() = std::make_unique<TSabitler>();
    return *Held();
}

void ReleaseSabitler() {
    try {
        // An exception from the destructor is swallowed so that shut-down goes on.
        Held().reset();
    } catch (...) {
    }
}

QVariant TSabitler::GetValue(int AIndex) {
    switch (AIndex) {
    case 0:
        return DigitsNumber(Versiyon, FVersiyonInt);
    case 1:
        return DigitsNumber(VersiyonExe, FVersiyonExeInt);
    case 10:
        // With AppKod "ABC" and BrivanVersion 3 this gives "ABC3"; with 0 the code alone.
        return BrivanVersion == 0 ? AppKod : AppKod + QString::number(BrivanVersion);
    case 11:
        // Read from the global cache at each call, with the default below when the key is absent.
        return GlobalCacheVariant()->Get(QStringLiteral("ABK.TESMIRAServer"), kPortalDefault);
    case 12:
        return GlobalCacheVariant()->Get(QStringLiteral("debug"), false);
    case 13:
        return ApplicationExeFolder() + QStringLiteral("Logs/");
    case 14:
        return ApplicationExeFolder() + QStringLiteral("TEMP/");
    default:
        return QVariant();
    }
}

// Only index 12 is stored, in the global cache; any other index is ignored.
void TSabitler::SetValue(int AIndex, const QVariant& AValue) {
    if (AIndex == 12)
        GlobalCacheVariant()->AddOrSet(QStringLiteral("debug"), AValue);
}

QString TSabitler::ToJson() const {
    // The cached numbers are written as they stand: 0 until GetValue has computed them.
    QJsonObject o{{"FBrivanVersion", BrivanVersion}, {"FVersiyon", Versiyon},   {"FVersiyonExe", VersiyonExe},
                  {"FAppKod", AppKod},               {"FVersiyonInt", FVersiyonInt}, {"FVersiyonExeInt", FVersiyonExeInt},
                  {"FIsLogin", IsLogin}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
