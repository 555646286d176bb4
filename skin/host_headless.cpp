/*
 * Keeps a skinned window off screen: show() paints it at once, and create() registers the host as
 * a presenter so that a dirty window is repainted whenever the run time presents.
 */
#include "skin/host.h"

#include "runtime/process/app_runtime.h"

namespace skin {

HeadlessHost::~HeadlessHost() { runtime::removePresenter(this); }

bool HeadlessHost::create(Window* window, const std::u16string&, const std::u16string&) {
  window_ = window;
  if (window_) runtime::addPresenter(&HeadlessHost::presentNow, this);
  return window_ != nullptr;
}

void HeadlessHost::presentNow(void* self) {
  Window* window = static_cast<HeadlessHost*>(self)->window_;
  if (window && window->dirty()) window->paint();
}

void HeadlessHost::show() {
  if (window_) window_->paint();
}

void HeadlessHost::destroy() {
  runtime::removePresenter(this);
  if (!window_) return;
  // Cleared first, so a repeated destroy() returns early and the listener runs only once.
  window_ = nullptr;
  if (destroyed_) destroyed_();
}

}  // namespace skin
