/*
 * Writes test values into the registry under HKEY_LOCAL_MACHINE, converting UTF-8 keys, names and
 * texts to UTF-16. A failed registry call stops the current helper through a gtest assertion,
 * which is why every helper returns void.
 */
#include "util/winutil/reg_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_lean.h"

namespace orvane::winutil::testing {
namespace {

void Write(std::string_view key, std::string_view name, DWORD type, const void* data, DWORD size) {
  base::win::UniqueHkey h;
  // Opens the key or creates it along with any missing parents, so writers need no setup; the
  // handle closes when h leaves scope.
  LSTATUS st = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, base::Utf8ToWide(key).c_str(), 0, nullptr, 0,
                                 KEY_WRITE, nullptr, h.receive(), nullptr);
  ASSERT_EQ(st, ERROR_SUCCESS) << "RegCreateKeyEx " << key;
  st = ::RegSetValueExW(h.get(), base::Utf8ToWide(name).c_str(), 0, type,
                        static_cast<const BYTE*>(data), size);
  ASSERT_EQ(st, ERROR_SUCCESS) << "RegSetValueEx " << name;
}

void WriteText(std::string_view key, std::string_view name, std::string_view value, DWORD type) {
  std::wstring w = base::Utf8ToWide(value);
  // The size counts the terminating null character: "hide" takes (4 + 1) * 2 = 10 bytes.
  Write(key, name, type, w.c_str(), static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

void WriteString(std::string_view key, std::string_view name, std::string_view value) {
  WriteText(key, name, value, REG_SZ);
}
void WriteExpandString(std::string_view key, std::string_view name, std::string_view value) {
  WriteText(key, name, value, REG_EXPAND_SZ);
}
void WriteDword(std::string_view key, std::string_view name, uint32_t value) {
  // The value's bytes are stored as they lie in memory.
  Write(key, name, REG_DWORD, &value, sizeof(value));
}
void WriteQword(std::string_view key, std::string_view name, uint64_t value) {
  Write(key, name, REG_QWORD, &value, sizeof(value));
}
void DeleteTree(std::string_view key) {
  std::wstring w = base::Utf8ToWide(key);
  // Not-found is accepted here and in the next call, so deleting a key that is already gone
  // succeeds.
  LSTATUS st = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, w.c_str());
  ASSERT_TRUE(st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND) << "RegDeleteTree " << key << ": " << st;
  // Removes the key itself if it is still present after the tree was cleared.
  st = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, w.c_str());
  ASSERT_TRUE(st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND) << "RegDeleteKey " << key << ": " << st;
}

}  // namespace orvane::winutil::testing
