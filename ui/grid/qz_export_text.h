#pragma once

#include <QString>

// How the grid's exports make a field's text safe for their formats.
class TQzExportText {
public:
    // A line break (CR LF, CR or LF) becomes one blank; every other character stays.
    static QString FoldLineBreaks(const QString& Text);
    // & < > and " as entities, for HTML and XML text and attribute values.
    static QString EscapeHtml(const QString& Text);
    // The text inside one CDATA section: "]]>" is split over two sections.
    static QString CData(const QString& Text);
    // An XML element name: characters a name may not hold become "_", and a name that may not start
    // as it does gets a leading "_".
    static QString ElementName(const QString& Name);
    // Whether a spreadsheet would take a text starting like this for a formula.
    static bool LooksLikeFormula(const QString& Text);
    // A text cell wrapped as a formula that yields the text ("=||text||", "||" inside doubled), so that
    // the spreadsheet shows it as it is; the file's quote step turns "||" into '"'.
    static QString WrapAsTextFormula(const QString& Text);
};
