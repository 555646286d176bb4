// The Windows kinds of handle, each owned by ScopedHandle: kernel objects,
// files, searches, GDI objects and device contexts, COM interfaces and
// COM-allocated memory. (WinInet's handles are owned in runtime/net/.)
#pragma once

#include <windows.h>
#include <objbase.h>

#include "runtime/handles/scoped_handle.h"

namespace runtime {

// Kernel objects that report failure as a null handle (events, processes).
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) { return CloseHandle(h) != 0; }
};

// Files and snapshots, which report failure as INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static bool close(Handle h) { return CloseHandle(h) != 0; }
};

struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static bool close(Handle h) { return FindClose(h) != 0; }
};

// Fonts, bitmaps, brushes.
struct GdiObjectTraits {
  using Handle = HGDIOBJ;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) { return DeleteObject(h) != 0; }
};

// A memory device context (CreateCompatibleDC).
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) { return DeleteDC(h) != 0; }
};

// The screen's device context (GetDC(nullptr)).
struct ScreenDcTraits {
  using Handle = HDC;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) { return ReleaseDC(nullptr, h) != 0; }
};

// A COM interface pointer, released when it goes.
template <typename Interface>
struct ComInterfaceTraits {
  using Handle = Interface*;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) {
    h->Release();
    return true;
  }
};

// Memory that a COM call allocated for us (an item list of the shell).
template <typename Pointer>
struct CoTaskMemTraits {
  using Handle = Pointer;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) {
    CoTaskMemFree(h);
    return true;
  }
};

// COM on this thread for as long as the object lives (the shell's dialogs
// and links need it). In the program the UI thread's apartment is held for
// the whole run, so this only counts; a second initialisation on the same
// thread is harmless (S_FALSE), and only a successful one is balanced.
class ComApartment {
 public:
  ComApartment() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (started_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool started_;
};

using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;
using ScopedFileHandle = ScopedHandle<FileHandleTraits>;
using ScopedFindHandle = ScopedHandle<FindHandleTraits>;
using ScopedGdiObject = ScopedHandle<GdiObjectTraits>;
using MemoryDc = ScopedHandle<MemoryDcTraits>;
using ScreenDc = ScopedHandle<ScreenDcTraits>;
template <typename Interface>
using ComPtr = ScopedHandle<ComInterfaceTraits<Interface>>;
template <typename Pointer>
using CoTaskMemPtr = ScopedHandle<CoTaskMemTraits<Pointer>>;

}  // namespace runtime
