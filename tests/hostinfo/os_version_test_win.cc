/*
 * Checks, on the live Windows registry, how the OS version text uses the UBR value under the NT
 * CurrentVersion key. UbrOverride opens that key and remembers an existing DWORD UBR; on
 * destruction it restores that value or deletes UBR. This lets each test set, retype or remove the
 * value and still leave the machine as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"
#include "hostinfo/hostinfo.h"
#include "hostinfo/system.h"

namespace orvane::hostinfo {
namespace {

constexpr wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Sets the UBR value for one test and puts the original back afterwards.
class UbrOverride {
 public:
  UbrOverride() {
    // KEY_WOW64_64KEY picks the 64-bit registry view, so the same key is opened whatever the
    // test's bitness.
    EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersion, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, key_.receive()),
              ERROR_SUCCESS);
    DWORD type = 0, size = sizeof(old_);
    if (::RegQueryValueExW(key_.get(), L"UBR", nullptr, &type, reinterpret_cast<BYTE*>(&old_),
                           &size) == ERROR_SUCCESS &&
        type == REG_DWORD) {
      had_ = true;
    }
  }
  ~UbrOverride() {
    if (had_) {
      ::RegSetValueExW(key_.get(), L"UBR", 0, REG_DWORD, reinterpret_cast<BYTE*>(&old_), 4);
    } else {
      ::RegDeleteValueW(key_.get(), L"UBR");
    }
  }
  void SetDword(DWORD v) {
    ASSERT_EQ(::RegSetValueExW(key_.get(), L"UBR", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              ERROR_SUCCESS);
  }
  void SetText(const wchar_t* v) {
    ASSERT_EQ(::RegSetValueExW(key_.get(), L"UBR", 0, REG_SZ, reinterpret_cast<const BYTE*>(v),
                               static_cast<DWORD>((wcslen(v) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  void Delete() { ::RegDeleteValueW(key_.get(), L"UBR"); }

 private:
  base::win::UniqueHkey key_;
  DWORD old_ = 0;
  bool had_ = false;
};

TEST(OSVersionTest, UpdateRevisionIsReadOnlyFromADword) {
  UbrOverride ubr;
  ubr.Delete();
  EXPECT_EQ(internal::ReadUBR(), std::nullopt);
  ubr.SetDword(2134);
  EXPECT_EQ(internal::ReadUBR(), std::optional<uint32_t>(2134));
  ubr.SetText(L"2134");
  // A text UBR is ignored even when it holds only digits.
  EXPECT_EQ(internal::ReadUBR(), std::nullopt);
}

TEST(OSVersionTest, WindowsVersionTextComesFromNtVersionAndUBR) {
  std::string base = internal::OSVersionUncached();
  ASSERT_TRUE(std::regex_match(base, std::regex(R"(\d+\.\d+\.\d+(\.\d+)?)"))) << base;
  // The cached version must agree with a fresh uncached read.
  EXPECT_EQ(GetOSVersion(), base);
  // Wine reports the version of its prefix; the revision belongs to 10 only.
  UbrOverride ubr;
  ubr.SetDword(2134);
  std::string with_ubr = internal::OSVersionUncached();
  ubr.Delete();
  std::string plain = internal::OSVersionUncached();
  ASSERT_TRUE(std::regex_match(plain, std::regex(R"(\d+\.\d+\.\d+)"))) << plain;
  // Both results are accepted because the 10.x check depends on the version the prefix reports.
  if (plain.starts_with("10.")) {
    EXPECT_EQ(with_ubr, plain + ".2134");
  } else {
    EXPECT_EQ(with_ubr, plain);
  }
}

}  // namespace
}  // namespace orvane::hostinfo
