#pragma once

#include "platform/component.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QWidget;
class TMemIniFile;

// The stand-ins of the form-placement components the suite's windows carry: an ini-file storage, and a
// form storage that keeps its window's place, size and state in it.
class TJvAppIniFileStorage : public QObject, public TComponent {
public:
    enum class TLocation { Default, Custom };
    TJvAppIniFileStorage(QObject* AParent, TComponent* AOwner);
    ~TJvAppIniFileStorage() override;

    TLocation Location = TLocation::Default;
    QString FileName;

    // Reads the file again; a missing file is an empty storage.
    void Reload();
    // The contents read by Reload (read then, when not yet).
    TMemIniFile& Ini();
    // Writes the contents to the file, making its folder when missing.
    void Flush();

private:
    std::unique_ptr<TMemIniFile> FIni;
};

class TJvFormStorage : public QObject, public TComponent {
public:
    // AForm's storage, owned by it (when it is a component) and freed with it. Its placement is saved
    // when the window closes.
    explicit TJvFormStorage(QWidget* AForm);

    TJvAppIniFileStorage* AppStorage = nullptr;
    // The section of the storage, "Name\" (the trailing separator is not part of the section's name).
    QString AppStoragePath;

    // Puts the window where the storage says; a window not shown yet (it may still become an MDI child)
    // is placed when it shows.
    void RestoreFormPlacement();
    void SaveFormPlacement();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    struct TPlacement {
        QRect Rect;
        int State = 0; // 0 normal, 1 minimised, 2 maximised
    };
    QString Section() const;
    // The window the user sizes: the MDI sub-window around the form, else the form.
    QWidget* Placed() const;
    void Apply(const TPlacement& APlacement);

    QPointer<QWidget> FForm;
    std::optional<TPlacement> FPending;
};
