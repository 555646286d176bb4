// Files as the tests see them: the program's GBK paths as std::filesystem
// paths, and whole files read and written in one call.
#pragma once

#include <filesystem>
#include <string>

#include "runtime/text/text.h"

// A path of the program (GBK, '\' between components) for std::filesystem.
// The native build takes '\' as a separator too, as the program's paths use it.
std::filesystem::path fsPath(const Text& gbkPath);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
Bytes readFileBytes(const std::filesystem::path& path);

// Creates or truncates path and writes bytes to it.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
