#pragma once

// Base of the generated port proxies: writes the request envelope for an operation, posts it to the
// caller's URL and reads the reply (results, in-out parameters, headers, faults). A port may be shared by
// threads: what a call receives belongs to the calling thread, and what calls share is guarded.

#include "platform/soap/recycler.h"
#include "platform/soap/soap_module.h"
#include "platform/soap/soap_transport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class TSoapPort {
public:
    virtual ~TSoapPort();
    TSoapPort(const TSoapPort&) = delete;
    TSoapPort& operator=(const TSoapPort&) = delete;

    TSoapSettings& Settings() { return FSettings; }
    const TSoapSettings& Settings() const { return FSettings; }
    void SetTransport(std::shared_ptr<ISoapTransport> ATransport);

    // Headers sent with every call from now on; the header's class must be registered on the port.
    void AddHeader(std::unique_ptr<TSOAPHeader> AHeader);
    void ClearHeaders();
    // The registered headers of the last reply the calling thread read on this port, a Fault's too; none
    // after a call whose reply could not be read. They stay until that thread's next call on the port.
    const std::vector<std::unique_ptr<TSOAPHeader>>& ReceivedHeaders() const;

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
    // Makes AHeaders the calling thread's received headers.
    void KeepReceived(std::vector<std::unique_ptr<TSOAPHeader>> AHeaders);
    const TPortInfo& Info() const;
    void Trace(TSoapTraceKind AKind, std::string_view AText) const;

    // The headers a thread received, while that thread lives.
    struct TReceived {
        std::weak_ptr<const void> Thread;
        std::vector<std::unique_ptr<TSOAPHeader>> Headers;
    };

    const TPortDesc& FDesc;
    TSoapSettings FSettings;
    mutable std::mutex FLock; // the transport, the headers sent and those received
    std::shared_ptr<ISoapTransport> FTransport;
    std::vector<std::unique_ptr<TSOAPHeader>> FHeaders;
    std::map<uint64_t, TReceived> FReceived; // by thread
};
