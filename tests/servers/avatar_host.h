// A stand-in for the host of profile pictures, on 127.0.0.1: serves scripted
// pictures with scripted caching headers, answers conditional requests with
// 304 when the validators match, and counts what it was asked.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/http/header.h"
#include "servers/http_test_server.h"

namespace orvane::testing {

struct AvatarPicture {
  int status = 200;
  std::string content_type = "image/png";
  std::string body;
  // Sent with every answer to this path (Cache-Control, ETag, Last-Modified,
  // Expires, Date, Age ...). A 304 repeats them.
  net::http::Header header;
};

struct AvatarHit {
  std::string path;
  std::string if_none_match;
  std::string if_modified_since;
  int answered = 0;  // status sent
};

class AvatarHost {
 public:
  AvatarHost();
  ~AvatarHost() { Release(); }  // a held answer must not stop the server's end
  // Sets (or replaces) what `path` answers. Any thread.
  void Serve(std::string path, AvatarPicture picture);
  std::string Url(std::string_view path) const { return server_.Url(path); }
  // Requests for `path` so far (all paths when empty).
  std::vector<AvatarHit> Hits(std::string_view path = {}) const;
  int Count(std::string_view path) const { return static_cast<int>(Hits(path).size()); }
  // While held, requests are counted as they arrive but answered only after
  // Release (or the host's end). Any thread.
  void Hold();
  void Release();

 private:
  void Handle(const TestRequest& req, ResponseWriter& w);

  mutable std::mutex mu_;
  std::condition_variable released_;
  bool held_ = false;
  std::map<std::string, AvatarPicture, std::less<>> pictures_;
  std::vector<AvatarHit> hits_;
  HttpTestServer server_;
};

// Small pictures made in code: a w × h image whose pixel (x, y) is
// colour(x, y) (ARGB).
std::string MakePng(int w, int h, uint32_t (*colour)(int x, int y));
std::string MakeBmp(int w, int h, uint32_t (*colour)(int x, int y));
// A 200 × 100 JPEG, left half red (#E01010), right half blue (#1010E0).
std::string SampleJpeg();

}  // namespace orvane::testing
