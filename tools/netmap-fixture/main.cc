// netmap-fixture: writes a notification with a network map of N peers, as
// the daemon sends it, for the decoding benchmark and other measurements.
//   netmap-fixture [--peers N] [--out FILE]     (default 10000 peers, stdout)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fixture.h"

int main(int argc, char** argv) {
  int peers = 10000;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--peers" && i + 1 < argc) {
      peers = std::atoi(argv[++i]);
    } else if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: netmap-fixture [--peers N] [--out FILE]\n");
      return 2;
    }
  }
  if (peers < 0) peers = 0;
  std::string json = orvane::fixture::MakeNotifyJson(peers);
  FILE* f = out ? std::fopen(out, "wb") : stdout;
  if (!f) {
    std::perror(out);
    return 1;
  }
  bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
  if (out) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "netmap-fixture: write failed\n");
    return 1;
  }
  return 0;
}
