#include "base/win/last_error.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/win/windows_lean.h"

namespace orvane::base::win {
namespace {

TEST(LastErrorTest, ErrnoErrorCarriesSystemTextCodeAndKind) {
  const Error err = ErrnoError(ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(err);
  // The wording depends on the system; it must be the system's text.
  EXPECT_FALSE(err.message().empty());
  EXPECT_NE(err.message(), "winapi error #2");
  EXPECT_NE(err.message().back(), '\n');
  EXPECT_NE(err.message().back(), '\r');
  EXPECT_EQ(err.os_code(), 2u);
  EXPECT_EQ(err.kind(), ErrorKind::kNotExist);
  EXPECT_EQ(Sprintf("%#v", err), "0x2");
  EXPECT_EQ(SystemMessage(ERROR_FILE_NOT_FOUND), err.message());
}

TEST(LastErrorTest, CodeWithoutSystemTextFallsBackToNumber) {
  // Codes with the customer bit set never have a system message.
  constexpr uint32_t kCustomerCode = 0x20003039;
  EXPECT_EQ(SystemMessage(kCustomerCode), "winapi error #536883257");
  EXPECT_EQ(ErrnoError(kCustomerCode).message(), "winapi error #536883257");
}

TEST(LastErrorTest, LastErrorReadsTheThreadsCode) {
  ::SetLastError(ERROR_ACCESS_DENIED);
  const Error err = LastError();
  EXPECT_EQ(err.os_code(), 5u);
  EXPECT_EQ(err.kind(), ErrorKind::kPermission);
  EXPECT_EQ(err.message(), SystemMessage(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace orvane::base::win
