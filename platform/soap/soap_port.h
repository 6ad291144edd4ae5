#pragma once

// Base of the generated port proxies: writes the request envelope for an operation, posts it to the
// caller's URL and reads the reply (results, in-out parameters, headers, faults). A port may be shared by
// threads: what a call receives belongs to the calling thread, and what calls share is guarded. Each call
// works on the settings as they were when it started (a copy taken under the lock, shared by the calls
// until the settings change); a change made while calls run takes effect for the calls started after it.

#include "platform/soap/recycler.h"
#include "platform/soap/soap_module.h"
#include "platform/soap/soap_transport.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <vector>

// The settings of a port as a caller reads or changes them: each member through a reference taken while
// the port's settings lock is held, the lock kept while the view lives (`port.Settings().Url = url;`: to
// the end of the statement). Keep no reference past the view. The lock is the thread's own again: a
// statement that reads the view twice (`p.Settings().Url = p.Settings().Url + "/v2"`), or a call made
// while a kept view lives, goes on; other threads wait for the view to end.
template <class TSettings> class TSoapSettingsView {
    template <class T> using Ref = std::conditional_t<std::is_const_v<TSettings>, const T&, T&>;
    std::unique_lock<std::recursive_mutex> FLock; // first: taken before the references
    std::shared_ptr<const TSoapSettings>* FDrop;
    int* FOpen;

public:
    // ADrop: the copy the calls share, let go of as the view starts and ends (what it changed goes to the
    // calls after it); AOpen: the count of the views that may change the settings.
    TSoapSettingsView(std::recursive_mutex& ALock, TSettings& ASettings,
                      std::shared_ptr<const TSoapSettings>* ADrop = nullptr, int* AOpen = nullptr)
        : FLock(ALock), FDrop(ADrop), FOpen(AOpen), Url(ASettings.Url),
          ConnectTimeoutMs(ASettings.ConnectTimeoutMs), TimeoutMs(ASettings.TimeoutMs),
          Proxy(ASettings.Proxy), CAFile(ASettings.CAFile), MaxReplySize(ASettings.MaxReplySize),
          MaxDepth(ASettings.MaxDepth), OnTrace(ASettings.OnTrace) {
        static_assert(sizeof(TSoapSettings) == sizeof(TSoapSettingsFields),
                      "a member of TSoapSettings has no reference in its view");
        if (FDrop)
            FDrop->reset();
        if (FOpen)
            ++*FOpen;
    }
    ~TSoapSettingsView() {
        if (FDrop)
            FDrop->reset();
        if (FOpen)
            --*FOpen;
    }
    TSoapSettingsView(const TSoapSettingsView&) = delete;
    TSoapSettingsView& operator=(const TSoapSettingsView&) = delete;

    Ref<QString> Url;
    Ref<int> ConnectTimeoutMs;
    Ref<int> TimeoutMs;
    Ref<QString> Proxy;
    Ref<QString> CAFile;
    Ref<qint64> MaxReplySize;
    Ref<int> MaxDepth;
    Ref<std::function<void(TSoapTraceKind, const QString&)>> OnTrace;

private:
    // TSoapSettings's members in its order, to see that the view has one reference for each.
    struct TSoapSettingsFields {
        QString Url;
        int ConnectTimeoutMs;
        int TimeoutMs;
        QString Proxy;
        QString CAFile;
        qint64 MaxReplySize;
        int MaxDepth;
        std::function<void(TSoapTraceKind, const QString&)> OnTrace;
    };
};

class TSoapPort {
public:
    virtual ~TSoapPort();
    TSoapPort(const TSoapPort&) = delete;
    TSoapPort& operator=(const TSoapPort&) = delete;

    // Changing a member drops the copy the calls share: the next call takes a new one.
    TSoapSettingsView<TSoapSettings> Settings();
    TSoapSettingsView<const TSoapSettings> Settings() const { return {FSettingsLock, FSettings}; }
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
    TSoapHttpRequest BuildRequest(int AOperation, const void* const* AArgs,
                                  const TSoapSettings& ASettings) const;
    void ReadReply(int AOperation, const TSoapSettings& ASettings, TSoapHttpReply& AReply,
                   const void* const* AArgs, void* AResult);
    // The settings a call starts with.
    std::shared_ptr<const TSoapSettings> CallSettings() const;
    // Makes AHeaders the calling thread's received headers.
    void KeepReceived(std::vector<std::unique_ptr<TSOAPHeader>> AHeaders);
    const TPortInfo& Info() const;
    static void Trace(const TSoapSettings& ASettings, TSoapTraceKind AKind, std::string_view AText);

    // The headers a thread received, while that thread lives.
    struct TReceived {
        std::shared_ptr<const std::atomic<bool>> Ended; // the thread's end
        std::vector<std::unique_ptr<TSOAPHeader>> Headers;
    };

    const TPortDesc& FDesc;
    mutable std::recursive_mutex FSettingsLock; // FSettings, FShared and FOpenViews
    TSoapSettings FSettings;
    mutable std::shared_ptr<const TSoapSettings> FShared; // a copy of FSettings the calls share, or none
    int FOpenViews = 0;       // views that may change FSettings, on the thread holding the lock
    mutable std::mutex FLock; // the transport, the headers sent and those received
    std::shared_ptr<ISoapTransport> FTransport;
    std::vector<std::unique_ptr<TSOAPHeader>> FHeaders;
    std::map<uint64_t, TReceived> FReceived; // by thread
};
