/*
 * Walks one notification with simdjson's on-demand parser and keeps none of the values it visits:
 * each value read is folded into a checksum, and each peer is counted in a WalkResult.
 * SimdjsonWalkNotify hands the top-level object to Walker::Notify, which dispatches by key into
 * Prefs and NetMap. NetMap walks SelfNode and each peer through Node, Hostinfo and Strings, and
 * the user profiles through UserProfile. Keys not listed are passed over, nulls add nothing, and
 * any simdjson error aborts the process.
 */
#include "notify_simdjson_walk.h"

#include <cstdio>
#include <cstdlib>

#include <simdjson.h>

namespace orvane::bench {
namespace {

using simdjson::ondemand::array;
using simdjson::ondemand::object;
using simdjson::ondemand::value;

// r accumulates over the whole walk: string lengths, integer values, one for each true boolean,
// plus the peer count.
struct Walker {
  WalkResult r;

  void Str(value v) {
    if (v.is_null()) return;
    std::string_view s = v.get_string();
    r.checksum += s.size();
  }
  void Int(value v) {
    if (v.is_null()) return;
    // Integers are added as uint64_t, so a negative one wraps: -1 adds 2^64-1, which equals
    // subtracting 1 modulo 2^64.
    r.checksum += static_cast<uint64_t>(int64_t(v.get_int64()));
  }
  void Bool(value v) {
    if (v.is_null()) return;
    r.checksum += bool(v.get_bool()) ? 1 : 0;
  }
  void Strings(value v) {
    if (v.is_null()) return;
    for (auto e : array(v.get_array())) Str(e.value());
  }

  void Hostinfo(value v) {
    for (auto f : object(v.get_object())) {
      std::string_view k = f.unescaped_key();
      if (k == "Hostname" || k == "OS") Str(f.value());
      else if (k == "ShareeNode") Bool(f.value());
    }
  }
  void Node(value v) {
    if (v.is_null()) return;
    for (auto f : object(v.get_object())) {
      std::string_view k = f.unescaped_key();
      if (k == "ID" || k == "User") Int(f.value());
      else if (k == "StableID" || k == "Name" || k == "Key" || k == "LastSeen" || k == "ComputedName" ||
               k == "ComputedNameWithHost")
        Str(f.value());
      else if (k == "Addresses" || k == "AllowedIPs" || k == "Capabilities") Strings(f.value());
      else if (k == "Hostinfo") Hostinfo(f.value());
      else if (k == "Online") Bool(f.value());
    }
  }
  void UserProfile(value v) {
    for (auto f : object(v.get_object())) {
      std::string_view k = f.unescaped_key();
      if (k == "ID") Int(f.value());
      else if (k == "LoginName" || k == "DisplayName" || k == "ProfilePicURL") Str(f.value());
    }
  }
  void NetMap(value v) {
    if (v.is_null()) return;
    for (auto f : object(v.get_object())) {
      std::string_view k = f.unescaped_key();
      if (k == "SelfNode") Node(f.value());
      else if (k == "Expiry") Str(f.value());
      else if (k == "Addresses") Strings(f.value());
      else if (k == "User") Int(f.value());
      else if (k == "Peers") {
        for (auto p : array(f.value().get_array())) {
          Node(p.value());
          // Counted after Node returns, so a null peer, which Node skips, still counts.
          ++r.peers;
        }
      } else if (k == "UserProfiles") {
        for (auto u : object(f.value().get_object())) {
          std::string_view id = u.unescaped_key();
          // UserProfiles is an object keyed by id, and only the key's length enters the checksum.
          r.checksum += id.size();
          UserProfile(u.value());
        }
      }
    }
  }
  void Prefs(value v) {
    if (v.is_null()) return;
    for (auto f : object(v.get_object())) {
      std::string_view k = f.unescaped_key();
      if (k == "ControlURL" || k == "ExitNodeID" || k == "ExitNodeIP" || k == "Hostname" || k == "OperatorUser" ||
          k == "ProfileName")
        Str(f.value());
      else if (k == "AdvertiseTags" || k == "AdvertiseRoutes") Strings(f.value());
      else if (k == "NetfilterMode") Int(f.value());
      else if (k == "Config") {
        value c = f.value();
        // A null Config moves on to the next member of Prefs.
        if (c.is_null()) continue;
        for (auto cf : object(c.get_object())) {
          std::string_view ck = cf.unescaped_key();
          if (ck == "PrivateNodeKey" || ck == "LoginName") Str(cf.value());
        }
      } else if (k == "RouteAll" || k == "AllowSingleHosts" || k == "ExitNodeAllowLANAccess" || k == "CorpDNS" ||
                 k == "RunSSH" || k == "WantRunning" || k == "LoggedOut" || k == "ShieldsUp" ||
                 k == "NotepadURLs" || k == "ForceDaemon" || k == "Egg" || k == "NoSNAT")
        Bool(f.value());
    }
  }
  void Notify(object o) {
    for (auto f : o) {
      std::string_view k = f.unescaped_key();
      if (k == "Version" || k == "ErrMessage" || k == "BrowseToURL" || k == "BackendLogID") Str(f.value());
      else if (k == "State" || k == "LocalTCPPort") Int(f.value());
      else if (k == "Prefs") Prefs(f.value());
      else if (k == "NetMap") NetMap(f.value());
    }
  }
};

}  // namespace

WalkResult SimdjsonWalkNotify(std::string_view json) {
  // One parser serves every call, so its internal buffers are reused after the first walk.
  static simdjson::ondemand::parser parser;
  Walker w;
  try {
    // Tells simdjson the buffer extends 64 bytes past json, so the caller must supply that padding
    // after the text.
    auto doc = parser.iterate(simdjson::padded_string_view(json.data(), json.size(), json.size() + 64));
    w.Notify(doc.get_object());
  } catch (const simdjson::simdjson_error& e) {
    std::fprintf(stderr, "simdjson: %s\n", e.what());
    std::abort();
  }
  return w.r;
}

}  // namespace orvane::bench
