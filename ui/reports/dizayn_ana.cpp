#include "ui/reports/dizayn_ana.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/format_float.h"
#include "platform/format_settings.h"

#include <array>
#include <cmath>

namespace {

// ---- Stand-in: the amounts-in-words family of TQzGenelCmp (SayiyiYaziyaCevir, ...Azr, ...Eng) is being
// built in the foundation. While the component has no such member these words stand in for it; once it
// lands the requires-expressions below pick the member and this block can go.

struct TWords {
    std::array<const char*, 10> Ones;
    std::array<const char*, 10> Tens;
    const char* Hundred;
    std::array<const char*, 4> Groups; // thousand, million, billion, trillion
    const char* Zero;
    bool SayOne; // "one hundred", "one thousand" (English) or only "hundred", "thousand"
};

const TWords Turkish{{"", "bir", "iki", "üç", "dört", "beş", "altı", "yedi", "sekiz", "dokuz"},
                     {"", "on", "yirmi", "otuz", "kırk", "elli", "altmış", "yetmiş", "seksen", "doksan"},
                     "yüz",
                     {"bin", "milyon", "milyar", "trilyon"},
                     "sıfır",
                     false};
const TWords Azerbaijani{{"", "bir", "iki", "üç", "dörd", "beş", "altı", "yeddi", "səkkiz", "doqquz"},
                         {"", "on", "iyirmi", "otuz", "qırx", "əlli", "altmış", "yetmiş", "səksən", "doxsan"},
                         "yüz",
                         {"min", "milyon", "milyard", "trilyon"},
                         "sıfır",
                         false};
const TWords English{{"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"},
                     {"", "ten", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"},
                     "hundred",
                     {"thousand", "million", "billion", "trillion"},
                     "zero",
                     true};

QString Below1000(int N, const TWords& W, bool English) {
    QStringList words;
    if (N >= 100) {
        if (N / 100 > 1 || W.SayOne)
            words << QString::fromUtf8(W.Ones[size_t(N / 100)]);
        words << QString::fromUtf8(W.Hundred);
    }
    const int rest = N % 100;
    if (English && rest >= 10 && rest < 20) {
        static const std::array<const char*, 10> teens{"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
        words << QString::fromUtf8(teens[size_t(rest - 10)]);
    } else {
        if (rest / 10)
            words << QString::fromUtf8(W.Tens[size_t(rest / 10)]);
        if (rest % 10)
            words << QString::fromUtf8(W.Ones[size_t(rest % 10)]);
    }
    return words.join(u' ');
}

QString Words(qint64 N, const TWords& W, bool English) {
    if (N == 0)
        return QString::fromUtf8(W.Zero);
    QStringList parts;
    for (int group = 0; N > 0; ++group, N /= 1000) {
        const int chunk = int(N % 1000);
        if (chunk == 0)
            continue;
        QString text = group == 1 && chunk == 1 && !W.SayOne ? QString() : Below1000(chunk, W, English);
        if (group > 0)
            text = (text.isEmpty() ? QString() : text + u' ') + QString::fromUtf8(W.Groups[size_t(group - 1)]);
        parts.prepend(text);
    }
    return parts.join(u' ');
}

QString StandInWords(double Sayi, const QString& ParaSimge, const QString& KurusSimge, const TWords& W,
                     bool English) {
    const double amount = std::fabs(Sayi);
    const qint64 whole = static_cast<qint64>(std::floor(amount));
    const int cents = static_cast<int>(std::lround((amount - std::floor(amount)) * 100)) % 100;
    QString text = Words(whole, W, English) + u' ' + ParaSimge;
    if (cents > 0)
        text += u' ' + Words(cents, W, English) + u' ' + KurusSimge;
    return text;
}

template <class G> QString AmountInWords(G* Genel, const TYaziIleArgs& A) {
    const QString& dil = A.Dil;
    if (dil == QLatin1String("TR")) {
        if constexpr (requires(G& g, double s, const QString& p) { g.SayiyiYaziyaCevir(s, 2, p, p); })
            return Genel->SayiyiYaziyaCevir(A.Sayi, 2, A.ParaSimge, A.KurusSimge);
        else
            return StandInWords(A.Sayi, A.ParaSimge, A.KurusSimge, Turkish, false);
    }
    if (dil == QLatin1String("AZR")) {
        if constexpr (requires(G& g, double s, const QString& p) { g.SayiyiYaziyaCevirAzr(s, 2, p, p); })
            return Genel->SayiyiYaziyaCevirAzr(A.Sayi, 2, A.ParaSimge, A.KurusSimge);
        else
            return StandInWords(A.Sayi, A.ParaSimge, A.KurusSimge, Azerbaijani, false);
    }
    if constexpr (requires(G& g, double s, const QString& p) { g.SayiyiYaziyaCevirEng(s, 2, p, p); })
        return Genel->SayiyiYaziyaCevirEng(A.Sayi, 2, A.ParaSimge, A.KurusSimge);
    else
        return StandInWords(A.Sayi, A.ParaSimge, A.KurusSimge, English, true);
}

// ---- end of the stand-in

TYaziIleConverter& Converter() {
    static TYaziIleConverter converter;
    return converter;
}

QString Convert(const TYaziIleArgs& Args) {
    if (Converter())
        return Converter()(Args);
    // The layouts' designer window held its own general component, which is never there; the process-wide
    // one serves instead.
    if (!GlobalQzGenel)
        throw Exception(QStringLiteral("no general component"));
    return AmountInWords(GlobalQzGenel, Args);
}

bool IsString(const TQREvResult& R) {
    return R.Kind == TQREvResultType::resString;
}

} // namespace

TQREvResult TQREvReplaceFunction::Calculate() {
    try {
        if (ArgList.size() != 3 || !std::all_of(ArgList.begin(), ArgList.end(), IsString))
            return TQREvResult::Error();
        QString text = ArgList[0].StrResult;
        if (ArgList[1].StrResult.isEmpty())
            return TQREvResult::String(text); // nothing to look for: the text as it is
        return TQREvResult::String(text.replace(ArgList[1].StrResult, ArgList[2].StrResult, Qt::CaseSensitive));
    } catch (...) {
        return TQREvResult::Error();
    }
}

bool ReadYaziIleArgs(const std::vector<TQREvResult>& Args, TYaziIleArgs& Out) {
    if (Args.empty())
        return false;
    const TQREvResult& n = Args[0];
    switch (n.Kind) {
    case TQREvResultType::resInt:
        Out.Sayi = double(n.IntResult);
        break;
    case TQREvResultType::resDouble:
        Out.Sayi = n.DblResult;
        break;
    case TQREvResultType::resBool:
        Out.Sayi = 1;
        break;
    case TQREvResultType::resString: {
        QString text = n.StrResult;
        text.remove(u'.').replace(u',', u'.');
        if (!TryStrToFloat(text, Out.Sayi, InvariantFormatSettings()))
            return false;
        break;
    }
    default:
        return false;
    }
    if (Args.size() > 1 && IsString(Args[1]))
        Out.ParaSimge = Args[1].StrResult;
    if (Args.size() > 2 && IsString(Args[2]))
        Out.KurusSimge = Args[2].StrResult;
    if (Args.size() > 3 && IsString(Args[3]))
        Out.Dil = Args[3].StrResult;
    return true;
}

TQREvResult TQREvYaziIleFunction::Calculate() {
    try {
        TYaziIleArgs args;
        if (!ReadYaziIleArgs(ArgList, args))
            return TQREvResult::Error();
        return TQREvResult::String(Convert(args));
    } catch (...) {
        return TQREvResult::Error();
    }
}

void SetYaziIleConverter(TYaziIleConverter Value) {
    Converter() = std::move(Value);
}

void RegisterDizaynAnaFunctions() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QRGlobalEnvironment().AddFunction(QStringLiteral("LineBreak"), QStringLiteral("'\r\n'"));
    RegisterQRFunction([] { return std::make_unique<TQREvReplaceFunction>(); }, QStringLiteral("STRINGREPLACE"),
                       QStringLiteral("STRINGREPLACE(<INPUTVAL>, <OLDVAL>, <NEWVAL>)|StringReplace Function"),
                       QStringLiteral("KORVENTA"), QStringLiteral("5ZVV"));
    RegisterQRFunction([] { return std::make_unique<TQREvYaziIleFunction>(); }, QStringLiteral("YAZIILE"),
                       QStringLiteral("YAZIILE(<INPUTVAL>, <PARASIMGE>, <KURUSSIMGE>, <DIL>)|SayiyiYaziyaCevir Function"),
                       QStringLiteral("KORVENTA"), QStringLiteral("5ZVY"));
}

namespace {
// The registration runs when the unit is loaded, as the layouts expect it to be there from the start.
const bool gRegistered = (RegisterDizaynAnaFunctions(), true);
} // namespace
