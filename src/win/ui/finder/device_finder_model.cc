#include "win/ui/finder/device_finder_model.h"

#include <algorithm>
#include <tuple>

#include "base/format.h"
#include "base/utf.h"
#include "win/ui/menus/devices_menu.h"

namespace orvane::ui {

namespace {

constexpr std::string_view kOnline = "Online";

// Simple case folding: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// capitals become small letters; other text stays as it is.
char32_t FoldRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 0x20 : r;
  if ((r >= 0xC0 && r <= 0xDE && r != 0xD7) || (r >= 0x391 && r <= 0x3AB && r != 0x3A2) ||
      (r >= 0x410 && r <= 0x42F)) {
    return r + 0x20;
  }
  if (r >= 0x400 && r <= 0x40F) return r + 0x50;
  if (r >= 0x100 && r <= 0x17F && r != 0x130 && r != 0x138 && r != 0x149 && r != 0x17F) {
    // Pairs capital/small alternate; the run 0x139-0x148 and 0x179-0x17E
    // start on an odd code point.
    const bool oddRun = (r >= 0x139 && r <= 0x148) || (r >= 0x179 && r <= 0x17E);
    const bool capital = oddRun ? (r % 2 == 1) : (r % 2 == 0);
    return capital ? r + 1 : r;
  }
  return r;
}

// Appends `s` folded to `out`, in one pass (it runs for every column of
// every row of a map).
void AppendFolded(std::string& out, std::string_view s) {
  while (!s.empty()) {
    // A run of ASCII: appended whole, then lowered in place.
    size_t run = 0;
    while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80) ++run;
    if (run > 0) {
      const size_t start = out.size();
      out.append(s.substr(0, run));
      for (size_t i = start; i < out.size(); ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 0x20);
      }
      s.remove_prefix(run);
      continue;
    }
    base::DecodedRune d = base::DecodeRune(s);
    base::AppendRune(out, FoldRune(d.rune));
    s.remove_prefix(d.size > 0 ? d.size : 1);
  }
}

std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendFolded(out, s);
  return out;
}

bool IsAddressLike(std::string_view w) {
  const bool dotted = std::all_of(w.begin(), w.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  const bool coloned = w.find(':') != std::string_view::npos &&
                       std::all_of(w.begin(), w.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
                       });
  return dotted || coloned;
}

std::string Plural(int64_t n, std::string_view unit) {
  // Made for every offline row of a map: plain concatenation.
  std::string out = "Last seen " + std::to_string(n) + " ";
  out += unit;
  if (n != 1) out += 's';
  out += " ago";
  return out;
}

// What a query is compared with besides the addresses: the folded text
// columns and the DNS name, one per line.
std::string Haystack(const FinderDevice& d) {
  std::string haystack;
  haystack.reserve(d.device.size() + d.owner.size() + d.os.size() + d.status.size() + d.dnsName.size() + 5);
  for (std::string_view part : {d.device, d.owner, d.os, d.status, d.dnsName}) {
    AppendFolded(haystack, part);
    haystack += '\n';
  }
  return haystack;
}

// The addresses in text, each followed by a newline (already folded: digits,
// dots, colons and lower-case hexadecimal digits).
std::string AddressLines(const netmap::Node& n) {
  std::string out;
  for (const netip::Prefix& p : n.Addresses) {
    out += p.addr().String();
    out += '\n';
  }
  return out;
}

std::string_view NameOf(const netmap::NetworkMap& nm, const netmap::Node& n, bool self) {
  if (!self) return deviceName(nm, n);
  return n.ComputedNameWithHost.empty() ? std::string_view(n.Hostinfo.Hostname) : n.ComputedNameWithHost;
}

}  // namespace

std::string_view FinderDevice::Column(FinderColumn c) const {
  switch (c) {
    case FinderColumn::kDevice: return device;
    case FinderColumn::kAddress: return address;
    case FinderColumn::kOwner: return owner;
    case FinderColumn::kOS: return os;
    case FinderColumn::kStatus: return status;
  }
  return device;
}

