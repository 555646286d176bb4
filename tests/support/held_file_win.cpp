/*
 * Keeps one file handle open from construction until release(). releaseAfter() runs release() on a
 * thread that the destructor joins before it closes any handle still open.
 */
#include "tests/support/held_file_win.h"

#include <chrono>

HeldFile::HeldFile(const std::wstring& path, DWORD share)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldFile::~HeldFile() {
  // Joining first means the releaser thread cannot close the handle at the same time as the
  // destructor.
  if (releaser_.joinable()) releaser_.join();
  release();
}

void HeldFile::release() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

void HeldFile::releaseAfter(unsigned milliseconds) {
  releaser_ = std::thread([this, milliseconds] {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    release();
  });
}
