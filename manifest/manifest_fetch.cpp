#include "manifest/manifest_fetch.h"

#include <string>

#include "state/install_state.h"
#include "manifest/server_host.h"
#include "manifest/server_paths.h"
#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "runtime/net/http.h"
#include "runtime/net/http_read.h"

namespace manifest {

namespace {

// A description file is a few hundred bytes; a server that sends far more,
// or never ends, is broken or hostile, and gets no more of the program's
// memory or time.
constexpr size_t kManifestMaxBytes = 64 * 1024;

}  // namespace

Text manifestUrl(const Text& host) { return manifest::serverUrl(host, manifest::kManifestPath); }

Text fetchManifest() {
  runtime::processEvents();
  InstallState& state = installState();
  state.serverHost = decipherServerHost();
  // A body that broke off, stalled, ran past its size cap or did not end in
  // time is no answer: the start-up reports the server unreachable rather
  // than read half a file.
  runtime::http::WholeReadLimits limits;
  limits.maxBytes = kManifestMaxBytes;
  limits.wholeWithinMs = runtime::http::timeouts().boundedReadMs;
  bool complete = false;
  Bytes body = runtime::http::readWhole(manifestUrl(state.serverHost), nullptr, &complete, limits);
  if (!complete) body.clear();
  // The keys are GBK, so the file is converted to GBK whatever the system's
  // own code page is.
  return runtime::utf8ToText(std::string(body.begin(), body.end()));
}

}  // namespace manifest
