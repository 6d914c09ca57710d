// Starting and watching another Windows program from a test.
#pragma once

#include "base/win/windows_lean.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/win/scoped_handle.h"
#include "wait.h"

namespace orvane::e2e::win32 {

struct ProcessOptions {
  // Arguments after the program name; each is quoted as the C runtime
  // expects, so spaces and quotes arrive unchanged.
  std::vector<std::wstring> args;
  // Added to (or replacing, names compared without case) the test's own
  // environment. An empty value removes the variable.
  std::vector<std::pair<std::wstring, std::wstring>> env;
  // Empty: the test's working directory.
  std::wstring working_dir;
  // Standard output and error go into one pipe the harness reads (Output,
  // WaitForOutput); otherwise they are the test's own.
  bool capture_output = true;
};

// A started program. Not copyable; the destructor ends a program that is
// still running (TerminateProcess with code 1 and a bounded wait) so that no
// test leaves a process behind. Methods may be called from any thread.
class Process {
 public:
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `program` (a full Windows path). The error carries the system's
  // reason (e.g. NotExist for a missing file).
  [[nodiscard]] static base::Result<std::unique_ptr<Process>> Start(const std::wstring& program,
                                                                    ProcessOptions options = {});

  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_.get(); }

  // Whether the program has not exited yet.
  bool Running() const;
  // Waits for the exit and gives the exit code; Timeout when the program
  // is still running after `timeout` (it is left running). After the exit
  // the captured output is complete (a few seconds' grace when a process the
  // program started still holds its pipe).
  [[nodiscard]] base::Result<uint32_t> WaitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  // Ends the program with `code` and waits (kDefaultTimeout at most) for it
  // to be gone; Timeout when it is still there.
  [[nodiscard]] base::Error Kill(uint32_t code = 1);

  // Everything captured so far (UTF-8 as the program wrote it; CR LF line
  // ends become LF). Empty without capture_output.
  std::string Output() const;
  // Waits until a whole line of output equals `line` (without its line
  // end); Timeout names the line and quotes the output so far.
  [[nodiscard]] base::Error WaitForLine(const std::string& line, std::chrono::milliseconds timeout = kDefaultTimeout);
  // The whole lines captured so far.
  std::vector<std::string> Lines() const;

  // Threads of the process now (Toolhelp snapshot).
  [[nodiscard]] base::Result<int> ThreadCount() const;
  // Working set in bytes (GetProcessMemoryInfo). Under Wine this includes
  // about 10 MB of Wine's own DLLs; compare against a trivial program.
  [[nodiscard]] base::Result<uint64_t> WorkingSetSize() const;
  // Open handles of the process. GetProcessHandleCount gives 0 under Wine,
  // so this probes the process's handle values one by one.
  [[nodiscard]] base::Result<int> HandleCount() const;

 private:
  // What the reader thread fills. Shared with it, so that a reader still
  // blocked when the Process goes (a child of the program holds the pipe's
  // write end) can be left behind safely.
  struct Captured {
    std::mutex mu;  // guards text and ended
    std::condition_variable changed;
    std::string text;
    bool ended = false;
    base::win::UniqueHandle pipe;
  };
  Process() = default;
  static void ReadOutput(Captured& out);

  base::win::UniqueHandle process_;
  DWORD pid_ = 0;
  std::shared_ptr<Captured> captured_ = std::make_shared<Captured>();
  std::jthread reader_;
};

// The same counts for any process, the test's own included (to show that
// the harness itself leaks nothing).
[[nodiscard]] base::Result<int> ThreadCountOf(DWORD pid);
[[nodiscard]] base::Result<int> HandleCountOf(DWORD pid);

// A path inside the build tree, for programs and DLLs the tests run: test
// binaries live in <build>/tests, so "bin\\x.exe" names <build>/bin/x.exe.
std::wstring BuildTreePath(std::wstring_view relative);

}  // namespace orvane::e2e::win32
