#pragma once

// The pieces of Firebird's object API the Firebird client shares: the master interface, a status that
// turns a failed call into EDBEngineError, and owning references that release interfaces.

#include <QString>
#include <cfenv>
#include <firebird/Interface.h>
#include <utility>

namespace fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// Over one client call made for every row (a fetch, a blob's reads): the caller's floating-point exception
// flags are taken off for the call, with the x87 unit's traces of long double work, and given back after
// it, so that the caller's fetestexcept shows what it had; flags the call itself raises are dropped, as
// they are not the caller's. The rounding mode and the masks stay. The client library saves the
// environment on each call and, unless it finds the default one, sets the default and restores the saved
// one afterwards: two environment loads a call, about a tenth of a forward fetch, paid on every call after
// the first inexact result (making a time stamp into days gives one). Taking and giving back the flags
// costs a read and, where flags are set, a write of the SSE control register each way.
class TFloatFlagsKept {
public:
    TFloatFlagsKept() noexcept;
    ~TFloatFlagsKept();
    TFloatFlagsKept(const TFloatFlagsKept&) = delete;
    TFloatFlagsKept& operator=(const TFloatFlagsKept&) = delete;

private:
#if defined(__x86_64__)
    unsigned FCaller; // the six exception bits, of the SSE unit and the x87 unit together
#else
    fexcept_t FCaller;
#endif
};

// A status for one object's calls; Check raises EDBEngineError with the server's message (lines joined by
// CR LF), SQLCODE, SQLSTATE and GDS codes when the last call failed.
class TStatus {
public:
    TStatus();
    ~TStatus();
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &FWrapper; }
    Firebird::CheckStatusWrapper* Get() { return &FWrapper; }
    bool Failed() const { return (FWrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void Check() {
        if (Failed())
            Raise();
    }
    [[noreturn]] void Raise();

private:
    Firebird::IStatus* FStatus;
    Firebird::CheckStatusWrapper FWrapper;
};

// Owns one reference of an interface and releases it when it goes (unless it was handed over or ended,
// e.g. by commit, detach or close, which release it themselves).
template <typename T> class TRef {
public:
    TRef() = default;
    explicit TRef(T* p) : FPtr(p) {}
    ~TRef() { reset(); }
    TRef(TRef&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    TRef& operator=(TRef&& other) noexcept {
        if (this != &other) {
            reset();
            FPtr = std::exchange(other.FPtr, nullptr);
        }
        return *this;
    }
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;

    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    T* release() { return std::exchange(FPtr, nullptr); }
    void reset(T* p = nullptr) {
        if (FPtr)
            FPtr->release();
        FPtr = p;
    }

private:
    T* FPtr = nullptr;
};

// A parameter block made with the client library's builder, disposed when it goes.
class TParamBlock {
public:
    TParamBlock(TStatus& status, unsigned kind) : FStatus(status) {
        FBuilder = Util()->getXpbBuilder(&FStatus, kind, nullptr, 0);
        FStatus.Check();
    }
    ~TParamBlock() { FBuilder->dispose(); }
    TParamBlock(const TParamBlock&) = delete;
    TParamBlock& operator=(const TParamBlock&) = delete;
    void Tag(unsigned char tag) { FBuilder->insertTag(&FStatus, tag); }
    void Int(unsigned char tag, int value) { FBuilder->insertInt(&FStatus, tag, value); }
    void Text(unsigned char tag, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        FBuilder->insertString(&FStatus, tag, utf8.constData());
    }
    unsigned Length() { return FBuilder->getBufferLength(&FStatus); }
    const unsigned char* Buffer() { return FBuilder->getBuffer(&FStatus); }

private:
    TStatus& FStatus;
    Firebird::IXpbBuilder* FBuilder;
};

// A name or message the server sent, as Unicode: UTF-8, else (a session of a single-byte set) the system
// code page.
QString FromServer(const char* text);

} // namespace fb
