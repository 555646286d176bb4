// Test program: prints the text of a message box on the screen, as the user
// reads it, for the end-to-end runs (which otherwise see only pixels and
// titles): message_box_text [CAPTION]. It looks through the visible
// top-level dialog windows with that caption (提示 by default) and writes
// the text of the first one's static text control (the message) to standard
// output in UTF-8, its lines ended by LF. Exit status 1 when there is none.
#include <windows.h>

#include <string>

namespace {

struct Search {
  std::wstring caption;
  std::wstring text;
  bool found = false;
};

std::wstring windowText(HWND window) {
  std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(window, &text[0], int(text.size()))));
  return text;
}

bool isClass(HWND window, const wchar_t* name) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  return lstrcmpiW(className, name) == 0;
}

// The message of a message box is its static control with some text (the
// icon is a static control without).
BOOL CALLBACK takeMessage(HWND child, LPARAM state) {
  Search& search = *reinterpret_cast<Search*>(state);
  if (!isClass(child, L"Static")) return TRUE;
  const std::wstring text = windowText(child);
  if (text.empty()) return TRUE;
  search.text = text;
  search.found = true;
  return FALSE;
}

BOOL CALLBACK findBox(HWND window, LPARAM state) {
  Search& search = *reinterpret_cast<Search*>(state);
  if (!IsWindowVisible(window) || !isClass(window, L"#32770") || windowText(window) != search.caption) return TRUE;
  EnumChildWindows(window, takeMessage, state);
  return search.found ? FALSE : TRUE;
}

std::string utf8(const std::wstring& text) {
  std::wstring lines;
  for (wchar_t c : text)
    if (c != L'\r') lines += c;
  const int size = WideCharToMultiByte(CP_UTF8, 0, lines.data(), int(lines.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, lines.data(), int(lines.size()), &out[0], size, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Search search;
  search.caption = argc > 1 ? argv[1] : L"\u63D0\u793A";  // 提示
  EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return 1;
  const std::string out = utf8(search.text) + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), DWORD(out.size()), &written, nullptr);
  return 0;
}
