#include "state/install_state.h"

void OpaqueOwner::reset(void* object, Destroy destroy) {
  // Let go first: a destroy routine that reaches the state sees it empty.
  void* old = object_;
  const Destroy oldDestroy = destroy_;
  object_ = object;
  destroy_ = destroy;
  if (old && oldDestroy) oldDestroy(old);
}

OpaqueOwner& OpaqueOwner::operator=(OpaqueOwner&& other) noexcept {
  if (this == &other) return *this;
  void* object = other.object_;
  const Destroy destroy = other.destroy_;
  other.object_ = nullptr;
  other.destroy_ = nullptr;
  reset(object, destroy);
  return *this;
}

InstallState& installState() {
  static InstallState state;
  return state;
}
