#pragma once

#include <cerrno>
#include <optional>
#include <unistd.h>
#include <utility>

// Writes every byte, at AOffset when one is given (pwrite) or else at the file's position; false with errno
// set when the system refuses any (ENOSPC where it writes none).
inline bool WriteAllBytes(int AFd, const char* AData, long long ASize, std::optional<off_t> AOffset = {}) {
    while (ASize > 0) {
        const ssize_t written =
            AOffset ? ::pwrite(AFd, AData, size_t(ASize), *AOffset) : ::write(AFd, AData, size_t(ASize));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        AData += written;
        ASize -= written;
        if (AOffset)
            *AOffset += written;
    }
    return true;
}

// An open file descriptor, closed with its owner; -1 holds nothing.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int AFd) : FFd(AFd) {}
    ~TFileDescriptor() { Reset(); }
    TFileDescriptor(TFileDescriptor&& AOther) noexcept : FFd(std::exchange(AOther.FFd, -1)) {}
    TFileDescriptor& operator=(TFileDescriptor&& AOther) noexcept {
        if (this != &AOther) {
            Reset();
            FFd = std::exchange(AOther.FFd, -1);
        }
        return *this;
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return FFd; }
    // Writes every byte at the file's position; false with errno set when the system refuses any.
    bool WriteAll(const char* AData, long long ASize) const { return WriteAllBytes(FFd, AData, ASize); }
    bool IsOpen() const { return FFd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(FFd, -1); }
    void Reset() {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};
