// Where the product's files go below the install directory D, in one table:
// every local path the install sequence writes, unpacks or empties is built
// from here. Paths are UTF-8 literals appended to D (which has no trailing
// backslash); the program converts them to GBK.
#pragma once

namespace install {

// The tree below D, parents first; each is created one level at a time.
constexpr const char* kInstallTree[] = {
    "", "\\Data", "\\Config", "\\resource", "\\resource\\Mountcache",
    "\\Data\\image", "\\Data\\image\\head", "\\Data\\image\\uncentered",
};

// A resource archive: the file name the user is told of, where its download
// lands and the folder it is unpacked into.
struct LocalArchive {
  const char* name;
  const char* file;
  const char* unpackDir;
};

constexpr LocalArchive kHeadArchive = {"头像.zip", "\\Data\\image\\head\\头像.zip", "\\Data\\image\\head\\"};
constexpr LocalArchive kBeautyArchive = {"美化.zip", "\\Data\\image\\美化.zip", "\\Data\\image\\"};

// The resources of an earlier install, emptied before the second archive is
// unpacked over them.
constexpr const char* kResourceDir = "\\Data\\image\\resource";

// The two libraries: file names below D.
constexpr const char* kCurlLibraryFile = "libcurl.dll";
constexpr const char* kSocketLibraryFile = "HPSocket4C.dll";

}  // namespace install
