// The product server's paths, in one table: every address the program and
// its tests ask the server for is built here.
#pragma once

#include "runtime/text/text.h"

namespace manifest {

// The port every address of the server carries.
constexpr const char* kServerPort = "5001";

// The description file with the required installer version.
constexpr const char* kManifestPath = "/vrk/azq.txt";
// The two resource archives and the two libraries of every product.
constexpr const char* kHeadArchivePath = "/vrk/shuju/yxtx.zip";
constexpr const char* kBeautyArchivePath = "/vrk/shuju/mhtp.zip";
constexpr const char* kCurlLibraryPath = "/vrk/shuju/libcurl.dll";
constexpr const char* kSocketLibraryPath = "/vrk/shuju/HPSocket4C.dll";
// The vendor's signed list of the product's files (manifest/digest_list.h)
// and its detached signature; fetched only by a program built with a key.
constexpr const char* kDigestListPath = "/vrk/sha256.txt";
constexpr const char* kDigestSignaturePath = "/vrk/sha256.txt.sig";

// The main program of the product with productCode.
inline Text mainProgramPath(const Text& productCode) { return "/vrk/exe/zcx/" + productCode + "_z.exe"; }

// "http://" + host + ":5001" + path.
inline Text serverUrl(const Text& host, const Text& path) {
  return "http://" + host + ":" + kServerPort + path;
}

// The path of url on host's server ("/vrk/..." of "http://host:5001/vrk/...");
// empty when url is not an address of that server.
inline Text serverPathOf(const Text& host, const Text& url) {
  const Text origin = serverUrl(host, "");
  if (url.size() <= origin.size() || url.compare(0, origin.size(), origin) != 0) return Text();
  const Text path = url.substr(origin.size());
  return path[0] == '/' ? path : Text();
}

}  // namespace manifest
