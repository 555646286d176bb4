// Unpacking under Wine: the Windows build's unpack of each archive into a
// fresh folder and then again over what it made (a second install of the
// same version), the best of a few runs, as the installer unpacks (Wine's
// file calls per entry included). Beside it, the floor of those calls: the
// same folders and files, their contents already in memory, made with one
// CreateDirectoryW per folder and CreateFileW, WriteFile and CloseHandle per
// file. bench/unzip_wine_bench.sh prints both beside Info-ZIP unzip of the
// same archives natively, measured in the same run.
//
//   unzip_wine_bench.exe WORKDIR ARCHIVE...
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/fs/directory_tree.h"
#include "runtime/text/codepage.h"
#include "runtime/zip/zip_unpack.h"

namespace {

constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one unpack made, relative to its folder, folders before their files.
struct Item {
  std::wstring name;
  bool folder = false;
  std::string data;
};

void collect(const std::wstring& root, const std::wstring& relative, std::vector<Item>* items) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((root + relative + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> folders;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      items->push_back({path, true, {}});
      folders.push_back(path);
      continue;
    }
    Item item{path, false, {}};
    HANDLE file = CreateFileW((root + path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    item.data.resize(found.nFileSizeLow);
    DWORD got = 0;
    if (file != INVALID_HANDLE_VALUE) {
      ReadFile(file, &item.data[0], DWORD(item.data.size()), &got, nullptr);
      CloseHandle(file);
    }
    items->push_back(std::move(item));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  for (const std::wstring& folder : folders) collect(root, folder, items);
}

// The bare calls that make the same tree.
bool writeTree(const std::wstring& root, const std::vector<Item>& items) {
  if (!CreateDirectoryW(root.c_str(), nullptr)) return false;
  for (const Item& item : items) {
    const std::wstring path = root + item.name;
    if (item.folder) {
      if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
      continue;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool written = item.data.empty() || WriteFile(file, item.data.data(), DWORD(item.data.size()), &put, nullptr);
    if (!CloseHandle(file) || !written) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: unzip_wine_bench WORKDIR ARCHIVE...\n");
    return 2;
  }
  const std::string work = argv[1];
  const std::u16string workWide = runtime::gbkToUtf16(work);
  const std::wstring workPath(workWide.begin(), workWide.end());
  bool ok = true;
  for (int a = 2; a < argc; ++a) {
    // The best of each; the three take turns in every round, so that a slow
    // spell of the disk falls on all of them alike.
    double ours = 0, over = 0, floor = 0;
    int entries = 0;
    std::vector<Item> items;
    const auto keepBest = [](double* best, double seconds, int run) {
      if (run == 0 || seconds < *best) *best = seconds;
    };
    for (int run = 0; run < kRuns && ok; ++run) {
      const std::string out = work + "\\ours" + std::to_string(run);
      const std::wstring outWide = workPath + L"\\ours" + std::to_wstring(run);
      runtime::zip::UnzipReport report;
      Clock::time_point start = Clock::now();
      ok = runtime::zip::unzipArchive(argv[a], out, nullptr, nullptr, &report);
      keepBest(&ours, secondsSince(start), run);
      entries = report.entries;
      if (items.empty()) collect(outWide, L"", &items);
      start = Clock::now();
      ok = runtime::zip::unzipArchive(argv[a], out, nullptr, nullptr) && ok;
      keepBest(&over, secondsSince(start), run);
      runtime::deleteTree(runtime::gbkToUtf16(out));

      const std::wstring bare = workPath + L"\\bare" + std::to_wstring(run);
      start = Clock::now();
      ok = writeTree(bare, items) && ok;
      keepBest(&floor, secondsSince(start), run);
      runtime::deleteTree(std::u16string(bare.begin(), bare.end()));
    }
    if (!ok) {
      std::fprintf(stderr, "%s: an unpack or the bare calls failed\n", argv[a]);
      break;
    }
    std::printf("%s entries %d ours %.3f s over %.3f s floor %.3f s\n", argv[a], entries, ours, over, floor);
  }
  return ok ? 0 : 1;
}
