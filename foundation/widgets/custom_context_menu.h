#pragma once

#include <QPoint>
#include <QString>

class QWidget;
class TComponent;
class TF_CCMenuF;
class TMemIniFile;

// The edit menu every edit of a window shows, and the user's look of each edit ("InputStyle.ini" in the
// per-user settings folder: a section "<owner class>_<edit name>" per edit; "STYLE_STATE" / "ENABLED" 0
// switches the whole service off). Form display attaches it to each new window.
class TCustomContextMenu {
public:
    TCustomContextMenu() = delete;

    // Creates the menu window and loads the style file: true when it created the window now. False
    // without a general component; when the window exists the style file is loaded again.
    static bool Initalize();
    static void Finalize();
    // The menu and the stored look for every edit AComponent owns that has no menu of its own.
    static void AddComponentContextMenu(TComponent* AComponent);
    static void LoadCompStyle(QWidget* Edit);

    static TF_CCMenuF* MenuForm();
    static TMemIniFile* StyleFile();
    static bool StylesEnabled();
    // The edit's section: the class name of its owner (its window when it has none), "_", its name.
    static QString SectionName(const QWidget* Edit);
    static bool IsEdit(const QWidget* Widget);
    // Shows the menu for the edit at a point of the edit.
    static void Popup(QWidget* Edit, const QPoint& At);

private:
    static void LoadStyleFile();
};
