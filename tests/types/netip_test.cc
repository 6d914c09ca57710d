/*
 * Checks address and prefix parsing and writing, plus the small-buffer PrefixList. Addresses are
 * checked for canonical output and exact error messages. Prefixes keep their host bits, report
 * errors as "netip.ParsePrefix(text): reason" wrapping any ParseAddr error, and UnmarshalText must
 * leave the target untouched on failure. PrefixList is compared with std::vector at every size
 * around its inline room and checked for copy, move, self-assignment and appending its own
 * element.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/format.h"
#include "types/netip/addr.h"
#include "types/netip/prefix.h"
#include "types/netip/prefix_list.h"

namespace orvane::netip {
namespace {

TEST(AddrTest, ParsesAndWritesCanonicalText) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"100.64.0.1", "100.64.0.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"::", "::"},
      {"::1", "::1"},
      {"2001:0DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // first of two equal runs
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},               // longest run
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},          // a single zero group stays
      {"fd00:6f72:766e::1", "fd00:6f72:766e::1"},
      {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
      {"::1.2.3.4", "::102:304"},
  };
  for (const auto& c : cases) {
    auto a = ParseAddr(c.in);
    ASSERT_TRUE(a.has_value()) << c.in << ": " << a.error().message();
    EXPECT_EQ(a->String(), c.out) << c.in;
  }
}

// Every message is "ParseAddr(quoted input): fault". Seven groups with no "::" are too short.
TEST(AddrTest, RejectsMalformedAddresses) {
  const struct {
    std::string_view in, error;
  } cases[] = {
      {"1.2.3", "ParseAddr(\"1.2.3\"): IPv4 address too short"},
      {"1.2.3.4.5", "ParseAddr(\"1.2.3.4.5\"): IPv4 address too long"},
      {"01.2.3.4", "ParseAddr(\"01.2.3.4\"): IPv4 field has octet with leading zero"},
      {"1.2.3.256", "ParseAddr(\"1.2.3.256\"): IPv4 field has value >255"},
      {"1::2::3", "ParseAddr(\"1::2::3\"): multiple :: in address"},
      {"1:2:3:4:5:6:7", "ParseAddr(\"1:2:3:4:5:6:7\"): address string too short"},
      {"fe80::1%eth0", "ParseAddr(\"fe80::1%eth0\"): IPv6 zones are not supported"},
      {"12345::", "ParseAddr(\"12345::\"): each colon-separated field must have at most 4 hex digits"},
      {"host", "ParseAddr(\"host\"): unable to parse IP"},
  };
  for (const auto& c : cases) {
    auto a = ParseAddr(c.in);
    ASSERT_FALSE(a.has_value()) << c.in;
    EXPECT_EQ(a.error().message(), c.error);
  }
}

// Empty text succeeds (falsy error) and replaces a valid address with the zero Addr, which writes
// back as empty text.
TEST(AddrTest, EmptyTextIsTheZeroAddr) {
  Addr a = *ParseAddr("1.2.3.4");
  EXPECT_FALSE(UnmarshalText("", a));
  EXPECT_FALSE(a.IsValid());
  std::string out;
  AppendText(out, a);
  EXPECT_EQ(out, "");
}

TEST(PrefixTest, KeepsTheAddressAsWritten) {
  auto p = ParsePrefix("100.64.0.1/24");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->String(), "100.64.0.1/24");
  EXPECT_NE(*p, *ParsePrefix("100.64.0.0/24"));
  EXPECT_EQ(*ParsePrefix("::/0"), AllIPv6());
  EXPECT_EQ(*ParsePrefix("0.0.0.0/0"), AllIPv4());
  EXPECT_EQ(AllIPv6().String(), "::/0");
}

TEST(PrefixTest, RejectsBadLengths) {
  const struct {
    std::string_view in, error;
  } cases[] = {
      {"1.2.3.4/33", "netip.ParsePrefix(\"1.2.3.4/33\"): prefix length out of range"},
      {"::/129", "netip.ParsePrefix(\"::/129\"): prefix length out of range"},
      {"1.2.3.4/024", "netip.ParsePrefix(\"1.2.3.4/024\"): bad bits after slash: \"024\""},
      {"1.2.3.4/+8", "netip.ParsePrefix(\"1.2.3.4/+8\"): bad bits after slash: \"+8\""},
      {"1.2.3.4", "netip.ParsePrefix(\"1.2.3.4\"): no '/'"},
      {"1.2.3/8", "netip.ParsePrefix(\"1.2.3/8\"): ParseAddr(\"1.2.3\"): IPv4 address too short"},
  };
  for (const auto& c : cases) {
    auto p = ParsePrefix(c.in);
    ASSERT_FALSE(p.has_value()) << c.in;
    EXPECT_EQ(p.error().message(), c.error);
  }
}

// Texts at the edges of the IPv4 form (where a one-pass reader is most
// likely to accept too much) and the other families beside them.
TEST(PrefixTest, EdgesOfTheDottedForm) {
  const struct {
    std::string_view in, out;
  } accepted[] = {
      {"0.0.0.0/0", "0.0.0.0/0"},
      {"255.255.255.255/32", "255.255.255.255/32"},
      {"100.64.0.7/32", "100.64.0.7/32"},
      {"10.0.0.1/8", "10.0.0.1/8"},
      {"1.20.199.250/9", "1.20.199.250/9"},
      {"::ffff:1.2.3.4/96", "::ffff:1.2.3.4/96"},
      {"::ffff:1.2.3.4/33", "::ffff:1.2.3.4/33"},  // an IPv6 length, not an IPv4 one
      {"::1.2.3.4/128", "::102:304/128"},
      {"FD00:6F72:766E::7/128", "fd00:6f72:766e::7/128"},
  };
  for (const auto& c : accepted) {
    auto p = ParsePrefix(c.in);
    ASSERT_TRUE(p.has_value()) << c.in << ": " << p.error().message();
    EXPECT_EQ(p->String(), c.out) << c.in;
    Prefix via_text;
    // UnmarshalText on a default Prefix must give the same value as ParsePrefix.
    EXPECT_FALSE(UnmarshalText(c.in, via_text)) << c.in;
    EXPECT_EQ(via_text, *p) << c.in;
  }

  const struct {
    std::string_view in, why;
  } rejected[] = {
      {"1.2.3.4/", "bad bits after slash: \"\""},
      {"1.2.3.4/00", "bad bits after slash: \"00\""},
      {"1.2.3.4/0x", "bad bits after slash: \"0x\""},
      {"1.2.3.4/1a", "bad bits after slash: \"1a\""},
      {"1.2.3.4/-1", "bad bits after slash: \"-1\""},
      {"1.2.3.4/1000", "bad bits after slash: \"1000\""},
      {"1.2.3.4/100", "prefix length out of range"},
      {"::ffff:1.2.3.4/129", "prefix length out of range"},
      {"00.1.2.3/8", "ParseAddr(\"00.1.2.3\"): IPv4 field has octet with leading zero"},
      {"1.2.3.04/8", "ParseAddr(\"1.2.3.04\"): IPv4 field has octet with leading zero"},
      {"1.2.3.256/32", "ParseAddr(\"1.2.3.256\"): IPv4 field has value >255"},
      {"1.2.3.1000/8", "ParseAddr(\"1.2.3.1000\"): IPv4 field has value >255"},
      {"1..2.3/8", "ParseAddr(\"1..2.3\"): IPv4 field must have at least one digit"},
      {".1.2.3/8", "ParseAddr(\".1.2.3\"): IPv4 field must have at least one digit"},
      {"1.2.3./8", "ParseAddr(\"1.2.3.\"): IPv4 field must have at least one digit"},
      {"1.2.3.4.5/8", "ParseAddr(\"1.2.3.4.5\"): IPv4 address too long"},
      {"1.2.3.4/8/8", "ParseAddr(\"1.2.3.4/8\"): unexpected character"},
      {"1.2.3.4 /8", "ParseAddr(\"1.2.3.4 \"): unexpected character"},
      {"fe80::1%eth0/64", "ParseAddr(\"fe80::1%eth0\"): IPv6 zones are not supported"},
      {"/8", "ParseAddr(\"\"): unable to parse IP"},
  };
  for (const auto& c : rejected) {
    auto p = ParsePrefix(c.in);
    // gtest builds this message only when the assertion fails, which means p holds a value, so
    // p->String() never reads an error.
    ASSERT_FALSE(p.has_value()) << c.in << " read as " << p->String();
    // %q quotes the input in the same way the expected messages of the earlier tests do.
    EXPECT_EQ(p.error().message(), base::Sprintf("netip.ParsePrefix(%q): %s", c.in, c.why));
    // Starting from AllIPv4 rather than the zero Prefix makes any partial write on failure
    // visible.
    Prefix kept = AllIPv4();
    EXPECT_TRUE(UnmarshalText(c.in, kept)) << c.in;
    EXPECT_EQ(kept, AllIPv4()) << c.in << ": changed on error";
  }
}

// The same for the IPv6 form, which has a one-pass reader of its own.
TEST(PrefixTest, EdgesOfTheIPv6Form) {
  // Lengths up to 128 are allowed. A dotted tail becomes hex groups unless the address is
  // IPv4-mapped, and "::ffff:102:304" is written back in dotted form.
  const struct {
    std::string_view in, out;
  } accepted[] = {
      {"::/0", "::/0"},
      {"::/128", "::/128"},
      {"fd00:6f72:766e::2a/128", "fd00:6f72:766e::2a/128"},
      {"fd00:6f72:766e:ab12::/64", "fd00:6f72:766e:ab12::/64"},
      {"1:2:3:4:5:6:7:8/99", "1:2:3:4:5:6:7:8/99"},
      {"1::/1", "1::/1"},
      {"0:0:0:0:0:0:0:1/128", "::1/128"},
      {"::ffff:102:304/96", "::ffff:1.2.3.4/96"},
      {"1:2:3:4:5:6:1.2.3.4/128", "1:2:3:4:5:6:102:304/128"},
      {"::1.2.3.4/0", "::102:304/0"},
  };
  for (const auto& c : accepted) {
    auto p = ParsePrefix(c.in);
    ASSERT_TRUE(p.has_value()) << c.in << ": " << p.error().message();
    EXPECT_EQ(p->String(), c.out) << c.in;
    Prefix via_text;
    EXPECT_FALSE(UnmarshalText(c.in, via_text)) << c.in;
    EXPECT_EQ(via_text, *p) << c.in;
  }

  const struct {
    std::string_view in, why;
  } rejected[] = {
      {"::/129", "prefix length out of range"},
      {"::/1000", "bad bits after slash: \"1000\""},
      {"::/01", "bad bits after slash: \"01\""},
      {"::/", "bad bits after slash: \"\""},
      {"::/1x", "bad bits after slash: \"1x\""},
      {"1:2:3:4:5:6:7:8:9/64", "ParseAddr(\"1:2:3:4:5:6:7:8:9\"): trailing garbage after address"},
      {"1:2:3:4:5:6:7/64", "ParseAddr(\"1:2:3:4:5:6:7\"): address string too short"},
      {"1::2::3/64", "ParseAddr(\"1::2::3\"): multiple :: in address"},
      {"12345::/64", "ParseAddr(\"12345::\"): each colon-separated field must have at most 4 hex digits"},
      {"fd00:g::/64", "ParseAddr(\"fd00:g::\"): each colon-separated field must have at least one digit"},
      {"fd00:/64", "ParseAddr(\"fd00:\"): colon must be followed by more characters"},
      {"::1 /128", "ParseAddr(\"::1 \"): unexpected character, want colon"},
      {"fe80::1%/64", "ParseAddr(\"fe80::1%\"): IPv6 zones are not supported"},
      {"::1/128/128", "ParseAddr(\"::1/128\"): unexpected character, want colon"},
      {"1.2::3/64", "ParseAddr(\"1.2::3\"): unexpected character"},
      {"1:2:3:4:5:6:1.2.3.4.5/64", "ParseAddr(\"1:2:3:4:5:6:1.2.3.4.5\"): IPv4 address too long"},
      {"1:2:1.2.3.4/64", "ParseAddr(\"1:2:1.2.3.4\"): embedded IPv4 address must replace the final 2 fields of the address"},
  };
  for (const auto& c : rejected) {
    auto p = ParsePrefix(c.in);
    ASSERT_FALSE(p.has_value()) << c.in << " read as " << p->String();
    EXPECT_EQ(p.error().message(), base::Sprintf("netip.ParsePrefix(%q): %s", c.in, c.why));
    // AllIPv6 is used as the starting value because it differs from the zero Prefix, so a write on
    // failure would show.
    Prefix kept = AllIPv6();
    EXPECT_TRUE(UnmarshalText(c.in, kept)) << c.in;
    EXPECT_EQ(kept, AllIPv6()) << c.in << ": changed on error";
  }
}

// Dereferences without checking, so it is used only on texts that parse.
Prefix P(std::string_view text) { return *ParsePrefix(text); }

// Lists of every length around the inline room (two), each built, copied,
// moved and compared, and checked against std::vector doing the same.
TEST(PrefixListTest, BehavesAsAVectorAcrossTheInlineRoom) {
  // Sizes 0 through 9 cover lists that fit in the inline room of two and lists well past it. Each
  // list is built alongside a std::vector that serves as the reference.
  for (size_t n = 0; n <= 9; ++n) {
    std::vector<Prefix> want;
    PrefixList list;
    for (size_t i = 0; i < n; ++i) {
      Prefix p(Addr::V4(10, 0, 0, static_cast<uint8_t>(i)), 32);
      want.push_back(p);
      list.push_back(p);
    }
    ASSERT_EQ(list.size(), n);
    ASSERT_EQ(list.empty(), n == 0);
    ASSERT_TRUE(std::equal(list.begin(), list.end(), want.begin(), want.end())) << n;
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(list[i], want[i]);

    PrefixList copy = list;
    EXPECT_EQ(copy, list);
    PrefixList moved = std::move(copy);
    EXPECT_EQ(moved, list);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    copy.push_back(P("::/0"));  // and usable
    EXPECT_EQ(copy.size(), 1u);

    // Assigning over a longer list of three, and move-assigning over a list of one, must each
    // yield exactly the n elements of list.
    PrefixList assigned = {P("1.2.3.4/32"), P("5.6.7.8/32"), P("9.9.9.9/32")};
    assigned = list;
    EXPECT_EQ(assigned, list);
    PrefixList move_assigned = {P("1.2.3.4/32")};
    move_assigned = std::move(assigned);
    EXPECT_EQ(move_assigned, list);
    auto& self = move_assigned;
    // Self-assignment through a reference must keep the content.
    move_assigned = self;
    EXPECT_EQ(move_assigned, list);

    if (n > 0) {
      PrefixList other = list;
      // Changing only the last element makes the lists unequal, so equality compares every
      // element.
      other.back() = P("::/0");
      EXPECT_NE(other, list);
      other.pop_back();
      EXPECT_EQ(other.size(), n - 1);
    }
    list.clear();
    EXPECT_TRUE(list.empty());
    // After clear, begin and end must be equal.
    EXPECT_EQ(list.begin(), list.end());
  }
}

// push_back of one of the list's own prefixes while the list grows out of
// its inline room, and again on the heap.
TEST(PrefixListTest, AppendingItsOwnElementWhileGrowing) {
  // The list starts at its inline room of two. push_back(list[0]) grows past that while the
  // argument refers into the old inline storage, so the value must be taken before the storage
  // moves. The later pushes do the same on the heap.
  PrefixList list = {P("100.64.0.1/32"), P("fd00::1/128")};
  list.push_back(list[0]);
  list.push_back(list[1]);
  list.push_back(list[3]);
  EXPECT_EQ(list, (PrefixList{P("100.64.0.1/32"), P("fd00::1/128"), P("100.64.0.1/32"), P("fd00::1/128"),
                              P("fd00::1/128")}));
  // Assigning an initializer list replaces all five elements.
  list = {P("0.0.0.0/0")};
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front(), AllIPv4());
}

}  // namespace
}  // namespace orvane::netip
