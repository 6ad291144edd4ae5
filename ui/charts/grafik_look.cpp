/*
 * Reads and writes the chart form's look as string values in one section of an in-memory INI file,
 * and supplies the captions of its three lists. Load goes through a small reader that changes a
 * field only when its key holds a usable value, so the defaults in TGrafikLook survive partial
 * files. Save writes every property back under the same control-named keys, with flags as TRUE or
 * FALSE and the font as one comma-separated value that Load splits again. Each caption list's
 * position is the index stored for its combo box.
 */
#include "ui/charts/grafik_look.h"

#include "platform/format_float.h"
#include "platform/ini_file.h"

#include <algorithm>

namespace {

// The font as the storage writes it: name, size, colour and style letters (B, I, U, S).
constexpr const char* FontKey = "FontDialog1.Font";

// Letters come in the fixed order B, I, U, S, so a bold italic font gives "BI" and a plain one
// gives an empty string.
QString StyleText(const QFont& Font) {
    QString style;
    if (Font.bold())
        style += u'B';
    if (Font.italic())
        style += u'I';
    if (Font.underline())
        style += u'U';
    if (Font.strikeOut())
        style += u'S';
    return style;
}

// Keeps references to the ini and the section name, so it must not outlive them; Load only uses it
// locally.
class TReader {
public:
    TReader(const TMemIniFile& Ini, const QString& Section) : FIni(Ini), FSection(Section) {}

    // Value changes only for a parsed number inside [Min, Max]; for example, Rota stored as "200"
    // against 270..360 keeps 360.
    void Int(const char* Key, int& Value, int Min, int Max) const {
        int read = 0;
        if (TryStrToInt(Text(Key), read) && read >= Min && read <= Max)
            Value = read;
    }
    // The result of ReadStorageBool is dropped on purpose: unrecognised text leaves Value as it
    // was.
    void Bool(const char* Key, bool& Value) const { ReadStorageBool(Text(Key), Value); }
    // A missing key reads as an empty string.
    QString Text(const char* Key) const {
        return FIni.ReadString(FSection, QString::fromLatin1(Key), QString());
    }

private:
    const TMemIniFile& FIni;
    const QString& FSection;
};

} // namespace

bool ReadStorageBool(const QString& Text, bool& Value) {
    // Trimming and upper-casing let " yes " count as true; on a false return, Value is untouched.
    const QString text = Text.trimmed().toUpper();
    if (text == QLatin1String("TRUE") || text == QLatin1String("YES") || text == QLatin1String("Y")) {
        Value = true;
        return true;
    }
    if (text == QLatin1String("FALSE") || text == QLatin1String("NO") || text == QLatin1String("N")) {
        Value = false;
        return true;
    }
    return false;
}

