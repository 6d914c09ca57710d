// Paths as the program holds them: UTF-8 text, elements separated by the
// platform's separator. The few operations that must differ between
// Windows and POSIX to honour that live here, so callers need no #ifdef.
// Any thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::base {

// The separator the platform writes between path elements.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether `c` separates path elements: '/' everywhere, '\' on Windows too.
constexpr bool IsPathSeparator(char c) { return c == '/' || c == kPathSeparator; }

// The filesystem path of UTF-8 text, and back (no code page in between).
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// Opens the file at the UTF-8 `path` as std::fopen does with `mode` ("r",
// "w" or "a", optionally with "b" and "+"). On POSIX the descriptor is
// close-on-exec and a file the call creates gets the permission bits
// `create_perm` less the umask; Windows has no such bits (access lists
// decide) and ignores it. Null on failure, with errno set.
[[nodiscard]] std::FILE* OpenFile(std::string_view path, std::string_view mode, unsigned create_perm = 0666);

}  // namespace orvane::base
