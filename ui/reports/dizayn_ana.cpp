#include "ui/reports/dizayn_ana.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/format_float.h"
#include "platform/format_settings.h"

#include <QLocale>
#include <cmath>

namespace {

// Each run of words ("Binİkiyüzotuzdört") as one word with one capital: "Binikiyüzotuzdört". The runs
// are what stands before each " . " that is followed by the currency or sub-unit text.
QString TurkishWordCase(const QString& Text) {
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QString result;
    qsizetype from = 0;
    for (qsizetype dot = Text.indexOf(QLatin1String(" . ")); dot >= 0;
         dot = Text.indexOf(QLatin1String(" . "), from)) {
        // The run begins after the previous symbol's trailing blank (or at the start).
        const qsizetype start = result.isEmpty() ? from : Text.lastIndexOf(QLatin1Char(' '), dot - 1) + 1;
        const QString words = Text.mid(start, dot - start);
        result += Text.mid(from, start - from);
        result += words.isEmpty() ? words : turkish.toUpper(words.left(1)) + turkish.toLower(words.mid(1));
        result += QLatin1String(" . ");
        from = dot + 3;
    }
    return result + Text.mid(from);
}

// The amount in words with its sign ("Eksi", "mənfi", "minus") and a written zero, which the general
// component's routines leave out.
QString AmountInWords(TQzGenelCmp& Genel, const TYaziIleArgs& A) {
    const double amount = std::fabs(A.Sayi);
    QString words;
    if (A.Dil == QLatin1String("TR")) {
        words = TurkishWordCase(Genel.SayiyiYaziyaCevir(amount, 2, A.ParaSimge, A.KurusSimge));
        if (words.isEmpty())
            return QStringLiteral("Sıfır . ") + A.ParaSimge + QLatin1Char(' ');
        return A.Sayi < 0 ? QStringLiteral("Eksi ") + words : words;
    }
    if (A.Dil == QLatin1String("AZR")) {
        words = Genel.SayiyiYaziyaCevirAzr(amount, 2, A.ParaSimge, A.KurusSimge);
        if (words.isEmpty())
            return QStringLiteral("sıfır ") + A.ParaSimge;
        return A.Sayi < 0 ? QStringLiteral("mənfi ") + words : words;
    }
    // The English routine's plural looks at the signed amount; it gets the absolute one.
    words = Genel.SayiyiYaziyaCevirEng(amount, 2, A.ParaSimge, A.KurusSimge);
    if (words == QLatin1String("."))
        return QStringLiteral("zero ") + A.ParaSimge + QLatin1Char('.');
    return A.Sayi < 0 && !words.startsWith(QLatin1String("ERROR")) ? QStringLiteral("minus ") + words : words;
}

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
    return AmountInWords(*GlobalQzGenel, Args);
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
        return TQREvResult::String(
            text.replace(ArgList[1].StrResult, ArgList[2].StrResult, Qt::CaseSensitive));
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
    RegisterQRFunction([] { return std::make_unique<TQREvReplaceFunction>(); },
                       QStringLiteral("STRINGREPLACE"),
                       QStringLiteral("STRINGREPLACE(<INPUTVAL>, <OLDVAL>, <NEWVAL>)|StringReplace Function"),
                       QStringLiteral("KORVENTA"), QStringLiteral("5ZVV"));
    RegisterQRFunction(
        [] { return std::make_unique<TQREvYaziIleFunction>(); }, QStringLiteral("YAZIILE"),
        QStringLiteral("YAZIILE(<INPUTVAL>, <PARASIMGE>, <KURUSSIMGE>, <DIL>)|SayiyiYaziyaCevir Function"),
        QStringLiteral("KORVENTA"), QStringLiteral("5ZVY"));
}

namespace {
// The registration runs when the unit is loaded, as the layouts expect it to be there from the start.
const bool gRegistered = (RegisterDizaynAnaFunctions(), true);
} // namespace
