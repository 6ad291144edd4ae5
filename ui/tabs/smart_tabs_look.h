#pragma once

#include "ui/shell/ui_text.h"

#include <QPoint>
#include <cstdint>

// The smart tab bar's published look: colours (platform colour values) and switches.
struct TSmartTabsLook {
    TColor ColorBackground = 0xFFFFFF;
    TColor CloseBtnColor = 0x6A6A6A;
    TColor ColorTxtActive = 0, ColorTxtHot = 0x2B1500, ColorTxtInActive = 0x494949;
    TColor ColorBrdActive = 0, ColorBrdHot = 0x9500, ColorBrdInActive = 0x787878;
    TColor ColorTabActive = 0xFFFFFF, ColorTabHot = 0xFFFFFF, ColorTabInActive = 0xFFFFFF;
    TColor ColorOutActive = 0x808080, ColorOutHot = 0x808080, ColorOutInActive = 0x808080;
    uint8_t LevelTabActive = 255, LevelTabHot = 192, LevelTabInActive = 224;
    bool AutoHideClose = false;
    bool AutoHideImages = false;
    bool GdiPlusText = false;
    bool Outline = false;
    bool SeeThruTabs = false;
    bool ShowButton = false;
    bool ShowClose = true;
    bool ShowImages = false;
    bool Transparent = true;
};

// What the pointer is doing to the bar: hover, presses, a drag and the scroll arrows.
struct TSmartTabsState {
    int HotIdx = -1;   // tab under the pointer
    int TabX = -1;     // tab whose close glyph is hot or pressed
    int TabClose = -1; // tab whose close glyph was last hit-tested (scroll mode)
    bool HotClose = false;
    bool CloseDown = false;
    bool ButtonDown = false;
    bool HotButton = false;
    bool Dragging = false;
    int DragX = 0;   // left edge of the dragged tab
    int DragOff = 0; // pointer offset inside the dragged tab
    int DragTab = -1;
    QPoint DragPoint{-1, -1}; // press point, (-1, -1) when none
    bool ScrollLeft = false;
    int PopUpTab = -1; // tab under the pointer when the default menu opened
};
