#include "net/url/url.h"

#include <gtest/gtest.h>

namespace orvane::net::url {
namespace {

TEST(PathEscapeTest, KeepsOnlyTheAllowedSetAndEscapesEveryOtherByteUpperCase) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a/b c", "a%2Fb%20c"},
      {"#", "%23"},
      {"%", "%25"},
      {"100%done?x=1;y,z", "100%25done%3Fx=1%3By%2Cz"},
      {"-._~$&+:=@", "-._~$&+:=@"},
      {"Ünïcode", "%C3%9Cn%C3%AFcode"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PathEscape(c.in), c.want) << c.in;
}

TEST(QueryEscapeTest, SpaceBecomesPlusAndAmpersandIsEscaped) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"log.example.com", "log.example.com"},
      {"a b&c", "a+b%26c"},
      {"#%/+", "%23%25%2F%2B"},
      {"é", "%C3%A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryEscape(c.in), c.want) << c.in;
    EXPECT_EQ(QueryUnescape(c.want).value(), c.in);
  }
  EXPECT_EQ(QueryUnescape("%zz").error().message(), "invalid URL escape \"%zz\"");
}

TEST(ParseTest, SplitsAuthorityAndKeepsEncodedPathAndQuery) {
  auto u = Parse("https://user:p%40ss@[::1]:8443/a%2Fb/c?x=1&y=%20#frag");
  ASSERT_TRUE(u) << u.error().message();
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->user, "user");
  EXPECT_EQ(u->password, "p@ss");
  EXPECT_EQ(u->host, "::1");
  EXPECT_EQ(u->port, "8443");
  EXPECT_EQ(u->RequestUri(), "/a%2Fb/c?x=1&y=%20");
  EXPECT_EQ(u->HostPortOrDefault(), "[::1]:8443");
  EXPECT_EQ(Parse("http://h").value().RequestUri(), "/");
  EXPECT_EQ(Parse("http://h").value().HostPortOrDefault(), "h:80");
  EXPECT_FALSE(Parse("not a url"));
}

TEST(ResolveReferenceTest, FollowsLocationsLikeABrowser) {
  auto base = Parse("http://a.example/x/y?q=1").value();
  EXPECT_EQ(ResolveReference(base, "/z").value().String(), "http://a.example/z");
  EXPECT_EQ(ResolveReference(base, "w").value().String(), "http://a.example/x/w");
  EXPECT_EQ(ResolveReference(base, "//b.example/p").value().String(), "http://b.example/p");
  EXPECT_EQ(ResolveReference(base, "https://c.example:1/").value().String(), "https://c.example:1/");
}

}  // namespace
}  // namespace orvane::net::url
