#pragma once

#include "foundation/net/utils_http.h"
#include "installer/brivan_api.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"
#include "tests/foundation/test_keys.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

// The HTTPS stand-in of the customer web service with test keys and its own certificate, switched
// between faults through a file and logging every request; the client points at it while it lives.
class WebServicePeer {
public:
    // Key1 of the test settings file: the live-service key.
    static inline const QString ServiceKey = QStringLiteral("5C1D0E3A-8B7F-4F7A-9E61-2D4B6A8C0F13");

    // ARows: JSON text of the version-list rows; empty for the peer's defaults.
    explicit WebServicePeer(const QByteArray& ARows = {}) {
        UseTestKeys(folder);
        const TestCertificate cert = MakeTestCertificate(folder.Path());
        SetFault(QStringLiteral("ok"));
        QStringList args{QStringLiteral("webservice"), QStringLiteral("--cert"), cert.Cert,
                         QStringLiteral("--certkey"), cert.Key, QStringLiteral("--key"), ServiceKey,
                         QStringLiteral("--fault-file"), FaultFile(), QStringLiteral("--log"), LogFile(),
                         QStringLiteral("--stall"), QStringLiteral("8")};
        if (!ARows.isEmpty())
            args << QStringLiteral("--rows") << folder.Write(QStringLiteral("rows.json"), ARows);
        peer = std::make_unique<PeerProcess>(args);
        THttpSettings http;
        http.CAFile = cert.Cert;
        http.ConnectTimeoutSec = 5;
        http.LowSpeedTimeSec = 5;
        TUtils::SetHttpSettings(http);
        const QString host = QStringLiteral("https://127.0.0.1:%1").arg(peer->Port());
        TBrivanApi::SetSettings({host, host, host, 10});
    }
    ~WebServicePeer() {
        TUtils::SetHttpSettings({});
        TBrivanApi::ResetSettings();
    }

    QString FaultFile() const { return folder.File(QStringLiteral("fault.txt")); }
    QString LogFile() const { return folder.File(QStringLiteral("requests.log")); }
    void SetFault(const QString& fault) const { folder.Write(QStringLiteral("fault.txt"), fault.toUtf8()); }
    std::vector<nlohmann::ordered_json> Requests() const {
        std::vector<nlohmann::ordered_json> lines;
        QFile f(LogFile());
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    lines.push_back(nlohmann::ordered_json::parse(line.toStdString()));
        return lines;
    }

    TempFolder folder;
    std::unique_ptr<PeerProcess> peer;
};
