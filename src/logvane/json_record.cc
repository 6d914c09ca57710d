/*
 * Builds one upload record from a log line. The line is parsed as an object or wrapped as {"text":
 * line}. Then come, in this order, low-memory truncation, moving the line's own "logvane" aside,
 * the stamp and the level; the result is written compactly with a newline.
 */
#include "logvane/json_record.h"

#include "logvane/json_value.h"

namespace orvane::logvane {
namespace {

constexpr size_t kLowMemJsonTextLimit = 254;

}  // namespace

void AppendJsonRecord(std::string& out, std::string_view line, const Stamp& stamp, int level,
                      bool low_mem) {
  std::optional<JsonValue> parsed = ParseJsonObject(line);
  JsonValue obj = parsed ? std::move(*parsed)
                         : JsonValue::Object({{"text", JsonValue::String(std::string(line))}});

  if (low_mem) {
    JsonValue* text = obj.Find("text");
    if (text != nullptr && text->kind() == JsonValue::Kind::kString &&
        text->str().size() > kLowMemJsonTextLimit) {
      text->str().resize(kLowMemJsonTextLimit);
      text->str().append("\xE2\x80\xA6");
    }
  }
  // This runs before the stamp is set, so the line's value survives under "error_has_logvane".
  // Without a stamp, "logvane" stays null.
  if (JsonValue* own = obj.Find("logvane"); own != nullptr && !own->is_null()) {
    JsonValue copy = *own;
    obj.Set("error_has_logvane", std::move(copy));
    obj.Set("logvane", JsonValue::Null());
  }
  if (stamp.client_time || stamp.proc_id != 0 || stamp.proc_seq != 0) {
    std::vector<JsonValue::Member> members;
    if (stamp.client_time) {
      std::string t;
      AppendClientTime(t, *stamp.client_time);
      members.emplace_back("client_time", JsonValue::String(std::move(t)));
    }
    if (stamp.proc_id != 0) members.emplace_back("proc_id", JsonValue::Integer(stamp.proc_id));
    if (stamp.proc_seq != 0) members.emplace_back("proc_seq", JsonValue::Integer(stamp.proc_seq));
    obj.Set("logvane", JsonValue::Object(std::move(members)));
  }
  if (level > 0) obj.Set("v", JsonValue::Integer(static_cast<uint64_t>(level)));

  obj.AppendTo(out);
  out.push_back('\n');
}

}  // namespace orvane::logvane
