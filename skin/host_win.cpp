// The Windows host: a layered popup window with no caption or border, shown
// through UpdateLayeredWindow with per-pixel alpha, fed with mouse input.
// It is drawn at the scale of its monitor and follows a change of monitor;
// mouse positions reach the skinned window in its own units.
#include <windows.h>

#include <cstring>

#include "runtime/process/app_runtime.h"
#include "runtime/handles/scoped_handle_win.h"
#include "skin/host.h"
#include "skin/placement.h"

namespace skin {
namespace {

// Posted once each time the skinned window goes dirty: the repaint then
// happens when the queue is next pumped, after every change of that moment.
constexpr UINT kRepaintMessage = WM_APP + 0x51;

// Brings a change that came within the frame interval (host.h).
constexpr UINT_PTR kFrameTimer = 0x51;
DWORD g_frameIntervalMs = kFrameIntervalMs;

// Shows the window once the wait given to showAfter is up.
constexpr UINT_PTR kShowTimer = 0x52;

const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// The program's icon (resource 1) at the size the system asks for, for the
// taskbar and Alt+Tab; null in a program that carries none.
HICON programIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

// --- display scale ---------------------------------------------------------
// GetDpiForSystem and GetDpiForWindow exist from Windows 10 1607 on; before,
// the screen's LOGPIXELSX is the one scale of the session.

#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

FARPROC user32Function(const char* name) { return GetProcAddress(GetModuleHandleW(L"user32.dll"), name); }

int screenDpi() {
  runtime::ScreenDc screen(GetDC(nullptr));
  const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return dpi > 0 ? dpi : kBaseDpi;
}

int systemDpi() {
  using Fn = UINT(WINAPI*)();
  // Through void*: the exported symbol's real type is not FARPROC's.
  static const Fn getDpiForSystem =
      reinterpret_cast<Fn>(reinterpret_cast<void*>(user32Function("GetDpiForSystem")));
  const int dpi = getDpiForSystem ? int(getDpiForSystem()) : 0;
  return dpi > 0 ? dpi : screenDpi();
}

int windowDpi(HWND hwnd) {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn getDpiForWindow =
      reinterpret_cast<Fn>(reinterpret_cast<void*>(user32Function("GetDpiForWindow")));
  const int dpi = getDpiForWindow ? int(getDpiForWindow(hwnd)) : 0;
  return dpi > 0 ? dpi : systemDpi();
}

// --- work area ---------------------------------------------------------------

ScreenRect screenRectOf(const RECT& r) { return ScreenRect{r.left, r.top, r.right, r.bottom}; }

// The work area (without the taskbar and docked bars) of a monitor; the
// primary one's when the monitor cannot be asked.
ScreenRect workAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info)) return screenRectOf(info.rcWork);
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left) return screenRectOf(work);
  return ScreenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The user works where the pointer is: a program started from a second
// monitor opens there, not on the primary one.
ScreenRect workAreaUnderCursor() {
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  return workAreaOf(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY));
}

// The 32-bit top-down DIB section the frame is copied into for
// UpdateLayeredWindow, with the memory DC that holds it selected.
class LayerSurface {
 public:
  ~LayerSurface() { release(); }
  bool holds(int w, int h) const { return dc_ && w == w_ && h == h_; }
  bool ensure(int w, int h) {
    if (holds(w, h)) return true;
    release();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_.reset(CreateCompatibleDC(nullptr));
    if (!dc_) return false;
    bitmap_.reset(CreateDIBSection(dc_.get(), &bi, DIB_RGB_COLORS, &bits_, nullptr, 0));
    if (!bitmap_ || !bits_) {
      release();
      return false;
    }
    old_ = SelectObject(dc_.get(), bitmap_.get());
    w_ = w;
    h_ = h;
    return true;
  }
  HDC dc() const { return dc_.get(); }
  void* bits() const { return bits_; }

 private:
  void release() {
    // The bitmap is selected out before either goes.
    if (dc_ && old_) SelectObject(dc_.get(), old_);
    bitmap_.reset();
    dc_.reset();
    old_ = nullptr;
    bits_ = nullptr;
    w_ = h_ = 0;
  }
  runtime::MemoryDc dc_;
  runtime::ScopedGdiObject bitmap_;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
  int w_ = 0, h_ = 0;
};

class LayeredHost : public Host {
 public:
  ~LayeredHost() override { destroy(); }

