/*
 * Runs one Firebird statement through the object API, moving parameter values into an input
 * message and output messages into row records. Prepare describes both messages as TColumn lists
 * with byte offsets. It may rebuild the output metadata so multi-byte CHAR columns arrive as
 * VARCHAR, then picks a decoding per column. Execute encodes the parameters, then either opens a
 * cursor for a select or executes and keeps the one output row as pending. Fetch hands out that
 * row or fetches the next, decoding each column and reading blobs in the transaction of the last
 * Execute. Prepare must come before Execute, and Execute before Fetch; every call shares one
 * status.
 */
#include "data/db/fb_command.h"

#include "data/db/db_error.h"
#include "data/db/fb_api.h"
#include "data/db/fb_charset.h"
#include "data/db/fb_connection.h"
#include "data/db/variants.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace Firebird;

namespace {

using enum TFieldType;

constexpr int DaysTo1899 = 15018;               // 1858-11-17, Firebird's day 0, to 1899-12-30
constexpr double TimeUnitsPerDay = 864000000.0; // ISC_TIME counts 1/10000 seconds

// How a value goes from the message into the record, worked out once for each column of a result.
enum class TDecode : uint8_t {
    Null,
    VaryingUtf8,
    // A CHAR received as VARCHAR by ReceivePaddedTextsAsVarying; it is cut to its declared
    // characters.
    VaryingPaddedUtf8,
    VaryingOther,
    VaryingBytes,
    // A UTF-8 CHAR left fixed (its byte width equals its characters); it is cut to its Chars
    // characters.
    FixedUtf8,
    FixedOther,
    FixedBytes,
    Short,
    Long,
    Int64,
    Float,
    Double,
    TimeStamp,
    Date,
    Time,
    Boolean,
    Blob
};

// One column or parameter as the message metadata describes it; Offset and NullOffset are byte
// positions in the message buffer.
struct TColumn {
    unsigned Type = 0;
    int SubType = 0;
    unsigned Length = 0;
    int Scale = 0;
    unsigned CharSet = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    // Declared characters: byte length over the bytes a character of the column's own set; UTF8
    // CHAR(10) has Length 40 and Chars 10.
    int Chars = 0;
    const TFbCharset* Set = nullptr; // texts: the set the value is in (nullptr: one the client cannot read)
    bool Padded = false;             // a fixed-width text the server sends as a varying one
    TDecode Decode = TDecode::Null;

