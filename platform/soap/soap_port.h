#pragma once

// Base of the generated port proxies: writes the request envelope for an operation, posts it to the
// caller's URL and reads the reply (results, in-out parameters, headers, faults).

#include "platform/soap/recycler.h"
#include "platform/soap/soap_module.h"
#include "platform/soap/soap_transport.h"

#include <memory>
#include <string_view>
#include <vector>

class TSoapPort {
public:
    virtual ~TSoapPort();
    TSoapPort(const TSoapPort&) = delete;
    TSoapPort& operator=(const TSoapPort&) = delete;

    TSoapSettings& Settings() { return FSettings; }
    const TSoapSettings& Settings() const { return FSettings; }
    void SetTransport(std::shared_ptr<ISoapTransport> ATransport) { FTransport = std::move(ATransport); }

    // Headers sent with every call from now on; the header's class must be registered on the port.
    void AddHeader(std::unique_ptr<TSOAPHeader> AHeader);
    void ClearHeaders() { FHeaders.clear(); }
    // The registered headers the last reply carried.
    const std::vector<std::unique_ptr<TSOAPHeader>>& ReceivedHeaders() const { return FReceived; }

    // The envelope and SOAP action that a call of the operation would send (for tests and tools).
    TSoapHttpRequest BuildRequest(int AOperation, const void* const* AArgs) const;

protected:
    TSoapPort(const TPortDesc& ADesc, TSoapSettings ASettings);

    // AArgs: one entry per parameter. An object is passed as its pointer (may be null), a date, time or
    // decimal as a pointer to the value object, anything else as a pointer to its storage. AResult points
    // to the storage of the result's kind.
    void Invoke(int AOperation, const void* const* AArgs, void* AResult);

private:
    void WriteParam(class TSoapWriter& AWriter, const TParamDesc& AParam, const void* AArg,
                    const QString& AName, const QString& ANamespace) const;
    void ReadReply(int AOperation, TSoapHttpReply& AReply, const void* const* AArgs, void* AResult);
    const TPortInfo& Info() const;
    void Trace(TSoapTraceKind AKind, std::string_view AText) const;

    const TPortDesc& FDesc;
    TSoapSettings FSettings;
    std::shared_ptr<ISoapTransport> FTransport;
    std::vector<std::unique_ptr<TSOAPHeader>> FHeaders;
    std::vector<std::unique_ptr<TSOAPHeader>> FReceived;
};
