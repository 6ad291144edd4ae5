#pragma once

#include "platform/exception.h"

#include <cstdint>

// The library's error with a number, raised by TUtils::MakeError and the web-service client.
class EQzException : public Exception {
public:
    EQzException(const QString& AMsg, int32_t AErrorNo) : Exception(AMsg), ErrorCode(AErrorNo) {}

    int32_t ErrorCode;
};
