// Windows tests: another program holding a file, as a virus scanner or a
// running product does.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

// Opens path (which must exist) for reading and writing, shared with no
// one (or as share says), until release() or the destructor. releaseAfter()
// lets go of it from another thread after a while, as a scanner does. A
// holder that shares delete (FILE_SHARE_DELETE, as a preview or a scanner
// may) lets a delete go through, and the entry stays "delete pending" until
// it is let go.
class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path, DWORD share = 0);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void release();
  void releaseAfter(unsigned milliseconds);

 private:
  HANDLE handle_;
  std::thread releaser_;
};
