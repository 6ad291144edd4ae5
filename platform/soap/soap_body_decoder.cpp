/*
 * Undoes a gzip or deflate content coding as a reply arrives in chunks, appending the decoded
 * bytes to a TSoapBody. Parse turns a header value into a coding, and the constructor opens zlib
 * for it. Each Write goes through Decode, which calls Inflate until the chunk is used up and
 * restarts zlib for each further gzip member. For deflate, a data error on the very first bytes
 * switches once to raw deflate. Finish must come after the last Write to refuse a cut-off stream
 * or stray trailing bytes; every failure raises ESOAPError through Bad.
 */
#include "platform/soap/soap_body_decoder.h"

#include "platform/soap/soap_error.h"

#include <QByteArray>
#include <algorithm>

namespace {

// Adding 16 to MAX_WBITS makes inflateInit2 expect a gzip header and trailer instead of a zlib
// one.
constexpr int GzipWindow = 16 + MAX_WBITS;

std::string_view Trimmed(std::string_view AText) {
    while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t'))
        AText.remove_prefix(1);
    // Trailing CR and LF go as well as blanks, so "gzip\r\n" still matches.
    while (!AText.empty() &&
           (AText.back() == ' ' || AText.back() == '\t' || AText.back() == '\r' || AText.back() == '\n'))
        AText.remove_suffix(1);
    return AText;
}

} // namespace

bool TSoapBodyDecoder::Parse(std::string_view AValue, TCoding& ACoding) {
    // Lowered so "GZIP" matches; an empty value counts as Identity.
    const QByteArray value = QByteArray(Trimmed(AValue).data(), qsizetype(Trimmed(AValue).size())).toLower();
    if (value.isEmpty() || value == "identity")
        ACoding = TCoding::Identity;
    else if (value == "gzip" || value == "x-gzip")
        ACoding = TCoding::Gzip;
    else if (value == "deflate")
        ACoding = TCoding::Deflate;
    else
        return false;
    return true;
}

// Identity opens no zlib stream, so FOpen stays false and the destructor has nothing to end.
TSoapBodyDecoder::TSoapBodyDecoder(TCoding ACoding, TSoapBody& ABody) : FCoding(ACoding), FBody(ABody) {
    if (FCoding != TCoding::Identity)
        Start(FCoding == TCoding::Gzip ? GzipWindow : MAX_WBITS);
}

TSoapBodyDecoder::~TSoapBodyDecoder() {
    if (FOpen)
        inflateEnd(&FStream);
}

void TSoapBodyDecoder::Start(int AWindowBits) {
    if (FOpen)
        inflateEnd(&FStream);
    // A fresh state for each new gzip member or the raw retry; FHead is left as it is.
    FStream = z_stream{};
    FOpen = inflateInit2(&FStream, AWindowBits) == Z_OK;
    if (!FOpen)
        throw ESOAPError(QStringLiteral("The reply's body cannot be decompressed: zlib failed to start"));
    FEnded = false;
    FStarted = false;
}

void TSoapBodyDecoder::Bad(const char* AWhat) const {
    throw ESOAPError(QStringLiteral("The reply's body is not valid %1 data: %2")
                         .arg(FCoding == TCoding::Gzip ? QStringLiteral("gzip") : QStringLiteral("deflate"),
                              QLatin1String(AWhat)));
}

void TSoapBodyDecoder::Write(const char* AData, size_t ASize) {
    if (FCoding == TCoding::Identity)
        return FBody.append(AData, ASize);
    // A zlib header is told from the start of a raw stream by its first two bytes together: a first
    // byte that comes alone waits for the second.
    if (FCoding == TCoding::Deflate && !FStarted && !FRawTried && (!FHead.empty() || ASize < 2)) {
        // Takes only the bytes still missing: with one byte held and 10 arriving, 1 is taken, the
        // pair is decoded, then the other 9.
        const size_t take = std::min<size_t>(ASize, 2 - FHead.size());
        FHead.append(AData, take);
        if (FHead.size() < 2)
            return;
        std::string head;
        head.swap(FHead);
        // The pair goes first on its own, so a data error there triggers the raw retry before the
        // rest is fed.
        Decode(head.data(), head.size());
        AData += take;
        ASize -= take;
    }
    Decode(AData, ASize);
}

void TSoapBodyDecoder::Decode(const char* AData, size_t ASize) {
    while (ASize > 0) {
        if (FEnded) {
            if (FCoding == TCoding::Deflate)
                Bad("bytes follow the end of the compressed stream");
            // Another gzip member, or junk after the last one: told apart by a member's magic bytes.
            const size_t take = std::min<size_t>(ASize, 2 - FHead.size());
            FHead.append(AData, take);
            AData += take;
            ASize -= take;
            if (FHead.size() < 2)
                return;
            if (FHead != "\x1f\x8b")
                Bad("bytes that are no gzip member follow its end");
            Start(GzipWindow);
            std::string head;
            head.swap(FHead);
            // The two magic bytes already read open the new member; the loop then goes on with the
            // rest.
            Inflate(head.data(), head.size());
            continue;
        }
        // avail_in is a uInt, so at most 2^30 bytes are fed per call.
        const size_t chunk = std::min<size_t>(ASize, size_t(1) << 30);
        Inflate(AData, chunk);
        // Bytes left unread after a member ends are handled in the next pass under FEnded.
        const size_t consumed = chunk - FStream.avail_in;
        // Without this check, no progress and no end would loop forever.
        if (consumed == 0 && !FEnded)
            Bad("it does not decompress");
        AData += consumed;
        ASize -= consumed;
    }
}

// Inflates AData until it is used up or the stream (a gzip member) ends; FStream.avail_in then tells how
// much of it is left.
void TSoapBodyDecoder::Inflate(const char* AData, size_t ASize) {
    char out[64 * 1024];
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData));
    FStream.avail_in = uInt(ASize);
    do {
        FStream.next_out = reinterpret_cast<Bytef*>(out);
        FStream.avail_out = sizeof(out);
        const int status = inflate(&FStream, Z_NO_FLUSH);
        // Only before any bytes decoded and only once, so the raw form gets exactly the same
        // input.
        if (status == Z_DATA_ERROR && FCoding == TCoding::Deflate && !FStarted && !FRawTried) {
            // Not zlib-wrapped: a raw deflate stream, as some servers send "deflate".
            FRawTried = true;
            Start(-MAX_WBITS);
            return Inflate(AData, ASize);
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            Bad(FStream.msg ? FStream.msg : "it does not decompress");
        // From here on the raw retry is closed, and Finish demands a stream end.
        FStarted = true;
        FBody.append(out, sizeof(out) - FStream.avail_out);
        if (status == Z_STREAM_END) {
            FEnded = true;
            return;
        }
        // inflate can go no further with this input; avail_in tells Decode what is left.
        if (status == Z_BUF_ERROR)
            return; // wants more input
    } while (FStream.avail_in > 0 || FStream.avail_out == 0);
}

void TSoapBodyDecoder::Finish() {
    if (FCoding == TCoding::Identity)
        return;
    // For deflate, a lone held byte means the reply stopped after its first byte.
    if ((!FEnded && FStarted) || (FCoding == TCoding::Deflate && !FHead.empty()))
        Bad("the reply ends before the compressed stream does");
    // For gzip, one byte after a member's end that never got its second.
    if (!FHead.empty())
        Bad("bytes that are no gzip member follow its end");
}
