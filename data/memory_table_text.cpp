/*
 * Turns field values into single-line text for records stored as ini-style sections, and reads
 * them back. EncodeMemoryValue and DecodeMemoryValue convert one field, and MemoryRecordLines
 * writes one record. ParseMemoryTableText rebuilds the records from lines, which
 * ReadMemoryTableFile supplies from a UTF-8 file.
 */
#include "data/memory_table_text.h"

#include "data/db/field.h"
#include "platform/exception.h"
#include "platform/format_float.h"
#include "platform/format_settings.h"
#include "platform/string_list.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// Text values keep line breaks as "^M" and blanks as "^B", so that one value is one ini line.
QString EncodeText(QString Text) {
    // "\r\n" is replaced first so it becomes one ^M, not two: "a\r\nb c" gives "a^Mb^Bc". Blanks
    // are encoded because the parser trims every value, which would drop leading and trailing
    // ones.
    Text.replace(QLatin1String("\r\n"), QLatin1String("^M"))
        .replace(u'\r', QLatin1String("^M"))
        .replace(u'\n', QLatin1String("^M"))
        .remove(u'&')
        .replace(u' ', QLatin1String("^B"));
    return Text;
}

QString DecodeText(QString Text) {
    // Every ^M returns as "\r\n", so a lone "\n" comes back as "\r\n".
    return Text.replace(QLatin1String("^M"), QLatin1String("\r\n"))
        .replace(QLatin1String("^B"), QLatin1String(" "));
}

bool IsFloatOrCurrency(TFieldType Type) {
    return Type == TFieldType::ftFloat || Type == TFieldType::ftCurrency;
}

[[noreturn]] void Damaged(int Line, const QString& Text) {
    throw Exception(
        QStringLiteral("Bellek tablosu metni bozuk (satır %1): \"%2\"").arg(Line).arg(Text.left(80)));
}

} // namespace

QString EncodeMemoryValue(const TField& Field) {
    if (Field.IsNull())
        return {};
    const TFieldType type = Field.DataType();
    if (IsFloatOrCurrency(type))
        return Field.AsString().replace(FormatSettings().DecimalSeparator, u'.');
    if (type == TFieldType::ftBoolean)
        return Field.AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    if (IsDateTimeType(type))
        return FloatToStr(Field.AsDateTime(), InvariantFormatSettings());
    return EncodeText(Field.AsString());
}

// A boolean reads any text other than "1", empty included, as false; date-times are read with the
// same invariant settings used to write them.
void DecodeMemoryValue(TField& Field, const QString& Text) {
    const TFieldType type = Field.DataType();
    if (IsFloatOrCurrency(type))
        Field.SetAsString(QString(Text).replace(u'.', FormatSettings().DecimalSeparator));
    else if (type == TFieldType::ftBoolean)
        Field.SetAsBoolean(Text == QLatin1String("1"));
    else if (IsDateTimeType(type))
        Field.SetAsDateTime(StrToFloat(Text, InvariantFormatSettings()));
    else
        Field.SetAsString(DecodeText(Text));
}

QStringList MemoryRecordLines(const TMemoryRecordText& Record) {
    QStringList lines{u'[' + Record.Section + u']'};
    for (const auto& [name, value] : Record.Values)
        lines << name + u'=' + value;
    // The empty line separates this record from the next.
    lines << QString();
    return lines;
}

std::vector<TMemoryRecordText> ParseMemoryTableText(const QStringList& Lines) {
    std::vector<TMemoryRecordText> records;
    for (int i = 0; i < Lines.size(); ++i) {
        const QString line = Lines[i].trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[')) {
            // "[]" is rejected: a header needs at least one character between the brackets.
            if (!line.endsWith(u']') || line.size() < 3)
                Damaged(i + 1, Lines[i]);
            records.push_back({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A value line before any header, without '=', or starting with '=' raises an error with
        // the 1-based line number.
        if (records.empty() || equals <= 0)
            Damaged(i + 1, Lines[i]);
        // Split at the first '=', so a value may itself contain '='.
        records.back().Values.emplace_back(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return records;
}

QStringList ReadMemoryTableFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("\"%1\" okunamadı: %2").arg(FileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Invalid UTF-8 or a NUL character means the file is no text and raises an error.
    if (decoder.hasError() || text.contains(QChar(u'\0')))
        throw Exception(
            QStringLiteral("\"%1\" bir bellek tablosu metni değil (UTF-8 metin olmalı)").arg(FileName));
    TStringList lines;
    lines.SetText(text);
    return lines.ToStringList();
}
