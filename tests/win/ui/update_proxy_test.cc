// The update feed and the profile pictures go through the proxy the
// environment names, with the proxy's credentials, as the log uploads do.
// A binary of its own: the proxy variables are read once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/context.h"
#include "servers/hostile_server.h"
#include "win/ui/menus/avatar_store.h"
#include "win/ui/updates/updates.h"

namespace orvane::ui {
namespace {

using namespace std::chrono_literals;

// Through the C runtime, which the proxy variables are read from (on
// Windows it also sets the process's own environment block).
void SetCrtEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  ASSERT_EQ(_putenv_s(name, value.c_str()), 0);
#else
  if (value.empty()) {
    ASSERT_EQ(unsetenv(name), 0);
  } else {
    ASSERT_EQ(setenv(name, value.c_str(), 1), 0);
  }
#endif
}

TEST(UpdateProxyTest, FeedAndPicturesConnectThroughTheEnvironmentsProxy) {
  // The proxy refuses every tunnel; what it was asked is what counts.
  testing::HostileServer proxy([](testing::HostileConn& c) {
    while (!c.ReadHead().empty()) {
      if (!c.Write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")) return;
    }
  });
  SetCrtEnv("NO_PROXY", "");
  SetCrtEnv("no_proxy", "");
  SetCrtEnv("HTTPS_PROXY", "http://feeduser:s3cret@127.0.0.1:" + std::to_string(proxy.port()));

  feedRequest r;
  r.baseURL = "https://pkgs.orvane.test";
  r.track = "stable";
  r.arch = "amd64";
  r.currentVersion = "1.2.3";
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), 20s);
  auto got = fetchLatestVersion(ctx, r, [](const base::LogLine&) {});
  ASSERT_FALSE(got) << "the proxy refused the tunnel";
  ASSERT_TRUE(proxy.WaitReceived(ctx, 1, "\r\n\r\n")) << got.error().message();
  const std::string feed = proxy.Received(1);
  EXPECT_TRUE(feed.starts_with("CONNECT pkgs.orvane.test:443 HTTP/1.1\r\n")) << feed;
  // base64("feeduser:s3cret")
  EXPECT_NE(feed.find("\r\nProxy-Authorization: Basic ZmVlZHVzZXI6czNjcmV0\r\n"), std::string::npos) << feed;

  avatarStore avatars("");
  auto pic = avatars.getAvatarImage(ctx, "https://avatars.orvane.test/ana.png");
  ASSERT_FALSE(pic);
  ASSERT_TRUE(proxy.WaitReceived(ctx, 2, "\r\n\r\n"));
  const std::string avatar = proxy.Received(2);
  EXPECT_TRUE(avatar.starts_with("CONNECT avatars.orvane.test:443 HTTP/1.1\r\n")) << avatar;
  EXPECT_NE(avatar.find("\r\nProxy-Authorization: Basic ZmVlZHVzZXI6czNjcmV0\r\n"), std::string::npos) << avatar;
  cancel();
}

}  // namespace
}  // namespace orvane::ui
