#pragma once

// Sets a flag for the length of a scope and puts the old value back, also when the scope is left by
// an exception.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& Flag, bool Value = true) : FFlag(Flag), FOld(Flag) { Flag = Value; }
    ~TFlagGuard() { FFlag = FOld; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
    bool FOld;
};
