#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// What the report layouts' expression language offers besides its own functions: named values in the
// global environment and functions registered with their description, vendor and argument code. There
// is no report engine here; the registry and the functions are what report layouts would call.

enum class TQREvResultType { resInt, resDouble, resString, resBool, resError };

// A value of an expression: its kind and the value of that kind.
struct TQREvResult {
    TQREvResultType Kind = TQREvResultType::resError;
    qint64 IntResult = 0;
    double DblResult = 0;
    QString StrResult;
    bool BooResult = false;

    static TQREvResult Int(qint64 Value);
    static TQREvResult Double(double Value);
    static TQREvResult String(const QString& Value);
    static TQREvResult Bool(bool Value);
    // The error result: its text is "ERROR: ".
    static TQREvResult Error();
};

// A function of the expression language: the evaluator hands it its arguments and asks for the result.
class TQREvElementFunction {
public:
    virtual ~TQREvElementFunction() = default;
    std::vector<TQREvResult> ArgList;
    virtual TQREvResult Calculate() = 0;
};

using TQREvFunctionFactory = std::function<std::unique_ptr<TQREvElementFunction>()>;

struct TQRFunctionRegistration {
    QString Name;
    QString Description;
    QString Vendor;
    QString ArgumentCode;
    TQREvFunctionFactory Create;
};

// Registers a function under its name (case-blind; a later registration of a name replaces it).
void RegisterQRFunction(const TQREvFunctionFactory& Create, const QString& Name, const QString& Description,
                        const QString& Vendor, const QString& ArgumentCode);
const TQRFunctionRegistration* FindQRFunction(const QString& Name);
const std::vector<TQRFunctionRegistration>& QRFunctionRegistrations();
// Runs a registered function on the arguments; the error result when there is no such function.
TQREvResult CalculateQRFunction(const QString& Name, std::vector<TQREvResult> Args);

// The global environment: named values defined by an expression.
class TQREvEnvironment {
public:
    void AddFunction(const QString& Name, const QString& Expression);
    // The expression of a named value; empty when there is none.
    QString Expression(const QString& Name) const;
    // The value a constant expression stands for: a quoted text ('...', '' for an apostrophe).
    QString Value(const QString& Name) const;

private:
    std::vector<std::pair<QString, QString>> FItems;
};

TQREvEnvironment& QRGlobalEnvironment();
