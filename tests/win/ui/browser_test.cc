/*
 * Tests browserOpen with the shell redirected to a log file through ORVANE_TEST_SHELL_LOG, which
 * each test points into its own temporary directory. Each accepted target is appended to that log
 * on its own line, so Opened() reads back what would have been opened. Plain mode must refuse
 * every scheme but http and https, giving a quoted message. Notepad mode instead writes a .txt
 * file holding the URL and a block-character code, and the log gets that file's path.
 */
#include "win/ui/shell/browser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::ui {
namespace {

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("browser_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    log_ = (dir_ / "shell.log").string();
    ::setenv("ORVANE_TEST_SHELL_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ORVANE_TEST_SHELL_LOG");
    std::filesystem::remove_all(dir_);
  }
  std::string Opened() {
    std::ifstream f(log_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string log_;
  std::vector<std::string> lines_;
  base::Logf logf_ = [this](const base::LogLine& l) { lines_.emplace_back(l.text); };
};

TEST_F(BrowserTest, OnlyHttpAndHttpsOpen) {
  // Scheme matching ignores case: upper-case HTTPS opens.
  EXPECT_FALSE(browserOpen(logf_, "HTTPS://login.example/a", false));
  EXPECT_FALSE(browserOpen(logf_, "http://login.example/b", false));
  for (const char* bad : {"file:///C:/Windows/system32/calc.exe", "mailto:a@b.example", "javascript:alert(1)",
                          "not a url", "\\\\server\\share\\x.exe"}) {
    base::Error err = browserOpen(logf_, bad, false);
    EXPECT_EQ(err.message(), base::Sprintf("refusing to open invalid or non-HTTP URL %q", bad));
  }
  EXPECT_EQ(Opened(), "HTTPS://login.example/a\nhttp://login.example/b\n");
  EXPECT_EQ(lines_.front(), "browserOpen: HTTPS://login.exampl... (notepadURLs=false)");
}

TEST_F(BrowserTest, NotepadModeWritesTheURLAndACodeWithCRLF) {
  const std::string url = "https://login.example/a/0123456789abcdef";
  ASSERT_FALSE(browserOpen(logf_, url, true));
  std::string opened = Opened();
  ASSERT_FALSE(opened.empty());
  // Drops the newline that ends the logged path.
  opened.pop_back();
  std::filesystem::path file(opened);
  EXPECT_TRUE(file.filename().string().starts_with("orvane."));
  EXPECT_EQ(file.extension(), ".txt");
  std::ifstream f(file, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  std::string text = s.str();
  std::filesystem::remove(file);
  EXPECT_TRUE(text.starts_with(url + "\r\n\r\n\r\n")) << text.substr(0, 80);
  EXPECT_NE(text.find("\xE2\x96\x88\xE2\x96\x88"), std::string::npos) << "the code's full blocks";
  // Every LF must follow a CR, so the whole file uses CRLF.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
  }
}

}  // namespace
}  // namespace orvane::ui