  bool create(Window* window, const std::u16string& className, const std::u16string& title) override {
    window_ = window;
    className_ = className;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &LayeredHost::windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hIcon = programIcon(instance, SM_CXICON, SM_CYICON);
    wc.hIconSm = programIcon(instance, SM_CXSMICON, SM_CYSMICON);
    wc.lpszClassName = wide(className_);
    // No CS_DBLCLKS: the second press of a double click stays a press and
    // gives its own click.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // Centred in the work area of the monitor under the pointer, drawn for
    // the session's scale until the monitor's own is known.
    const ScreenRect work = workAreaUnderCursor();
    const Placement first = placeInWorkArea(window->width(), window->height(), systemDpi(), work);
    window->setDpi(first.dpi);
    hwnd_ = CreateWindowExW(WS_EX_LAYERED, wide(className_), wide(title), WS_POPUP, first.x, first.y,
                            first.width, first.height, nullptr, nullptr, instance, this);
    if (!hwnd_) return false;
    window_->setDirtyListener([this] { scheduleRepaint(); });
    // A long step on the UI thread asks for the frame at once, not when the
    // posted repaint is next dispatched.
    runtime::addPresenter(&LayeredHost::presentNow, this);
    // Per monitor, the scale of the screen it opened on may differ from the
    // session's.
    const Placement there = placeInWorkArea(window->width(), window->height(), windowDpi(hwnd_), work);
    if (there.dpi != window_->dpi()) {
      window_->setDpi(there.dpi);
      SetWindowPos(hwnd_, nullptr, there.x, there.y, there.width, there.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A layered window shows nothing until it has a frame: the start-up
    // checks may show it (behind the update prompt) before show() runs.
    present();
    return true;
  }

  void show() override {
    if (!hwnd_) return;
    dropPendingShow();
    present();
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
  }

  void showAfter(uint32_t ms, void (*beforeShown)()) override {
    if (!hwnd_) return;
    if (IsWindowVisible(hwnd_)) {
      if (beforeShown) beforeShown();
      return;
    }
    beforeShown_ = beforeShown;
    if (!showTimerSet_) showTimerSet_ = SetTimer(hwnd_, kShowTimer, ms, nullptr) != 0;
    if (!showTimerSet_) showNowAfterWaiting();
  }

  void dropPendingShow() override {
    if (showTimerSet_ && hwnd_) KillTimer(hwnd_, kShowTimer);
    showTimerSet_ = false;
    beforeShown_ = nullptr;
  }

  void destroy() override {
    runtime::removePresenter(this);
    if (hwnd_) DestroyWindow(hwnd_);  // WM_NCDESTROY clears hwnd_
    if (window_) window_->setDirtyListener(nullptr);
    window_ = nullptr;
  }

  void* nativeHandle() const override { return hwnd_; }

 private:
  void scheduleRepaint() {
    if (!hwnd_ || repaintPosted_) return;
    repaintPosted_ = PostMessageW(hwnd_, kRepaintMessage, 0, 0) != 0;
  }

  static void presentNow(void* self) { static_cast<LayeredHost*>(self)->present(); }

  // The wait of showAfter is up.
  void showNowAfterWaiting() {
    void (*beforeShown)() = beforeShown_;
    dropPendingShow();
    if (beforeShown) beforeShown();
    show();
  }

  // Draws the frame if something changed and hands the part that changed to
  // the compositor: a progress step changes the ring and its label, a small
  // part of the window, and under Wine a whole frame costs about 5 ms.
  void present() {
    if (!window_ || !hwnd_) return;
    const bool first = !presentedOnce_;
    if (!window_->dirty() && !first) return;
    if (laterFrame()) return;
    const Image& frame = window_->paint();
    // The surface holds the frame on screen, unless it was just made or the
    // last hand-over failed: then the whole frame goes.
    const bool whole = first || !shownInFull_ || !surface_.holds(frame.width, frame.height);
    if (!surface_.ensure(frame.width, frame.height)) return;
    PixelBounds changed{0, 0, frame.width, frame.height};
    if (!whole && !changedBounds(frame, static_cast<const uint32_t*>(surface_.bits()), &changed))
      return;  // the same pixels as on screen
    std::memcpy(surface_.bits(), frame.pixels.data(), frame.pixels.size() * sizeof(uint32_t));
    runtime::ScreenDc screen(GetDC(nullptr));
    SIZE size{frame.width, frame.height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    RECT dirty{changed.x0, changed.y0, changed.x1, changed.y1};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.hdcDst = screen.get();
    info.psize = &size;
    info.hdcSrc = surface_.dc();
    info.pptSrc = &source;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = whole ? nullptr : &dirty;
    shownInFull_ = UpdateLayeredWindowIndirect(hwnd_, &info) != FALSE;
    if (shownInFull_) presentedOnce_ = true;
    lastFrameTick_ = GetTickCount();
    framed_ = true;
  }

  // True when the last frame went out less than an interval ago: the timer
  // then brings the change. A frame of another size (a new scale) goes at
  // once, and so does any frame when no timer can be set.
  bool laterFrame() {
    if (!framed_ || !surface_.holds(window_->pixelWidth(), window_->pixelHeight())) return false;
    const DWORD since = GetTickCount() - lastFrameTick_;
    // Up: the frame goes now, and a timer still pending finds nothing left.
    if (since >= g_frameIntervalMs) return false;
    if (!frameTimerSet_) frameTimerSet_ = SetTimer(hwnd_, kFrameTimer, g_frameIntervalMs - since, nullptr) != 0;
    return frameTimerSet_;
  }

  // Draws at the new scale and takes the rectangle the system suggests,
  // keeping its centre should our size differ: it rounds differently, or
  // the scale is capped so that the window fits the new monitor's work area.
  void applyDpi(int dpi, const RECT& suggested) {
    if (!window_ || !hwnd_) return;
    const ScreenRect work = workAreaOf(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
    window_->setDpi(dpiThatFits(window_->width(), window_->height(), dpi, work));
    const int w = window_->pixelWidth(), h = window_->pixelHeight();
    const int x = suggested.left + ((suggested.right - suggested.left) - w) / 2;
    const int y = suggested.top + ((suggested.bottom - suggested.top) - h) / 2;
    SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    present();
  }

  Point pointInUnits(LPARAM lp) const { return window_->unitsAt(xOf(lp), yOf(lp)); }

  void trackLeave() {
    if (tracking_) return;
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = hwnd_;
    tracking_ = TrackMouseEvent(&tme) != 0;
  }

  static int xOf(LPARAM lp) { return int(short(LOWORD(lp))); }
  static int yOf(LPARAM lp) { return int(short(HIWORD(lp))); }

  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case kRepaintMessage:
        repaintPosted_ = false;
        present();
        return 0;
      case WM_TIMER:
        if (wp == kShowTimer) {
          showNowAfterWaiting();
          return 0;
        }
        if (wp != kFrameTimer) break;
        KillTimer(hwnd_, kFrameTimer);
        frameTimerSet_ = false;
        present();
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd_, &ps);
        EndPaint(hwnd_, &ps);
        present();
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_MOUSEMOVE:
        trackLeave();
        if (window_) window_->mouseMove(pointInUnits(lp).x, pointInUnits(lp).y);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (!window_) return 0;
        if (window_->isDragSpot(pointInUnits(lp).x, pointInUnits(lp).y)) {
          // Let the system move the window, as if the card were a caption.
          ReleaseCapture();
          SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
          return 0;
        }
        SetCapture(hwnd_);
        window_->mouseDown(pointInUnits(lp).x, pointInUnits(lp).y);
        return 0;
      case WM_LBUTTONUP:
        // Capture goes first: the click handler may run for long and pump.
        if (GetCapture() == hwnd_) ReleaseCapture();
        if (window_) window_->mouseUp(pointInUnits(lp).x, pointInUnits(lp).y);
        return 0;
      case WM_MOUSELEAVE:
        tracking_ = false;
        if (window_ && GetCapture() != hwnd_) window_->mouseLeave();
        return 0;
      case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT && window_) {
          POINT pt;
          GetCursorPos(&pt);
          ScreenToClient(hwnd_, &pt);
          const Point u = window_->unitsAt(pt.x, pt.y);
          LPCWSTR id = reinterpret_cast<LPCWSTR>(window_->wantsHandCursor(u.x, u.y) ? IDC_HAND : IDC_ARROW);
          SetCursor(LoadCursorW(nullptr, id));
          return TRUE;
        }
        break;
      case WM_DPICHANGED:
        // Moved to a monitor of another scale, or the scale was changed.
        if (lp) applyDpi(int(LOWORD(wp)), *reinterpret_cast<const RECT*>(lp));
        return 0;
      case WM_GETDPISCALEDSIZE:
        // Our size at the coming scale, so that the rectangle the system
        // then suggests fits it exactly. The monitor is not named here:
        // WM_DPICHANGED caps the scale for its work area.
        if (!window_ || !lp) break;
        reinterpret_cast<SIZE*>(lp)->cx = unitsToPixels(window_->width(), clampDpi(int(wp)));
        reinterpret_cast<SIZE*>(lp)->cy = unitsToPixels(window_->height(), clampDpi(int(wp)));
        return TRUE;
      case WM_CLOSE:
        // Alt+F4 and the taskbar's close ask the way the close button does,
        // and only when it could be clicked: never in the middle of an install.
        if (closeRequest()) return 0;
        break;
      case WM_DESTROY:
        if (destroyed_) destroyed_();
        return 0;
      case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wp, lp);
      default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  // True when the close request was handled by the window's close button
  // (or refused because it is disabled); false to let the window close.
  bool closeRequest() {
    if (!window_) return false;
    const int id = window_->closeButton();
    if (id < 0 || !window_->control(id).onClick) return false;
    if (window_->control(id).disabled || !window_->isShown(id)) return true;
    auto onClick = window_->control(id).onClick;
    onClick();
    return true;
  }

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      auto* self = static_cast<LayeredHost*>(cs->lpCreateParams);
      self->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<LayeredHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(hwnd, msg, wp, lp);
  }

  Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
  std::u16string className_;
  LayerSurface surface_;
  bool repaintPosted_ = false;
  bool shownInFull_ = false;  // the screen shows what the surface holds
  DWORD lastFrameTick_ = 0;
  bool framed_ = false;  // a frame was handed over (lastFrameTick_ holds when)
  bool frameTimerSet_ = false;
  bool presentedOnce_ = false;
  bool showTimerSet_ = false;
  void (*beforeShown_)() = nullptr;
  bool tracking_ = false;
};

}  // namespace

std::unique_ptr<Host> makePlatformHost() { return std::make_unique<LayeredHost>(); }

void setFrameIntervalForTesting(uint32_t ms) { g_frameIntervalMs = ms; }

}  // namespace skin
