/*
 * Maps a failed transfer or file operation onto a fault the user can act on, and each fault onto
 * its Turkish sentence. libcurl results are sorted by group, an HTTP error status is sorted
 * further by HttpFault, and errno values by whether they mean no space is left.
 */
#include "foundation/net/transfer_fault.h"

#include <cerrno>

namespace {

// Reached only through CURLE_HTTP_RETURNED_ERROR. A 503 gives ServerError and a 410 gives
// NotFound; a status matching none of the listed ones, such as 400 or 429, falls to Rejected.
TTransferFault HttpFault(long AStatus) {
    if (AStatus == 404 || AStatus == 410)
        return TTransferFault::NotFound;
    if (AStatus == 401 || AStatus == 403 || AStatus == 407)
        return TTransferFault::Forbidden;
    if (AStatus >= 500 && AStatus < 600)
        return TTransferFault::ServerError;
    return TTransferFault::Rejected;
}

} // namespace

TTransferFault TransferFault(CURLcode ACode, long AHttpStatus) {
    switch (ACode) {
    case CURLE_OK:
        return TTransferFault::None;
    // libcurl returns this only when the request asked it to fail on an HTTP error status
    // (CURLOPT_FAILONERROR), as WebExchange and HttpGet do; the status then decides the fault.
    case CURLE_HTTP_RETURNED_ERROR:
        return HttpFault(AHttpStatus);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TTransferFault::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return TTransferFault::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return TTransferFault::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return TTransferFault::Tls;
    // These break off an exchange already under way, so the user is told the connection dropped
    // rather than that it never came up.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return TTransferFault::Interrupted;
    case CURLE_WRITE_ERROR:
        return TTransferFault::FileError;
    default:
        return TTransferFault::Other;
    }
}

// EDQUOT and EFBIG count as a full disk too; every other errno, 0 included, gives FileError.
TTransferFault FileFault(int AErrno) {
    return AErrno == ENOSPC || AErrno == EDQUOT || AErrno == EFBIG ? TTransferFault::DiskFull
                                                                   : TTransferFault::FileError;
}

QString TransferFaultText(TTransferFault AFault) {
    switch (AFault) {
    case TTransferFault::None:
        return {};
    case TTransferFault::NotFound:
        return QStringLiteral("Kurulum dosyası sunucuda bulunamadı.");
    case TTransferFault::Forbidden:
        return QStringLiteral("Sunucu dosyaya erişim izni vermedi.");
    case TTransferFault::ServerError:
        return QStringLiteral("Sunucuda bir hata oluştu; lütfen daha sonra tekrar deneyiniz.");
    case TTransferFault::Rejected:
        return QStringLiteral("Sunucu dosya isteğini geri çevirdi.");
    case TTransferFault::HostNotFound:
        return QStringLiteral("Sunucunun adresi bulunamadı; adresi ve ağ bağlantınızı kontrol ediniz.");
    case TTransferFault::Refused:
        return QStringLiteral(
            "Sunucuya bağlanılamadı; sunucunun çalıştığını ve ağ bağlantınızı kontrol ediniz.");
    case TTransferFault::TimedOut:
        return QStringLiteral("Sunucu zamanında yanıt vermedi; lütfen daha sonra tekrar deneyiniz.");
    case TTransferFault::Tls:
        return QStringLiteral("Sunucuyla güvenli bağlantı kurulamadı; sunucunun sertifikası doğrulanamadı "
                              "veya bağlantı güvenli değil.");
    case TTransferFault::Interrupted:
        return QStringLiteral("Sunucuyla bağlantı indirme sırasında kesildi.");
    case TTransferFault::DiskFull:
        return QStringLiteral("Diskte yeterli boş alan yok.");
    case TTransferFault::FileError:
        return QStringLiteral("İndirilen dosya diske yazılamadı.");
    // Other, and any value outside the listed enumerators, falls through to the general sentence
    // below.
    case TTransferFault::Other:
        break;
    }
    return QStringLiteral("Dosya indirilemedi.");
}
