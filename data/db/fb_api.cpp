#include "data/db/fb_api.h"

#include "data/db/db_error.h"
#include "platform/codepage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cfenv>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace fb {

#if defined(__x86_64__)
namespace {

// The environment the client library takes for the default one, captured the way it captures it.
const fenv_t& DefaultEnvironment() {
    static const fenv_t clean = [] {
        fenv_t saved, result;
        fegetenv(&saved);
        fesetenv(FE_DFL_ENV);
        fegetenv(&result);
        fesetenv(&saved);
        return result;
    }();
    return clean;
}

constexpr unsigned FlagBits = 0x3f; // the sticky exception bits, alike in MXCSR and the x87 status word

// Clears MXCSR's flags; returns those that were set.
unsigned TakeSseFlags() {
    const unsigned csr = _mm_getcsr();
    if (csr & FlagBits)
        _mm_setcsr(csr & ~FlagBits);
    return csr & FlagBits;
}

unsigned X87Flags() {
    unsigned short status = 0;
    asm volatile("fnstsw %0" : "=m"(status));
    return status & FlagBits;
}

// FNINIT clears the flags and the last-instruction fields but sets the default control word, so under
// another one only the flags are cleared.
void ResetX87() {
    constexpr unsigned short DefaultControl = 0x37f;
    unsigned short control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    if (control == DefaultControl)
        asm volatile("fninit");
    else
        asm volatile("fnclex");
}

} // namespace
#endif

// Out of line: at a call the x87 register stack is empty, so FNINIT drops nothing. Long double work leaves
// the x87 unit's flags set when a result was inexact, and its last-instruction fields set always; the flags
// are read on every call, the fields (a full environment store, what the library's own check costs) on
// every 64th, so exact long double work makes no more than 64 calls pay the library's two loads.
// The caller's x87 flags come back in MXCSR: fetestexcept reads both units' bits together, and the x87
// unit stays clean for the next call.
TFloatFlagsKept::TFloatFlagsKept() noexcept {
#if defined(__x86_64__)
    constexpr unsigned FullCheckEvery = 64;
    static thread_local unsigned calls = 0;
    FCaller = TakeSseFlags();
    if (const unsigned x87 = X87Flags()) {
        FCaller |= x87;
        ResetX87();
    } else if (++calls % FullCheckEvery == 0) {
        fenv_t now;
        fegetenv(&now);
        if (std::memcmp(&now, &DefaultEnvironment(), sizeof now) != 0)
            ResetX87();
    }
#else
    std::fegetexceptflag(&FCaller, FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
#endif
}

TFloatFlagsKept::~TFloatFlagsKept() {
#if defined(__x86_64__)
    const unsigned csr = _mm_getcsr();
    if ((csr & FlagBits) != FCaller)
        _mm_setcsr((csr & ~FlagBits) | FCaller);
    if (X87Flags())
        asm volatile("fnclex");
#else
    std::fesetexceptflag(&FCaller, FE_ALL_EXCEPT);
#endif
}

namespace {

TDBErrorKind KindOf(const std::vector<long>& codes, const QString& sqlState) {
    for (long code : codes) {
        switch (code) {
        case isc_unique_key_violation:
        case isc_no_dup:
            return TDBErrorKind::ekUKViolated;
        case isc_foreign_key:
            return TDBErrorKind::ekFKViolated;
        case isc_deadlock:
        case isc_lock_conflict:
        case isc_update_conflict:
        case isc_lock_timeout:
            return TDBErrorKind::ekRecordLocked;
        case isc_login:
            return TDBErrorKind::ekUserPwdInvalid;
        case isc_network_error:
        case isc_net_connect_err:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_conn_lost:
        case isc_lost_db_connection:
        case isc_shutdown:
        case isc_att_shutdown:
        case isc_io_error:
            return TDBErrorKind::ekServerGone;
        case isc_dsql_relation_err:
        case isc_dsql_field_err:
        case isc_dsql_procedure_err:
            return TDBErrorKind::ekObjNotExists;
        default:
            break;
        }
    }
    return ErrorKindFromSQLState(sqlState);
}

// The GDS codes of a status vector, walking over the arguments of each.
std::vector<long> GdsCodes(const ISC_STATUS* v) {
    std::vector<long> codes;
    while (v && *v != isc_arg_end) {
        const ISC_STATUS kind = *v++;
        switch (kind) {
        case isc_arg_gds:
            codes.push_back(static_cast<long>(*v++));
            break;
        case isc_arg_cstring:
            v += 2;
            break;
        default:
            ++v;
        }
    }
    return codes;
}

} // namespace

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util() {
    return Master()->getUtilInterface();
}

QString FromServer(const char* text) {
    if (!text)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8(QByteArrayView(text));
    // A session of a single-byte set sends its names and messages in it.
    return utf8.hasError() ? AnsiToUnicode(QByteArray(text)) : result;
}

TStatus::TStatus() : FStatus(Master()->getStatus()), FWrapper(FStatus) {}

TStatus::~TStatus() {
    FStatus->dispose();
}

void TStatus::Raise() {
    const ISC_STATUS* errors = FWrapper.getErrors();
    char buffer[4096];
    Util()->formatStatus(buffer, sizeof buffer, &FWrapper);
    QString message = FromServer(buffer);
    message.replace(QLatin1String("\n-"), QLatin1String("\r\n"));
    message.replace(QRegularExpression(QStringLiteral("(?<!\\r)\\n")), QStringLiteral("\r\n"));
    char state[6] = {};
    fb_sqlstate(state, errors);
    const QString sqlState = QString::fromLatin1(state);
    const std::vector<long> codes = GdsCodes(errors);
    const int sqlCode = static_cast<int>(isc_sqlcode(errors));
    FWrapper.clearException();
    throw EDBEngineError(message, KindOf(codes, sqlState), sqlCode, sqlState, codes);
}

} // namespace fb
