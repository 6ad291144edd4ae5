#include "foundation/core/utils_environment.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Sets environment variables for one scope and puts the old values back.
class TEnvironment {
public:
    void Set(const char* AName, const QByteArray& AValue) {
        if (!FOld.count(AName))
            FOld[AName] = qEnvironmentVariableIsSet(AName) ? std::optional(qgetenv(AName)) : std::nullopt;
        qputenv(AName, AValue);
    }
    void Unset(const char* AName) {
        Set(AName, {});
        qunsetenv(AName);
    }
    ~TEnvironment() {
        for (const auto& [name, value] : FOld)
            value ? qputenv(name.c_str(), *value) : qunsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<QByteArray>> FOld;
};

} // namespace

TEST(GenelSystem, MachineNameComesFromThePrefixRegistryWhenItHasOne) {
    TempFolder prefix;
    prefix.Write("user.reg", "WINE REGISTRY Version 2\n");
    prefix.Write("system.reg", "WINE REGISTRY Version 2\n"
                               ";; All keys relative to \\\\Machine\n\n"
                               "[System\\\\CurrentControlSet\\\\Control\\\\ComputerName\\\\ComputerName] 1600000000\n"
                               "\"ComputerName\"=\"MUHASEBE-PC\"\n");
    TEnvironment environment;
    environment.Set("WINEPREFIX", prefix.Path().toUtf8());
    TQzGenelCmp genel;
    EXPECT_EQ(genel.GetMachine(), "MUHASEBE-PC");
    prefix.Write("system.reg", "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n");
    EXPECT_EQ(genel.GetMachine(), QSysInfo::machineHostName());
}

TEST(GenelSystem, AssociationIsTheDesktopsProgramForWordDocuments) {
    TempFolder home;
    const QString program = home.Write("bin/wordproc", "#!/bin/sh\n");
    home.Write("data/applications/wordproc.desktop",
               ("[Desktop Entry]\nType=Application\nName=Word\nExec=" + program + " %U\n").toUtf8());
    home.Write("data/applications/other.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/false\n");
    TEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", (home.Path() + "/config").toUtf8());
    environment.Set("XDG_CONFIG_DIRS", (home.Path() + "/etc").toUtf8());
    environment.Set("XDG_DATA_HOME", (home.Path() + "/data").toUtf8());
    environment.Set("XDG_DATA_DIRS", (home.Path() + "/share").toUtf8());
    TQzGenelCmp genel;
    EXPECT_EQ(genel.GetAssociation("ignored.doc"), "");
    home.Write("data/applications/mimeinfo.cache", "[MIME Cache]\napplication/msword=other.desktop;\n");
    EXPECT_EQ(genel.GetAssociation({}), "/bin/false");
    // The user's choice comes before what the programs offer.
    home.Write("config/mimeapps.list", "[Default Applications]\ntext/plain=other.desktop\n"
                                       "application/msword=wordproc.desktop;other.desktop;\n");
    EXPECT_EQ(genel.GetAssociation({}), program);
}

TEST(GenelSystem, TerminalSessionCountsThisProgramOnlyInARemoteSession) {
    TEnvironment environment;
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION"})
        environment.Unset(name);
    TQzGenelCmp genel;
    EXPECT_EQ(genel.GetTerServExeCount(), 0);
    environment.Set("SSH_CONNECTION", "10.0.0.2 50000 10.0.0.1 22");
    // This test program itself at least; ctest may run more copies of it meanwhile.
    EXPECT_GE(genel.GetTerServExeCount(), 1);
}

TEST(GenelSystem, BrivanVersionIsTheRegisteredConstants) {
    TQzGenelCmp genel;
    TUtils::SetBrivanVersionSource(nullptr);
    EXPECT_EQ(genel.GetBrivanVersion(), 0);
    TUtils::SetBrivanVersionSource([] { return uint8_t(9); });
    EXPECT_EQ(genel.GetBrivanVersion(), 9);
    TUtils::SetBrivanVersionSource(nullptr);
}
