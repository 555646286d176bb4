// Hosts show a skin::Window: the headless host keeps it off screen (tests,
// native screenshots); the Windows host shows it as a layered popup window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "skin/window.h"

namespace skin {

class Host {
 public:
  virtual ~Host() = default;
  // Creates the native window (hidden) for window, titled title. The window
  // must outlive the host. False when that failed.
  virtual bool create(Window* window, const std::u16string& className, const std::u16string& title) = 0;
  // Draws what changed and shows the window.
  virtual void show() = 0;
  // Shows the window once ms have passed while the program dispatches its
  // events, unless show() came first: a window that would change at once
  // (a server that answers in a moment) is shown only in its final state.
  // beforeShown (may be null) runs just before the window goes on screen
  // this way, or at once when it is on screen already: what is worth
  // drawing only if it is seen (texts cost a new rasterisation).
  virtual void showAfter(uint32_t ms, void (*beforeShown)()) = 0;
  // Forgets a showAfter whose time is not up; the window stays as it is.
  virtual void dropPendingShow() = 0;
  // Destroys the native window, if any.
  virtual void destroy() = 0;
  // The native handle (HWND), nullptr for the headless host.
  virtual void* nativeHandle() const = 0;
  // Called after the native window is gone (by the user or by destroy()).
  void setDestroyedListener(void (*listener)()) { destroyed_ = listener; }

 protected:
  void (*destroyed_)() = nullptr;
};

// A host with no screen: paints into the window's frame on show() and, when
// it changed, whenever the run time is asked to present now.
class HeadlessHost : public Host {
 public:
  bool create(Window* window, const std::u16string& className, const std::u16string& title) override;
  void show() override;
  void showAfter(uint32_t, void (*beforeShown)()) override {
    if (beforeShown) beforeShown();
    show();
  }
  void dropPendingShow() override {}
  void destroy() override;
  void* nativeHandle() const override { return nullptr; }
  ~HeadlessHost() override;

 private:
  static void presentNow(void* self);
  Window* window_ = nullptr;
};

// The host of this platform: the layered window on Windows, headless elsewhere.
std::unique_ptr<Host> makePlatformHost();

// The Windows host hands frames to the screen at most once per interval: a
// progress step can come every millisecond, and under Wine each hand-over
// costs milliseconds whatever its size. A change that comes sooner is shown
// when the interval is up, so the last one is never lost.
constexpr uint32_t kFrameIntervalMs = 30;
// Test seam: another interval; 0 shows every change at once.
void setFrameIntervalForTesting(uint32_t ms);

}  // namespace skin
