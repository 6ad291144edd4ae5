#pragma once

// What went wrong in a download, in the terms a user can act on. The transport's own text (libcurl's,
// the system's) is for the error log; users see the sentence of the fault.

#include <QString>
#include <curl/curl.h>

enum class TTransferFault {
    None,
    NotFound,     // HTTP 404, 410
    Forbidden,    // HTTP 401, 403, 407
    ServerError,  // HTTP 5xx
    Rejected,     // any other HTTP error status
    HostNotFound, // the name does not resolve
    Refused,      // nobody listens, or the host cannot be reached
    TimedOut,     // no connection or no data within the time-outs
    Tls,          // handshake or certificate check failed
    Interrupted,  // the connection broke off during the transfer
    DiskFull,     // no space (or quota) left for the file
    FileError,    // the file could not be written or put in place
    Other
};

// A failed transfer: libcurl's result with the HTTP status of the reply (0 when there was none).
TTransferFault TransferFault(CURLcode ACode, long AHttpStatus);
// A failed file operation: the errno it left.
TTransferFault FileFault(int AErrno);
// The user's sentence for a fault, in Turkish (translate it like any other text); empty for None.
QString TransferFaultText(TTransferFault AFault);
