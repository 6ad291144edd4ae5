#pragma once

#include <QString>

// Conversions of spreadsheet files through a headless LibreOffice ("soffice"), for the formats the
// workbook library does not read or write itself (.xlsx, .ods, .csv, ...). Each conversion runs with a
// throw-away profile, so a running LibreOffice or the user's settings change nothing, and is bounded in
// time. The interface stays live while it runs.
class TQzOfficeConvert {
public:
    // The soffice program, or "" when LibreOffice is not installed.
    static QString Soffice();
    // Whether the workbook library handles the file itself: an .xls name, or a file that already holds a
    // BIFF8 workbook whatever its name.
    static bool IsNativeFile(const QString& FileName);
    // Whether a file of that name is written by the workbook library itself.
    static bool IsNativeName(const QString& FileName);
    // Converts Source into Target; the format follows Target's extension. Raises with a clear message
    // when LibreOffice is missing or the conversion fails.
    static void Convert(const QString& Source, const QString& Target);
    // What of a file (.xlsx, .ods, ...) the .xls format cannot hold, as LibreOffice reads the file: for
    // each sheet with a value, text or formula past row 65,536 or column IV, the rows and columns that
    // a conversion to .xls leaves out; empty when everything fits.
    static QString WhatXlsDrops(const QString& Source);

    // How long one conversion may take.
    static constexpr int TimeoutSeconds = 180;
};
