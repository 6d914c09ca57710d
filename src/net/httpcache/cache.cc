/*
 * Serves GET responses from two layers: an in-memory map with an LRU list, both guarded by mu_, in
 * front of one file per key under options_.dir. Get hashes the URL into a key, and Lookup checks
 * memory first, then reads and parses the file and promotes it into memory. Decide then chooses
 * between serving the stored copy and sending a conditional request. A 304 merges its header into
 * a copy of the stored response, and a storable 200 is written to a temporary file, renamed into
 * place and remembered. memory_bytes_ tracks the summed Footprint of memory_ entries; Remember and
 * Forget keep it in step.
 */
#include "net/httpcache/cache.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/file_path.h"
#include "net/http/body.h"
#include "net/httpcache/freshness.h"
#include "net/httpcache/md5.h"

namespace orvane::httpcache {
namespace fs = std::filesystem;

namespace {

// Reads at most `limit` + 1 bytes so that an oversized file is recognised.
base::Result<std::string> ReadFileBounded(const fs::path& path, size_t limit) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return base::Fail(base::Error("not stored", base::ErrorKind::kNotExist));
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail(base::Error("not stored", base::ErrorKind::kNotExist));
  // Grows with what is there: a buffer of the limit's size would be zeroed
  // on every read, costing more than downloading the picture again.
  std::string data;
  char buf[64 * 1024];
  // A short final read sets failbit but still reports its bytes through gcount, so the loop keeps
  // those bytes before it stops.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.append(buf, static_cast<size_t>(in.gcount()));
    // The check runs after each 64 KiB append, so at most limit plus one chunk is read before an
    // oversized file is rejected.
    if (data.size() > limit) {
      return base::Fail(base::Error("stored response: too large", base::ErrorKind::kInvalidArgument));
    }
  }
  return data;
}

std::string TempSuffix() {
  static std::atomic<uint64_t> counter{0};
  std::random_device rd;
  // The per-process counter keeps names from concurrent writes in this process apart, and the
  // random part separates processes that share the directory.
  return base::Sprintf(".tmp-%x-%d", rd(), counter.fetch_add(1));
}

Response FromStored(const StoredResponse& s) {
  Response r;
  r.status_code = s.status_code;
  r.status = s.status;
  r.header = s.header;
  r.header.Set(kFromCacheField, "1");
  r.body = s.body;
  r.from_cache = true;
  return r;
}

}  // namespace

Cache::Cache(Options options)
    : options_(std::move(options)), clock_(options_.clock ? options_.clock : &base::RealClock()) {}

std::string Cache::PathFor(std::string_view url) const {
  // Uses the same Md5Hex(url) key that Get uses, so it names the file that Lookup and WriteFile
  // touch.
  return base::PathToUtf8(base::PathFromUtf8(options_.dir) / Md5Hex(url));
}

size_t Cache::MemoryBytes() {
  std::lock_guard lock(mu_);
  return memory_bytes_;
}

void Cache::Remember(const std::string& key, std::shared_ptr<const StoredResponse> r) {
  // Drops an existing entry first, so replacing a key never counts its bytes twice.
  if (auto it = memory_.find(key); it != memory_.end()) {
    memory_bytes_ -= it->second.response->Footprint();
    lru_.erase(it->second.pos);
    memory_.erase(it);
  }
  size_t size = r->Footprint();
  // A response bigger than the whole limit is not kept, and by now any older entry for the key has
  // already been dropped.
  if (size > options_.memory_limit) return;
  // Evicts from the back, the least recently used. With a 10 MiB limit, 9 MiB held and a 2 MiB
  // newcomer, entries go until at most 8 MiB remain.
  while (memory_bytes_ + size > options_.memory_limit && !lru_.empty()) {
    auto victim = memory_.find(lru_.back());
    memory_bytes_ -= victim->second.response->Footprint();
    memory_.erase(victim);
    lru_.pop_back();
  }
  lru_.push_front(key);
  memory_bytes_ += size;
  // std::list iterators stay valid across other insertions and erasures, so pos keeps pointing at
  // this key until the key itself is erased.
  memory_[key] = Entry{std::move(r), lru_.begin()};
}

