// One RAII owner for every kind of handle: Windows objects, WinInet and COM
// on Windows, file descriptors natively. A traits type names the handle's
// type, its "no handle" value and how it is closed, so each kind is a
// one-line alias instead of its own class. Portable: the Windows kinds sit in
// scoped_handle_win.h.
#pragma once

namespace runtime {

template <typename Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  explicit ScopedHandle(Handle h = Traits::invalid()) : h_(h) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : h_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Handle get() const { return h_; }
  bool valid() const { return h_ != Traits::invalid(); }
  explicit operator bool() const { return valid(); }

  // Closes the handle held (if any) and takes h. False when closing failed,
  // which for a file can mean its last write did not reach the disk.
  bool reset(Handle h = Traits::invalid()) {
    bool ok = true;
    if (valid()) ok = Traits::close(h_);
    h_ = h;
    return ok;
  }

  // Hands the handle over without closing it.
  Handle release() {
    const Handle h = h_;
    h_ = Traits::invalid();
    return h;
  }

  // Closes the handle held and gives the place for a call that writes a new
  // one through a pointer (CoCreateInstance, CryptAcquireContext).
  Handle* receive() {
    reset();
    return &h_;
  }

 private:
  Handle h_;
};

}  // namespace runtime
