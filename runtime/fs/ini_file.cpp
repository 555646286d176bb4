/*
 * Edits INI text line by line. The bytes are split into lines, the section header is found by
 * comparing names with ASCII-only case folding, the key line is replaced or a new entry is
 * inserted, and the lines are joined again with CRLF. iniFileWithValue chooses the encoding from
 * an FF FE byte-order mark: a UTF-16 file is converted to UTF-8, edited with the same functions
 * and converted back. Any other file is edited as its raw bytes. iniWrite reads the file, edits it
 * and writes the result back through writeWholeFile.
 */
#include "runtime/fs/ini_file.h"

#include <cstddef>
#include <vector>

#include "runtime/fs/file_commands.h"
#include "runtime/text/codepage.h"

namespace runtime {

namespace {

using Lines = std::vector<std::string>;

// A CR before each LF is dropped, so LF-only and CRLF files split alike. Text after the last LF
// becomes a line only when it is not empty.
Lines splitLines(const Bytes& content) {
  Lines lines;
  std::string line;
  for (uint8_t b : content) {
    if (b == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += char(b);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Only spaces and tabs are trimmed.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// ASCII-only folding: a GBK trail byte may look like a letter, so bytes of
// two-byte characters are compared as they are.
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  bool trail = false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (!trail && x < 0x80 && y < 0x80) {
      if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
      if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
    }
    if (x != y) return false;
    // A byte at or above 0x80 that is not itself a trail byte marks the next byte as a trail,
    // which is then compared unfolded. For example, "\xB1\x41" and "\xB1\x61" differ at their
    // second byte.
    trail = !trail && (unsigned char)a[i] >= 0x80;
  }
  return true;
}

bool isSectionLine(const std::string& line, std::string* name) {
  std::string t = trim(line);
  // The first ']' ends the name, and anything after it on the line is ignored; "[]" gives an empty
  // name.
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  if (name) *name = trim(t.substr(1, close - 1));
  return true;
}

// The key name is what stands before the first '='; a line without '=' is never a key line.
bool isKeyLine(const std::string& line, const std::string& key) {
  size_t eq = line.find('=');
  return eq != std::string::npos && sameName(trim(line.substr(0, eq)), key);
}

// Index of the section header, or -1.
long findSection(const Lines& lines, const std::string& section) {
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i)
    if (isSectionLine(lines[i], &name) && sameName(name, section)) return long(i);
  return -1;
}

// Every line gets a CRLF, the last one included.
Bytes joinLines(const Lines& lines) {
  Bytes out;
  for (const std::string& l : lines) {
    out.insert(out.end(), l.begin(), l.end());
    out.push_back('\r');
    out.push_back('\n');
  }
  return out;
}

}  // namespace

Bytes iniSetValue(const Bytes& content, const Text& section, const Text& key, const Text& value) {
  Lines lines = splitLines(content);
  // The texts are joined as bytes; nothing in key or value is escaped.
  const std::string entry = key + "=" + value;
  long header = findSection(lines, section);
  if (header < 0) {
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
    return joinLines(lines);
  }
  // end moves past non-blank lines only, so blank lines at the end of a section stay between the
  // new entry and the next header. For example, in "[a]", "k=1", "", "[b]", the end is 2, so "n=3"
  // goes in before the blank line.
  size_t end = size_t(header) + 1;  // one past the section's last entry
  for (size_t i = size_t(header) + 1; i < lines.size() && !isSectionLine(lines[i], nullptr); ++i) {
    if (isKeyLine(lines[i], key)) {
      lines[i] = entry;
      return joinLines(lines);
    }
    if (!trim(lines[i]).empty()) end = i + 1;
  }
  lines.insert(lines.begin() + long(end), entry);
  return joinLines(lines);
}

Text iniGetValue(const Bytes& content, const Text& section, const Text& key) {
  Lines lines = splitLines(content);
  long header = findSection(lines, section);
  if (header < 0) return {};
  for (size_t i = size_t(header) + 1; i < lines.size() && !isSectionLine(lines[i], nullptr); ++i)
    if (isKeyLine(lines[i], key)) return trim(lines[i].substr(lines[i].find('=') + 1));
  return {};
}

namespace {

bool isUtf16(const Bytes& content) {
  return content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFE;
}

// The text after the byte-order mark.
std::u16string utf16Of(const Bytes& content) {
  // The two bytes dropped are the byte-order mark, which isUtf16 has already checked is present.
  return unitsFromLittleEndian(content.data() + 2, content.size() - 2);
}

Bytes utf16File(const std::u16string& text) {
  Bytes out = {0xFF, 0xFE};
  const Bytes units = littleEndianBytes(text);
  out.insert(out.end(), units.begin(), units.end());
  return out;
}

}  // namespace

Bytes iniFileWithValue(const Bytes& file, const Text& section, const Text& key, const Text& value) {
  // A file without the mark is edited as its raw bytes, so GBK text passes through unchanged.
  if (!isUtf16(file)) return iniSetValue(file, section, key, value);
  // Edited as UTF-8, which holds whatever the file holds; the lines the
  // edit looks for are ASCII and our GBK texts convert without loss.
  const std::string utf8 = utf16ToUtf8(utf16Of(file));
  const Bytes edited = iniSetValue(Bytes(utf8.begin(), utf8.end()), textToUtf8(section), textToUtf8(key),
                                   textToUtf8(value));
  return utf16File(utf8ToUtf16(std::string(edited.begin(), edited.end())));
}

bool iniWrite(const Text& file, const Text& section, const Text& key, const Text& value) {
  Bytes content;
  // A missing file gives empty content, and so a new section. A file that exists but cannot be
  // read fails before anything is written.
  if (fileExists(file) && !readWholeFile(file, &content)) return false;
  return writeWholeFile(file, iniFileWithValue(content, section, key, value));
}

}  // namespace runtime
