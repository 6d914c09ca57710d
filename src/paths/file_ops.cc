/*
 * Portable filesystem helpers built on the error_code overloads of std::filesystem, plus
 * path-string splitting that never touches the disk. Each failure goes through PathError, which
 * gives a Go-style "op path: reason" text and a base::ErrorKind for the three errc codes it
 * recognises. MkdirAll walks up to the nearest existing directory before it creates anything. Dir,
 * Base and Join treat any base::IsPathSeparator character as a separator.
 */
#include "paths/file_ops.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/file_path.h"
#include "base/format.h"

namespace orvane::paths {
namespace {

namespace fs = std::filesystem;

base::Error PathError(std::string_view op, std::string_view path, const std::error_code& ec) {
  base::ErrorKind kind = base::ErrorKind::kNone;
  if (ec == std::errc::no_such_file_or_directory) kind = base::ErrorKind::kNotExist;
  if (ec == std::errc::permission_denied) kind = base::ErrorKind::kPermission;
  if (ec == std::errc::file_exists) kind = base::ErrorKind::kExist;
  return base::Error(base::Sprintf("%s %s: %s", op, path, ec.message()), kind);
}

}  // namespace

base::Result<FileInfo> Stat(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(base::PathFromUtf8(path), ec);
  if (ec || st.type() == fs::file_type::not_found) {
    // fs::status reports a missing path as type not_found without setting ec, so an ENOENT code is
    // supplied here to give the caller kind kNotExist.
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return base::Fail(PathError("stat", path, ec));
  }
  return FileInfo{.is_dir = st.type() == fs::file_type::directory,
                  .is_regular = st.type() == fs::file_type::regular};
}

base::Error Remove(const std::string& path) {
  std::error_code ec;
  if (!fs::remove(base::PathFromUtf8(path), ec)) {
    // fs::remove returns false with no error when nothing was there; that case is reported as
    // missing too.
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return PathError("remove", path, ec);
  }
  return {};
}

base::Error MkdirAll(const std::string& dir, uint32_t mode) {
  std::error_code ec;
  fs::path target = base::PathFromUtf8(dir);
  if (fs::is_directory(target, ec)) return {};
  // Find the missing levels from the bottom up, then create them top down so
  // that each new level gets the mode.
  std::vector<fs::path> missing;
  // Example: for target /a/b/c where only /a exists, missing becomes [/a/b/c, /a/b] and is created
  // in reverse. A relative path stops once parent_path is empty.
  for (fs::path p = target; !p.empty(); p = p.parent_path()) {
    std::error_code sec;
    fs::file_status st = fs::status(p, sec);
    if (st.type() == fs::file_type::directory) break;
    if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::none) {
      return PathError("mkdir", dir, std::make_error_code(std::errc::not_a_directory));
    }
    missing.push_back(p);
    // A root is its own parent, so without this check the walk would never end.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (fs::create_directory(*it, ec)) {
      // Setting the bits with replace gives each created level exactly `mode`; create_directory
      // alone would apply the process umask.
      fs::permissions(*it, static_cast<fs::perms>(mode), fs::perm_options::replace, ec);
      if (ec) return PathError("chmod", dir, ec);
      continue;
    }
    // Someone else may have made it meanwhile; only a non-directory fails.
    std::error_code dec;
    if (!fs::is_directory(*it, dec)) {
      return PathError("mkdir", dir, ec ? ec : std::make_error_code(std::errc::not_a_directory));
    }
  }
  return {};
}

// Walks every entry and drops it, so only a failure to open or advance the listing is reported,
// under op "open".
base::Error ListDir(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(base::PathFromUtf8(dir), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
  }
  if (ec) return PathError("open", dir, ec);
  return {};
}

// Example: for "a//b" the first loop stops at end 3, past the last separator, and the second drops
// the separator run to keep 1, giving "a". For "/x", keep stays 1, giving "/".
std::string Dir(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !base::IsPathSeparator(path[end - 1])) --end;
  if (end == 0) return ".";
  size_t keep = end;
  while (keep > 1 && base::IsPathSeparator(path[keep - 1])) --keep;
  return std::string(path.substr(0, keep));
}

std::string Base(std::string_view path) {
  while (path.size() > 1 && base::IsPathSeparator(path.back())) path.remove_suffix(1);
  size_t start = path.size();
  while (start > 0 && !base::IsPathSeparator(path[start - 1])) --start;
  return std::string(path.substr(start));
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (!base::IsPathSeparator(out.back())) out.push_back(base::kPathSeparator);
  out.append(b);
  return out;
}

}  // namespace orvane::paths
