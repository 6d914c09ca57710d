#include "base/error.h"

#include <gtest/gtest.h>

namespace orvane::base {
namespace {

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

}  // namespace
}  // namespace orvane::base
