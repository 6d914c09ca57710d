/*
 * Creates, checks, serializes, parses and saves the log configuration. NewConfig draws a private
 * ID and derives the public one. ToBytes writes the file form by hand, and ConfigFromBytes reads
 * it back through a generic JSON value. Save writes ToBytes to a temporary file that is then
 * renamed over the target. Parse errors take the message shapes listed in the header, built by
 * KindName and WrongKind.
 */
#include "logpolicy/config.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "base/format.h"
#include "base/stdlog.h"
#include "base/strings.h"
#include "paths/file_ops.h"
#include "types/jsoncodec/writer.h"

namespace orvane::logpolicy {
namespace {

// Folds the parser's three numeric kinds into one name for error text; the return after the switch
// covers any kind not listed in it.
std::string_view KindName(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::bool_: return "bool";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return "number";
    case boost::json::kind::string: return "string";
    case boost::json::kind::array: return "array";
    case boost::json::kind::object: return "object";
    case boost::json::kind::null: return "null";
  }
  return "value";
}

base::Error WrongKind(const boost::json::value& v, std::string_view member, std::string_view type) {
  return base::Errorf("json: cannot unmarshal %s into Go struct field Config.%s of type %s", KindName(v), member, type);
}

}  // namespace

base::Error Validate(const Config* config, std::string_view collection) {
  if (config == nullptr) return base::Error("config is nil");
  // Compared byte for byte, so a difference only in case is still a mismatch.
  if (config->Collection != collection) {
    return base::Errorf("config collection %q does not match %q", config->Collection, collection);
  }
  if (config->PrivateID.IsZero()) return base::Error("config has zero PrivateID");
  // Recomputes the public ID from the private one rather than trusting the stored pair.
  if (config->PrivateID.Public() != config->PublicID) return base::Error("config PrivateID does not match PublicID");
  return {};
}

base::Error Config::Validate(std::string_view collection) const { return logpolicy::Validate(this, collection); }

Config NewConfig(std::string_view collection) {
  auto id = logid::NewPrivateID();
  // Fatalf ends the process, so the code below runs only with a valid ID.
  if (!id) base::stdlog::Fatalf("logpolicy: NewPrivateID() should never fail; %v", id.error());
  Config c;
  c.Collection = std::string(collection);
  c.PrivateID = *id;
  c.PublicID = id->Public();
  return c;
}

std::string Config::ToBytes() const {
  // The writer cannot fail for these members (any byte string is escaped),
  // so the fatal "logpolicy.Config marshal" path has no trigger here.
  std::string out = "{\n\t\"Collection\": ";
  // Only Collection goes through the quoting writer; the String forms of the IDs are placed
  // between quotes directly.
  jsoncodec::AppendQuoted(out, Collection);
  out += ",\n\t\"PrivateID\": \"";
  out += PrivateID.String();
  out += "\",\n\t\"PublicID\": \"";
  out += PublicID.String();
  out += "\"\n}";
  return out;
}

base::Result<Config> ConfigFromFile(const std::string& path) {
  auto bytes = paths::ReadFile(path);
  if (!bytes) return base::Fail(bytes.error());
  return ConfigFromBytes(*bytes);
}

base::Result<Config> ConfigFromBytes(std::string_view bytes) {
  boost::system::error_code ec;
  boost::json::value doc = boost::json::parse(bytes, ec);
  if (ec) return base::Fail(base::Error(ec.message()));
  Config c;
  if (doc.is_null()) return c;
  if (!doc.is_object()) {
    return base::Fail(base::Errorf("json: cannot unmarshal %s into Go value of type logpolicy.Config", KindName(doc)));
  }
  // Members are applied in document order, so a later spelling of the same
  // name wins, as with the daemon's reader.
  for (const auto& member : doc.as_object()) {
    // Names are matched without regard to case, so "collection" sets Collection; unknown names are
    // skipped without error.
    std::string_view key(member.key().data(), member.key().size());
    const boost::json::value& v = member.value();
    // A null member is skipped and leaves the field as it was, including a value set by an earlier
    // spelling of the name.
    if (v.is_null()) continue;
    if (base::EqualFoldAscii(key, "Collection")) {
      if (!v.is_string()) return base::Fail(WrongKind(v, "Collection", "string"));
      c.Collection = std::string(v.as_string().data(), v.as_string().size());
    } else if (base::EqualFoldAscii(key, "PrivateID")) {
      if (!v.is_string()) return base::Fail(WrongKind(v, "PrivateID", "logid.PrivateID"));
      // UnmarshalText decides which ID text is accepted, and its error is returned as it is.
      if (base::Error err = c.PrivateID.UnmarshalText(std::string_view(v.as_string().data(), v.as_string().size()))) {
        return base::Fail(err);
      }
    } else if (base::EqualFoldAscii(key, "PublicID")) {
      if (!v.is_string()) return base::Fail(WrongKind(v, "PublicID", "logid.PublicID"));
      if (base::Error err = c.PublicID.UnmarshalText(std::string_view(v.as_string().data(), v.as_string().size()))) {
        return base::Fail(err);
      }
    }
  }
  return c;
}

base::Error Config::Save(const std::string& path) {
  // Derived before writing, so the file never holds a stale public ID.
  PublicID = PrivateID.Public();
  if (base::Error err = paths::MkdirAll(paths::Dir(path), 0750)) return err;

  // A failing Stat, such as for a missing file, passes; only an existing path that is not a
  // regular file is refused.
  if (auto st = paths::Stat(path); st && !st->is_regular) {
    return base::Errorf("%s already exists and is not a regular file", path);
  }
  auto tmp = paths::CreateTemp(paths::Dir(path), paths::Base(path) + ".tmp", 0600);
  if (!tmp) return tmp.error();
  std::unique_ptr<paths::File> f = std::move(*tmp);
  std::string tmp_name = f->Name();
  base::Error err = f->Write(ToBytes());
  // Each step runs only if every step before it succeeded, except Close, which always runs so the
  // handle is released; the first error is kept.
  if (!err) err = f->Sync();
  base::Error close_err = f->Close();
  if (!err) err = close_err;
  // Renaming within the same directory is what makes the replacement atomic: a reader sees either
  // the old file or the complete new one.
  if (!err) err = paths::Rename(tmp_name, path);
  if (err) (void)paths::Remove(tmp_name);  // the first error is the one that matters
  return err;
}

}  // namespace orvane::logpolicy
