/*
 * Implements the avatar host and two image builders. The host's HttpTestServer calls Handle for
 * each request. Handle copies the scripted picture under mu_, chooses between 404, 304 and the
 * scripted status, and records the hit. While Hold is in force, it then waits on released_ before
 * answering. MakePng and MakeBmp build small uncompressed images byte by byte, computing the PNG's
 * stored deflate blocks and checksums here.
 */
#include "servers/avatar_host.h"

#include <array>

namespace orvane::testing {

// server_ is the last member, so it is built after the state Handle uses and destroyed before it.
AvatarHost::AvatarHost() : server_([this](const TestRequest& req, ResponseWriter& w) { Handle(req, w); }) {}

void AvatarHost::Serve(std::string path, AvatarPicture picture) {
  std::lock_guard lock(mu_);
  pictures_[std::move(path)] = std::move(picture);
}

void AvatarHost::Hold() {
  std::lock_guard lock(mu_);
  held_ = true;
}

void AvatarHost::Release() {
  {
    std::lock_guard lock(mu_);
    held_ = false;
  }
  released_.notify_all();
}

std::vector<AvatarHit> AvatarHost::Hits(std::string_view path) const {
  std::lock_guard lock(mu_);
  std::vector<AvatarHit> out;
  for (const auto& h : hits_) {
    if (path.empty() || h.path == path) out.push_back(h);
  }
  return out;
}

void AvatarHost::Handle(const TestRequest& req, ResponseWriter& w) {
  AvatarHit hit{req.target, req.header.Get("If-None-Match"), req.header.Get("If-Modified-Since"), 404};
  AvatarPicture pic;
  bool known = false;
  {
    std::lock_guard lock(mu_);
    if (auto it = pictures_.find(req.target); it != pictures_.end()) {
      // A copy, so the answer stays consistent even if Serve replaces the picture meanwhile.
      pic = it->second;
      known = true;
    }
  }
  // Unknown paths are counted and answered at once; Hold never delays them.
  if (!known) {
    {
      std::lock_guard lock(mu_);
      hits_.push_back(hit);
    }
    w.Reply(404, "<html>no such picture</html>", {{"Content-Type", "text/html"}});
    return;
  }
  {
    std::string etag = pic.header.Get("ETag");
    std::string modified = pic.header.Get("Last-Modified");
    // Only a 200 picture can answer 304, and a sent If-None-Match decides alone. With ETag v2, a
    // request carrying If-None-Match v1 and a matching If-Modified-Since still gets the full 200.
    bool not_modified = pic.status == 200 && ((!etag.empty() && hit.if_none_match == etag) ||
                                              (hit.if_none_match.empty() && !modified.empty() && hit.if_modified_since == modified));
    hit.answered = not_modified ? 304 : pic.status;
  }
  // Counted before the answer leaves, so a client that has its answer
  // always sees its request counted.
  {
    std::unique_lock lock(mu_);
    hits_.push_back(hit);
    // Waiting releases mu_, so Hits, Serve and Release can run while a request is held.
    released_.wait(lock, [&] { return !held_; });
  }
  if (hit.answered == 304) {
    // The 304 repeats the picture's headers but has no body and does not add content_type.
    w.Reply(304, "", pic.header);
  } else {
    net::http::Header h = pic.header;
    // content_type overrides any Content-Type in the scripted header.
    h.Set("Content-Type", pic.content_type);
    w.Reply(pic.status, pic.body, h);
  }
}

namespace {

uint32_t Crc32(std::string_view data) {
  // Table-driven CRC-32, the checksum PNG chunks carry; the table is built once, on first use.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void Be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s);
}
void Le32(std::string& out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out += static_cast<char>(v >> s);
}
void Le16(std::string& out, uint32_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
}

// The length field counts only the data, while the CRC covers the type and data together.
void Chunk(std::string& png, std::string_view type, std::string_view data) {
  Be32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type) + std::string(data);
  png += body;
  Be32(png, Crc32(body));
}

}  // namespace

std::string MakePng(int w, int h, uint32_t (*colour)(int, int)) {
  std::string raw;  // filter byte 0, then RGBA
  for (int y = 0; y < h; ++y) {
    raw += '\0';
    for (int x = 0; x < w; ++x) {
      // ARGB comes in and bytes go out as R, G, B, A, so 0x80FF0000 becomes FF 00 00 80.
      uint32_t c = colour(x, y);
      raw += static_cast<char>(c >> 16);
      raw += static_cast<char>(c >> 8);
      raw += static_cast<char>(c);
      raw += static_cast<char>(c >> 24);
    }
  }
  // zlib stream of stored (uncompressed) deflate blocks.
  std::string z = "\x78\x01";
  // The off == 0 test gives an empty image (w or h zero) one final block of length 0. Blocks hold
  // at most 65535 bytes: a 200 × 100 image has 100 × (1 + 800) = 80100 raw bytes, sent as 65535
  // then 14565.
  for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - off);
    bool last = off + n >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    Le16(z, static_cast<uint32_t>(n));
    // Each stored block repeats its length as its one's complement.
    Le16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z += raw.substr(off, n);
    if (last) break;
  }
  // Adler-32 of the uncompressed bytes, appended high half first as the zlib stream's trailer.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Be32(z, b << 16 | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Be32(ihdr, static_cast<uint32_t>(w));
  Be32(ihdr, static_cast<uint32_t>(h));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return png;
}

std::string MakeBmp(int w, int h, uint32_t (*colour)(int, int)) {
  std::string px;
  // Rows go bottom row first, as a positive height requires; each pixel is four bytes, so rows
  // need no padding.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) Le32(px, colour(x, y));  // BGRA in memory
  }
  std::string bmp = "BM";
  Le32(bmp, static_cast<uint32_t>(54 + px.size()));
  Le32(bmp, 0);
  // Pixel data begins right after the 14 + 40 header bytes written here.
  Le32(bmp, 54);
  Le32(bmp, 40);
  Le32(bmp, static_cast<uint32_t>(w));
  Le32(bmp, static_cast<uint32_t>(h));
  Le16(bmp, 1);
  Le16(bmp, 32);
  Le32(bmp, 0);
  Le32(bmp, static_cast<uint32_t>(px.size()));
  Le32(bmp, 2835);
  Le32(bmp, 2835);
  Le32(bmp, 0);
  Le32(bmp, 0);
  return bmp + px;
}

}  // namespace orvane::testing
