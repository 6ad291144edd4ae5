/*
 * Thin wrappers that give TQzGenelCmp math-script evaluation and fuzzy text scoring.
 * ExecuteMathScript records its result through MathScriptSonuc and reports syntax errors to the
 * user, while the two search methods delegate to TQzGenel, the list version passing QzUpperCase.
 */
#include "foundation/core/fuzzy_search.h"
#include "foundation/core/math_expression.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/string_list.h"

double TQzGenelCmp::ExecuteMathScript(const QString& AScript, double ADefault) {
    // The default is stored first, so a syntax or runtime error leaves ADefault as the result;
    // only meNone overwrites it with the computed value.
    MathScriptSonuc(ADefault);
    double value = ADefault;
    switch (::ExecuteMathScript(AScript, ADefault, value)) {
    case TMathError::meNone:
        MathScriptSonuc(value);
        break;
    case TMathError::meSyntax:
        // Only syntax errors show a message; runtime errors return silently.
        MesajBilgi(_(QStringLiteral("Hatalı işlem girişi.")), 1, nullptr);
        break;
    case TMathError::meRun:
        break;
    }
    return double(MathScriptDeger);
}

double TQzGenelCmp::StringSearchScoreBase(const QString& aSourceStr, const QString& aSearchStr) {
    return TQzGenel::StringSearchScoreBase(aSourceStr, aSearchStr);
}

void TQzGenelCmp::StringSearchScoreList(const TStringList& aSourceList, TStringList& aDestList,
                                        const QString& aSearchSt, double aMinScore, int aFirstLine) {
    TQzGenel::StringSearchScoreList(aSourceList, aDestList, aSearchSt, aMinScore, aFirstLine, &QzUpperCase);
}
