// The log record path for one buffer line:
//  - the quick JSON validity check agrees with Boost.JSON's full parser
//    under the log service's rules (deep nesting, invalid UTF-8 in strings);
//  - the JSON record written for the line is always one valid JSON object
//    (strict: valid UTF-8) on exactly one line; so is the text record, apart
//    from the raw bytes it copies by design (see CheckRecord).
// Input: a flag byte (bit 0 low memory, bits 1-2 which stamp parts are set),
// a level byte, eight bytes of client time, then the line.
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <string>

#include "base/format.h"
#include "common/check.h"
#include "common/fuzz_input.h"
#include "logvane/json_line_parser.h"
#include "logvane/json_record.h"
#include "logvane/text_record.h"
#include "logvane/valid_json.h"

namespace orvane::logvane {
namespace {

bool BoostAccepts(std::string_view text) {
  boost::json::parse_options opts;
  opts.max_depth = kMaxJsonDepth;  // deeper lines travel as text records
  opts.allow_invalid_utf8 = true;
  boost::json::error_code ec;
  boost::json::parse(text, ec, {}, opts);
  return !ec;
}

// A record is one line holding one JSON object. The text record copies the
// line's bytes as they are apart from its escapes (every control byte is
// escaped; invalid UTF-8 is copied, which the log service's reader takes),
// so only UTF-8 is read leniently there.
void CheckRecord(const std::string& out, std::string_view line, bool text_record) {
  const char* kind = text_record ? "text" : "JSON";
  FUZZ_CHECK(!out.empty() && out.back() == '\n', base::Sprintf("%s record of %q: %q", kind, line, out));
  std::string body(out.data(), out.size() - 1);
  FUZZ_CHECK(body.find('\n') == std::string::npos, base::Sprintf("%s record of %q spans lines: %q", kind, line, out));
  boost::json::parse_options opts;
  opts.max_depth = 10001;  // the record wraps the line's own nesting once
  if (text_record) opts.allow_invalid_utf8 = true;
  boost::json::error_code ec;
  boost::json::value v = boost::json::parse(body, ec, {}, opts);
  FUZZ_CHECK(!ec && v.is_object(),
             base::Sprintf("%s record of %q is not a JSON object (%s): %q", kind, line, ec.message(), out));
}

}  // namespace
}  // namespace orvane::logvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  fuzz::FuzzInput in(data, size);
  uint8_t flags = in.Byte();
  int level = static_cast<int8_t>(in.Byte());
  int64_t when = 0;
  for (int i = 0; i < 8; ++i) when = static_cast<int64_t>(static_cast<uint64_t>(when) << 8 | in.Byte());
  std::string_view line = in.Rest();

  bool valid = logvane::ValidJson(line);
  FUZZ_CHECK(valid == logvane::BoostAccepts(line),
             base::Sprintf("ValidJson(%q) = %v, Boost.JSON disagrees", line, valid));

  bool low_mem = flags & 1;
  logvane::Stamp stamp;
  if (flags & 2) stamp.client_time = base::Time::FromUnixNano(when);
  if (flags & 4) {
    stamp.proc_id = static_cast<uint32_t>(when);
    stamp.proc_seq = static_cast<uint64_t>(when);
  }
  std::string out;
  logvane::AppendTextRecord(out, line, stamp, (flags & 8) ? "A2b+3c" : "", level, low_mem);
  logvane::CheckRecord(out, line, true);
  out.clear();
  logvane::AppendJsonRecord(out, line, stamp, level, low_mem);
  logvane::CheckRecord(out, line, false);
  return 0;
}
