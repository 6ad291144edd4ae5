#pragma once

// How this computer takes part in the suite; stored as its number under INSTALLTYPE.
enum TInstallType { itNone = 0, itServer = 1, itClient = 2, itServerClient = 3 };

// Any stored number other than 1, 2 or 3 reads as itNone.
inline TInstallType InstallTypeFromInt(int AValue) {
    return AValue >= itServer && AValue <= itServerClient ? static_cast<TInstallType>(AValue) : itNone;
}
