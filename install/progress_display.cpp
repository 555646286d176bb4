#include "install/progress_display.h"

#include <chrono>
#include <cstdint>

#include "install/phase_trace.h"
#include "runtime/process/app_runtime.h"
#include "ui/main_window.h"

namespace install {

namespace {

// Truncates toward zero. A quotient beyond the 32-bit range (a server that
// sends far more than it announced) saturates instead of overflowing.
int32_t truncateToInt32(double value) {
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

// The text's value by the run time's rule; a missing text counts as 0.
int64_t valueOfText(intptr_t address) {
  const char* text = reinterpret_cast<const char*>(address);
  return text ? runtime::textToInt64(text) : 0;
}

intptr_t showDownloadProgress(intptr_t totalText, intptr_t receivedText, double stageOffset) {
  // Once per chunk: keeps the window painting and answering during the download.
  {
    WindowCostTimer cost(WindowCost::Events);
    runtime::processEvents();
  }
  const int64_t total = valueOfText(totalText);
  const int64_t received = valueOfText(receivedText);
  // The server reported no length: the bar stays at the stage's start.
  const int32_t percent = total == 0 ? 0 : truncateToInt32(double(received) * 100.0 / double(total));
  // The bar clamps anything past its range; the label follows what it shows.
  ui::setProgressPosition(truncateToInt32(double(percent) + stageOffset));
  const int32_t position = ui::progressPosition();
  ui::setLabelText(ui::Ctl::标签_进度, runtime::decimalText(truncateToInt32(double(position) / 3.0)) + "%");
  // The last chunk's 100% is on screen before the steps after the download.
  WindowCostTimer cost(WindowCost::Paint);
  runtime::presentNow();
  return 0;
}

uint32_t systemTick() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

UnpackTickSource g_unpackTick = systemTick;
bool g_unpackPumped = false;
uint32_t g_unpackPumpedAt = 0;

// True when the unpack's event should pump the queue and paint.
bool unpackEventIsDue(int32_t value) {
  const uint32_t now = g_unpackTick();
  // The last event always: 100% is on screen before the steps after it.
  if (g_unpackPumped && value < 100 && now - g_unpackPumpedAt < kUnpackEventIntervalMs) return false;
  g_unpackPumped = true;
  g_unpackPumpedAt = now;
  return true;
}

}  // namespace

intptr_t INSTALLER_WNDPROC_CC onDownloadProgress1(intptr_t totalText, intptr_t receivedText,
                                                  intptr_t, intptr_t) {
  return showDownloadProgress(totalText, receivedText, 0.0);
}

intptr_t INSTALLER_WNDPROC_CC onDownloadProgress2(intptr_t totalText, intptr_t receivedText,
                                                  intptr_t, intptr_t) {
  return showDownloadProgress(totalText, receivedText, 100.0);
}

intptr_t INSTALLER_WNDPROC_CC onDownloadProgress3(intptr_t totalText, intptr_t receivedText,
                                                  intptr_t, intptr_t) {
  return showDownloadProgress(totalText, receivedText, 200.0);
}

void onUnzipProgress(int32_t value) {
  // The window answers and repaints while an archive of thousands of
  // entries is unpacked. Only the installing page is shown and its close
  // button is disabled, so no click handler can start here.
  const bool due = unpackEventIsDue(value);
  if (due) {
    WindowCostTimer cost(WindowCost::Events);
    runtime::processEvents();
  }
  ui::setProgressPosition(value);
  const int32_t position = ui::progressPosition();
  ui::setLabelText(ui::Ctl::标签_进度, runtime::decimalText(position) + "%");
  if (!due) return;
  // Painted now: the unpack goes straight on to the next entry. A value
  // that changes nothing paints nothing.
  WindowCostTimer cost(WindowCost::Paint);
  runtime::presentNow();
}

void setUnpackTickSourceForTesting(UnpackTickSource source) { g_unpackTick = source ? source : systemTick; }

}  // namespace install
