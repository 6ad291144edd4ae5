/*
 * Builds expression results of each kind and keeps two process-wide lookups, both matched by name
 * without regard to case: the function registry and the global environment of named expressions. A
 * registered factory makes a new function object for each calculation, which gets the arguments
 * and returns its result. The environment's Value strips quotes from constant texts.
 */
#include "ui/reports/qr_expression.h"

TQREvResult TQREvResult::Int(qint64 Value) {
    TQREvResult r;
    r.Kind = TQREvResultType::resInt;
    r.IntResult = Value;
    return r;
}

TQREvResult TQREvResult::Double(double Value) {
    TQREvResult r;
    r.Kind = TQREvResultType::resDouble;
    r.DblResult = Value;
    return r;
}

TQREvResult TQREvResult::String(const QString& Value) {
    TQREvResult r;
    r.Kind = TQREvResultType::resString;
    r.StrResult = Value;
    return r;
}

TQREvResult TQREvResult::Bool(bool Value) {
    TQREvResult r;
    r.Kind = TQREvResultType::resBool;
    r.BooResult = Value;
    return r;
}

TQREvResult TQREvResult::Error() {
    TQREvResult r;
    r.Kind = TQREvResultType::resError;
    r.StrResult = QStringLiteral("ERROR: ");
    return r;
}

namespace {
// Built on first call, so a registration made during static initialisation of another file still
// finds the vector constructed.
std::vector<TQRFunctionRegistration>& Registrations() {
    static std::vector<TQRFunctionRegistration> registrations;
    return registrations;
}
} // namespace

void RegisterQRFunction(const TQREvFunctionFactory& Create, const QString& Name, const QString& Description,
                        const QString& Vendor, const QString& ArgumentCode) {
    TQRFunctionRegistration entry{Name, Description, Vendor, ArgumentCode, Create};
    // A repeated name, e.g. "sum" after "SUM", overwrites the entry where it stands, so the order
    // of the list is kept.
    for (TQRFunctionRegistration& r : Registrations())
        if (r.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            r = std::move(entry);
            return;
        }
    Registrations().push_back(std::move(entry));
}

const TQRFunctionRegistration* FindQRFunction(const QString& Name) {
    for (const TQRFunctionRegistration& r : Registrations())
        if (r.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

const std::vector<TQRFunctionRegistration>& QRFunctionRegistrations() {
    return Registrations();
}

TQREvResult CalculateQRFunction(const QString& Name, std::vector<TQREvResult> Args) {
    const TQRFunctionRegistration* r = FindQRFunction(Name);
    // An unknown name and a registration without a factory both give the error result.
    if (!r || !r->Create)
        return TQREvResult::Error();
    // A fresh instance per call keeps one call's ArgList out of the next.
    std::unique_ptr<TQREvElementFunction> function = r->Create();
    function->ArgList = std::move(Args);
    return function->Calculate();
}

void TQREvEnvironment::AddFunction(const QString& Name, const QString& Expression) {
    for (auto& item : FItems)
        if (item.first.compare(Name, Qt::CaseInsensitive) == 0) {
            item.second = Expression;
            return;
        }
    FItems.emplace_back(Name, Expression);
}

QString TQREvEnvironment::Expression(const QString& Name) const {
    for (const auto& item : FItems)
        if (item.first.compare(Name, Qt::CaseInsensitive) == 0)
            return item.second;
    return {};
}

QString TQREvEnvironment::Value(const QString& Name) const {
    const QString e = Expression(Name);
    // Example: 'it''s' gives it's; a lone ' (size 1) fails the size check and comes back as it is.
    if (e.size() >= 2 && e.startsWith(u'\'') && e.endsWith(u'\''))
        return e.mid(1, e.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return e;
}

TQREvEnvironment& QRGlobalEnvironment() {
    static TQREvEnvironment environment;
    return environment;
}
