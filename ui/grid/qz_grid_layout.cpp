/*
 * Reads and writes the grid's column layout. Save gathers the columns into an in-memory ini, keeps
 * only the clean "name=value" lines of the old file, and writes once. Load first converts an
 * existing older ".ini" record file, and that conversion itself ends in Save. It then applies each
 * section whose name matches a field, inside BeginColumnsUpdate and EndColumnsUpdate. Rejected
 * values are gathered in FDropped and logged once. ColumnsMD5 and the tab-order pair work on their
 * own inputs and files.
 */
#include "ui/grid/qz_grid_layout.h"

#include "foundation/core/utils_log.h"
#include "platform/codepage.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/string_list.h"
#include "ui/grid/qz_grid_file.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

namespace {
// The section for the grid-wide values, fixed columns and row height. Every other section is named
// after a column's field.
const QString SelfGrid = QStringLiteral("SELFGRID");

bool HasIniExtension(const QString& FileName) {
    return ExtractFileExt(FileName) == QStringLiteral(".ini");
}

QString Flag(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// Colour texts that are no colour raise, as the platform's conversion does.
TColor ReadColor(const TMemIniFile& Ini, const QString& Section, const QString& Key, const QString& Default) {
    // The default is also a colour name, such as "clWindow", so a missing key goes through
    // IdentToColor too. In ReadColumn the exception is caught by Load and noted, and the rest of
    // that column is skipped.
    const QString text = Ini.ReadString(Section, Key, Default);
    TColor color = 0;
    if (!IdentToColor(text, color))
        throw EConvertError(QStringLiteral("'%1' is not a valid color value").arg(text));
    return color;
}

void SetStyle(QFont& Font, uint8_t Style) {
    // The bits are the record file's style byte: 1 bold, 2 italic, 4 underline, 8 strike-out. For
    // example, a style of 5 gives bold underlined text.
    Font.setBold(Style & 1);
    Font.setItalic(Style & 2);
    Font.setUnderline(Style & 4);
    Font.setStrikeOut(Style & 8);
}
} // namespace

// ---- the ini-style layout

void TQzGridLayout::Save(const QString& FileName) {
    // A blank name writes nothing and leaves every file untouched.
    if (FileName.trimmed().isEmpty())
        return;
    QString name = FileName;
    if (HasIniExtension(name)) {
        // The ".ini" is deleted before the ".agr" is written. This is how ConvertRecordFile, which
        // calls Save with the ".ini" name, removes the record file.
        QFile::remove(name);
        name = ChangeFileExt(name, QStringLiteral(".agr"));
    }
    // A file too large to be a layout is replaced by the grid's layout alone.
    TMemIniFile ini(SizeAllowed(name) ? name : QString(), TIniEncoding::Utf8Bom);
    ini.Rename(name, false);
    // Filtering runs before the column sections are written, so the sections this Save writes are
    // never filtered out.
    KeepCleanSections(ini);
    try {
        for (int i = 0; i < FGrid.GridColumns().Count(); ++i) {
            const TQzColumn& column = *FGrid.GridColumns().Items(i);
            // A column with a blank field name has no section name and is not saved.
            if (!column.FieldName().trimmed().isEmpty())
                WriteColumn(ini, column);
        }
        // The section is erased first, so it holds only these two keys and no stale ones from
        // earlier saves.
        ini.EraseSection(SelfGrid);
        ini.WriteInteger(SelfGrid, QStringLiteral("FIXEDCOLS"), FGrid.FixedCols());
        ini.WriteInteger(SelfGrid, QStringLiteral("ROWSHEIGHT"), FGrid.DefaultRowHeight());
    } catch (const std::exception&) {
        // What was gathered is written all the same.
    }
    // This also runs after an exception in the loop, so a partial layout is still written.
    ini.UpdateFile();
}

// Other sections of the file stay as they are, but only as "name=value" lines: what is not (a garbage
// file, binary noise, control characters such as NUL) is not written back. One pass over the lines.
void TQzGridLayout::KeepCleanSections(TMemIniFile& Ini) {
    // Rejects U+FFFD, the replacement character left by undecodable bytes, and any control
    // character.
    const auto clean = [](const QString& Text) {
        return std::none_of(Text.begin(), Text.end(),
                            [](QChar c) { return c == QChar(0xFFFD) || c.category() == QChar::Other_Control; });
    };
    QStringList kept;
    bool inClean = false;
    for (const QString& text : Ini.GetStrings()) {
        const QString line = text.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
            const QString section = line.mid(1, line.size() - 2);
            // An empty or unclean section header turns copying off until the next clean header, so
            // its keys are dropped with it.
            inClean = !section.isEmpty() && clean(section);
            if (inClean) {
                // A blank line separates sections, with none before the first.
                if (!kept.isEmpty())
                    kept << QString();
                kept << QLatin1Char('[') + section + QLatin1Char(']');
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const bool comment = line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
        // The condition eq > 0 needs a non-empty key, so lines such as "=x", lines with no '=',
        // and ';' or '#' comments are dropped. A kept line is normalised: "  WIDTH = 80 " becomes
        // "WIDTH=80".
        if (inClean && eq > 0 && !comment && clean(line))
            kept << line.left(eq).trimmed() + QLatin1Char('=') + line.mid(eq + 1).trimmed();
    }
    Ini.SetStrings(kept);
}

bool TQzGridLayout::SizeAllowed(const QString& FileName) {
    // QFileInfo gives a size of 0 for a missing file, so a missing file passes this check.
    const qint64 size = QFileInfo(FileName).size();
    if (size <= MaxFileSize)
        return true;
    TUtils::LogError(QStringLiteral("Tablo yerleşimi %1: dosya çok büyük (%2 bayt, en çok %3), okunmadı.")
                         .arg(FileName)
                         .arg(size)
                         .arg(MaxFileSize));
    return false;
}

void TQzGridLayout::WriteColumn(TMemIniFile& Ini, const TQzColumn& Column) {
    const QString section = Column.FieldName();
    const TQzColumnLook& look = Column.Look;
    // Erasing first leaves the section with exactly the keys written below.
    Ini.EraseSection(section);
    // INDEX is the column's place, and ReadColumn uses it to restore the column order.
    Ini.WriteInteger(section, QStringLiteral("INDEX"), Column.Index());
    Ini.WriteString(section, QStringLiteral("COLOR"), ColorToString(look.Color));
    Ini.WriteString(section, QStringLiteral("VISIBLE"), Flag(Column.Visible()));
    Ini.WriteInteger(section, QStringLiteral("WIDTH"), Column.Width());
    Ini.WriteString(section, QStringLiteral("FONT_NAME"), look.Font.family());
    Ini.WriteString(section, QStringLiteral("FONT_COLOR"), ColorToString(look.FontColor));
    Ini.WriteInteger(section, QStringLiteral("FONT_SIZE"), look.Font.pointSize());
    Ini.WriteString(section, QStringLiteral("FONT_BOLD"), Flag(look.Font.bold()));
    Ini.WriteString(section, QStringLiteral("FONT_ITALIC"), Flag(look.Font.italic()));
    Ini.WriteString(section, QStringLiteral("FONT_UNDERLINE"), Flag(look.Font.underline()));
    Ini.WriteString(section, QStringLiteral("FONT_STRIKEOUT"), Flag(look.Font.strikeOut()));
}

void TQzGridLayout::Load(const QString& FileName) {
    // An empty name falls back to the grid's per-user layout file name.
    QString name = FileName.trimmed().isEmpty() ? FGrid.GetIniFileNameUser() : FileName;
    if (name.trimmed().isEmpty())
        return;
    // Only an existing ".ini" is converted. Conversion ends in Save, which deletes it and writes
    // the ".agr".
    if (HasIniExtension(name) && QFileInfo::exists(name))
        ConvertRecordFile(name);
    // Whatever extension was given, the ".agr" of the same base name is the file that is read.
    name = ChangeFileExt(name, QStringLiteral(".agr"));
    if (!QFileInfo::exists(name) || !SizeAllowed(name))
        return; // a missing file is an empty layout
    // A name containing "_o.agr" is read as the designed layout, which neither clears nor fills
    // UserColVisible.
    const bool designed = name.contains(QStringLiteral("_o.agr"));
    // FDropped is cleared on each Load, so the log line reports only this file.
    FDropped.clear();
    FGrid.BeginColumnsUpdate();
    try {
        const TMemIniFile ini(name, TIniEncoding::Ansi);
        const QStringList sections = ini.ReadSections();
        if (!designed)
            FGrid.UserColVisible().Clear();
        // Sections are visited in file order, and a section's position i is its INDEX fallback.
        // Sections that match no field are skipped; this includes SELFGRID, which ReadSelfGrid
        // handles.
        for (int i = 0; i < sections.size(); ++i)
            if (TQzColumn* column = FGrid.GridColumns().FindField(sections[i])) {
                // A bad record is left where it failed; the good ones still apply.
                try {
                    ReadColumn(ini, sections[i], i, *column, designed);
                } catch (const std::exception& e) {
                    // One entry per failed column, holding the section name and the exception
                    // text.
                    FDropped << QStringLiteral("[%1] %2").arg(sections[i], QString::fromUtf8(e.what()));
                }
            }
        ReadSelfGrid(ini);
    } catch (const std::exception&) {
        // The grid keeps what was applied before the error.
    }
    // Reached after success and after a caught std::exception alike, so it pairs with
    // BeginColumnsUpdate.
    FGrid.EndColumnsUpdate();
    if (!FDropped.isEmpty())
        TUtils::LogError(QStringLiteral("Tablo yerleşimi %1: yok sayılan değerler: %2")
                             .arg(name, FDropped.join(QStringLiteral("; "))));
}

// A value of the file within its range, or the fallback with a note of what was dropped.
int TQzGridLayout::ReadRanged(const TMemIniFile& Ini, const QString& Section, const QString& Key,
                              int Fallback, int Low, int High) {
    // Example: a WIDTH of 20000 is outside 1..10000, so "[FIELD] WIDTH=20000" is noted and the
    // fallback, the current width, is returned.
    const int value = Ini.ReadInteger(Section, Key, Fallback);
    if (value >= Low && value <= High)
        return value;
    // The raw text is read again, so the note shows what the file held.
    FDropped << QStringLiteral("[%1] %2=%3").arg(Section, Key, Ini.ReadString(Section, Key, QString()));
    return Fallback;
}

void TQzGridLayout::ReadColumn(const TMemIniFile& Ini, const QString& Section, int Position,
                               TQzColumn& Column, bool Designed) {
    // Without an INDEX key, the section's position among all sections is used.
    const int index = Ini.ReadInteger(Section, QStringLiteral("INDEX"), Position);
    if (index != Column.Index())
        Column.SetIndex(index);
    TQzColumnLook& look = Column.Look;
    look.Color = ReadColor(Ini, Section, QStringLiteral("COLOR"), QStringLiteral("clWindow"));
    // A stored black background loads as the window colour.
    if (look.Color == clBlack)
        look.Color = clWindow;
    // Any non-zero value, or a missing key, makes the column visible.
    Column.SetVisible(Ini.ReadInteger(Section, QStringLiteral("VISIBLE"), 1) != 0);
    Column.SetWidth(ReadRanged(Ini, Section, QStringLiteral("WIDTH"), Column.Width(), 1, MaxColumnWidth));
    const QString family = Ini.ReadString(Section, QStringLiteral("FONT_NAME"), QStringLiteral("MS Sans Serif"));
    // A family longer than MaxFontName or containing a control character is rejected. The note
    // records only its length, not its text.
    const bool nameOk = family.size() <= MaxFontName &&
                        std::none_of(family.begin(), family.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (nameOk)
        look.Font.setFamily(family);
    else
        FDropped << QStringLiteral("[%1] FONT_NAME (%2 karakter)").arg(Section).arg(family.size());
    // Without the key the text keeps the window's text colour, so that it stays readable.
    look.FontColor = ReadColor(Ini, Section, QStringLiteral("FONT_COLOR"), QStringLiteral("clWindowText"));
    // A missing key gives 8. A value such as 0 or 500 is noted, and 8 is used.
    const int size = ReadRanged(Ini, Section, QStringLiteral("FONT_SIZE"), 8, 1, MaxFontSize);
    look.Font.setPointSize(size);
    // Only exactly 1 turns a style on, so values such as 2 leave it off.
    look.Font.setBold(Ini.ReadInteger(Section, QStringLiteral("FONT_BOLD"), 0) == 1);
    look.Font.setItalic(Ini.ReadInteger(Section, QStringLiteral("FONT_ITALIC"), 0) == 1);
    look.Font.setUnderline(Ini.ReadInteger(Section, QStringLiteral("FONT_UNDERLINE"), 0) == 1);
    look.Font.setStrikeOut(Ini.ReadInteger(Section, QStringLiteral("FONT_STRIKEOUT"), 0) == 1);
    // The visibility just applied is appended as "FIELD=1" or "FIELD=0". A column whose record
    // failed earlier never reaches this line.
    if (!Designed)
        FGrid.UserColVisible().Add(Column.FieldName() + QLatin1Char('=') + Flag(Column.Visible()));
}

void TQzGridLayout::ReadSelfGrid(const TMemIniFile& Ini) {
    if (!Ini.SectionExists(SelfGrid))
        return;
    // The upper bound of count - 1 keeps at least one column out of the fixed area. With no
    // columns, only 0 is accepted.
    FGrid.SetFixedCols(
        ReadRanged(Ini, SelfGrid, QStringLiteral("FIXEDCOLS"), 0, 0, std::max(FGrid.GridColumns().Count() - 1, 0)));
    const int height = Ini.ReadInteger(SelfGrid, QStringLiteral("ROWSHEIGHT"), 0);
    // A height above MaxRowHeight is noted and skipped. A zero or negative height is ignored
    // silently, and a height equal to the current one is not reapplied.
    if (height > MaxRowHeight)
        FDropped << QStringLiteral("[%1] ROWSHEIGHT=%2").arg(SelfGrid).arg(height);
    else if (height > 0 && height != FGrid.DefaultRowHeight())
        FGrid.SetDefaultRowHeight(height);
}

// ---- the older record file

void TQzGridLayout::ConvertRecordFile(const QString& FileName) {
    QFile file(FileName);
    // A file that cannot be opened is not applied, but Save still runs below.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        // The division is integer division. With 5 columns, 2460 or 2500 bytes both give 5 records
        // and are applied, with trailing bytes ignored; 2952 bytes gives 6, and the file is
        // deleted.
        if (bytes.size() / TQzGridFile::RecordSize != FGrid.GridColumns().Count()) {
            QFile::remove(FileName); // a file of another column set is dropped unread
        } else {
            try {
                // A failure while applying is swallowed, and Save records whatever was applied
                // before it.
                ApplyRecords(bytes);
            } catch (const std::exception&) {
            }
        }
    }
    // Saving under the ".ini" name deletes that file and writes the ".agr", so a record file is
    // converted only once.
    Save(FileName);
}

void TQzGridLayout::ApplyRecords(const QByteArray& Bytes) {
    FGrid.BeginColumnsUpdate();
    const int count = FGrid.GridColumns().Count();
    try {
        for (int place = 0; place < count; ++place)
            if (const auto record = TQzGridFile::Read(Bytes, place * TQzGridFile::RecordSize))
                ApplyRecord(place, *record);
    } catch (...) {
        // The update is ended before rethrowing, so BeginColumnsUpdate and EndColumnsUpdate stay
        // paired on failure.
        FGrid.EndColumnsUpdate();
        throw;
    }
    FGrid.EndColumnsUpdate();
}

// Record i describes the column at place i: the column of the record's field takes that place.
void TQzGridLayout::ApplyRecord(int Place, const TQzGridFile& Record) {
    // A record whose field is not in the grid changes nothing, and its place keeps whichever
    // column is already there.
    TQzColumn* column = FGrid.GridColumns().FindField(Record.ColumnFieldName);
    if (!column)
        return;
    column->SetIndex(Place);
    TQzColumnLook& look = column->Look;
    look.TitleFont.setFamily(Record.TitleFontName);
    // A size of 0 keeps the font's current point size; the same rule holds for the column font
    // below.
    if (Record.TitleFontSize > 0)
        look.TitleFont.setPointSize(Record.TitleFontSize);
    SetStyle(look.TitleFont, Record.TitleFontStyle);
    look.TitleFontColor = Record.TitleFontColor;
    look.TitleColor = Record.TitleColor;
    look.TitleCaption = Record.TitleCaption;
    look.Font.setFamily(Record.ColumnFontName);
    if (Record.ColumnFontSize > 0)
        look.Font.setPointSize(Record.ColumnFontSize);
    SetStyle(look.Font, Record.ColumnFontStyle);
    look.FontColor = Record.ColumnFontColor;
    // A stored colour of 0 loads as the window colour, as in ReadColumn.
    look.Color = Record.ColumnColor == 0 ? clWindow : Record.ColumnColor;
    column->SetWidth(Record.ColumnWidth);
    column->SetVisible(Record.ColumnVisible);
    look.ReadOnly = Record.ReadOnly;
    look.ButtonStyle = Record.ButtonStyle;
}

// ---- column hash and Enter order

QString TQzGridLayout::ColumnsMD5(const QStringList& FieldNames) {
    // The names are joined with no separator, so only the joined text counts: "AB","C" and
    // "A","BC" hash alike.
    const QByteArray bytes = UnicodeToAnsi(FieldNames.join(QString()));
    // toHex gives lower-case digits, and toUpper turns them into the 32 upper-case hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

void TQzGridLayout::ReadTabOrder(const QString& FileName, TStringList& Order, bool& On) {
    Order.Clear();
    On = false;
    // For a missing file or an empty name, the order is left empty and the switch stays off.
    if (FileName.isEmpty() || !QFileInfo::exists(FileName))
        return;
    Order.LoadFromFile(FileName, TTextEncoding::UTF8);
    if (Order.Count() == 0)
        return;
    // Only a first line of exactly "1" turns the switch on. That line is then removed, so Order
    // holds only field names.
    On = Order[0] == QStringLiteral("1");
    Order.Delete(0);
}

void TQzGridLayout::WriteTabOrder(const QString& FileName, bool On, const QStringList& FieldNames) {
    TStringList lines;
    // Writes the layout that ReadTabOrder reads: the switch line, then the names.
    lines.Add(Flag(On));
    lines.AddStrings(FieldNames);
    lines.SaveToFile(FileName, TTextEncoding::UTF8);
}
