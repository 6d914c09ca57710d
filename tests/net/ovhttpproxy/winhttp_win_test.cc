// WinHTTP discovery and SSPI Negotiate against the real system calls (under
// Wine in this project): a PAC script named in the user's Internet settings
// and served on 127.0.0.1.
#include <gtest/gtest.h>

#include "base/win/windows_lean.h"

#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/win/scoped_handle.h"
#include "net/ovhttpproxy/auth_header.h"
#include "net/ovhttpproxy/proxy.h"
#include "net/ovhttpproxy/winhttp.h"
#include "net/ovhttpproxy/winhttp_answer.h"
#include "servers/http_test_server.h"

namespace orvane::ovhttpproxy {
namespace {

using UniqueHkey = base::win::ScopedHandle<base::win::HkeyTraits>;

constexpr wchar_t kConnections[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kSettingsValue[] = L"DefaultConnectionSettings";

constexpr char kPacScript[] =
    "function FindProxyForURL(url, host) {\n"
    "  if (host == \"log.example\") return \"PROXY proxy1.example:8080; PROXY proxy2.example:8080\";\n"
    "  return \"DIRECT\";\n"
    "}\n";

// The user's connection settings as Internet Options stores them: a header
// (version 0x46, a change counter, flags), then length-prefixed texts: the
// proxy, the bypass list and the PAC script URL.
std::vector<BYTE> ConnectionSettings(const std::string& pac_url) {
  constexpr uint32_t kDirect = 0x1, kUsePacScript = 0x4;
  std::vector<BYTE> out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  put32(0x46);
  put32(1);
  put32(kDirect | kUsePacScript);
  put32(0);  // proxy
  put32(0);  // bypass list
  put32(static_cast<uint32_t>(pac_url.size()));
  out.insert(out.end(), pac_url.begin(), pac_url.end());
  out.resize(out.size() + 32, 0);  // the fields Internet Options adds after the URL
  return out;
}

// Sets the user's connection settings for the test and puts the old ones back.
class UserSettings {
 public:
  UserSettings() {
    LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                key_.receive(), nullptr);
    EXPECT_EQ(rc, ERROR_SUCCESS);
    DWORD size = 0, type = 0;
    if (::RegQueryValueExW(key_.get(), kSettingsValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size);
      ::RegQueryValueExW(key_.get(), kSettingsValue, nullptr, &type, saved_->data(), &size);
    }
  }
  ~UserSettings() {
    if (saved_) {
      ::RegSetValueExW(key_.get(), kSettingsValue, 0, REG_BINARY, saved_->data(), static_cast<DWORD>(saved_->size()));
    } else {
      ::RegDeleteValueW(key_.get(), kSettingsValue);
    }
  }
  void Set(const std::vector<BYTE>& blob) {
    ASSERT_EQ(::RegSetValueExW(key_.get(), kSettingsValue, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
  }
  void Clear() { ::RegDeleteValueW(key_.get(), kSettingsValue); }

 private:
  UniqueHkey key_;
  std::optional<std::vector<BYTE>> saved_;
};

std::string Text(const base::Result<std::optional<net::url::Url>>& r) {
  if (!r) return base::Sprintf("error %v (code %d)", r.error(), r.error().os_code().value_or(0));
  return *r ? (*r)->String() : "direct";
}

base::Result<std::optional<net::url::Url>> Ask(const std::string& url, std::vector<std::string>* lines = nullptr) {
  QueryLogs logs;
  logs.logf = logs.limited = [lines](const base::LogLine& l) {
    if (lines) lines->emplace_back(l.text);
  };
  return SystemQuery()(base::Context::Background(), url, logs, base::RealClock());
}

class WinHttpDiscoveryTest : public ::testing::Test {
 protected:
  testing::HttpTestServer pac_{[](const testing::TestRequest& req, testing::ResponseWriter& w) {
    net::http::Header h;
    h.Set("Content-Type", "application/x-ns-proxy-autoconfig");
    if (req.target == "/proxy.pac") {
      w.Reply(200, kPacScript, h);
    } else {
      w.Reply(404, "not found");
    }
  }};
  UserSettings settings_;
};

// Without a script in the user's settings, discovery is WPAD by DHCP, which
// finds nothing on a loopback-only machine: the query fails with 12180, the
// code that pauses discovery.
TEST_F(WinHttpDiscoveryTest, DetectionWithoutWpadFailsWithAutodetectionFailed) {
  settings_.Clear();
  auto r = Ask("https://log.example/c/x");
  ASSERT_FALSE(r) << Text(r);
  EXPECT_EQ(r.error().os_code().value_or(0), kErrorWinHttpAutodetectionFailed) << Text(r);
}

// The user's PAC script is downloaded from 127.0.0.1 and run; its first
// proxy is used, "DIRECT" means no proxy.
TEST_F(WinHttpDiscoveryTest, UserPacScriptOnLoopbackIsRun) {
  settings_.Set(ConnectionSettings(pac_.Url("/proxy.pac")));
  EXPECT_EQ(Text(Ask("https://log.example/c/x")), "http://proxy1.example:8080");
  EXPECT_EQ(Text(Ask("https://other.example/")), "direct");
  EXPECT_GE(pac_.Requests().size(), 1u);
}

TEST_F(WinHttpDiscoveryTest, MissingScriptIsUnableToDownload) {
  settings_.Set(ConnectionSettings(pac_.Url("/missing.pac")));
  auto r = Ask("https://log.example/c/x");
  ASSERT_FALSE(r) << Text(r);
  EXPECT_EQ(r.error().os_code().value_or(0), kErrorWinHttpUnableToDownloadScript) << Text(r);
}

// The whole chooser over the real WinHTTP: the answer is cached and logged.
TEST_F(WinHttpDiscoveryTest, ChooserUsesTheSystemAnswer) {
  settings_.Set(ConnectionSettings(pac_.Url("/proxy.pac")));
  clientmetric::Registry metrics;
  std::vector<std::string> lines;
  Proxier p(ProxyOptions{
      .environment = [](const net::url::Url&) -> base::Result<std::optional<net::url::Url>> {
        return std::optional<net::url::Url>();
      },
      .logf = [&](const base::LogLine& l) { lines.emplace_back(l.text); },
      .metrics = &metrics,
  });
  EXPECT_EQ(Text(p.ProxyFor(*net::url::Parse("https://log.example/c/x"))), "http://proxy1.example:8080");
  EXPECT_EQ(lines, std::vector<std::string>{
                       "ovhttpproxy: winhttp: updating cached proxy setting from <nil> to http://proxy1.example:8080"});
}

// The real Negotiate package, as far as the system provides one.
TEST(SspiNegotiateTest, RealPackageCall) {
  auto v = GetAuthHeader(*net::url::Parse("http://proxy.corp.example:8080"));
  if (v) {
    EXPECT_TRUE(v->starts_with("Negotiate ")) << *v;
    std::printf("SSPI Negotiate gave a token: %s\n", AuthSummary(*v).c_str());
  } else {
    std::printf("SSPI Negotiate failed: %s (code %#x)\n", v.error().message().c_str(),
                v.error().cause() ? v.error().cause().os_code().value_or(0) : 0);
    EXPECT_TRUE(v.error().message().starts_with("negotiate.AcquireCurrentUserCredentials: ") ||
                v.error().message().starts_with("negotiate.NewClientContext: "))
        << v.error().message();
  }
}

}  // namespace
}  // namespace orvane::ovhttpproxy
