/*
 * Exercises the Windows session helpers against the live system: named app mutexes, finding the
 * desktop shell's process, enabling a privilege on one thread, reading the current user's SIDs,
 * and starting a helper program as the child of a chosen parent. Most tests compare a helper's
 * result with what the same Win32 calls report directly. The child-process fixture finds
 * winutil_child_helper.exe and picks a per-test report file. It also sets a variable in this
 * process that must not reach the child. It then waits for the child to write its report, reads it
 * back as UTF-16 and checks it line by line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "envknob/env.h"
#include "util/winutil/app_mutex.h"
#include "util/winutil/child_process.h"
#include "util/winutil/desktop.h"
#include "util/winutil/privilege.h"
#include "util/winutil/user_sids.h"
#include "version/executable.h"
#include "support/poll_until.h"

#include <sddl.h>

namespace orvane::winutil {
namespace {

TEST(AppMutexTest, SecondCreationReportsAlreadyExistsUntilFirstIsClosed) {
  std::string name = "Local\\OrvaneTestMutex-" + std::to_string(::GetCurrentProcessId());
  auto first = CreateAppMutex(name);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // While the first handle is open, a second creation under the same name must fail with both the
  // OS code and the kExist kind rather than hand back another handle.
  auto second = CreateAppMutex(name);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(base::OsCode(second.error()), 183u);
  EXPECT_TRUE(base::Is(second.error(), base::ErrorKind::kExist));

  // Closing the first handle releases the name, so the third creation succeeds; this ties the
  // earlier failure to the live handle rather than to a leftover object.
  first->reset();
  auto again = CreateAppMutex(name);
  EXPECT_TRUE(again.has_value()) << again.error().message();
}

TEST(DesktopTest, ShellWindowOwnerOrNoShellError) {
  auto pid = GetDesktopPID();
  // With no shell window in the session, GetDesktopPID must return this exact error text instead
  // of a pid.
  if (::GetShellWindow() == nullptr) {
    ASSERT_FALSE(pid.has_value());
    EXPECT_EQ(pid.error().message(), "no Shell process is present");
    return;
  }
  ASSERT_TRUE(pid.has_value()) << pid.error().message();
  // The expected pid comes independently from the owner of the shell window, and it must not be 0.
  DWORD owner = 0;
  ::GetWindowThreadProcessId(::GetShellWindow(), &owner);
  EXPECT_EQ(*pid, owner);
  EXPECT_NE(*pid, 0u);
}

// Whether the privilege is enabled in a token.
bool PrivilegeEnabled(HANDLE token, const wchar_t* name) {
  // PrivilegeCheck sets result only if every privilege in the one-entry set is enabled; if either
  // call fails the test is marked failed and result stays FALSE, so the function returns false.
  LUID luid;
  EXPECT_TRUE(::LookupPrivilegeValueW(nullptr, name, &luid));
  PRIVILEGE_SET set{};
  set.PrivilegeCount = 1;
  set.Privilege[0].Luid = luid;
  BOOL result = FALSE;
  EXPECT_TRUE(::PrivilegeCheck(token, &set, &result));
  return result != FALSE;
}

// PrivilegeCheck needs an impersonation token: a duplicate of the process's.
bool ProcessPrivilegeEnabled(const wchar_t* name) {
  base::win::UniqueHandle process_token, dup;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY,
                                 process_token.receive()));
  // The duplicate carries the process token's privilege states, so checking it reads the process
  // without altering its token.
  EXPECT_TRUE(::DuplicateToken(process_token.get(), SecurityImpersonation, dup.receive()));
  return PrivilegeEnabled(dup.get(), name);
}

TEST(PrivilegeTest, FailsWithoutThreadTokenAndEnablesOnImpersonatingThreadOnly) {
  // Recorded first so the end of the test can show that enabling the privilege on one thread left
  // the process token unchanged.
  const bool process_before = ProcessPrivilegeEnabled(L"SeDebugPrivilege");
  std::thread([&] {
    // A fresh thread has no token of its own, so enabling must fail with ERROR_NO_TOKEN rather
    // than fall back to the process token.
    base::Error err = EnableCurrentThreadPrivilege("SeDebugPrivilege");
    EXPECT_EQ(base::OsCode(err), static_cast<uint32_t>(ERROR_NO_TOKEN)) << err.message();

    // ImpersonateSelf gives this thread its own copy of the process token, and the privilege is
    // then enabled on that copy.
    ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
    err = EnableCurrentThreadPrivilege("SeDebugPrivilege");
    EXPECT_FALSE(err) << err.message();
    base::win::UniqueHandle token;
    // TRUE asks for the thread token to be opened with the process's own security context rather
    // than the impersonated one.
    ASSERT_TRUE(::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.receive()));
    EXPECT_TRUE(PrivilegeEnabled(token.get(), L"SeDebugPrivilege"));

    // An unknown privilege name must fail with ERROR_NO_SUCH_PRIVILEGE even though the thread now
    // has a token.
    err = EnableCurrentThreadPrivilege("SeNoSuchPrivilege");
    EXPECT_EQ(base::OsCode(err), static_cast<uint32_t>(ERROR_NO_SUCH_PRIVILEGE)) << err.message();
    ::RevertToSelf();
  }).join();
  // RevertToSelf dropped the thread token, so the process token must read the same as before the
  // thread ran.
  EXPECT_EQ(ProcessPrivilegeEnabled(L"SeDebugPrivilege"), process_before);
}

TEST(UserSidsTest, UserSidNamesTheCurrentUser) {
  auto sids = GetCurrentUserSIDs();
  ASSERT_TRUE(sids.has_value()) << sids.error().message();
  // The checks run on the moved-to object, so User and PrimaryGroup must still point at valid SIDs
  // after a move.
  UserSIDs moved = std::move(*sids);
  ASSERT_TRUE(::IsValidSid(moved.User()));
  ASSERT_TRUE(::IsValidSid(moved.PrimaryGroup()));

  wchar_t name[256], domain[256];
  DWORD name_len = 256, domain_len = 256;
  SID_NAME_USE use;
  // Resolving the SID to an account name and comparing it with GetUserNameW ties the SID to the
  // logged-on user; a name longer than a 256-character buffer makes the call fail and stops the
  // test.
  ASSERT_TRUE(::LookupAccountSidW(nullptr, moved.User(), name, &name_len, domain, &domain_len, &use));
  wchar_t user[256];
  DWORD user_len = 256;
  ASSERT_TRUE(::GetUserNameW(user, &user_len));
  EXPECT_EQ(std::wstring(name), std::wstring(user));
}

class ChildProcessTest : public ::testing::Test {
 protected:
  // Upper bound for AwaitReport's wait on the child's report file.
  static constexpr auto kChildDeadline = std::chrono::seconds(30);

  void SetUp() override {
    auto exe = version::ExecutablePath();
    ASSERT_TRUE(exe.has_value());
    // The helper is looked up in a bin directory beside the test binary's parent directory; for
    // C:\o\tests\t.exe that is C:\o\bin\winutil_child_helper.exe.
    helper_ = (std::filesystem::path(*exe).parent_path().parent_path() / "bin" /
               "winutil_child_helper.exe").string();
    ASSERT_TRUE(std::filesystem::exists(helper_)) << helper_;
    // The name holds the process id and the test name, so separate processes and successive tests
    // write different files; a stale file is removed first so AwaitReport cannot pick up an old
    // report.
    out_ = (std::filesystem::temp_directory_path() /
            ("orvane-child-" + std::to_string(::GetCurrentProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt"))
               .string();
    std::filesystem::remove(out_);
    // The child must get its environment from the user's profile, not ours.
    ASSERT_FALSE(envknob::Setenv("ORVANE_PARENT_ONLY", "leaked"));
  }
  void TearDown() override {
    (void)envknob::Unsetenv("ORVANE_PARENT_ONLY");
    // Removing with an error code keeps a missing report file from throwing in TearDown.
    std::error_code ec;
    std::filesystem::remove(out_, ec);
  }

  // Another process writes the report: poll for it, within a bound.
  std::string AwaitReport() {
    // The file's existence is checked until it appears or kChildDeadline passes; on failure the
    // poll's message becomes a non-fatal failure and an empty report is returned, so the caller's
    // checks fail showing an empty report.
    std::error_code ec;
    auto written = testing::PollUntil(kChildDeadline, "the child's report " + out_,
                                      [&] { return std::filesystem::exists(out_, ec); });
    if (!written) {
      ADD_FAILURE() << written.message();
      return "";
    }
    // The bytes are taken as UTF-16 code units, two bytes each, so a 6-byte file gives 3 units and
    // an odd trailing byte is dropped.
    std::ifstream in(out_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string raw = ss.str();
    return base::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(raw.data()), raw.size() / 2));
  }

  void ExpectChildOf(uint32_t parent) {
    // The child gets two extra variables: the report path and a token containing a UTF-8 é, to
    // show that non-ASCII text arrives intact.
    base::Error err = StartProcessAsChild(
        parent, helper_, {"ORVANE_CHILD_OUT=" + out_, "ORVANE_CHILD_TOKEN=t\xc3\xa9st 42"});
    ASSERT_FALSE(err) << err.message();
    std::string report = AwaitReport();
    // Each field is matched as a whole line: token echoes the passed value; inherited must be
    // <unset> because ORVANE_PARENT_ONLY exists only in this process; parent is the requested pid;
    // args is the quoted helper path alone.
    EXPECT_NE(report.find("token=t\xc3\xa9st 42\n"), std::string::npos) << report;
    EXPECT_NE(report.find("inherited=<unset>\n"), std::string::npos) << report;
    EXPECT_NE(report.find("parent=" + std::to_string(parent) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("args=\"" + helper_ + "\"\n"), std::string::npos) << report;
  }

  std::string helper_;
  std::string out_;
};

TEST_F(ChildProcessTest, StartsProgramAsChildOfOwnProcessWithUserEnvironment) {
  ExpectChildOf(::GetCurrentProcessId());
}

TEST_F(ChildProcessTest, StartsProgramAsChildOfDesktopShell) {
  auto pid = GetDesktopPID();
  // Without a shell process there is no parent to start under, so the test is skipped rather than
  // failed.
  if (!pid) GTEST_SKIP() << "no desktop shell here: " << pid.error().message();
  ExpectChildOf(*pid);
}

TEST_F(ChildProcessTest, ReportsMissingParentAndProgram) {
  // Process ids are multiples of 4; this one is never in use.
  base::Error err = StartProcessAsChild(3, helper_, {});
  // Naming a parent that does not exist must fail with ERROR_INVALID_PARAMETER before anything is
  // started.
  EXPECT_EQ(base::OsCode(err), static_cast<uint32_t>(ERROR_INVALID_PARAMETER)) << err.message();
  err = StartProcessAsChild(::GetCurrentProcessId(), helper_ + ".missing", {});
  EXPECT_EQ(base::OsCode(err), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)) << err.message();
  // Neither failed start may have run the helper, so no report file exists.
  EXPECT_FALSE(std::filesystem::exists(out_));
}

}  // namespace
}  // namespace orvane::winutil