    bool IsText() const {
        return Type == SQL_TEXT || Type == SQL_VARYING || (Type == SQL_BLOB && SubType == 1);
    }
    // An unreadable set fails only when a value of the column is encoded or decoded, not at
    // Prepare.
    const TFbCharset& TextSet() const {
        if (!Set)
            throw EDatabaseError(
                QStringLiteral("The Firebird character set number %1 is not supported").arg(CharSet));
        return *Set;
    }
};

// memcpy puts no alignment or aliasing demand on the message bytes.
template <typename T> T Read(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void Write(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The byte length of the first `chars` characters of UTF-8 text: CHAR values come padded with blanks to
// the full byte width of the column. A run of ASCII bytes (most codes) counts one character a byte,
// looked at eight at a time.
size_t Utf8Prefix(const unsigned char* p, size_t length, int chars) {
    // Each ASCII byte is one character, so the fast scan looks at no more than `chars` bytes.
    const size_t ascii = std::min(length, static_cast<size_t>(std::max(chars, 0)));
    size_t i = 0;
    for (uint64_t word = 0; i + 8 <= ascii; i += 8) {
        std::memcpy(&word, p + i, 8);
        // A word with a high bit stops the eight-byte scan; the byte loop then finds the exact
        // first non-ASCII byte.
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < ascii && p[i] < 0x80)
        ++i;
    // Steps by lead byte; "é" (C3 A9) then blanks with chars 2 gives i = 2, then 3: "é ".
    for (int n = static_cast<int>(i); i < length && n < chars; ++n) {
        const unsigned char c = p[i];
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    // A lead byte near the end can step past the data, so the result is clipped to its length.
    return std::min(i, length);
}

TFieldType DataTypeOf(const TColumn& c) {
    // Integer types with a negative scale are decimals, shown as BCD.
    const bool scaled = c.Scale < 0;
    switch (c.Type) {
    case SQL_TEXT:
        return c.CharSet == TFbCharset::OctetsId ? ftBytes : ftString;
    case SQL_VARYING:
        return c.CharSet == TFbCharset::OctetsId ? ftVarBytes : ftString;
    case SQL_SHORT:
        return scaled ? ftBCD : ftSmallint;
    case SQL_LONG:
        return scaled ? ftBCD : ftInteger;
    case SQL_INT64:
        return scaled ? ftBCD : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ftFloat;
    case SQL_TIMESTAMP:
        return ftTimeStamp;
    case SQL_TYPE_DATE:
        return ftDate;
    case SQL_TYPE_TIME:
        return ftTime;
    case SQL_BOOLEAN:
        return ftBoolean;
    case SQL_BLOB:
        return c.SubType == 1 ? ftMemo : ftBlob;
    default:
        return ftString;
    }
}

// Runs after ReceivePaddedTextsAsVarying, so the converted columns get VaryingPaddedUtf8.
TDecode DecodeOf(const TColumn& c) {
    const bool octets = c.CharSet == TFbCharset::OctetsId;
    const bool utf8 = c.Set && c.Set->IsUtf8();
    switch (c.Type) {
    case SQL_VARYING:
        return octets ? TDecode::VaryingBytes
               : utf8 ? (c.Padded ? TDecode::VaryingPaddedUtf8 : TDecode::VaryingUtf8)
                      : TDecode::VaryingOther;
    case SQL_TEXT:
        return octets ? TDecode::FixedBytes : utf8 ? TDecode::FixedUtf8 : TDecode::FixedOther;
    case SQL_SHORT:
        return TDecode::Short;
    case SQL_LONG:
        return TDecode::Long;
    case SQL_INT64:
        return TDecode::Int64;
    case SQL_FLOAT:
        return TDecode::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return TDecode::Double;
    case SQL_TIMESTAMP:
        return TDecode::TimeStamp;
    case SQL_TYPE_DATE:
        return TDecode::Date;
    case SQL_TYPE_TIME:
        return TDecode::Time;
    case SQL_BOOLEAN:
        return TDecode::Boolean;
    case SQL_BLOB:
        return TDecode::Blob;
    default:
        return TDecode::Null;
    }
}

[[noreturn]] void Truncation() {
    throw EDBEngineError(
        QStringLiteral(
            "arithmetic exception, numeric overflow, or string truncation\r\nstring right truncation"),
        TDBErrorKind::ekInvalidParams, -802, QStringLiteral("22001"),
        {isc_arith_except, isc_string_truncation});
}

[[noreturn]] void Overflow() {
    throw EDBEngineError(
        QStringLiteral(
            "arithmetic exception, numeric overflow, or string truncation\r\nnumeric value is out of range"),
        TDBErrorKind::ekInvalidParams, -802, QStringLiteral("22003"),
        {isc_arith_except, isc_numeric_out_of_range});
}

// A whole number for an integer column of the given scale (a negative scale counts decimals), exact for
// decimals, texts and whole numbers, rounded half away from zero.
int64_t ScaledValue(const QVariant& v, int scale) {
    // Whole numbers at scale 0 go straight through; anything fractional or textual goes through
    // BCD, so scale -2 asks for two decimals and 1.5 becomes 150.
    if (scale == 0 && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float &&
        v.typeId() != QMetaType::QString && !VarIsBcd(v))
        return VarToInt64(v);
    qint64 scaled = 0;
    // A value beyond a 64-bit integer after scaling raises the server-style overflow.
    if (!VarToBcd(v).TryScaled(-scale, scaled))
        Overflow();
    return scaled;
}

// A FLOAT as the shortest decimal that reads back as that float: 0.1, not 0.100000001490116.
double FloatAsDouble(float value) {
    if (!std::isfinite(value))
        return value;
    char text[32];
    // to_chars without a precision writes the shortest text that reads back as the same float;
    // from_chars then reads that text as a double.
    const auto written = std::to_chars(text, text + sizeof text, value);
    // Starts as the widened float, which stays if parsing fails.
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

// Before 1899-12-30 the day number is negative and the time of day is taken off it: -1.25 is 1899-12-29
// 06:00, so the fraction of such a day counts the other way.
void SplitDateTime(TDateTime dt, ISC_DATE& date, ISC_TIME& time) {
    // Truncates toward zero; -1.25 gives days -1 and ticks 0.25 × 864000000 = 216000000 (6:00), so
    // the date is 15017.
    double days = std::trunc(dt);
    int64_t ticks = std::llround(std::abs(dt - days) * TimeUnitsPerDay);
    // Rounding can reach a full day, e.g. 0.99999999999; the day then moves one further from zero
    // and the time becomes 0.
    if (ticks >= static_cast<int64_t>(TimeUnitsPerDay)) {
        ticks -= static_cast<int64_t>(TimeUnitsPerDay);
        days += dt < 0 ? -1 : 1;
    }
    date = static_cast<ISC_DATE>(days) + DaysTo1899;
    time = static_cast<ISC_TIME>(ticks);
}

TDateTime JoinDateTime(ISC_DATE date, ISC_TIME time) {
    const double days = static_cast<double>(static_cast<int64_t>(date) - DaysTo1899);
    const double fraction = time / TimeUnitsPerDay;
    // Undoes SplitDateTime: date 15017 at 6:00 gives -1 - 0.25 = -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

} // namespace

struct TFbCommand::TImpl {
    IAttachment* Attachment;
    std::shared_ptr<const TFbTextRules> Rules;
    // Reused by every SetOtherText call, so its capacity carries over from row to row.
    std::string Scratch; // a text on its way to UTF-8
    // Shared by every call the command makes; Check or Raise turns a failure into EDBEngineError.
    fb::TStatus Status;
    fb::TRef<IStatement> Statement;
    fb::TRef<IMessageMetadata> InMeta, OutMeta;
    fb::TRef<IResultSet> Cursor;
    std::vector<TColumn> In, Out;
    std::vector<uint64_t> InBuffer, OutBuffer; // 8-byte words keep every value aligned
    TFieldDefs Columns;
    unsigned Type = 0;
    // Set by Execute and used by blob reads and writes until the next Execute.
    ITransaction* Transaction = nullptr;
    bool HasCursor = false;
    // Execute with output fills OutBuffer itself; Fetch hands that row out once without fetching.
    bool PendingRow = false;
    // -1 before any Execute; 0 after a select opens its cursor.
    qint64 RowsAffected = -1;

    unsigned char* InBytes() { return reinterpret_cast<unsigned char*>(InBuffer.data()); }
    unsigned char* OutBytes() { return reinterpret_cast<unsigned char*>(OutBuffer.data()); }

    std::vector<TColumn> Describe(IMessageMetadata* meta, std::vector<uint64_t>& buffer, TFieldDefs* defs);
    void ReceivePaddedTextsAsVarying();
    void Encode(const TColumn& c, const TParamValue& p);
    void Decode(const TColumn& c, TRecordBuilder& row, int col);
    // Inline: most texts are in UTF-8, as the record keeps them.
    void SetText(const TColumn& c, TRecordBuilder& row, int col, const char* data, size_t length) {
        if (c.Set && c.Set->IsUtf8())
            row.SetText(col, data, length);
        else
            SetOtherText(c, row, col, data, length);
    }
    void SetOtherText(const TColumn& c, TRecordBuilder& row, int col, const char* data, size_t length);
    std::string ReadBlob(const ISC_QUAD& id);
    ISC_QUAD WriteBlob(const QByteArray& data);
    void CloseCursor();
};

std::vector<TColumn> TFbCommand::TImpl::Describe(IMessageMetadata* meta, std::vector<uint64_t>& buffer,
                                                 TFieldDefs* defs) {
    std::vector<TColumn> columns;
    if (!meta)
        return columns;
    CheckStatusWrapper* st = Status.Get();
    // The metadata calls in the loop go unchecked; the single Check after the message length
    // raises on a failed status.
    const unsigned count = meta->getCount(st);
    for (unsigned i = 0; i < count; ++i) {
        TColumn c;
        c.Type = meta->getType(st, i);
        c.SubType = meta->getSubType(st, i);
        c.Length = meta->getLength(st, i);
        c.Scale = meta->getScale(st, i);
        c.CharSet = meta->getCharSet(st, i);
        c.Offset = meta->getOffset(st, i);
        c.NullOffset = meta->getNullOffset(st, i);
        if (c.IsText())
            c.Set = Rules->Find(c.CharSet);
        // The width counts the bytes of the column's own set (NONE: one a character, whatever it is read as).
        const TFbCharset* own = c.CharSet ? TFbCharset::ById(c.CharSet) : nullptr;
        c.Chars = static_cast<int>(c.Length) / (own ? own->BytesPerChar() : 1);
        columns.push_back(c);
        if (!defs)
            continue;
        TFieldDef def;
        def.Name = fb::FromServer(meta->getAlias(st, i));
        def.BaseTable = fb::FromServer(meta->getRelation(st, i));
        // A base column is kept only with its table: a computed column has neither.
        def.BaseColumn = def.BaseTable.isEmpty() ? QString() : fb::FromServer(meta->getField(st, i));
        if (def.BaseColumn.isEmpty())
            def.BaseTable.clear();
        def.DataType = DataTypeOf(c);
        def.Required = !meta->isNullable(st, i);
        if (def.DataType == ftString || def.DataType == ftBytes || def.DataType == ftVarBytes)
            def.Size = c.CharSet == TFbCharset::OctetsId ? static_cast<int>(c.Length) : c.Chars;
        if (def.DataType == ftBCD) {
            def.Scale = -c.Scale;
            // Precision follows the width of the integer the value is stored in.
            def.Precision = c.Type == SQL_SHORT ? 4 : c.Type == SQL_LONG ? 9 : 18;
        }
        def.Storage = StorageOf(def.DataType, def.Scale);
        defs->push_back(def);
    }
    // Rounded up to whole 8-byte words: a 13-byte message takes 2 words.
    buffer.assign((meta->getMessageLength(st) + 7) / 8, 0);
    Status.Check();
    return columns;
}

// A CHAR column of a multi-byte set fills its message slot with blanks up to four bytes a character; the
// server casts it to VARCHAR of the same byte width with its value padded to the declared characters only,
// so the rows cross the wire (encrypted, decoded) at a fraction of the size. The value read is the same:
// its first Chars characters.
void TFbCommand::TImpl::ReceivePaddedTextsAsVarying() {
    // Only UTF-8 CHARs wider in bytes than in characters qualify, e.g. Length 40 for Chars 10.
    const auto padded = [](const TColumn& c) {
        return c.Type == SQL_TEXT && c.Set && c.Set->IsUtf8() && c.Length > static_cast<unsigned>(c.Chars);
    };
    if (std::none_of(Out.begin(), Out.end(), padded))
        return;
    CheckStatusWrapper* st = Status.Get();
    // The builder starts from the server's metadata, so every other column keeps its type.
    fb::TRef<IMetadataBuilder> builder(OutMeta->getBuilder(st));
    Status.Check();
    for (unsigned i = 0; i < Out.size(); ++i)
        if (padded(Out[i])) {
            builder->setType(st, i, SQL_VARYING);
            // Keeps the full byte width, so any value the server has fits.
            builder->setLength(st, i, Out[i].Length);
            Status.Check();
        }
    fb::TRef<IMessageMetadata> meta(builder->getMetadata(st));
    Status.Check();
    // Offsets of every column are read again, since the 2-byte length of a VARCHAR shifts the
    // columns after it.
    for (unsigned i = 0; i < Out.size(); ++i) {
        TColumn& c = Out[i];
        if (padded(c)) {
            c.Type = SQL_VARYING;
            c.Padded = true;
        }
        c.Offset = meta->getOffset(st, i);
        c.NullOffset = meta->getNullOffset(st, i);
    }
    // The buffer is sized for the new metadata, and OutMeta is replaced by it, as openCursor and
    // execute describe the message by OutMeta.
    OutBuffer.assign((meta->getMessageLength(st) + 7) / 8, 0);
    Status.Check();
    OutMeta = std::move(meta);
}

std::string TFbCommand::TImpl::ReadBlob(const ISC_QUAD& id) {
    const fb::TFloatFlagsKept kept; // three calls or more a value
    // Copied because openBlob takes a non-const id.
    ISC_QUAD blobId = id;
    fb::TRef<IBlob> blob(Attachment->openBlob(&Status, Transaction, &blobId, 0, nullptr));
    Status.Check();
    std::string data;
    char chunk[32768];
    for (;;) {
        unsigned length = 0;
        const int rc = blob->getSegment(&Status, sizeof chunk, chunk, &length);
        // RESULT_SEGMENT means the segment was longer than the chunk; its rest comes with the next
        // call.
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
            data.append(chunk, length);
        else if (rc == IStatus::RESULT_NO_DATA)
            break;
        else
            Status.Raise();
    }
    // On success close ends the blob, so release only drops the pointer; if close fails, Check
    // throws and the reference's destructor releases it.
    blob->close(&Status);
    Status.Check();
    blob.release();
    return data;
}

ISC_QUAD TFbCommand::TImpl::WriteBlob(const QByteArray& data) {
    ISC_QUAD id{};
    fb::TRef<IBlob> blob(Attachment->createBlob(&Status, Transaction, &id, 0, nullptr));
    Status.Check();
    // Written in segments of at most 32768 bytes; empty data makes an empty blob with no segments.
    for (qsizetype at = 0; at < data.size(); at += 32768) {
        const unsigned length = static_cast<unsigned>(std::min<qsizetype>(32768, data.size() - at));
        blob->putSegment(&Status, length, data.constData() + at);
        Status.Check();
    }
    blob->close(&Status);
    Status.Check();
    blob.release();
    return id;
}

void TFbCommand::TImpl::Encode(const TColumn& c, const TParamValue& param) {
    unsigned char* base = InBytes();
    unsigned char* p = base + c.Offset;
    const QVariant& v = param.Value;
    const bool null = VarIsNull(v);
    // The null flag is written for every parameter, -1 for null and 0 otherwise, before any value.
    Write<ISC_SHORT>(base + c.NullOffset, null ? -1 : 0);
    if (null)
        return;
    switch (c.Type) {
    case SQL_VARYING:
    case SQL_TEXT: {
        // A byte array sent to an OCTETS column passes as it is; anything else is converted into
        // the column's set, which throws for a character the set lacks.
        const QByteArray bytes = c.CharSet == TFbCharset::OctetsId && v.typeId() == QMetaType::QByteArray
                                     ? v.toByteArray()
                                     : c.TextSet().FromUnicode(VarToStr(v));
        // UTF-8 also limits characters: "abc" into a UTF8 VARCHAR(2) is 3 bytes of 8 but 3
        // characters of 2, so it raises truncation.
        if (bytes.size() > qsizetype(c.Length) ||
            (c.TextSet().IsUtf8() && QString::fromUtf8(bytes).toUcs4().size() > c.Chars))
            Truncation();
        if (c.Type == SQL_VARYING) {
            Write<uint16_t>(p, static_cast<uint16_t>(bytes.size()));
            std::memcpy(p + 2, bytes.constData(), static_cast<size_t>(bytes.size()));
        } else {
            // A CHAR is padded to its full byte width, with zeros for OCTETS and blanks otherwise.
            std::memset(p, c.CharSet == TFbCharset::OctetsId ? 0 : ' ', c.Length);
            std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        break;
    }
    case SQL_SHORT: {
        // The range is checked after scaling: 400.00 into NUMERIC(4,2) gives 40000, beyond 16
        // bits, and overflows.
        const int64_t value = ScaledValue(v, c.Scale);
        if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
            Overflow();
        Write<int16_t>(p, static_cast<int16_t>(value));
        break;
    }
    case SQL_LONG: {
        const int64_t value = ScaledValue(v, c.Scale);
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            Overflow();
        Write<int32_t>(p, static_cast<int32_t>(value));
        break;
    }
    case SQL_INT64:
        // ScaledValue already raises Overflow for anything beyond 64 bits, so no range check is
        // needed here.
        Write<int64_t>(p, ScaledValue(v, c.Scale));
        break;
    case SQL_FLOAT:
        Write<float>(p, static_cast<float>(VarToFloat(v)));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        Write<double>(p, VarToFloat(v));
        break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: {
        ISC_DATE date;
        ISC_TIME time;
        // DATE keeps only the day and TIME only the time of day.
        SplitDateTime(VarToDateTime(v), date, time);
        if (c.Type == SQL_TIMESTAMP)
            Write<ISC_TIMESTAMP>(p, ISC_TIMESTAMP{date, time});
        else if (c.Type == SQL_TYPE_DATE)
            Write<ISC_DATE>(p, date);
        else
            Write<ISC_TIME>(p, time);
        break;
    }
    case SQL_BOOLEAN:
        Write<FB_BOOLEAN>(p, VarToBool(v) ? FB_TRUE : FB_FALSE);
        break;
    case SQL_BLOB: {
        // A byte array goes in raw, a text blob in the column's set, and any other blob gets the
        // value's text as UTF-8.
        const bool bytes = v.typeId() == QMetaType::QByteArray;
        Write<ISC_QUAD>(p, WriteBlob(bytes        ? v.toByteArray()
                                     : c.IsText() ? c.TextSet().FromUnicode(VarToStr(v))
                                                  : VarToStr(v).toUtf8()));
        break;
    }
    default: // SQL_NULL: only the null flag counts
        break;
    }
}

void TFbCommand::TImpl::Decode(const TColumn& c, TRecordBuilder& row, int col) {
    const unsigned char* base = OutBytes();
    // A nonzero null flag means null; the value bytes are not read.
    if (Read<ISC_SHORT>(base + c.NullOffset)) {
        row.SetNull(col);
        return;
    }
    const unsigned char* p = base + c.Offset;
    const auto* text = reinterpret_cast<const char*>(p);
    switch (c.Decode) {
    case TDecode::VaryingUtf8:
        // A VARCHAR slot holds a 2-byte length, then the bytes.
        row.SetText(col, text + 2, Read<uint16_t>(p));
        break;
    case TDecode::VaryingPaddedUtf8:
        // The server pads these only to the declared characters, so cutting to Chars drops that
        // padding.
        row.SetText(col, text + 2, Utf8Prefix(p + 2, Read<uint16_t>(p), c.Chars));
        break;
    case TDecode::VaryingOther:
        SetOtherText(c, row, col, text + 2, Read<uint16_t>(p));
        break;
    case TDecode::VaryingBytes:
        row.SetBytes(col, p + 2, Read<uint16_t>(p));
        break;
    case TDecode::FixedUtf8:
        row.SetText(col, text, Utf8Prefix(p, c.Length, c.Chars));
        break;
    case TDecode::FixedOther:
        // Other sets keep the full CHAR width, trailing blanks included.
        SetOtherText(c, row, col, text, c.Length);
        break;
    case TDecode::FixedBytes:
        row.SetBytes(col, p, c.Length);
        break;
    case TDecode::Short:
        row.SetInt(col, Read<int16_t>(p));
        break;
    case TDecode::Long:
        row.SetInt(col, Read<int32_t>(p));
        break;
    case TDecode::Int64:
        row.SetInt(col, Read<int64_t>(p));
        break;
    case TDecode::Float:
        row.SetFloat(col, FloatAsDouble(Read<float>(p)));
        break;
    case TDecode::Double:
        row.SetFloat(col, Read<double>(p));
        break;
    case TDecode::TimeStamp: {
        const auto ts = Read<ISC_TIMESTAMP>(p);
        row.SetFloat(col, JoinDateTime(ts.timestamp_date, ts.timestamp_time));
        break;
    }
    case TDecode::Date:
        // Firebird day numbers count from its own day 0, so shifting by DaysTo1899 gives days
        // since 1899-12-30.
        row.SetFloat(col, static_cast<double>(Read<ISC_DATE>(p) - DaysTo1899));
        break;
    case TDecode::Time:
        row.SetFloat(col, Read<ISC_TIME>(p) / TimeUnitsPerDay);
        break;
    case TDecode::Boolean:
        row.SetInt(col, Read<FB_BOOLEAN>(p) ? 1 : 0);
        break;
    case TDecode::Blob: {
        // Each blob value is read in full during the fetch, in the transaction of the last
        // Execute.
        const std::string data = ReadBlob(Read<ISC_QUAD>(p));
        if (c.IsText())
            SetText(c, row, col, data.data(), data.size());
        else
            row.SetBytes(col, data.data(), data.size());
        break;
    }
    case TDecode::Null:
        row.SetNull(col);
        break;
    }
}

void TFbCommand::TImpl::SetOtherText(const TColumn& c, TRecordBuilder& row, int col, const char* data,
                                     size_t length) {
    // Throws for a set the client cannot read.
    const TFbCharset& set = c.TextSet();
    Scratch.clear();
    set.AppendUtf8(data, length, Scratch);
    row.SetText(col, Scratch.data(), Scratch.size());
}

void TFbCommand::TImpl::CloseCursor() {
    if (Cursor) {
        // Success ends the cursor, so release only drops the pointer; on failure the error is
        // cleared and the reference released, so closing never throws.
        Cursor->close(&Status);
        if (Status.Failed()) {
            Status.Get()->clearException();
            Cursor.reset();
        } else {
            Cursor.release();
        }
    }
    HasCursor = false;
    PendingRow = false;
}

TFbCommand::TFbCommand(IAttachment* attachment, std::shared_ptr<const TFbTextRules> rules)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->Attachment = attachment;
    FImpl->Rules = std::move(rules);
}

TFbCommand::~TFbCommand() {
    FImpl->CloseCursor();
    if (FImpl->Statement) {
        // As in CloseCursor: a freed statement is only let go, and a failed free is dropped by
        // releasing the reference.
        FImpl->Statement->free(&FImpl->Status);
        if (FImpl->Status.Failed())
            FImpl->Statement.reset();
        else
            FImpl->Statement.release();
    }
}

void TFbCommand::Prepare(IDriverTransaction* transaction, const QString& sql) {
    TImpl& d = *FImpl;
    // A cursor still open from the previous statement is closed before the statement is replaced.
    d.CloseCursor();
    // Statement text goes in the session's set, which throws for a character it lacks.
    const QByteArray text = d.Rules->Statement().FromUnicode(sql);
    d.Statement.reset(d.Attachment->prepare(&d.Status, FbTransactionOf(transaction),
                                            static_cast<unsigned>(text.size()), text.constData(),
                                            SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
    d.Status.Check();
    d.Type = d.Statement->getType(&d.Status);
    d.Status.Check();
    // Transaction control by SQL is refused, so transactions are started and ended only through
    // their own objects.
    if (d.Type == isc_info_sql_stmt_start_trans || d.Type == isc_info_sql_stmt_commit ||
        d.Type == isc_info_sql_stmt_rollback)
        throw EDatabaseError(QStringLiteral(
            "Transactions are started, committed and rolled back through the transaction, not by SQL"));
    d.InMeta.reset(d.Statement->getInputMetadata(&d.Status));
    d.Status.Check();
    d.OutMeta.reset(d.Statement->getOutputMetadata(&d.Status));
    d.Status.Check();
    // Cleared because Describe appends field definitions.
    d.Columns.clear();
    d.In = d.Describe(d.InMeta.get(), d.InBuffer, nullptr);
    d.Out = d.Describe(d.OutMeta.get(), d.OutBuffer, &d.Columns);
    // Must follow Describe of the output and come before DecodeOf, which reads the types it
    // changes.
    d.ReceivePaddedTextsAsVarying();
    for (TColumn& c : d.Out)
        c.Decode = DecodeOf(c);
}

int TFbCommand::ParamCount() const {
    return static_cast<int>(FImpl->In.size());
}

void TFbCommand::Execute(IDriverTransaction* transaction, const std::vector<TParamValue>& params) {
    TImpl& d = *FImpl;
    if (!d.Statement)
        throw EDatabaseError(QStringLiteral("The Firebird statement is not prepared"));
    d.CloseCursor();
    d.Transaction = FbTransactionOf(transaction);
    // Every parameter needs a value: 2 values for 3 parameters raises before anything is sent.
    if (params.size() != d.In.size())
        throw EDatabaseError(
            QStringLiteral("%1 parameter values for %2 parameters").arg(params.size()).arg(d.In.size()));
    for (size_t i = 0; i < params.size(); ++i)
        d.Encode(d.In[i], params[i]);
    // A statement without parameters passes no input buffer.
    void* in = d.In.empty() ? nullptr : d.InBytes();
    if (d.Type == isc_info_sql_stmt_select || d.Type == isc_info_sql_stmt_select_for_upd) {
        d.Cursor.reset(
            d.Statement->openCursor(&d.Status, d.Transaction, d.InMeta.get(), in, d.OutMeta.get(), 0));
        d.Status.Check();
        d.HasCursor = true;
        d.RowsAffected = 0;
        return;
    }
    // A statement with output (EXECUTE PROCEDURE, RETURNING) writes its one row into OutBuffer
    // during execute.
    const bool output = !d.Out.empty();
    d.Statement->execute(&d.Status, d.Transaction, d.InMeta.get(), in, output ? d.OutMeta.get() : nullptr,
                         output ? d.OutBytes() : nullptr);
    d.Status.Check();
    d.HasCursor = output;
    d.PendingRow = output;
    d.RowsAffected = static_cast<qint64>(d.Statement->getAffectedRecords(&d.Status));
    d.Status.Check();
}

bool TFbCommand::HasCursor() const {
    return FImpl->HasCursor;
}

bool TFbCommand::ReturnsRows() const {
    const TImpl& d = *FImpl;
    return d.Statement && (d.Type == isc_info_sql_stmt_select || d.Type == isc_info_sql_stmt_select_for_upd ||
                           !d.Out.empty());
}

const TFieldDefs& TFbCommand::Columns() const {
    return FImpl->Columns;
}

bool TFbCommand::Fetch(TRecordBuilder& row) {
    TImpl& d = *FImpl;
    // The row execute wrote is handed out once, with nothing fetched.
    if (d.PendingRow) {
        d.PendingRow = false;
    } else {
        // No cursor: the results ended, the statement had no rows, or the pending row was already
        // handed out.
        if (!d.Cursor)
            return false;
        int rc;
        {
            const fb::TFloatFlagsKept kept;
            rc = d.Cursor->fetchNext(&d.Status, d.OutBytes());
        }
        // The end of the rows closes the cursor, so HasCursor becomes false.
        if (rc == IStatus::RESULT_NO_DATA) {
            d.CloseCursor();
            return false;
        }
        if (rc != IStatus::RESULT_OK)
            d.Status.Raise();
    }
    for (size_t i = 0; i < d.Out.size(); ++i)
        d.Decode(d.Out[i], row, static_cast<int>(i));
    // After the pending row of an execute, HasCursor stays true while Out has columns; the next
    // Fetch returns false.
    if (!d.Cursor)
        d.HasCursor = !d.Out.empty();
    return true;
}

void TFbCommand::CloseCursor() {
    FImpl->CloseCursor();
}

qint64 TFbCommand::RowsAffected() const {
    return FImpl->RowsAffected;
}

// A select (also one that locks its rows) writes only through the procedures and functions it calls, which
// its type does not tell; every other statement, EXECUTE PROCEDURE and INSERT ... RETURNING among them, is
// taken to write.
TStatementWrites TFbCommand::Writes() const {
    const unsigned type = FImpl->Type;
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd
               ? TStatementWrites::swMaybe
               : TStatementWrites::swYes;
}
