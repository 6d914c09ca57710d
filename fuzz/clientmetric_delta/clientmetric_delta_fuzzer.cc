// The metrics delta text the uploader attaches to its records, read back
// as the log service reads it.
//  - Every text decodes: "N" + length + name, then "S"/"I" + wire ID + value,
//    all numbers in the hex-varint form.
//  - Applying the texts in order gives every metric's current value at the
//    time of each text (a metric never sent counts as 0), whatever the
//    values, including changes that wrap around 64 bits.
// Input: a program of registry operations, one byte of opcode and its
// operands.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/fake_clock.h"
#include "base/format.h"
#include "common/check.h"
#include "common/fuzz_input.h"
#include "util/clientmetric/clientmetric.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

class DeltaReader {
 public:
  // Applies one text; false when it does not decode.
  bool Apply(std::string_view text) {
    std::string pending_name;
    while (!text.empty()) {
      char kind = text.front();
      text.remove_prefix(1);
      if (kind == 'N') {
        uint64_t len = 0;
        if (!Varint(text, len) || len > text.size()) return false;
        pending_name = std::string(text.substr(0, len));
        text.remove_prefix(len);
        continue;
      }
      uint64_t wire = 0, v = 0;
      if ((kind != 'S' && kind != 'I') || !Varint(text, wire) || !Varint(text, v)) return false;
      if (!pending_name.empty()) {
        names_[wire] = pending_name;
        pending_name.clear();
      }
      auto it = names_.find(wire);
      if (it == names_.end()) return false;  // a number before its name
      uint64_t& value = values_[it->second];
      value = kind == 'S' ? v : value + v;  // deltas wrap as the counters do
    }
    return pending_name.empty();
  }
  int64_t Value(const std::string& wire_name) const {
    auto it = values_.find(wire_name);
    return it == values_.end() ? 0 : static_cast<int64_t>(it->second);
  }

 private:
  // Zigzag hex varint; the result is the zigzag-decoded value as bits.
  static bool Varint(std::string_view& text, uint64_t& out) {
    uint64_t u = 0;
    for (int shift = 0; shift < 70; shift += 7) {
      if (text.size() < 2) return false;
      int hi = Hex(text[0]), lo = Hex(text[1]);
      if (hi < 0 || lo < 0) return false;
      text.remove_prefix(2);
      uint64_t b = static_cast<uint64_t>(hi << 4 | lo);
      u |= (b & 0x7f) << shift;
      if (!(b & 0x80)) {
        out = (u >> 1) ^ (0 - (u & 1));
        return true;
      }
    }
    return false;
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  std::map<uint64_t, std::string> names_;
  std::map<std::string, uint64_t> values_;
};

int64_t I64(fuzz::FuzzInput& in) {
  std::string_view b = in.Take(8);
  int64_t v = 0;
  std::memcpy(&v, b.data(), b.size());
  return v;
}

}  // namespace
}  // namespace orvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  base::FakeClock clock;
  clientmetric::Registry reg(clock);
  std::vector<clientmetric::Metric*> metrics;
  std::vector<std::string> wire_names;
  std::set<std::string> names;
  DeltaReader reader;
  base::Time last_text;
  static constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

  while (!in.empty()) {
    uint8_t op = in.Byte();
    clientmetric::Metric* m = metrics.empty() ? nullptr : metrics[in.Byte() % metrics.size()];
    switch (op % 6) {
      case 0: {  // a new counter or gauge
        std::string name;
        for (char c : in.Take(1 + in.Byte() % 8)) name += kNameChars[static_cast<uint8_t>(c) % (sizeof kNameChars - 1)];
        if (name.empty() || !names.insert(name).second || metrics.size() >= 64) break;
        bool gauge = op & 0x80;
        metrics.push_back(gauge ? reg.NewGauge(name) : reg.NewCounter(name));
        wire_names.push_back(gauge ? "gauge_" + name : name);
        break;
      }
      case 1:
        if (m) m->Add(I64(in));
        break;
      case 2:
        if (m) m->Set(I64(in));
        break;
      case 3:
        if (m) m->DisableDeltas();
        break;
      case 4:  // seconds, or hours past the renaming interval
        clock.Advance(op & 0x80 ? std::chrono::hours(in.Byte() % 8) : std::chrono::seconds(in.Byte()));
        break;
      case 5: {
        std::string text = reg.EncodeDelta();
        bool due = last_text.IsZero() || clock.Now().Sub(last_text) >= 15s;
        FUZZ_CHECK(due || text.empty(), text);
        if (!due) break;
        last_text = clock.Now();
        FUZZ_CHECK(reader.Apply(text), base::Sprintf("does not decode: %q", text));
        for (size_t i = 0; i < metrics.size(); ++i) {
          FUZZ_CHECK(reader.Value(wire_names[i]) == metrics[i]->Value(),
                     base::Sprintf("%s: read %d, is %d (text %q)", wire_names[i], reader.Value(wire_names[i]),
                                   metrics[i]->Value(), text));
        }
        break;
      }
    }
  }
  return 0;
}
