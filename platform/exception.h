#pragma once

#include <QString>
#include <exception>
#include <string>
#include <utility>

// Base of every error the system raises: a message for the user, readable as UTF-16 and as UTF-8
// (what(): its first MaxUtf8Length characters).
class Exception : public std::exception {
public:
    static constexpr qsizetype MaxUtf8Length = 4096;

    explicit Exception(QString message);
    ~Exception() override = default;

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& message);
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    void MakeUtf8() noexcept;
    QString FMessage;
    std::string FUtf8;
};

// The silent abort: ends the current operation without any message.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A failed call of the operating system: the message and the system's error number (errno), so that a
// caller can tell a full disk from a refused file.
class EOSError : public Exception {
public:
    EOSError(QString message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// Raised for texts that cannot be converted to a number or a date.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Raised for a text or block larger than the system makes.
class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void Abort();

// The message of any exception, for the error handler and logs.
QString ExceptionMessage(const std::exception& e);