std::string deviceStatusText(bool online, const base::Time* lastSeen, base::Time now) {
  if (online) return std::string(kOnline);
  if (!lastSeen) return "Offline";
  const auto ago = now.Sub(*lastSeen);
  using std::chrono::duration_cast;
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

bool FinderQuery::MatchesFolded(std::string_view haystack, std::string_view addresses) const {
  for (const Word& w : words_) {
    if (haystack.find(w.folded) != std::string_view::npos) continue;
    // An address, or the start of one, matches from the start: "100.64.0.2"
    // finds .2 and .20 but "64.0.2" finds none. Other words may match any
    // part of an address.
    bool inAddress = false;
    for (size_t at = addresses.find(w.folded); at != std::string_view::npos && !inAddress;
         at = addresses.find(w.folded, at + 1)) {
      inAddress = !w.addressLike || at == 0 || addresses[at - 1] == '\n';
    }
    if (!inAddress) return false;
  }
  return true;
}


void DeviceFinderModel::SetMap(const netmap::NetworkMap* nm, base::Time now) {
  std::vector<Row> built;
  selfDevice_.clear();
  if (nm) {
    built.reserve(nm->Peers.size() + 1);
    auto add = [&](const netmap::Node& n, bool self) {
      auto profile = nm->UserProfiles.find(n.User);
      if (!self && profile == nm->UserProfiles.end()) return;  // the devices section skips it too
      Row& row = built.emplace_back();
      FinderDevice& d = row.device;
      d.id = n.ID;
      d.self = self;
      d.own = n.User == nm->User;
      d.name = NameOf(*nm, n, self);
      if (self) {
        selfDevice_ = std::string(d.name) + " (this device)";
        d.device = selfDevice_;
      } else {
        d.device = d.name;
      }
      if (profile != nm->UserProfiles.end()) d.owner = profile->second.DisplayName;
      d.os = n.Hostinfo.OS;
      d.dnsName = n.Name;
      if (d.dnsName.ends_with('.')) d.dnsName.remove_suffix(1);
      if (self || n.IsOnline()) {
        d.status = kOnline;
      } else {
        row.status = deviceStatusText(false, n.LastSeen ? &*n.LastSeen : nullptr, now);
      }
      row.addresses = AddressLines(n);
      row.hasAddress = !n.Addresses.empty() && !isUnspecifiedAddr(n.Addresses.front().addr());
    };
    // This device, while the map makes it usable.
    if (nm->SelfNode && !nm->Addresses.empty()) add(*nm->SelfNode, true);
    if (mapListsDevices(nm)) {
      const base::Time cutoff = now.Add(-kOfflineDeviceCutoff);
      for (const auto& p : nm->Peers) {
        if (isListedPeer(p ? &*p : nullptr, cutoff)) add(*p, false);
      }
    }
  }
  // Sorted by position, then moved once: rows are large.
  std::vector<int> order(built.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const FinderDevice& x = built[a].device;
    const FinderDevice& y = built[b].device;
    return std::forward_as_tuple(!x.own, x.owner, x.name) < std::forward_as_tuple(!y.own, y.owner, y.name);
  });
  rows_.clear();
  rows_.reserve(built.size());
  for (int i : order) {
    Row& r = rows_.emplace_back(std::move(built[i]));
    // Views into the row's own strings are taken where the row now lives.
    FinderDevice& d = r.device;
    if (!r.status.empty()) d.status = r.status;
    if (r.hasAddress) d.address = std::string_view(r.addresses).substr(0, r.addresses.find('\n'));
    r.haystack = Haystack(d);
  }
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
    if (query_.MatchesFolded(rows_[i].haystack, rows_[i].addresses)) shown_.push_back(static_cast<int>(i));
  }
}

int DeviceFinderModel::ShownIndexOf(netmap::NodeID id) const {
  for (size_t i = 0; i < shown_.size(); ++i) {
    if (rows_[shown_[i]].device.id == id) return static_cast<int>(i);
  }
  return -1;
}

std::string DeviceFinderModel::StatusLine() const { return base::Sprintf("%d of %d devices", Shown(), Total()); }

}  // namespace orvane::ui
