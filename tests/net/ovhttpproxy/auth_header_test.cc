#include "net/ovhttpproxy/auth_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envknob/env.h"

namespace orvane::ovhttpproxy {
namespace {

net::url::Url U(std::string_view s) { return *net::url::Parse(s); }

// An SSPI whose answers the test chooses, recording what it was asked.
struct ScriptedSspi : Sspi {
  base::Error acquire_error;
  base::Error context_error;
  std::string token = std::string("\x60\x82\x01\x00tok", 7);
  std::vector<std::string> calls;

  struct Creds : SspiCredentials {
    ScriptedSspi* s;
    explicit Creds(ScriptedSspi* s) : s(s) {}
    ~Creds() override { s->calls.push_back("release credentials"); }
    base::Result<std::string> FirstToken(std::string_view target, uint32_t flags) override {
      s->calls.push_back(base::Sprintf("context %s flags %#x", target, flags));
      if (s->context_error) return base::Fail(s->context_error);
      return s->token;
    }
  };
  base::Result<std::unique_ptr<SspiCredentials>> AcquireCurrentUserCredentials(std::string_view package) override {
    calls.push_back("acquire " + std::string(package));
    if (acquire_error) return base::Fail(acquire_error);
    return std::unique_ptr<SspiCredentials>(std::make_unique<Creds>(this));
  }
};

std::string Header(const net::url::Url& proxy, ScriptedSspi& sspi) {
  auto v = GetAuthHeader(proxy, {.sspi = &sspi});
  return v ? *v : "error: " + v.error().message();
}

TEST(GetAuthHeaderTest, CredentialsFromTheProxyURL) {
  struct Case {
    std::string proxy;
    std::string want;
  };
  std::vector<Case> cases = {
      {"http://alice:s3cret@proxy.corp:8080", "Basic YWxpY2U6czNjcmV0"},
      {"http://alice:@proxy.corp:8080", "Basic YWxpY2U6"},
      // A user name without a password sends nothing (and no single sign-on).
      {"http://alice@proxy.corp:8080", ""},
  };
  for (const auto& c : cases) {
    ScriptedSspi sspi;
    EXPECT_EQ(Header(U(c.proxy), sspi), c.want) << c.proxy;
    EXPECT_TRUE(sspi.calls.empty()) << c.proxy;
  }
}

TEST(GetAuthHeaderTest, FakeKnobWinsOverEverything) {
  ASSERT_FALSE(envknob::Setenv("OV_DEBUG_FAKE_PROXY_AUTH", "Negotiate ZmFrZQ=="));
  ScriptedSspi sspi;
  std::string got = Header(U("http://alice:pw@proxy.corp:8080"), sspi);
  ASSERT_FALSE(envknob::Unsetenv("OV_DEBUG_FAKE_PROXY_AUTH"));
  EXPECT_EQ(got, "Negotiate ZmFrZQ==");
}

// Without credentials in the URL: the first Negotiate token for the proxy's
// HTTP service (host without port), with ISC_REQ_CONNECTION; everything
// acquired is released.
TEST(GetAuthHeaderTest, SingleSignOnSendsTheFirstNegotiateToken) {
  ScriptedSspi sspi;
  EXPECT_EQ(Header(U("http://proxy.corp:8080"), sspi), "Negotiate YIIBAHRvaw==");
  std::vector<std::string> want = {"acquire Negotiate", "context HTTP/proxy.corp flags 0x800", "release credentials"};
  EXPECT_EQ(sspi.calls, want);
}

TEST(GetAuthHeaderTest, SingleSignOnFailuresNameTheStep) {
  ScriptedSspi no_creds;
  no_creds.acquire_error = base::Error::FromOs("The requested security package does not exist.", 0x80090305);
  EXPECT_EQ(Header(U("http://proxy.corp:8080"), no_creds),
            "error: negotiate.AcquireCurrentUserCredentials: The requested security package does not exist.");

  ScriptedSspi no_context;
  no_context.context_error = base::Error::FromOs("The specified target is unknown or unreachable.", 0x80090303);
  EXPECT_EQ(Header(U("http://proxy.corp:8080"), no_context),
            "error: negotiate.NewClientContext: The specified target is unknown or unreachable.");
  EXPECT_EQ(no_context.calls.back(), "release credentials");
}

TEST(AuthSummaryTest, NamesTheSchemeAndLengthOnly) {
  EXPECT_EQ(AuthSummary(""), "");
  EXPECT_EQ(AuthSummary("Negotiate YIIBAHRvaw=="), "Negotiate...(22 total bytes)");
  EXPECT_EQ(AuthSummary("Basic YWxpY2U6czNjcmV0"), "Basic...(22 total bytes)");
}

}  // namespace
}  // namespace orvane::ovhttpproxy
