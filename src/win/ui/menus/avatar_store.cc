/*
 * Fetches profile pictures through an HTTP response cache and client that are built once, on the
 * first ensure call, and then shared by all callers. processAvatarStore hands out one store per
 * process, rooted at the avatar directory found at its first call.
 */
#include "win/ui/menus/avatar_store.h"

#include <filesystem>

#include "base/file_path.h"
#include "envknob/env.h"
#include "net/ovhttpproxy/auth_header.h"

namespace orvane::ui {

std::string avatarDir() {
  std::string base = envknob::Getenv("LocalAppData");
  if (base.empty()) return "";
  // Avoids a doubled separator when LocalAppData already ends with one.
  if (!base::IsPathSeparator(base.back())) base += base::kPathSeparator;
  return base + "Orvane" + base::kPathSeparator + "Avatars";
}

avatarStore::avatarStore(std::string dir, base::Clock* clock)
    : dir_(std::move(dir)), clock_(clock ? clock : &base::RealClock()) {}

void avatarStore::ensure() {
  // call_once makes concurrent callers, such as the startup task and getAvatarImage, wait for the
  // single setup, so cache_ and client_ are set before either is used.
  std::call_once(once_, [this] {
    if (!dir_.empty()) {
      std::error_code ec;  // ignored: storing then fails and is logged by the cache
      std::filesystem::create_directories(base::PathFromUtf8(dir_), ec);
    }
    httpcache::Options o;
    o.dir = dir_;
    o.clock = clock_;
    cache_ = std::make_unique<httpcache::Cache>(std::move(o));
    net::http::ClientOptions co;
    // Through the same proxies as the update feed and the log uploads.
    ovhttpproxy::UseSystemProxies(co);
    co.clock = clock_;
    client_ = std::make_unique<net::http::Client>(std::move(co));
  });
}

base::Result<avatarPicture> avatarStore::getAvatarImage(const base::Context& ctx, const std::string& address) {
  // Lets getAvatarImage run before the startup task has called ensure.
  ensure();
  auto r = cache_->Get(ctx, *client_, address);
  if (!r) return base::Fail(r.error());
  return avatarPicture{r->status_code, std::move(r->body), r->from_cache};
}

avatarStore& processAvatarStore() {
  // Never deleted, so background fetches still running at exit keep a valid store.
  static avatarStore* store = new avatarStore(avatarDir());  // lives for the process
  return *store;
}

}  // namespace orvane::ui
