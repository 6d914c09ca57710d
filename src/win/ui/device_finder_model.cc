/*
 * Builds and filters the device finder's rows. SetMap turns a network map into one row per listed
 * device, sorts them, and stores each row's folded search text and addresses. SetQuery splits the
 * query into folded words, and Refilter keeps the indices of rows that match every word. Matching
 * ignores case through Fold's simple folding, and address-like words match addresses only from
 * their start. shown_ holds indices into rows_, so both SetMap and SetQuery rebuild it.
 */
#include "win/ui/device_finder_model.h"

#include <algorithm>
#include <tuple>

#include "base/format.h"
#include "base/utf.h"
#include "win/ui/devices_menu.h"

namespace orvane::ui {

namespace {

// Simple case folding: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// capitals become small letters; other text stays as it is.
char32_t FoldRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 0x20 : r;
  if ((r >= 0xC0 && r <= 0xDE && r != 0xD7) || (r >= 0x391 && r <= 0x3AB && r != 0x3A2) ||
      (r >= 0x410 && r <= 0x42F)) {
    return r + 0x20;
  }
  // Fixed offset for this block, for example 0x401 becomes 0x451.
  if (r >= 0x400 && r <= 0x40F) return r + 0x50;
  if (r >= 0x100 && r <= 0x17F && r != 0x130 && r != 0x138 && r != 0x149 && r != 0x17F) {
    // Pairs capital/small alternate; the run 0x139-0x148 and 0x179-0x17E
    // start on an odd code point.
    const bool oddRun = (r >= 0x139 && r <= 0x148) || (r >= 0x179 && r <= 0x17E);
    // For example, 0x100 is even and becomes 0x101, while 0x139 lies in an odd run and becomes
    // 0x13A; a small letter is returned unchanged.
    const bool capital = oddRun ? (r % 2 == 1) : (r % 2 == 0);
    return capital ? r + 1 : r;
  }
  return r;
}

std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // The common case, plain ASCII, without decoding.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : s) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c);
    return out;
  }
  while (!s.empty()) {
    base::DecodedRune d = base::DecodeRune(s);
    base::AppendRune(out, FoldRune(d.rune));
    // Advancing at least one byte keeps a byte that does not decode from stalling the loop.
    s.remove_prefix(d.size > 0 ? d.size : 1);
  }
  return out;
}

bool IsAddressLike(std::string_view w) {
  // "100.64" counts as dotted and "fd7a:" as coloned; "abc" is neither, because it has no colon.
  const bool dotted = std::all_of(w.begin(), w.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  const bool coloned = w.find(':') != std::string_view::npos &&
                       std::all_of(w.begin(), w.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
                       });
  return dotted || coloned;
}

std::string AddressText(const netip::Prefix& p) { return p.addr().String(); }

std::string Plural(int64_t n, std::string_view unit) {
  // Plural(1, "minute") gives "Last seen 1 minute ago"; Plural(5, "hour") gives "Last seen 5 hours
  // ago".
  return base::Sprintf("Last seen %d %s%s ago", n, unit, n == 1 ? "" : "s");
}

// What a query is compared with besides the addresses: the folded text
// columns and the DNS name, one per line.
std::string Haystack(const FinderDevice& d) {
  std::string haystack;
  for (int c = 0; c < kFinderColumnCount; ++c) {
    // Addresses are matched separately, with the start-anchored rule for address-like words.
    if (static_cast<FinderColumn>(c) == FinderColumn::kAddress) continue;
    haystack += Fold(d.Column(static_cast<FinderColumn>(c)));
    // The separator stops a word that has no newline from matching across the end of one column
    // and the start of the next.
    haystack += '\n';
  }
  haystack += Fold(d.dnsName);
  return haystack;
}

std::vector<std::string> FoldedAddresses(const FinderDevice& d) {
  std::vector<std::string> out;
  out.reserve(d.addresses.size());
  for (const std::string& a : d.addresses) out.push_back(Fold(a));
  return out;
}

}  // namespace

const std::string& FinderDevice::Column(FinderColumn c) const {
  switch (c) {
    case FinderColumn::kDevice: return device;
    case FinderColumn::kAddress: return address;
    case FinderColumn::kOwner: return owner;
    case FinderColumn::kOS: return os;
    case FinderColumn::kStatus: return status;
  }
  // Reached only with a value outside the enumerators.
  return device;
}

std::string deviceStatusText(bool online, const base::Time* lastSeen, base::Time now) {
  if (online) return "Online";
  if (!lastSeen) return "Offline";
  const auto ago = now.Sub(*lastSeen);
  using std::chrono::duration_cast;
  // Counts are truncated: 90 minutes gives "1 hour", and 59 hours gives "2 days". Less than one
  // minute, including a last-seen time in the future, gives "just now".
  const int64_t minutes = duration_cast<std::chrono::minutes>(ago).count();
  if (minutes < 1) return "Last seen just now";
  if (minutes < 60) return Plural(minutes, "minute");
  const int64_t hours = minutes / 60;
  if (hours < 48) return Plural(hours, "hour");
  return Plural(hours / 24, "day");
}

