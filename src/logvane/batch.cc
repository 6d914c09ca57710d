/*
 * Drains buffer lines into one JSON array text until the buffer ends or fails, or the text reaches
 * kMaxBatchSize; lines that are not a JSON object are echoed and re-encoded as text records.
 */
#include "logvane/batch.h"

#include "base/format.h"
#include "logvane/text_record.h"
#include "logvane/valid_json.h"

namespace orvane::logvane {

void BatchCollector::echo(std::string_view text) {
  if (echo_) echo_->Write(text);
}

bool BatchCollector::Collect(std::string& scratch, const std::function<bool()>& wait) {
  scratch.clear();
  scratch.push_back('[');
  bool any = false;
  // The limit is tested before each read and records are appended whole, so a batch can end
  // somewhat past it.
  for (bool stop = false; scratch.size() < kMaxBatchSize && !stop;) {
    ReadLineResult r = buffer_.TryReadLine();
    std::string_view line;
    if (r.err && base::Is(r.err, base::ErrorKind::kEof)) {
      break;
    } else if (r.err) {
      // The error's text becomes a record; since it is not JSON it takes the raw path below, and
      // the batch then ends.
      entry_ = base::Sprintf("reading ringbuffer: %v", r.err);
      line = entry_;
      stop = true;
    } else if (!r.line) {
      // With a record in hand the batch is sent rather than waiting; wait returning false ends an
      // empty batch.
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