std::shared_ptr<const StoredResponse> Cache::Lookup(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    if (auto it = memory_.find(key); it != memory_.end()) {
      // splice moves the node to the front without invalidating the stored iterator.
      lru_.splice(lru_.begin(), lru_, it->second.pos);
      return it->second.response;
    }
  }
  // Disk reading and parsing happen without the lock. Two concurrent misses may both parse the
  // file; the later Remember replaces the earlier one.
  if (options_.dir.empty()) return nullptr;
  fs::path path = base::PathFromUtf8(options_.dir) / key;
  // The 64 KiB allowance beyond max_body leaves room for the status line and header written with
  // the body.
  auto bytes = ReadFileBounded(path, options_.max_body + 64 * 1024);
  if (!bytes) {
    // A missing file is an ordinary miss and is not logged.
    if (!base::Is(bytes.error(), base::ErrorKind::kNotExist)) {
      Log("httpcache: ignoring stored response %s: %v", key, bytes.error());
    }
    return nullptr;
  }
  auto parsed = Parse(*bytes);
  if (!parsed) {
    // Never trusted; the next stored response replaces it.
    Log("httpcache: ignoring stored response %s: %v", key, parsed.error());
    std::error_code ec;
    fs::remove(path, ec);
    return nullptr;
  }
  auto r = std::make_shared<const StoredResponse>(std::move(*parsed));
  std::lock_guard lock(mu_);
  Remember(key, r);
  return r;
}

base::Error Cache::WriteFile(const std::string& key, const StoredResponse& r) {
  // With no directory the response lives only in memory, which counts as success.
  if (options_.dir.empty()) return {};  // memory only
  std::error_code ec;
  fs::path dir = base::PathFromUtf8(options_.dir);
  fs::create_directories(dir, ec);
  if (ec) return base::Errorf("creating %s: %s", base::PathToUtf8(dir), ec.message());
  fs::path final_path = dir / key;
  fs::path temp = dir / (key + TempSuffix());
  std::string data = Serialize(r);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing before the check makes a failed flush count as a failed write.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return base::Errorf("writing %s failed", base::PathToUtf8(temp));
    }
  }
  // Renaming a finished file is the only way a file appears under the final name, so readers never
  // see a partial one.
  fs::rename(temp, final_path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return base::Errorf("renaming %s: %s", base::PathToUtf8(temp), ec.message());
  }
  return {};
}

void Cache::Store(const std::string& key, std::shared_ptr<const StoredResponse> r) {
  // A failed write is only logged; the memory layer is still updated.
  if (base::Error err = WriteFile(key, *r)) Log("httpcache: storing %s: %v", key, err);
  std::lock_guard lock(mu_);
  Remember(key, std::move(r));
}

void Cache::Forget(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    if (auto it = memory_.find(key); it != memory_.end()) {
      memory_bytes_ -= it->second.response->Footprint();
      lru_.erase(it->second.pos);
      memory_.erase(it);
    }
  }
  if (options_.dir.empty()) return;
  std::error_code ec;
  fs::remove(base::PathFromUtf8(options_.dir) / key, ec);
}

base::Result<Response> Cache::Get(const base::Context& ctx, net::http::Client& client, const std::string& url) {
  const std::string key = Md5Hex(url);
  std::shared_ptr<const StoredResponse> stored = Lookup(key);
  // A fresh stored response is served without any network request.
  if (stored && Decide(stored->header, stored->received, clock_->Now()) == Reuse::kFresh) return FromStored(*stored);

  net::http::Request req("GET", url);
  if (stored) {
    if (std::string etag = stored->header.Get("ETag"); !etag.empty()) req.header.Set("If-None-Match", etag);
    if (std::string lm = stored->header.Get("Last-Modified"); !lm.empty()) req.header.Set("If-Modified-Since", lm);
  }
  auto resp = client.Do(ctx, std::move(req));
  if (!resp) return base::Fail(resp.error());
  auto body = net::http::ReadAll(ctx, *resp->body, options_.max_body);
  resp->body->Close();
  // The body is closed before a read error is returned, so the connection is released on both
  // paths.
  if (!body) return base::Fail(body.error());
  const base::Time now = clock_->Now();

  // A 304 with nothing stored falls through and is returned as it is; its status keeps it from
  // being stored.
  if (resp->status_code == 304 && stored) {
    // The stored object is const and may be shared with other callers, so a copy is refreshed.
    auto refreshed = std::make_shared<StoredResponse>(*stored);
    refreshed->header = Refresh(stored->header, resp->header);
    refreshed->received = now;
    if (ParseCacheControl(refreshed->header).no_store) {
      Forget(key);
    } else {
      Store(key, refreshed);
    }
    return FromStored(*refreshed);
  }

  Response out;
  out.status_code = resp->status_code;
  out.status = resp->status;
  out.header = resp->header;
  out.body = std::move(*body);
  if (Storable(out.status_code, out.header)) {
    auto s = std::make_shared<StoredResponse>();
    s->status_code = out.status_code;
    s->status = out.status;
    // Only the stored copy has its header passed through StripFraming; the returned response keeps
    // the header as received.
    s->header = StripFraming(out.header);
    s->body = out.body;
    s->received = now;
    Store(key, std::move(s));
  } else if (ParseCacheControl(out.header).no_store) {
    Forget(key);
  }
  return out;
}

}  // namespace orvane::httpcache
