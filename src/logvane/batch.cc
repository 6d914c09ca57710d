#include "logvane/batch.h"

#include <boost/json/basic_parser_impl.hpp>

#include "base/format.h"
#include "logvane/text_record.h"

namespace orvane::logvane {
namespace {

// Accepts any well-formed JSON text, as the service's reader does; invalid
// UTF-8 inside strings is not its concern.
struct NullHandler {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  using ec_t = boost::json::error_code;
  using sv = boost::json::string_view;
  bool on_document_begin(ec_t&) { return true; }
  bool on_document_end(ec_t&) { return true; }
  bool on_object_begin(ec_t&) { return true; }
  bool on_object_end(std::size_t, ec_t&) { return true; }
  bool on_array_begin(ec_t&) { return true; }
  bool on_array_end(std::size_t, ec_t&) { return true; }
  bool on_key_part(sv, std::size_t, ec_t&) { return true; }
  bool on_key(sv, std::size_t, ec_t&) { return true; }
  bool on_string_part(sv, std::size_t, ec_t&) { return true; }
  bool on_string(sv, std::size_t, ec_t&) { return true; }
  bool on_number_part(sv, ec_t&) { return true; }
  bool on_int64(int64_t, sv, ec_t&) { return true; }
  bool on_uint64(uint64_t, sv, ec_t&) { return true; }
  bool on_double(double, sv, ec_t&) { return true; }
  bool on_bool(bool, ec_t&) { return true; }
  bool on_null(ec_t&) { return true; }
  bool on_comment_part(sv, ec_t&) { return true; }
  bool on_comment(sv, ec_t&) { return true; }
};

}  // namespace

bool ValidJson(std::string_view text) {
  boost::json::parse_options opts;
  opts.max_depth = 10000;
  opts.allow_invalid_utf8 = true;
  boost::json::basic_parser<NullHandler> p(opts);
  boost::json::error_code ec;
  size_t n = p.write_some(false, text.data(), text.size(), ec);
  if (ec || !p.done()) return false;
  for (char c : text.substr(n)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}


void BatchCollector::echo(std::string_view text) {
  if (echo_) echo_->Write(text);
}

bool BatchCollector::Collect(std::string& scratch, const std::function<bool()>& wait) {
  scratch.clear();
  scratch.push_back('[');
  bool any = false;
  for (bool stop = false; scratch.size() < kMaxBatchSize && !stop;) {
    ReadLineResult r = buffer_.TryReadLine();
    std::string_view line;
    if (r.err && base::Is(r.err, base::ErrorKind::kEof)) {
      break;
    } else if (r.err) {
      entry_ = base::Sprintf("reading ringbuffer: %v", r.err);
      line = entry_;
      stop = true;
    } else if (!r.line) {
      if (any || !wait()) break;
      continue;
    } else {
      line = *r.line;
    }
    if (line.empty()) continue;
    if (line.front() != '{' || !ValidJson(line)) {
      // Probably text that reached the redirected standard-error stream
      // outside the logger, maybe in an earlier run.
      if (!explainedRaw_) {
        echo("RAW-STDERR: ***\n");
        echo("RAW-STDERR: *** Lines prefixed with RAW-STDERR below bypassed logvane and probably come from a previous run of the program\n");
        echo("RAW-STDERR: ***\n");
        echo("RAW-STDERR:\n");
        explainedRaw_ = true;
      }
      echo(base::Sprintf("RAW-STDERR: %s", line));
      std::string metrics = metrics_ ? metrics_() : std::string();
      std::string encoded;
      AppendTextRecord(encoded, line, Stamp{}, metrics, 0, lowMem_);
      entry_ = std::move(encoded);
      line = entry_;
    }
    if (any) scratch.push_back(',');
    scratch.append(line);
    any = true;
  }
  scratch.push_back(']');
  return any;
}

}  // namespace orvane::logvane
