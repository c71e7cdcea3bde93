// The system colours the add-in's dialogs paint with, and the high-contrast test. Each colour
// reader stores its colours through the non-null output pointers and returns the last one.
#pragma once

#include "platform/win32/system_parameters.h"
#include "platform/win32/window_types.h"

COLORREF GetWindowTextColor(COLORREF* text);
COLORREF GetGrayTextColor(COLORREF* text);
COLORREF GetHotLightColor(COLORREF* text);
COLORREF GetWindowColor(COLORREF* background);
COLORREF GetHighlightColors(COLORREF* text, COLORREF* background);
COLORREF GetButtonColors(COLORREF* text, COLORREF* face);
COLORREF GetTooltipColors(COLORREF* text, COLORREF* background);

// True while the system's high-contrast mode is on (HCF_HIGHCONTRASTON); false when the
// parameters cannot be read.
bool IsHighContrastOn();

// Makes a combo box's drop-down list tall enough for count items without a scroll bar: item
// height x count, plus the box's client height, plus four 3-D edges; the width becomes the client
// width, and position and z-order stay. The window-positioning result.
BOOL FitComboDropHeight(HWND combo, int count);
