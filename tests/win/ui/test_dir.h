// A fresh directory tree for file tests, reached through the same kind of
// paths the program uses (Windows: wide "\\?\" paths, so long names and
// every character the file system takes can be listed and read). UTF-8
// names throughout. Removed with everything in it when destroyed.
#pragma once

#include <string>
#include <vector>

namespace orvane::ui {

class TestDir {
 public:
  TestDir();
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative UTF-8 path ("/" separated).
  std::string Join(const std::string& rel) const;
  void MakeDir(const std::string& rel) const;
  void WriteFile(const std::string& rel, const std::string& content) const;
  // Empty when it cannot be read.
  std::string ReadFile(const std::string& rel) const;
  // Every file under the tree (not directories), as "/"-separated relative paths.
  std::vector<std::string> Walk() const;
  // The names directly in a sub-directory ("" for the top).
  std::vector<std::string> List(const std::string& rel) const;

 private:
  std::string path_;
};

}  // namespace orvane::ui
