/*
 * Talks to a Firebird server's service manager through the Firebird OO API. A session object
 * attaches with a user name and password in a service parameter block, answers single information
 * items and detaches when it goes out of scope. The probe only attaches and detaches, so any
 * failure comes out of the constructor as an exception. The root-folder query reads one item
 * through the same kind of session. The client version comes from the client library alone,
 * without a server.
 */
#include "data/db/fb_service.h"

#include "data/db/db_error.h"
#include "data/db/ending_signals.h"
#include "data/db/fb_api.h"

#include <QRegularExpression>
#include <ibase.h>

using namespace Firebird;

namespace {

// A service-manager session, detached when it goes.
class TServiceSession {
public:
    explicit TServiceSession(const TFbServiceLogin& Login) {
        fb::TParamBlock spb(FStatus, IXpbBuilder::SPB_ATTACH);
        spb.Text(isc_spb_user_name, Login.User);
        spb.Text(isc_spb_password, Login.Password);
        // Raises errors from building the parameter block before any connection is tried.
        FStatus.Check();
        const QByteArray name = QStringLiteral("%1/%2:service_mgr").arg(Login.Host).arg(Login.Port).toUtf8();
        fb::TRef<IProvider> provider(fb::Master()->getDispatcher());
        {
            const TKeepEndingSignals keep;
            FService.reset(
                provider->attachServiceManager(&FStatus, name.constData(), spb.Length(), spb.Buffer()));
        }
        FStatus.Check();
    }
    ~TServiceSession() {
        if (!FService)
            return;
        // A successful detach frees the interface itself, so the reference only gives up its
        // pointer. After a failure the reference drops it instead. Failed is asked rather than
        // Check, so a destructor never throws.
        FService->detach(&FStatus);
        if (FStatus.Failed())
            FService.reset();
        else
            FService.release();
    }
    TServiceSession(const TServiceSession&) = delete;
    TServiceSession& operator=(const TServiceSession&) = delete;

    // The text the service gives for one information item.
    QString QueryText(unsigned char Item) {
        const unsigned char items[] = {Item};
        unsigned char buffer[4096] = {};
        FService->query(&FStatus, 0, nullptr, sizeof items, items, sizeof buffer, buffer);
        FStatus.Check();
        if (buffer[0] != Item)
            throw EDatabaseError(QStringLiteral("Firebird servis yöneticisi beklenen bilgiyi vermedi"));
        // The reply is the item's tag, a two-byte little-endian length and the text. Bytes 0x10
        // 0x00 give 16. The check keeps the text inside the 4093 bytes after the header.
        const int length = buffer[1] | (buffer[2] << 8);
        if (length < 0 || length > int(sizeof buffer) - 3)
            throw EDatabaseError(QStringLiteral("Firebird servis yöneticisinin yanıtı okunamadı"));
        return QString::fromUtf8(reinterpret_cast<const char*>(buffer + 3), length);
    }

private:
    fb::TStatus FStatus;
    fb::TRef<IService> FService;
};

} // namespace

void FbServiceProbe(const TFbServiceLogin& Login) {
    TServiceSession session(Login);
}

QString FbServerRootFolder(const TFbServiceLogin& Login) {
    TServiceSession session(Login);
    QString folder = session.QueryText(isc_info_svc_get_env);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The client reports "LI-V6.3.11.33703 Firebird 3.0": an InterBase-style version whose release and build
// numbers are Firebird's, then Firebird's major and minor version.
QString FbClientVersion() {
    char text[256] = {};
    isc_get_client_version(text);
    const QString reported = QString::fromLatin1(text);
    static const QRegularExpression firebird(
        QStringLiteral("V\\d+\\.\\d+\\.(\\d+)\\.(\\d+)\\s+Firebird\\s+(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = firebird.match(reported);
    if (m.hasMatch())
        return QStringLiteral("%1.%2.%3.%4").arg(m.captured(3), m.captured(4), m.captured(1), m.captured(2));
    // Without the Firebird part, the first four-part number is taken as it stands; with none,
    // captured(0) gives an empty text.
    static const QRegularExpression version(QStringLiteral("\\d+\\.\\d+\\.\\d+\\.\\d+"));
    return version.match(reported).captured(0);
}
