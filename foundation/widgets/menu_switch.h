#pragma once

class QWidget;

// What the menu switch (KisayolCubuguDegistir) needs of the component that holds the main window's menu
// windows: its four window references, closed in order before the menu changes.
class IQzPKF {
public:
    virtual ~IQzPKF() = default;
    static constexpr int WindowCount = 4;
    // The window at 0 .. 3, or null when that reference is not set.
    virtual QWidget* PKFWindow(int Index) const = 0;
};