FinderQuery::FinderQuery(std::string_view text) {
  const std::string folded = Fold(text);
  size_t i = 0;
  // Words are split on spaces and tabs only; a blank query produces no words.
  while (i < folded.size()) {
    while (i < folded.size() && (folded[i] == ' ' || folded[i] == '\t')) ++i;
    size_t j = i;
    while (j < folded.size() && folded[j] != ' ' && folded[j] != '\t') ++j;
    if (j > i) {
      std::string w = folded.substr(i, j - i);
      const bool addr = IsAddressLike(w);
      words_.push_back({std::move(w), addr});
    }
    i = j;
  }
}

// Every word must be found in the haystack or an address; with no words, every device matches.
bool FinderQuery::MatchesFolded(std::string_view haystack, const std::vector<std::string>& addresses) const {
  for (const Word& w : words_) {
    if (haystack.find(w.folded) != std::string_view::npos) continue;
    // An address, or the start of one, matches from the start: "100.64.0.2"
    // finds .2 and .20 but "64.0.2" finds none. Other words may match any
    // part of an address.
    const bool inAddress = std::any_of(addresses.begin(), addresses.end(), [&](const std::string& a) {
      return w.addressLike ? a.starts_with(w.folded) : a.find(w.folded) != std::string::npos;
    });
    if (!inAddress) return false;
  }
  return true;
}

bool FinderQuery::Matches(const FinderDevice& d) const { return MatchesFolded(Haystack(d), FoldedAddresses(d)); }

void DeviceFinderModel::SetMap(const netmap::NetworkMap* nm, base::Time now) {
  rows_.clear();
  if (nm) {
    auto add = [&](const netmap::Node& n, bool self) {
      auto profile = nm->UserProfiles.find(n.User);
      // Peers whose user has no profile are dropped; this device is kept even without one.
      if (!self && profile == nm->UserProfiles.end()) return;  // the devices section skips it too
      FinderDevice d;
      d.id = n.ID;
      d.self = self;
      d.own = n.User == nm->User;
      if (self) {
        d.name = n.ComputedNameWithHost.empty() ? n.Hostinfo.Hostname : n.ComputedNameWithHost;
        d.device = d.name + " (this device)";
      } else {
        d.name = deviceName(*nm, n);
        d.device = d.name;
      }
      for (const netip::Prefix& p : n.Addresses) d.addresses.push_back(AddressText(p));
      // The address column stays empty when the first address is unspecified, but the full list is
      // still searched.
      if (!n.Addresses.empty() && !isUnspecifiedAddr(n.Addresses.front().addr())) d.address = d.addresses.front();
      if (profile != nm->UserProfiles.end()) d.owner = profile->second.DisplayName;
      d.os = n.Hostinfo.OS;
      d.status = self ? std::string("Online") : deviceStatusText(n.IsOnline(), n.LastSeen ? &*n.LastSeen : nullptr, now);
      d.dnsName = n.Name;
      // The trailing dot of the fully qualified name is removed before display and search.
      if (d.dnsName.ends_with('.')) d.dnsName.pop_back();
      Row row;
      row.device = std::move(d);
      rows_.push_back(std::move(row));
    };
    // This device, while the map makes it usable.
    if (nm->SelfNode && !nm->Addresses.empty()) add(*nm->SelfNode, true);
    if (mapListsDevices(nm)) {
      // Peers seen too long before this cutoff are left out by isListedPeer.
      const base::Time cutoff = now.Add(-kOfflineDeviceCutoff);
      for (const auto& p : nm->Peers) {
        if (isListedPeer(p ? &*p : nullptr, cutoff)) add(*p, false);
      }
    }
  }
  // The user's own devices come first, then rows are ordered by owner and name; the stable sort
  // keeps map order for equal keys.
  std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
    return std::forward_as_tuple(!a.device.own, a.device.owner, a.device.name) <
           std::forward_as_tuple(!b.device.own, b.device.owner, b.device.name);
  });
  // Folded once per map, after sorting, so each query change only compares strings.
  for (Row& r : rows_) {
    r.haystack = Haystack(r.device);
    r.foldedAddresses = FoldedAddresses(r.device);
  }
  // The current query is applied again to the new rows.
  Refilter();
}

void DeviceFinderModel::SetQuery(std::string_view text) {
  queryText_ = std::string(text);
  query_ = FinderQuery(text);
  Refilter();
}

void DeviceFinderModel::Refilter() {
  shown_.clear();
  shown_.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (query_.MatchesFolded(rows_[i].haystack, rows_[i].foldedAddresses)) shown_.push_back(static_cast<int>(i));
  }
}

// Position in the filtered list, or -1 when the device is filtered out or absent.
int DeviceFinderModel::ShownIndexOf(netmap::NodeID id) const {
  for (size_t i = 0; i < shown_.size(); ++i) {
    if (rows_[shown_[i]].device.id == id) return static_cast<int>(i);
  }
  return -1;
}

std::string DeviceFinderModel::StatusLine() const { return base::Sprintf("%d of %d devices", Shown(), Total()); }

}  // namespace orvane::ui
