/*
 * These helpers read the registration of the e-document modules as recorded call logs.
 * RegisterRecorded switches recording on and registers. ModuleNamed finds a module, Calls filters
 * its log by operation, ExpectOrderOfKinds checks the log's shape and CountTypes tallies the
 * registry by kind. Recording has to be on before the first registration in the process.
 */
#include "registration_log.h"

#include "edocument/edocument_modules.h"

#include <gtest/gtest.h>

namespace {

// A module registers once per process, so the logs are recorded from the start, whichever test of the
// suite registers first.
const bool GRecording = [] {
    TSoapModule::SetRecording(true);
    return true;
}();

} // namespace

void RegisterRecorded() {
    TSoapModule::SetRecording(true);
    RegisterEDocumentModules();
}

const TSoapModule& ModuleNamed(const QString& AName) {
    for (const TSoapModule* module : EDocumentModules())
        if (module->Name() == AName)
            return *module;
    // ADD_FAILURE marks the test failed but lets it run on. The static empty module gives a
    // reference to return, so callers read an empty log instead of crashing.
    ADD_FAILURE() << "no module " << AName.toStdString();
    static const TSoapModule none(QStringLiteral("none"));
    return none;
}

QStringList Calls(const TSoapModule& AModule, const QString& AOperation) {
    QStringList calls;
    for (const TRegistrationCall& call : AModule.CallLog())
        if (call.Operation == AOperation)
            calls << call.Text();
    return calls;
}

void ExpectOrderOfKinds(const TSoapModule& AModule) {
    SCOPED_TRACE(AModule.Name().toStdString());
    const QList<TRegistrationCall>& log = AModule.CallLog();
    // One pattern per step of the port's registration: the names allowed, '?' optional, '*' repeated.
    const QStringList port = {"RegisterInterface",         "RegisterDefaultSOAPAction|RegisterAllSOAPActions",
                              "RegisterReturnParamNames?", "RegisterInvokeOptions",
                              "RegisterInvokeOptions",     "RegisterExternalParamName*",
                              "RegisterHeaderClass*"};
    // i carries over between steps: each step takes its matching calls from where the previous one
    // stopped, so the two RegisterInvokeOptions steps take one call each.
    qsizetype i = 0;
    for (const QString& step : port) {
        const bool optional = step.endsWith(QLatin1Char('?')) || step.endsWith(QLatin1Char('*'));
        const bool repeated = step.endsWith(QLatin1Char('*'));
        const QStringList names = QString(step).remove(QLatin1Char('?')).remove(QLatin1Char('*')).split('|');
        int seen = 0;
        // A step stops at the first call it does not name. A step without '*' stops after one
        // match.
        for (; i < log.size() && names.contains(log[i].Operation) && (repeated || seen == 0); ++i)
            ++seen;
        // A required step must match exactly once. The message shows the call at i, where matching
        // stopped.
        EXPECT_TRUE(optional || seen == 1) << "call " << i << " is " << log.value(i).Text().toStdString();
    }
    // Each RegisterXSClass or RegisterXSInfo opens a type, and any other call must name that type
    // first, e.g. RegisterSerializeOptions(getAppRespRequestType, …) right after its class. A
    // leading non-type call is compared with an empty name and fails.
    QString lastType;
    for (; i < log.size(); ++i) {
        const TRegistrationCall& call = log[i];
        if (call.Operation == QLatin1String("RegisterXSClass") ||
            call.Operation == QLatin1String("RegisterXSInfo"))
            lastType = call.Args[0];
        else
            EXPECT_EQ(call.Args[0], lastType) << call.Text().toStdString() << " does not follow its type";
    }
}

TTypeCounts CountTypes(const TSoapModule& AModule) {
    TTypeCounts counts;
    for (const TTypeInfo* info : AModule.RemClassRegistry().Types()) {
        switch (info->Desc->Kind) {
        case TTypeKind::Array:
            ++counts.Arrays;
            break;
        case TTypeKind::Enumeration:
            ++counts.Enumerations;
            break;
        case TTypeKind::Simple:
            ++counts.Simple;
            break;
        // Anything that is not an array, enumeration or simple type counts as a class, fault and
        // header classes included.
        default:
            ++counts.Classes;
        }
        // Literal is counted apart from kind, so one type can add to both counts.
        counts.Literal += (info->Options & xoLiteralParam) ? 1 : 0;
    }
    return counts;
}

// Lets gtest print TTypeCounts readably when EXPECT_EQ on two counts fails.
void PrintTo(const TTypeCounts& ACounts, std::ostream* AOut) {
    *AOut << ACounts.Classes << " classes, " << ACounts.Arrays << " arrays, " << ACounts.Enumerations
          << " enumerations, " << ACounts.Simple << " simple, " << ACounts.Literal << " literal";
}
