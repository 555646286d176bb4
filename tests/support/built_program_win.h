// Where a Windows test finds a program the build made: the build names it by
// its host path, which Wine shows under the drive Z:.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring widenUtf8(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], size);
  wide.resize(static_cast<size_t>(size) - 1);
  return wide;
}

inline std::wstring builtProgramPath(const char* hostPath) {
  std::wstring path = widenUtf8(hostPath);
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}
