/*
 * Turns scenario JSON into a Scenario value. ParseScenario reads each top-level key it knows,
 * leaving the struct's defaults where a key is missing or of another type, and hands Faults
 * objects to ParseFaults, duration fields to DurationOf and file objects to FileOf. The first
 * error from any of these ends the parse and comes back prefixed with where it was found.
 * LoadScenario only reads a file's bytes and passes them to ParseScenario.
 */
#include "scenario.h"

#include <fstream>
#include <sstream>

#include "base/format.h"

namespace orvane::sim {
namespace json = boost::json;
namespace {

std::string Text(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  // A missing key and a value of any other type both give an empty string, so callers cannot tell
  // them apart.
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

bool Flag(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  // Only a JSON true sets a flag; a missing key, false, or a non-bool such as "true" or 1 gives
  // false.
  return v && v->is_bool() && v->as_bool();
}

base::Result<base::Duration> DurationOf(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  // A missing key is zero; a bare number counts as milliseconds, so 250 gives the same duration as
  // "250ms".
  if (!v) return base::Duration(0);
  if (v->is_string()) return base::ParseDuration(std::string(v->as_string()));
  if (v->is_number()) return std::chrono::duration_cast<base::Duration>(std::chrono::milliseconds(v->to_number<int64_t>()));
  return base::Fail(base::Errorf("%s: want a duration text such as \"250ms\"", key));
}

base::Result<WaitingFile> FileOf(const json::value& v) {
  if (!v.is_object()) return base::Fail(base::Error("file: want an object"));
  WaitingFile f{Text(v.as_object(), "Name"), Text(v.as_object(), "Content")};
  // Content may be missing (an empty file), but Name may not.
  if (f.name.empty()) return base::Fail(base::Error("file: missing Name"));
  return f;
}

}  // namespace

base::Result<Faults> ParseFaults(const json::value& v) {
  Faults f;
  // A JSON null gives default faults: every flag false and no rules.
  if (v.is_null()) return f;
  if (!v.is_object()) return base::Fail(base::Error("Faults: want an object"));
  const auto& o = v.as_object();
  f.refuse_watch = Flag(o, "RefuseWatch");
  f.cut_stream = Flag(o, "CutStream");
  f.refuse_connect = Flag(o, "RefuseConnect");
  f.chunk_files = Flag(o, "ChunkFiles");
  // An Errors or Delays key that is not an array is ignored rather than rejected, but any element
  // of such an array that is not an object fails the whole parse.
  if (auto* errs = o.if_contains("Errors"); errs && errs->is_array()) {
    for (const auto& e : errs->as_array()) {
      if (!e.is_object()) return base::Fail(base::Error("Faults.Errors: want objects"));
      const auto& eo = e.as_object();
      // Status is 500 unless the rule gives a number.
      ErrorRule r{Text(eo, "Method"), Text(eo, "Path"), 500, Text(eo, "Body")};
      if (auto* s = eo.if_contains("Status"); s && s->is_number()) r.status = s->to_number<int>();
      f.errors.push_back(std::move(r));
    }
  }
  if (auto* delays = o.if_contains("Delays"); delays && delays->is_array()) {
    for (const auto& d : delays->as_array()) {
      if (!d.is_object()) return base::Fail(base::Error("Faults.Delays: want objects"));
      auto delay = DurationOf(d.as_object(), "Delay");
      if (!delay) return base::Fail(delay.error());
      f.delays.push_back({Text(d.as_object(), "Method"), Text(d.as_object(), "Path"), *delay});
    }
  }
  return f;
}

base::Result<Scenario> ParseScenario(std::string_view text) {
  Scenario s;
  // Empty or whitespace-only text gives the default scenario without parsing.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return s;
  std::error_code ec;
  json::value root = json::parse(text, ec);
  if (ec) return base::Fail(base::Errorf("scenario: %s", ec.message()));
  if (!root.is_object()) return base::Fail(base::Error("scenario: want an object"));
  const auto& o = root.as_object();
  if (auto* v = o.if_contains("State"); v && v->is_number()) s.state = v->to_number<int>();
  if (auto* v = o.if_contains("Prefs"); v && v->is_object()) s.prefs = v->as_object();
  // NetMap is taken whatever its type, so an explicit null and an absent key both leave a null
  // value.
  if (auto* v = o.if_contains("NetMap")) s.netmap = *v;
  if (auto* v = o.if_contains("Engine"); v && v->is_object()) s.engine = v->as_object();
  if (auto* v = o.if_contains("Profiles"); v && v->is_array()) s.profiles = v->as_array();
  s.current_profile = Text(o, "CurrentProfile");
  if (auto* v = o.if_contains("FileTargets"); v && v->is_array()) s.file_targets = v->as_array();
  if (auto* v = o.if_contains("Files"); v && v->is_array()) {
    for (const auto& f : v->as_array()) {
      auto file = FileOf(f);
      if (!file) return base::Fail(base::Errorf("scenario: %w", file.error()));
      s.files.push_back(std::move(*file));
    }
  }
  // LoginURL and Version keep their defaults when missing or empty, whereas CurrentProfile and
  // BackendLogID are simply set to the empty string.
  if (auto url = Text(o, "LoginURL"); !url.empty()) s.login_url = url;
  if (auto ver = Text(o, "Version"); !ver.empty()) s.version = ver;
  s.backend_log_id = Text(o, "BackendLogID");
  if (auto* v = o.if_contains("Faults")) {
    auto faults = ParseFaults(*v);
    if (!faults) return base::Fail(base::Errorf("scenario: %w", faults.error()));
    s.faults = std::move(*faults);
  }
  if (auto* v = o.if_contains("Timeline"); v && v->is_array()) {
    for (const auto& e : v->as_array()) {
      if (!e.is_object()) return base::Fail(base::Error("scenario: Timeline: want objects"));
      const auto& eo = e.as_object();
      TimelineEvent ev;
      // A missing After is zero, so the event plays at the same moment as the one before it.
      auto after = DurationOf(eo, "After");
      if (!after) return base::Fail(base::Errorf("scenario: Timeline: %w", after.error()));
      ev.after = *after;
      if (auto* n = eo.if_contains("Notify"); n && n->is_object()) ev.notify = n->as_object();
      if (auto* st = eo.if_contains("State"); st && st->is_number()) ev.state = st->to_number<int>();
      if (auto* f = eo.if_contains("Faults")) {
        auto faults = ParseFaults(*f);
        if (!faults) return base::Fail(base::Errorf("scenario: Timeline: %w", faults.error()));
        ev.faults = std::move(*faults);
      }
      if (auto* f = eo.if_contains("File")) {
        auto file = FileOf(*f);
        if (!file) return base::Fail(base::Errorf("scenario: Timeline: %w", file.error()));
        ev.file = std::move(*file);
      }
      s.timeline.push_back(std::move(ev));
    }
  }
  return s;
}

base::Result<Scenario> LoadScenario(const std::string& file) {
  // Binary mode passes the bytes through unchanged; an empty file gives the default scenario.
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::Fail(base::Errorf("scenario: cannot open %q", file));
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseScenario(ss.str());
}

}  // namespace orvane::sim
