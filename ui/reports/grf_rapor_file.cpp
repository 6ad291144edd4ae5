/*
 * Reads and writes graphic report definitions kept as values of an ini file's unnamed section.
 * ParseGrfRaporValue and FormatGrfRaporValue turn a TGrfRaporTanim into the stored comma-separated
 * text and back. TGrfRaporFile opens the file anew in each call; Write and Delete save at once
 * through UpdateFile.
 */
#include "ui/reports/grf_rapor_file.h"

#include "platform/format_float.h"
#include "platform/ini_file.h"

#include <QFileInfo>

namespace {
// The section with an empty name, where the values sit.
const QString ValueSection;
const QString AnalizKey = QStringLiteral("[ANALIZGUN]");

int NumberOr(const QString& Text, int Default) {
    return StrToIntDef(Text, Default);
}
} // namespace

QString GrfPiece(const QString& Text, int N, QChar Separator) {
    const QStringList pieces = Text.split(Separator);
    // GrfPiece("TUTAR=2=255", 2, '=') gives "2"; N of 0 or 4 gives an empty text.
    return N >= 1 && N <= pieces.size() ? pieces[N - 1].trimmed() : QString();
}

TGrfRaporTanim ParseGrfRaporValue(const QString& RaporAdi, const QString& Value) {
    TGrfRaporTanim tanim;
    tanim.RaporAdi = RaporAdi;
    const QStringList lines = Value.split(u',');
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // The analysis piece is recognised at any position, before the blank check.
        if (GrfPiece(line, 1, u'=') == AnalizKey) {
            tanim.AnalizTipi = NumberOr(GrfPiece(line, 2, u'='), -1);
            continue;
        }
        // Blank pieces are skipped, such as the one the double comma leaves.
        if (line.trimmed().isEmpty())
            continue;
        // The first piece reads "name=group field"; the name comes from RaporAdi instead.
        if (i == 0) {
            tanim.GrupFieldName = GrfPiece(line, 2, u'=');
            continue;
        }
        // "TUTAR=2=" gives kind 2 and colour 255, because an empty colour takes the default.
        tanim.Degerler.push_back({GrfPiece(line, 1, u'='), NumberOr(GrfPiece(line, 2, u'='), 1),
                                  NumberOr(GrfPiece(line, 3, u'='), 255)});
    }
    return tanim;
}

QString FormatGrfRaporValue(const TGrfRaporTanim& Tanim) {
    QString values;
    for (const TGrfRaporDeger& d : Tanim.Degerler)
        values += QStringLiteral("%1=%2=%3,").arg(d.FieldName).arg(d.IslemTuru).arg(d.Color);
    // Report "A" grouped by "TARIH", with one sum of "TUTAR" in colour 255 and type 2, gives
    // "A=TARIH,TUTAR=1=255,,[ANALIZGUN]=2". The loop's last comma plus the format's comma make the
    // double comma. With no values the text is "A=TARIH,,[ANALIZGUN]=2".
    return QStringLiteral("%1=%2,%3,%4=%5")
        .arg(Tanim.RaporAdi, Tanim.GrupFieldName, values, AnalizKey)
        .arg(Tanim.AnalizTipi);
}

bool GrfRaporAdiGecerli(const QString& Name) {
    const QString name = Name.trimmed();
    // ".." is refused anywhere in the name, not only as a whole path part.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u'=' || c == u'[' || c == u']' || c == u'\r' || c == u'\n')
            return false;
    return true;
}

QStringList TGrfRaporFile::RaporAdlari() const {
    QStringList names;
    // A missing file gives no names, without creating the file.
    if (!QFileInfo::exists(FFileName))
        return names;
    const TMemIniFile ini(FFileName);
    for (const QString& key : ini.ReadSection(ValueSection))
        if (!key.trimmed().isEmpty() && !ini.ReadString(ValueSection, key, QString()).isEmpty())
            names << GrfPiece(key, 1, u'=');
    return names;
}

QString TGrfRaporFile::Value(const QString& RaporAdi) const {
    if (!QFileInfo::exists(FFileName))
        return {};
    return TMemIniFile(FFileName).ReadString(ValueSection, RaporAdi, QString());
}

void TGrfRaporFile::Write(const QString& OncekiAdi, const TGrfRaporTanim& Tanim) const {
    TMemIniFile ini(FFileName);
    // The old key goes first, so a renamed report leaves no old line behind. Under the same name,
    // WriteString overwrites the line.
    if (!OncekiAdi.isEmpty())
        ini.DeleteKey(ValueSection, OncekiAdi);
    ini.WriteString(ValueSection, Tanim.RaporAdi, FormatGrfRaporValue(Tanim));
    ini.UpdateFile();
}

void TGrfRaporFile::Delete(const QString& RaporAdi) const {
    if (!QFileInfo::exists(FFileName))
        return;
    TMemIniFile ini(FFileName);
    ini.DeleteKey(ValueSection, RaporAdi);
    ini.UpdateFile();
}
