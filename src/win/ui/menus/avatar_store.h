// Where profile pictures come from: GET of the picture address through the
// HTTP response cache kept in "<LocalAppData>\Orvane\Avatars".
//
// Thread-safe; downloads run on background tasks.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "net/http/client.h"
#include "net/httpcache/cache.h"

namespace orvane::ui {

// The avatar directory: the value of the environment variable LocalAppData
// joined with "Orvane" and "Avatars"; empty when the variable is empty.
std::string avatarDir();

struct avatarPicture {
  int status = 0;  // the HTTP status of the answer (not examined for decoding)
  std::string bytes;
  bool fromCache = false;
};

class avatarStore {
 public:
  // `dir` empty: the memory layer only.
  explicit avatarStore(std::string dir, base::Clock* clock = nullptr);
  avatarStore(const avatarStore&) = delete;
  avatarStore& operator=(const avatarStore&) = delete;

  // ensureAvatarImgCache: creates the directory (a failure is ignored) and
  // the HTTP cache, once; later callers wait for the first call to finish.
  void ensure();
  // getAvatarImage: the picture's bytes. Errors: transport failures, a body
  // larger than the cache's limit.
  [[nodiscard]] base::Result<avatarPicture> getAvatarImage(const base::Context& ctx, const std::string& address);

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  base::Clock* clock_;
  std::once_flag once_;
  std::unique_ptr<httpcache::Cache> cache_;
  std::unique_ptr<net::http::Client> client_;
};

// The store of this process, in avatarDir() as it was at the first call.
avatarStore& processAvatarStore();

}  // namespace orvane::ui
