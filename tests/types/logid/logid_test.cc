/*
 * Checks the log ID types. It covers parse errors from both parsers, lower-case output from
 * mixed-case input, the public ID as the SHA-256 of the private bytes, zero tests, Prefix64,
 * byte-order Less, and the bit pattern of new random private IDs. Each error message is compared
 * in full, including its type-specific prefix.
 */
#include "types/logid/logid.h"

#include <gtest/gtest.h>

#include <string>

#include "base/format.h"

namespace orvane::logid {
namespace {

// SHA-256 of 32 zero bytes.
constexpr std::string_view kZeroDigest = "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925";

TEST(LogIDTest, ParseErrorsNameTheTypeAndTheFault) {
  std::string valid(64, 'a');
  std::string with_g = valid;
  with_g[10] = 'g';
  // The text is 64 bytes long, so the length check passes. The error then quotes the whole
  // two-byte character rather than a single byte.
  std::string with_e_acute = valid.substr(0, 62) + "\xc3\xa9";  // 64 bytes, "é" last
  struct Case {
    std::string text;
    std::string private_err;
    std::string public_err;
  };
  // Length is checked before digits: 63, 0 and 65 bytes each fail on length. Both parsers apply
  // the same rules and differ only in the message prefix.
  const Case cases[] = {
      {valid.substr(0, 63), "logid.PrivateID: invalid hex length: 63", "logid.ParsePublicID: invalid hex length: 63"},
      {"", "logid.PrivateID: invalid hex length: 0", "logid.ParsePublicID: invalid hex length: 0"},
      {valid + "0", "logid.PrivateID: invalid hex length: 65", "logid.ParsePublicID: invalid hex length: 65"},
      {with_g, "logid.PrivateID: invalid hex character: g", "logid.ParsePublicID: invalid hex character: g"},
      {with_e_acute, "logid.PrivateID: invalid hex character: \xc3\xa9",
       "logid.ParsePublicID: invalid hex character: \xc3\xa9"},
  };
  for (const Case& c : cases) {
    auto priv = ParsePrivateID(c.text);
    ASSERT_FALSE(priv.has_value()) << c.text;
    EXPECT_EQ(priv.error().message(), c.private_err);
    auto pub = ParsePublicID(c.text);
    ASSERT_FALSE(pub.has_value()) << c.text;
    EXPECT_EQ(pub.error().message(), c.public_err);
  }
}

TEST(LogIDTest, FailedUnmarshalLeavesTheIDUnchanged) {
  auto id = ParsePrivateID(std::string(64, '1'));
  ASSERT_TRUE(id.has_value());
  PrivateID copy = *id;
  // UnmarshalText returns a truthy error on failure, and the copy must still equal the original.
  EXPECT_TRUE(copy.UnmarshalText("xyz"));
  EXPECT_EQ(copy, *id);
}

TEST(LogIDTest, TextFormIsLowerCaseAndParsingAcceptsBothCases) {
  std::string upper = "00FF10AB" + std::string(56, 'C');
  auto priv = ParsePrivateID(upper);
  ASSERT_TRUE(priv.has_value());
  // Byte 1 comes from "FF" and byte 3 from "AB", whichever case the text uses.
  EXPECT_EQ(priv->bytes()[1], 0xFF);
  EXPECT_EQ(priv->bytes()[3], 0xAB);
  EXPECT_EQ(priv->String(), "00ff10ab" + std::string(56, 'c'));
  EXPECT_EQ(priv->MarshalText(), priv->String());
  // %v formats through the same lower-case text as String and MarshalText.
  EXPECT_EQ(base::Sprintf("%v", *priv), priv->String());

  auto pub = ParsePublicID(upper);
  ASSERT_TRUE(pub.has_value());
  EXPECT_EQ(base::Sprintf("LogID: %v", *pub), "LogID: 00ff10ab" + std::string(56, 'c'));
}

TEST(LogIDTest, PublicIsTheSha256OfThePrivateBytes) {
  // A default PrivateID has 32 zero bytes, so its public form is kZeroDigest.
  EXPECT_EQ(PrivateID().Public().String(), kZeroDigest);
  // SHA-256 of the bytes 0x00..0x1f.
  IDBytes seq{};
  for (size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(PrivateID(seq).Public().String(), "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd");
}

TEST(LogIDTest, ZeroOrderAndPrefix) {
  EXPECT_TRUE(PrivateID().IsZero());
  EXPECT_TRUE(PublicID().IsZero());
  IDBytes one{};
  one[31] = 1;
  EXPECT_FALSE(PrivateID(one).IsZero());
  EXPECT_FALSE(PublicID(one).IsZero());

  auto pub = ParsePublicID(kZeroDigest);
  ASSERT_TRUE(pub.has_value());
  // Prefix64 reads the first eight bytes big-endian, which are the first 16 hex digits of
  // kZeroDigest.
  EXPECT_EQ(pub->Prefix64(), 0x66687aadf862bd77u);

  IDBytes a{}, b{};
  a[5] = 1;
  b[5] = 2;
  b[31] = 0;
  a[31] = 9;  // a later byte does not outweigh an earlier one
  // Less compares from byte 0 onward. The order is decided at byte 5 (1 < 2), whatever byte 31
  // holds.
  EXPECT_TRUE(PublicID(a).Less(PublicID(b)));
  EXPECT_FALSE(PublicID(b).Less(PublicID(a)));
  EXPECT_FALSE(PublicID(a).Less(PublicID(a)));
}

TEST(LogIDTest, NewPrivateIDIsClampedAndFresh) {
  auto first = NewPrivateID();
  ASSERT_TRUE(first.has_value());
  for (int i = 0; i < 64; ++i) {
    auto id = NewPrivateID();
    ASSERT_TRUE(id.has_value());
    // Every new ID has the low three bits of byte 0 clear, and byte 31 has its top two bits set to
    // 01.
    EXPECT_EQ(id->bytes()[0] & 0x07, 0);
    EXPECT_EQ(id->bytes()[31] & 0xC0, 0x40);
    // Each later ID is compared only with the first one, not with the others.
    EXPECT_NE(*id, *first);
  }
}

}  // namespace
}  // namespace orvane::logid
