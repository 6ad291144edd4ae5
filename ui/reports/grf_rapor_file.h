#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The graphic report definitions of one grid: a plain ini file whose values sit in the section with an
// empty name ("[]"), one key per report. A value reads
//     <report name>=<group field>,<field>=<1 sum|2 count>=<colour>,...,,[ANALIZGUN]=<analysis type>
// and the double comma before "[ANALIZGUN]" is always written.

// One value column of a saved report.
struct TGrfRaporDeger {
    QString FieldName;
    int IslemTuru = 1; // 1 sum, 2 count
    int Color = 255;
};

// A report as its line in the file holds it.
struct TGrfRaporTanim {
    QString RaporAdi;
    QString GrupFieldName;
    std::vector<TGrfRaporDeger> Degerler;
    int AnalizTipi = -1;
};

// The n-th piece (from 1) of a text split at a character, trimmed; empty past the last one.
QString GrfPiece(const QString& Text, int N, QChar Separator);

// Reads a stored value; texts that are no numbers take -1 (analysis), 1 (kind) and 255 (colour).
TGrfRaporTanim ParseGrfRaporValue(const QString& RaporAdi, const QString& Value);
// The value a report is stored with.
QString FormatGrfRaporValue(const TGrfRaporTanim& Tanim);

// A report name names a key of the ini file and a chart look file beside it: it may not be blank, leave
// its folder or break the file (no "/", "\", "..", "=", "[", "]", no line break).
bool GrfRaporAdiGecerli(const QString& Name);

// The report file as the report object and the design panel use it.
class TGrfRaporFile {
public:
    explicit TGrfRaporFile(QString FileName) : FFileName(std::move(FileName)) {}
    const QString& FileName() const { return FFileName; }
    // The names of the reports whose key and value are not blank, in file order (the key's first
    // "="-piece).
    QStringList RaporAdlari() const;
    // The stored value of a report; empty when the file or the key is missing.
    QString Value(const QString& RaporAdi) const;
    // Writes the report under its name, after deleting the key of its previous name.
    void Write(const QString& OncekiAdi, const TGrfRaporTanim& Tanim) const;
    void Delete(const QString& RaporAdi) const;

private:
    QString FFileName;
};
