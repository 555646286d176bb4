#include "skin/placement.h"

#include "skin/window.h"

namespace skin {

namespace {

constexpr int kScaleStepDpi = 24;  // 25 %: the steps of Windows' display settings

bool fits(int widthUnits, int heightUnits, int dpi, const ScreenRect& work) {
  return unitsToPixels(widthUnits, dpi) <= work.width() && unitsToPixels(heightUnits, dpi) <= work.height();
}

// The start of a span of length inside the span [low, low + room): centred,
// or at its start when it is longer than the room.
int centredIn(int low, int room, int length) { return length >= room ? low : low + (room - length) / 2; }

}  // namespace

int dpiThatFits(int widthUnits, int heightUnits, int monitorDpi, const ScreenRect& work) {
  const int dpi = clampDpi(monitorDpi);
  if (fits(widthUnits, heightUnits, dpi, work)) return dpi;
  // The step below an odd scale (132 dpi) is the step under it (120).
  for (int step = (dpi - 1) / kScaleStepDpi * kScaleStepDpi; step > kBaseDpi; step -= kScaleStepDpi) {
    if (fits(widthUnits, heightUnits, step, work)) return step;
  }
  return kBaseDpi;
}

Placement placeInWorkArea(int widthUnits, int heightUnits, int monitorDpi, const ScreenRect& work) {
  Placement p;
  p.dpi = dpiThatFits(widthUnits, heightUnits, monitorDpi, work);
  p.width = unitsToPixels(widthUnits, p.dpi);
  p.height = unitsToPixels(heightUnits, p.dpi);
  p.x = centredIn(work.left, work.width(), p.width);
  p.y = centredIn(work.top, work.height(), p.height);
  return p;
}

}  // namespace skin
