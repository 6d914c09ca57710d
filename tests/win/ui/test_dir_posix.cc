#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_dir.h"

namespace orvane::ui {

TestDir::TestDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-ui-XXXXXX").string();
  path_ = ::mkdtemp(tmpl.data());
}

TestDir::~TestDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TestDir::Join(const std::string& rel) const { return rel.empty() ? path_ : path_ + "/" + rel; }

void TestDir::MakeDir(const std::string& rel) const { ::mkdir(Join(rel).c_str(), 0700); }

void TestDir::WriteFile(const std::string& rel, const std::string& content) const {
  std::ofstream(Join(rel), std::ios::binary) << content;
}

std::string TestDir::ReadFile(const std::string& rel) const {
  std::ifstream in(Join(rel), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> TestDir::List(const std::string& rel) const {
  std::vector<std::string> out;
  DIR* d = ::opendir(Join(rel).c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  return out;
}

std::vector<std::string> TestDir::Walk() const {
  std::vector<std::string> out;
  std::vector<std::string> todo{""};
  while (!todo.empty()) {
    std::string dir = todo.back();
    todo.pop_back();
    for (const auto& n : List(dir)) {
      std::string rel = dir.empty() ? n : dir + "/" + n;
      struct stat st {};
      if (::lstat(Join(rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        todo.push_back(rel);
      } else {
        out.push_back(rel);
      }
    }
  }
  return out;
}

}  // namespace orvane::ui
