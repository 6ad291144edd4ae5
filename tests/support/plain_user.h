#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

// Work done as another user than root, who may write anywhere (CI runs as root).
constexpr uid_t NobodyId = 65534;

// Whether RunAsNobody can switch users (only root can).
bool CanRunAsNobody();
// Lets every user through the folders above APath (a temporary folder may be closed to others).
void OpenFoldersAbove(const QString& APath);
// Runs the work in a child process as the user nobody; true when it returned true (an exception counts
// as false).
bool RunAsNobody(const std::function<bool()>& AWork);
// Starts that child without waiting for it: its process id (-1 when it cannot), exit code 0 for true.
pid_t StartAsNobody(const std::function<bool()>& AWork);

// The temporary folder ($TMPDIR) of the test and its children while the object lives, open to every user
// like /tmp: a save in place keeps the file's old bytes in the user's folder there.
class TSharedTemp {
public:
    explicit TSharedTemp(const QString& APath);
    ~TSharedTemp();
    TSharedTemp(const TSharedTemp&) = delete;
    TSharedTemp& operator=(const TSharedTemp&) = delete;

    // The copies the user's saves in place keep there.
    QStringList Copies(uid_t AUser) const;

private:
    QString FPath;
    QByteArray FOld;
};
