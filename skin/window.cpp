/*
 * Keeps a window's controls in 96-dpi units and turns them into pixels at the current dpi when
 * drawing. It also tracks hover and press from mouse positions given in units, and renders into
 * frame_ only when something changed. Setters record their change and call markDirty, which
 * notifies a listener once per clean-to-dirty transition. Each paint clears that flag, reloads and
 * rescales pictures when a setter marked them stale, clears the frame and draws every shown
 * control in z-order. Hit testing walks that order backwards, so the control drawn last is the one
 * that receives the mouse.
 */
#include "skin/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace skin {
namespace {

// Plain int: places and mouse positions (16-bit on Windows) times a scale of
// at most 480 stay far from overflow.
int floorDiv(int a, int b) {
  // C++ division truncates toward zero, so when a remainder exists and the signs differ the
  // quotient is one too high. For example, -7 / 2 gives -3, corrected to -4.
  const int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// Negating a floor division gives a ceiling, so exact halves round down. For example, 440 units at
// 120 dpi give 550, while 1 unit at 144 dpi (1.5) gives 1.
int unitsToPixels(int units, int dpi) {
  // ceil(units * dpi / 96 - 1/2)
  return -floorDiv(96 - 2 * units * dpi, 192);
}

// Floor of units * dpi / 96 + 1/2, so halves round up. For example, 1 at 144 dpi gives 2, and a
// 12-unit font at 144 dpi becomes 18 pixels.
int lengthToPixels(int units, int dpi) { return floorDiv(2 * units * dpi + 96, 192); }

// Returns the smallest listed dpi at or above the target, which scales down rather than up.
// Failing that it returns the largest, and it returns 0 when no entry is positive. For example,
// with {96, 144, 192}, a target of 120 picks 144 and a target of 240 picks 192.
int pickArtworkDpi(const std::vector<int>& drawnFor, int dpi) {
  int atOrAbove = 0, largest = 0;
  for (int d : drawnFor) {
    if (d <= 0) continue;
    largest = std::max(largest, d);
    if (d >= dpi && (atOrAbove == 0 || d < atOrAbove)) atOrAbove = d;
  }
  return atOrAbove ? atOrAbove : largest;
}

Window::Window(int width, int height) : width_(width), height_(height) {
  frame_.resize(width, height);
}

// Text masks are dropped and pictures marked stale, but only on a real change after clamping, so
// repeated calls with the same scale cost nothing.
void Window::setDpi(int dpi) {
  dpi = clampDpi(dpi);
  if (dpi == dpi_) return;
  dpi_ = dpi;
  // Texts are rasterised again at the new pixel size, pictures picked and
  // scaled again; hover and press stay, since they are kept in units.
  for (Control& c : controls_) c.textMaskValid = false;
  picturesStale_ = true;
  markDirty();
}

Point Window::unitsAt(int px, int py) const {
  // The pixel's centre, (p + 1/2) * 96 / dpi, rounded down: exactly the
  // pixels of pixelRect(id) map into windowRect(id).
  auto unit = [this](int p) { return floorDiv((2 * p + 1) * 48, dpi_); };
  // For example, at 144 dpi pixel 2 gives 240 / 144, which is unit 1.
  return Point{unit(px), unit(py)};
}

// A control's id is its index in controls_, and ids stay valid because controls are never removed.
// The new control goes to the top of the z-order.
int Window::add(Control control) {
  const int id = int(controls_.size());
  // Only the first TabControl added becomes the page owner used by setCurrentPage and isDragSpot.
  if (control.kind == Kind::TabControl && tab_ < 0) tab_ = id;
  controls_.push_back(std::move(control));
  zOrder_.push_back(id);
  markDirty();
  return id;
}

// Ids outside 0..count()-1 are dropped. The rest keep their given order, with later entries drawn
// on top and hit first.
void Window::setZOrder(std::vector<int> order) {
  zOrder_.clear();
  for (int id : order)
    if (id >= 0 && id < count()) zOrder_.push_back(id);
  markDirty();
}

void Window::setArtworkLoader(ArtworkLoader loader) {
  loader_ = loader;
  picturesStale_ = true;
  markDirty();
}

void Window::setPictures(int id, std::vector<std::string> names, PictureFit fit) {
  Control& c = controls_[size_t(id)];
  c.pictureNames = std::move(names);
  c.fit = fit;
  picturesStale_ = true;
  markDirty();
}

// The stale flag is cleared first so a markDirty from a loader does not start a second pass. Every
// control's picture list is rebuilt, and controls with no names or no loader end up with none.
void Window::loadPictures() {
  picturesStale_ = false;
  // Each artwork is decoded once per pass (the four logo boxes share one
  // large picture) and dropped once every control has its scaled copy.
  struct Decoded {
    const std::string* name;
    std::unique_ptr<Artwork> art;  // null: missing
  };
  // Entries point at names inside controls_, which is not resized during the pass. Lookups compare
  // by string content.
  std::vector<Decoded> decoded;
  for (int id = 0; id < count(); ++id) {
    Control& c = controls_[size_t(id)];
    c.pictures.clear();
    c.pictureX = c.pictureY = 0;
    if (c.pictureNames.empty() || !loader_) continue;
    std::vector<const Artwork*> art;
    for (const std::string& name : c.pictureNames) {
      auto it = std::find_if(decoded.begin(), decoded.end(), [&](const Decoded& d) { return *d.name == name; });
      if (it == decoded.end()) {
        auto a = std::make_unique<Artwork>();
        // Failed loads, empty images and non-positive dpi are all stored as a null entry, so a
        // missing name is tried only once per pass and then skipped.
        if (!loader_(name, dpi_, a.get()) || a->image.empty() || a->dpi <= 0) a.reset();
        decoded.push_back(Decoded{&name, std::move(a)});
        it = decoded.end() - 1;
      }
      if (it->art) art.push_back(it->art.get());
    }
    scalePictures(c, art, pixelRect(id));
  }
}

// The picture list gets one entry per artwork, in name order. The visual state later indexes this
// list.
void Window::scalePictures(Control& c, const std::vector<const Artwork*>& art, const Rect& box) {
  const double scale = double(dpi_) / kBaseDpi;
  for (const Artwork* a : art) {
    const Image& src = a->image;
    int w = box.width, h = box.height;
    if (c.fit == PictureFit::Fit) {
      // In units: keep the aspect ratio, never enlarge, centre in the box.
      const double unitW = src.width * double(kBaseDpi) / a->dpi, unitH = src.height * double(kBaseDpi) / a->dpi;
      // k is the shrink factor in units, capped at 1 so small artwork is never enlarged. For
      // example, 1600x1600 artwork at 96 dpi in a 30x30 control at 144 dpi gives k = 0.01875 and w
      // = 1600 * 0.01875 * 1.5 = 45. The small epsilon keeps exact products from truncating one
      // pixel short.
      const double k = std::min({1.0, c.width / unitW, c.height / unitH});
      w = std::max(1, int(unitW * k * scale + 1e-9));
      h = std::max(1, int(unitH * k * scale + 1e-9));
      // Offsets are in pixels inside the box and stay 0 unless the fit mode is Fit, in which case
      // the picture is stretched to the whole box.
      c.pictureX = (box.width - w) / 2;
      c.pictureY = (box.height - h) / 2;
    }
    // An image already at the target size is copied unchanged rather than resampled.
    if (w == src.width && h == src.height)
      c.pictures.push_back(src);
    else
      c.pictures.push_back(scaleImage(src, w, h));
    // The control's opacity never changes: apply it once here, not in
    // every frame.
    if (c.opacity < 255) {
      // Negative opacity is treated as 0, which turns every pixel transparent.
      const uint32_t k = uint32_t(std::max(c.opacity, 0));
      for (uint32_t& p : c.pictures.back().pixels) p = scalePixel(p, k);
    }
  }
}

// The callbacks are stored as given and run later by mouseUp and setHovered.
void Window::setHandlers(int id, std::function<void()> onClick, std::function<void(int32_t)> onHover) {
  Control& c = controls_[size_t(id)];
  c.onClick = std::move(onClick);
  c.onHover = std::move(onHover);
}

void Window::setCurrentPage(int page) {
  if (tab_ < 0) return;
  // Without a tab control the call is ignored. A pageCount of 0 or less still allows page 0.
  const int last = std::max(controls_[size_t(tab_)].pageCount - 1, 0);
  page = std::clamp(page, 0, last);
  if (page == page_) return;
  page_ = page;
  // A pressed control that left the screen can no longer be clicked.
  if (pressed_ >= 0 && !isShown(pressed_)) pressed_ = -1;
  markDirty();
}

// The value is brought into [minimum, maximum] before being compared, so an out-of-range request
// that clamps to the current position does not redraw.
void Window::setPosition(int id, int32_t position) {
  Control& c = controls_[size_t(id)];
  position = std::max(position, c.minimum);
  position = std::min(position, c.maximum);
  if (position == c.position) return;
  c.position = position;
  markDirty();
}

// Only a real change invalidates the cached mask, so the next drawText rasterises it again.
void Window::setText(int id, const std::u16string& text) {
  Control& c = controls_[size_t(id)];
  if (c.text == text) return;
  c.text = text;
  c.textMaskValid = false;
  markDirty();
}

void Window::setTextColor(int id, uint32_t argb) {
  Control& c = controls_[size_t(id)];
  if (c.textColor == argb) return;
  c.textColor = argb;
  markDirty();
}

void Window::setDisabled(int id, bool disabled) {
  Control& c = controls_[size_t(id)];
  if (c.disabled == disabled) return;
  c.disabled = disabled;
  if (disabled) {
    if (pressed_ == id) pressed_ = -1;
    // Clearing hover directly, not through setHovered, sends no leave event to the control.
    if (hovered_ == id) hovered_ = -1;  // no hover events while disabled
  }
  markDirty();
}

// A control is shown only if it and every ancestor are visible and on the current page or on no
// page. The guard stops the parent walk after count() + 1 steps.
bool Window::isShown(int id) const {
  for (int guard = 0; id >= 0 && guard <= count(); ++guard) {
    const Control& c = controls_[size_t(id)];
    if (!c.visible) return false;
    if (c.page != kNoPage && c.page != page_) return false;
    id = c.parent;
  }
  return true;
}

Rect Window::toPixels(const Rect& u) const {
  const int x0 = unitsToPixels(u.x, dpi_), y0 = unitsToPixels(u.y, dpi_);
  // Both edges are converted and subtracted, rather than the width, so rectangles that touch in
  // units also touch in pixels. For example, x = 10 and width 10 at 144 dpi have edges 15 and 30,
  // so the width is 15.
  return Rect{x0, y0, unitsToPixels(u.x + u.width, dpi_) - x0, unitsToPixels(u.y + u.height, dpi_) - y0};
}

Rect Window::pixelRect(int id) const { return toPixels(windowRect(id)); }

// Control positions are relative to their parent, so the parent chain's offsets are summed, with
// the same step guard as isShown.
Rect Window::windowRect(int id) const {
  const Control& c = controls_[size_t(id)];
  Rect r{c.x, c.y, c.width, c.height};
  for (int p = c.parent, guard = 0; p >= 0 && guard <= count(); p = controls_[size_t(p)].parent, ++guard) {
    r.x += controls_[size_t(p)].x;
    r.y += controls_[size_t(p)].y;
  }
  return r;
}

// Takes unit coordinates and returns the topmost shown control that takes the mouse, or -1. A
// disabled control is still returned, so it blocks controls beneath it.
int Window::hitTest(int x, int y) const {
  for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it) {
    const Control& c = controls_[size_t(*it)];
    if (!c.takesMouse || !isShown(*it)) continue;
    if (windowRect(*it).contains(x, y)) return *it;
  }
  return -1;
}

// The window can be dragged only by empty parts of the tab control's area, never through a
// mouse-taking control.
bool Window::isDragSpot(int x, int y) const {
  if (hitTest(x, y) >= 0) return false;
  return tab_ >= 0 && windowRect(tab_).contains(x, y);
}

bool Window::wantsHandCursor(int x, int y) const {
  const int id = hitTest(x, y);
  return id >= 0 && interactive(id) && controls_[size_t(id)].handCursor;
}

// Out-of-range ids, including -1 from hitTest, are not interactive.
bool Window::interactive(int id) const {
  if (id < 0 || id >= count()) return false;
  const Control& c = controls_[size_t(id)];
  return c.takesMouse && !c.disabled && isShown(id);
}

void Window::setHovered(int id) {
  if (id == hovered_) return;
  const int left = hovered_;
  hovered_ = id;
  markDirty();
  // Handlers run with the state already updated: one of them may pump
  // messages and bring nested mouse input here.
  if (left >= 0) {
    // The std::function is copied before the call, so a handler that changes handlers or adds
    // controls, which can move controls_, does not destroy the callable while it runs.
    auto onHover = controls_[size_t(left)].onHover;
    if (onHover) onHover(0);
  }
  // The hovered_ == id check skips the enter event when the leave handler's nested input has
  // already moved hover elsewhere.
  if (id >= 0 && hovered_ == id) {
    auto onHover = controls_[size_t(id)].onHover;
    if (onHover) onHover(1);
  }
}

// A hit on a disabled or otherwise non-interactive control clears hover instead of hovering it.
void Window::mouseMove(int x, int y) {
  const int id = hitTest(x, y);
  setHovered(interactive(id) ? id : -1);
}

// Hover is updated first so visualState sees the control as both pressed and hovered.
void Window::mouseDown(int x, int y) {
  mouseMove(x, y);
  const int id = hitTest(x, y);
  if (!interactive(id)) return;
  pressed_ = id;
  markDirty();
}

void Window::mouseUp(int x, int y) {
  mouseMove(x, y);
  const int id = pressed_;
  if (id < 0) return;
  // The press is cleared before any handler runs, so a handler that pumps messages sees no pending
  // press.
  pressed_ = -1;
  markDirty();
  // A click needs the release over the same control, still clickable.
  if (hitTest(x, y) != id || !interactive(id)) return;
  auto onClick = controls_[size_t(id)].onClick;
  if (onClick) onClick();
}

void Window::mouseLeave() { setHovered(-1); }

// The listener fires only on the clean-to-dirty transition, so a burst of changes between paints
// notifies once.
void Window::markDirty() {
  if (dirty_) return;
  dirty_ = true;
  if (dirtyListener_) dirtyListener_();
}

const Image& Window::paint() {
  if (dirty_) {
    // The flag is cleared before rendering, so a change made during render marks the window dirty
    // again and notifies for another paint.
    dirty_ = false;
    render();
    ++redraws_;
  }
  return frame_;
}

// A disabled control always looks normal. Pressed needs the pointer still over the control, and a
// press dragged off it shows as hover.
VisualState Window::visualState(int id) const {
  const Control& c = controls_[size_t(id)];
  if (c.disabled) return VisualState::Normal;
  if (pressed_ == id && hovered_ == id) return VisualState::Pressed;
  if (hovered_ == id || pressed_ == id) return VisualState::Hover;
  return VisualState::Normal;
}

void Window::render() {
  // Pictures are rebuilt before drawing because they depend on dpi, and their boxes depend on the
  // pixel rectangles.
  if (picturesStale_) loadPictures();
  // The frame is resized only when the pixel size changed, since resize refills every pixel
  // anyway.
  if (frame_.width != pixelWidth() || frame_.height != pixelHeight()) frame_.resize(pixelWidth(), pixelHeight());
  // The frame starts fully transparent, so blends of translucent artwork leave translucent pixels.
  std::fill(frame_.pixels.begin(), frame_.pixels.end(), 0u);
  for (int id : zOrder_)
    if (isShown(id)) drawControl(id);
}

// Each kind draws its picture and then any text, in unit-derived pixel positions.
void Window::drawControl(int id) {
  Control& c = controls_[size_t(id)];
  const Rect units = windowRect(id);
  const Rect r = toPixels(units);
  const Image* picture = nullptr;
  if (!c.pictures.empty()) {
    // The visual state's value selects a picture. States beyond the last picture fall back to the
    // last one.
    const size_t state = size_t(visualState(id));
    picture = &c.pictures[std::min(state, c.pictures.size() - 1)];
  }
  // The pictures carry the control's opacity already. A disabled button
  // shows faded so the user sees it cannot be used.
  const int opacity = (c.disabled && (c.kind == Kind::PictureButton || c.kind == Kind::Button)) ? 255 * 2 / 5 : 255;
  // 255 * 2 / 5 is 102 in integer arithmetic, applied on top of the opacity already baked into the
  // pictures.
  switch (c.kind) {
    case Kind::Frame:
      if (picture) {
        // A frame picture that exactly covers the frame at the origin and is drawn at full opacity
        // is copied with memcpy instead of blended.
        if (r.x == 0 && r.y == 0 && picture->width == frame_.width && picture->height == frame_.height &&
            opacity >= 255)
          std::memcpy(frame_.pixels.data(), picture->pixels.data(), frame_.pixels.size() * sizeof(uint32_t));
        else
          blendImage(frame_, *picture, r.x, r.y, opacity);
      }
      break;
    case Kind::PictureBox:
    case Kind::PictureButton:
      if (picture) blendImage(frame_, *picture, r.x + c.pictureX, r.y + c.pictureY, opacity);
      break;
    case Kind::Button:
      if (picture) blendImage(frame_, *picture, r.x, r.y, opacity);
      drawText(c, units, 0);
      break;
    case Kind::EditBox:
      if (picture) blendImage(frame_, *picture, r.x, r.y, opacity);
      drawText(c, units, 8);
      break;
    case Kind::Label:
      drawText(c, units, 0);
      break;
    case Kind::ProgressBar:
      drawRing(c, r);
      break;
    case Kind::Window:
    case Kind::TabControl:
    case Kind::Component:
      break;
  }
}

// The coverage mask is cached on the control until the text or dpi changes. Padding is in units on
// both sides.
void Window::drawText(Control& c, const Rect& units, int padding) {
  if (c.text.empty()) return;
  if (!c.textMaskValid) {
    // The glyphs are drawn at the scaled size, not enlarged afterwards.
    FontSpec font = c.font;
    font.pixelSize = lengthToPixels(font.pixelSize, dpi_);
    rasterizeText(c.text, font, &c.textMask);
    c.textMaskValid = true;
  }
  const TextMask& m = c.textMask;
  // A mask with no area, such as from text that drew nothing, is skipped.
  if (m.width <= 0 || m.height <= 0) return;
  const Rect r = toPixels(Rect{units.x + padding, units.y, units.width - 2 * padding, units.height});
  int x = r.x;
  // Centring can give a negative offset when the text is wider than its box, and the clip
  // rectangle then cuts it on both sides.
  if (c.hAlign == HAlign::Centre) x += (r.width - m.width) / 2;
  int y = r.y;
  if (c.vAlign == VAlign::Centre) y += (r.height - m.height) / 2;
  // Unlike pictures, text colour is not pre-faded, so the control's opacity is applied here. The
  // padded rectangle is passed as the clip.
  blendCoverage(frame_, m.coverage.data(), m.width, m.height, x, y, c.textColor, c.opacity, r.x, r.y,
                r.x + r.width, r.y + r.height);
}

// pictures[0] is drawn whole as the background, and pictures[1] is drawn only over the arc from
// the top to the current position.
void Window::drawRing(const Control& c, const Rect& r) {
  if (c.pictures.empty()) return;
  blendImage(frame_, c.pictures[0], r.x + c.pictureX, r.y + c.pictureY, 255);
  if (c.pictures.size() < 2 || c.maximum <= c.minimum) return;
  const Image& ring = c.pictures[1];
  const int64_t span = int64_t(c.maximum) - c.minimum;
  // limit is the filled fraction in 1/65536 of a turn. For example, minimum 0, maximum 100 and
  // position 25 give 16384, a quarter turn.
  const uint32_t limit = uint32_t((int64_t(c.position) - c.minimum) * 65536 / span);
  if (limit == 0) return;
  // Angles are cached per ring size and recomputed only when a rescale changes it.
  if (ringAnglesW_ != ring.width || ringAnglesH_ != ring.height) {
    // The clockwise angle of each pixel centre, measured from the top.
    ringAnglesW_ = ring.width;
    ringAnglesH_ = ring.height;
    ringAngles_.resize(size_t(ring.width) * size_t(ring.height));
    const double cx = ring.width / 2.0, cy = ring.height / 2.0;
    const double kTurn = 2 * std::acos(-1.0);
    for (int y = 0; y < ring.height; ++y)
      for (int x = 0; x < ring.width; ++x) {
        // atan2(dx, -dy) measures clockwise from straight up. A pixel right of centre gives pi/2,
        // or 16384; below gives 32768; left gives -pi/2, moved to 49152.
        double a = std::atan2((x + 0.5) - cx, cy - (y + 0.5));
        if (a < 0) a += kTurn;
        ringAngles_[size_t(y) * size_t(ring.width) + size_t(x)] =
            uint16_t(std::min(65535.0, a / kTurn * 65536.0));
      }
  }
  // The blue ring, masked to the arc 0..position; the full range shows it all.
  const int ox = r.x + c.pictureX, oy = r.y + c.pictureY;
  for (int y = 0; y < ring.height; ++y) {
    const int fy = oy + y;
    if (fy < 0 || fy >= frame_.height) continue;
    for (int x = 0; x < ring.width; ++x) {
      const int fx = ox + x;
      if (fx < 0 || fx >= frame_.width) continue;
      const size_t i = size_t(y) * size_t(ring.width) + size_t(x);
      const uint32_t p = ring.pixels[i];
      // Stored angles top out at 65535, and a full range skips the angle test altogether, so the
      // whole ring is drawn.
      if (p == 0 || (limit < 65536 && ringAngles_[i] >= limit)) continue;
      uint32_t& d = frame_.pixels[size_t(fy) * size_t(frame_.width) + size_t(fx)];
      d = overPixel(d, p);
    }
  }
}

}  // namespace skin
