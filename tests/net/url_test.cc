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

// What a host holds is dialled and written into request lines and Host
// fields as it is, so escapes and stray bytes in it are refused at parse
// time, whether the URL is given or comes from a Location header.
TEST(ParseTest, RefusesHostsThatCouldReshapeARequest) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"http://evil%0d%0aInjected:%20yes/", "parse \"http://evil%0d%0aInjected:%20yes/\": invalid URL escape \"%0d\""},
      {"http://a%00b/", "parse \"http://a%00b/\": invalid URL escape \"%00\""},
      {"http://a%20b/", "parse \"http://a%20b/\": invalid URL escape \"%20\""},
      {"http://a%40b/", "parse \"http://a%40b/\": invalid URL escape \"%40\""},
      {"http://%C3%A9.example/", "parse \"http://%C3%A9.example/\": invalid URL escape \"%C3\""},
      {"http://h:x", "parse \"http://h:x\": invalid port \":x\" after host"},
      {"http://a b/", "parse \"http://a b/\": leftover"},
  };
  auto base = Parse("http://origin.example/").value();
  for (const auto& c : cases) {
    auto u = Parse(c.text);
    ASSERT_FALSE(u) << c.text << " gave host " << u->host;
    EXPECT_EQ(u.error().message(), c.want);
    EXPECT_FALSE(ResolveReference(base, c.text)) << c.text;
  }
  EXPECT_EQ(ResolveReference(base, "//a%0d%0ab/").error().message(), "parse \"//a%0d%0ab/\": invalid URL escape \"%0d\"");
}

TEST(CheckHostTest, AllowsNameAndAddressBytesOnly) {
  struct Case {
    std::string host, want;
  } cases[] = {
      {"log.example.com", ""},
      {"under_score-1.example", ""},
      {"127.0.0.1", ""},
      {"fe80::1%eth0", ""},
      {"a\r\nInjected: x", "invalid character \"\\r\" in host name"},
      {"a b", "invalid character \" \" in host name"},
      {std::string("a\0b", 3), "invalid character \"\\x00\" in host name"},
      {"a\tb", "invalid character \"\\t\" in host name"},
      {"\xc3\xa9.example", "invalid character \"\\xc3\" in host name"},
      {"a/b", "invalid character \"/\" in host name"},
      {"user@h", "invalid character \"@\" in host name"},
      {"h%0d", "invalid character \"%\" in host name"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckHost(c.host).message(), c.want) << c.host;
}

// A NUL in user information is written back escaped, so the text stays
// one URL (and parses to the same parts).
TEST(ParseTest, UserInformationWithNulRoundTrips) {
  auto u = Parse("http://a%00b:p%00w@h/").value();
  EXPECT_EQ(u.user, std::string("a\0b", 3));
  EXPECT_EQ(u.password, std::string("p\0w", 3));
  EXPECT_EQ(u.String(), "http://a%00b:p%00w@h/");
  EXPECT_EQ(Parse(u.String()).value().user, u.user);
}

}  // namespace
}  // namespace orvane::net::url
