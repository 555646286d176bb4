// InstallState: the program-wide state, one zero-initialised instance for the
// life of the process. Every Text field owns its value. It stays in the global
// namespace on purpose: it is the program's one state record, read by every
// layer above this one.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/text/text.h"

// Owns one object of a layer above this one without naming its type: the
// layer that makes the object hands it over with the routine that destroys
// it, and alone reads it back with its type (download::programTask() for
// the download task). reset() destroys what is held.
class OpaqueOwner {
 public:
  using Destroy = void (*)(void* object);

  OpaqueOwner() = default;
  ~OpaqueOwner() { reset(); }
  OpaqueOwner(const OpaqueOwner&) = delete;
  OpaqueOwner& operator=(const OpaqueOwner&) = delete;
  // Takes other's object; an object held before is destroyed.
  OpaqueOwner(OpaqueOwner&& other) noexcept { *this = std::move(other); }
  OpaqueOwner& operator=(OpaqueOwner&& other) noexcept;

  // Destroys the object held (if any), then holds object.
  void reset(void* object = nullptr, Destroy destroy = nullptr);
  void* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void* object_ = nullptr;
  Destroy destroy_ = nullptr;
};

struct InstallState {
  OpaqueOwner downloadTask;  // the download::DownloadTask, created at start, destroyed by exitCleanup
  Text serverHost;
  Text customDir;
  Text mainProgramUrl;
  Text brandName;
  Text installedProgramPath;
  Text defaultDir;
  Text installerVersion;
  Text serverInstallerVersion;
  Text productCode;
  Text updateUrl;
  Text updatePrompt;
};

InstallState& installState();