void TGrafikLook::Load(const TMemIniFile& Ini, const QString& Section) {
    const TReader read(Ini, Section);
    const QString font = read.Text(FontKey);
    if (!font.isEmpty()) {
        // Fields are positional, and parts.value gives an empty string for a missing one, so
        // "Arial,10" sets the family and size but keeps the colour.
        const QStringList parts = font.split(u',');
        if (!parts.value(0).trimmed().isEmpty())
            MarksFont.setFamily(parts.value(0).trimmed());
        int size = 0;
        // A size of zero or below keeps the current point size.
        if (TryStrToInt(parts.value(1).trimmed(), size) && size > 0)
            MarksFont.setPointSize(size);
        qint64 colour = 0;
        if (TryStrToInt64(parts.value(2).trimmed(), colour))
            MarksFontColor = TColor(colour);
        // Unlike the other fields, a missing or empty style field still applies, clearing all four
        // styles.
        const QString style = parts.value(3).trimmed().toUpper();
        MarksFont.setBold(style.contains(u'B'));
        MarksFont.setItalic(style.contains(u'I'));
        MarksFont.setUnderline(style.contains(u'U'));
        MarksFont.setStrikeOut(style.contains(u'S'));
    }
    qint64 back = 0;
    if (TryStrToInt64(read.Text("ColorDialog1.Color"), back))
        MarksBackColor = TColor(back);
    // The upper bound comes from the count, so the valid indices are 0..8.
    read.Int("ComboBox_GrafikTuru.ItemIndex", GrafikTuru, 0, GrafikTuruCount - 1);
    read.Bool("CheckBox3D.Checked", View3D);
    read.Int("ScrollBar1.Position", Percent3D, 1, 100);
    read.Int("ScrollBar2.Position", Rota, 270, 360);
    read.Bool("CheckBox1.Checked", LegendVisible);
    read.Int("ComboBox1.ItemIndex", LegendKonum, 0, 3);
    read.Bool("cbMarkVisible.Checked", MarksVisible);
    read.Bool("cbMarksTransparent.Checked", MarksTransparent);
    read.Int("ComboBox_MarksStyle.ItemIndex", MarksStyle, 0, MarksStyleCount - 1);
    read.Bool("CheckBoxCizgi.Checked", AxesHidden);
    read.Bool("CheckBoxCokRenkli.Checked", CokRenkli);
}

void TGrafikLook::Save(TMemIniFile& Ini, const QString& Section) const {
    auto write = [&](const char* Key, const QString& Value) {
        Ini.WriteString(Section, QString::fromLatin1(Key), Value);
    };
    auto flag = [](bool Value) { return Value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); };
    // The size is raised to at least 1 because QFont::pointSize returns -1 for a pixel-sized font,
    // and Load ignores sizes below 1.
    write(FontKey, QStringLiteral("%1,%2,%3,%4")
                       .arg(MarksFont.family())
                       .arg(std::max(MarksFont.pointSize(), 1))
                       .arg(qint64(MarksFontColor))
                       .arg(StyleText(MarksFont)));
    write("ColorDialog1.Color", QString::number(qint64(MarksBackColor)));
    write("ComboBox_GrafikTuru.ItemIndex", QString::number(GrafikTuru));
    write("CheckBox3D.Checked", flag(View3D));
    write("ScrollBar1.Position", QString::number(Percent3D));
    write("ScrollBar2.Position", QString::number(Rota));
    write("CheckBox1.Checked", flag(LegendVisible));
    write("ComboBox1.ItemIndex", QString::number(LegendKonum));
    write("cbMarkVisible.Checked", flag(MarksVisible));
    write("cbMarksTransparent.Checked", flag(MarksTransparent));
    write("ComboBox_MarksStyle.ItemIndex", QString::number(MarksStyle));
    write("CheckBoxCizgi.Checked", flag(AxesHidden));
    write("CheckBoxCokRenkli.Checked", flag(CokRenkli));
}

QStringList GrafikTuruItems() {
    return {QStringLiteral("Çizgi"),       QStringLiteral("Dikey Çubuk"), QStringLiteral("Yatay Çubuk"),
            QStringLiteral("Bölge"),       QStringLiteral("Nokta"),       QStringLiteral("Pasta"),
            QStringLiteral("Hızlı Çizgi"), QStringLiteral("Ok"),          QStringLiteral("Gantt")};
}

QStringList MarksStyleItems() {
    return {QStringLiteral("Değer"),           QStringLiteral("Yüzdelik"),
            QStringLiteral("Etiket"),          QStringLiteral("Etiket ve Yüzdelik"),
            QStringLiteral("Etiket ve Değer"), QStringLiteral("Aralık"),
            QStringLiteral("Toplam %"),        QStringLiteral("Etiket ve Toplam %"),
            QStringLiteral("X Koor. Değeri")};
}

QStringList LegendKonumItems() {
    return {QStringLiteral("Üstte"), QStringLiteral("Altta"), QStringLiteral("Sağda"),
            QStringLiteral("Solda")};
}
