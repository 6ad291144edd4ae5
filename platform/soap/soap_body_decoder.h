#pragma once

#include "platform/soap/soap_body.h"

#include <QString>
#include <string>
#include <string_view>
#include <zlib.h>

// Undoes a reply's Content-Encoding as the bytes come, into its body: gzip (every member of a stream
// that holds several, as RFC 1952 allows), deflate (zlib-wrapped as the RFC says, or raw as some servers
// send it) or none. A body that does not decode raises ESOAPError naming what is wrong with it.
class TSoapBodyDecoder {
public:
    enum class TCoding { Identity, Gzip, Deflate };
    // The coding of a Content-Encoding value; false for one this decoder does not read.
    static bool Parse(std::string_view AValue, TCoding& ACoding);

    TSoapBodyDecoder(TCoding ACoding, TSoapBody& ABody);
    ~TSoapBodyDecoder();
    TSoapBodyDecoder(const TSoapBodyDecoder&) = delete;
    TSoapBodyDecoder& operator=(const TSoapBodyDecoder&) = delete;

    // Appends the decoded bytes of AData to the body.
    void Write(const char* AData, size_t ASize);
    // Checks that the compressed stream ended with the reply.
    void Finish();

private:
    void Start(int AWindowBits);
    void Decode(const char* AData, size_t ASize);
    void Inflate(const char* AData, size_t ASize);
    [[noreturn]] void Bad(const char* AWhat) const;

    TCoding FCoding;
    TSoapBody& FBody;
    z_stream FStream{};
    bool FOpen = false;     // FStream is initialised
    bool FEnded = false;    // the last stream or member ended
    bool FStarted = false;  // bytes of the current stream were given to inflate
    bool FRawTried = false; // deflate: the raw form was tried after the zlib one failed at once
    // gzip: the first bytes after a member, until it is known whether one follows; deflate: the first
    // byte, until the second comes
    std::string FHead;
};
