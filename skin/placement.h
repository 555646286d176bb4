// Where the main window opens: centred in the work area (the screen less the
// taskbar and docked bars) of the monitor the user works on, drawn at that
// monitor's scale unless the whole window would not fit there.
#pragma once

namespace skin {

// A rectangle of the virtual screen in pixels; right and bottom are outside
// it. A monitor left of or above the primary one has negative coordinates.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

struct Placement {
  int dpi = 96;
  int x = 0, y = 0, width = 0, height = 0;
};

// The scale to draw a window of widthUnits x heightUnits units at on a
// monitor of monitorDpi whose work area is work: the monitor's own (clamped
// to the scales the window supports) when the window fits there whole,
// otherwise the largest of the scales Windows offers below it (steps of
// 25 %, 24 dpi) at which it fits, and 100 % when even that does not fit.
int dpiThatFits(int widthUnits, int heightUnits, int monitorDpi, const ScreenRect& work);

// The window at dpiThatFits, centred in work. A work area smaller than the
// window even at 100 % keeps the window's top-left corner in it, so the
// window's top edge and its close button stay on the screen.
Placement placeInWorkArea(int widthUnits, int heightUnits, int monitorDpi, const ScreenRect& work);

}  // namespace skin
