/*
 * Keeps a window's position, size and state in an ini file between runs. TJvAppIniFileStorage
 * holds the file's contents in memory. It loads them lazily from FileName and loads them again
 * whenever FileName changes. TJvFormStorage writes Left, Top, Width, Height and State into the
 * section named by AppStoragePath and reads them back. It watches its form through an event
 * filter: it saves on Close, and a placement restored before the form is visible waits in FPending
 * until the next Show. Both calls do nothing until AppStorage is set.
 */
#include "foundation/widgets/form_storage.h"

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/safe_call.h"

#include <QEvent>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QWidget>

TJvAppIniFileStorage::TJvAppIniFileStorage(QObject* AParent, TComponent* AOwner)
    : QObject(AParent), TComponent(AOwner) {}

TJvAppIniFileStorage::~TJvAppIniFileStorage() = default;

void TJvAppIniFileStorage::Reload() {
    FIni = std::make_unique<TMemIniFile>(FileName);
}

TMemIniFile& TJvAppIniFileStorage::Ini() {
    // A changed FileName takes effect at the next access without an explicit Reload. Any in-memory
    // changes not yet flushed are dropped with the old contents.
    if (!FIni || FIni->FileName() != FileName)
        Reload();
    return *FIni;
}

void TJvAppIniFileStorage::Flush() {
    // The folder is created first so that the write can succeed when the file's directory does not
    // exist yet.
    ForceDirectories(QFileInfo(FileName).absolutePath());
    Ini().UpdateFile();
}

TJvFormStorage::TJvFormStorage(QWidget* AForm)
    : QObject(AForm), TComponent(dynamic_cast<TComponent*>(AForm)), FForm(AForm) {
    if (AForm)
        AForm->installEventFilter(this);
}

QString TJvFormStorage::Section() const {
    return ExcludeTrailingPathDelimiter(AppStoragePath);
}

QWidget* TJvFormStorage::Placed() const {
    if (!FForm)
        return nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(FForm->parentWidget());
    return sub ? sub : FForm.data();
}

void TJvFormStorage::SaveFormPlacement() {
    QWidget* window = Placed();
    if (!AppStorage || !window)
        return;
    const bool aside = window->isMaximized() || window->isMinimized();
    // While the window is maximized or minimized, geometry() is the current frame, so the normal
    // geometry is saved instead when it is valid. Restoring sets that rectangle first and then
    // re-applies the state.
    const QRect rect = aside && window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    TMemIniFile& ini = AppStorage->Ini();
    const QString section = Section();
    ini.WriteInteger(section, QStringLiteral("Left"), rect.left());
    ini.WriteInteger(section, QStringLiteral("Top"), rect.top());
    ini.WriteInteger(section, QStringLiteral("Width"), rect.width());
    ini.WriteInteger(section, QStringLiteral("Height"), rect.height());
    ini.WriteInteger(section, QStringLiteral("State"), window->isMaximized() ? 2 : window->isMinimized() ? 1 : 0);
    AppStorage->Flush();
}

void TJvFormStorage::RestoreFormPlacement() {
    if (!AppStorage || !FForm)
        return;
    const TMemIniFile& ini = AppStorage->Ini();
    const QString section = Section();
    const int width = ini.ReadInteger(section, QStringLiteral("Width"), 0);
    const int height = ini.ReadInteger(section, QStringLiteral("Height"), 0);
    // A missing or non-positive size means nothing usable was saved, so the window keeps its
    // current placement.
    if (width <= 0 || height <= 0)
        return;
    const TPlacement placement{QRect(ini.ReadInteger(section, QStringLiteral("Left"), 0),
                                     ini.ReadInteger(section, QStringLiteral("Top"), 0), width, height),
                               ini.ReadInteger(section, QStringLiteral("State"), 0)};
    // A window not shown yet may still become an MDI child: it is placed when it shows.
    if (FForm->isVisible())
        Apply(placement);
    else
        FPending = placement;
}

void TJvFormStorage::Apply(const TPlacement& APlacement) {
    QWidget* window = Placed();
    window->setGeometry(APlacement.Rect);
    if (APlacement.State == 2)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    else if (APlacement.State == 1)
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
}

bool TJvFormStorage::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FForm) {
        if (AEvent->type() == QEvent::Show && FPending) {
            const TPlacement placement = *FPending;
            // Cleared before applying so that a later Show does not move the window again.
            FPending.reset();
            SafeCall([&] { Apply(placement); });
        } else if (AEvent->type() == QEvent::Close) {
            SafeCall([this] { SaveFormPlacement(); });
        }
    }
    return QObject::eventFilter(AWatched, AEvent);
}
