/*
 * Checks Error values: the message, the kind and the OS code, and how Wrap keeps a cause so that
 * Is and OsCode look through it. It also checks that the standard errors are single values
 * compared by identity, not by text.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace orvane::base {
namespace {

// Is with a kind searches the wrapped cause, and Is with an Error matches that same value; a
// default Error is success and tests false.
TEST(ErrorTest, KindIsFoundThroughWrappedCauses) {
  Error inner("boom", ErrorKind::kNotExist);
  Error outer = Error::Wrap("open config: boom", inner);
  EXPECT_TRUE(outer);
  EXPECT_EQ(outer.message(), "open config: boom");
  EXPECT_TRUE(Is(outer, ErrorKind::kNotExist));
  EXPECT_FALSE(Is(outer, ErrorKind::kPermission));
  EXPECT_TRUE(Is(outer, inner));
  EXPECT_FALSE(Error());
  EXPECT_TRUE(Is(Error::Wrap("ctx", CanceledError()), CanceledError()));
}

TEST(ErrorTest, OsCodeSurvivesWrapping) {
  Error os = Error::FromOs("The system cannot find the file specified.", 2);
  EXPECT_TRUE(Is(os, ErrorKind::kNotExist));
  EXPECT_EQ(OsCode(Error::Wrap("x", os)), 2u);
  EXPECT_EQ(OsCode(Error("plain")), std::nullopt);
}

// WithKind and WithOsCode return changed copies, so base keeps kNone and no code; called on a
// success value, both return success again.
TEST(ErrorTest, WithKindAndWithOsCodeLeaveTheOriginalUnchanged) {
  const Error base("disk full");
  const Error kinded = base.WithKind(ErrorKind::kTimeout).WithOsCode(112);
  EXPECT_EQ(kinded.message(), "disk full");
  EXPECT_EQ(kinded.kind(), ErrorKind::kTimeout);
  EXPECT_EQ(kinded.os_code(), 112u);
  EXPECT_EQ(base.kind(), ErrorKind::kNone);
  EXPECT_EQ(base.os_code(), std::nullopt);
  // Success stays success: a kind cannot turn it into an error.
  EXPECT_FALSE(Error().WithKind(ErrorKind::kEof));
  EXPECT_FALSE(Error().WithOsCode(5));
}

// The expected kinds differ by platform; a code outside the known set, 6 on Windows or 9
// elsewhere, gets kNone.
TEST(ErrorTest, FromOsDerivesKindFromWellKnownCodes) {
  const struct {
    uint32_t code;
    ErrorKind want;
  } cases[] = {
#ifdef _WIN32
      {2, ErrorKind::kNotExist},   {3, ErrorKind::kNotExist}, {5, ErrorKind::kPermission},
      {80, ErrorKind::kExist},     {183, ErrorKind::kExist},  {1460, ErrorKind::kTimeout},
      {6, ErrorKind::kNone},
#else
      {2, ErrorKind::kNotExist},   {13, ErrorKind::kPermission}, {1, ErrorKind::kPermission},
      {17, ErrorKind::kExist},     {110, ErrorKind::kTimeout},   {9, ErrorKind::kNone},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Error::FromOs("x", c.code).kind(), c.want) << c.code;
  }
  // An explicit kind wins over the derived one.
  EXPECT_EQ(Error::FromOs("x", 2, ErrorKind::kClosed).kind(), ErrorKind::kClosed);
}

// Each call to a standard error function gives the same sentinel, so SameAs holds across calls,
// and DeadlineExceededError also carries kDeadlineExceeded.
TEST(ErrorTest, StandardErrorsHaveGoTextsAndStableIdentity) {
  EXPECT_EQ(CanceledError().message(), "context canceled");
  EXPECT_EQ(DeadlineExceededError().message(), "context deadline exceeded");
  EXPECT_EQ(EofError().message(), "EOF");
  EXPECT_EQ(UnexpectedEofError().message(), "unexpected EOF");
  EXPECT_TRUE(Is(DeadlineExceededError(), ErrorKind::kDeadlineExceeded));
  EXPECT_TRUE(EofError().SameAs(EofError()));
  // A new error with the same text is not the sentinel.
  EXPECT_FALSE(Is(Error("EOF", ErrorKind::kEof), EofError()));
}

}  // namespace
}  // namespace orvane::base
