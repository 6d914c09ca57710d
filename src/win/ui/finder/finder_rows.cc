#include "win/ui/finder/finder_rows.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "base/utf.h"
#include "win/ui/menus/devices_menu.h"

namespace orvane::ui {

namespace {

constexpr std::string_view kOnline = "Online";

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

std::string Plural(int64_t n, std::string_view unit) {
  // Made for every offline row of a map: plain concatenation.
  std::string out = "Last seen " + std::to_string(n) + " ";
  out += unit;
  if (n != 1) out += 's';
  out += " ago";
  return out;
}

// Appends what a query is compared with besides the addresses: the folded
// text columns and the DNS name, one per line.
void AppendHaystack(std::string& out, const FinderDevice& d) {
  for (std::string_view part : {d.device, d.owner, d.os, d.status, d.dnsName}) {
    appendFolded(out, part);
    out += '\n';
  }
}

// Appends the addresses in text, each followed by a newline (already
// folded: digits, dots, colons and lower-case hexadecimal digits).
void AppendAddressLines(std::string& out, const netmap::Node& n) {
  for (const netip::Prefix& p : n.Addresses) {
    out += p.addr().String();
    out += '\n';
  }
}

// Where a row's text lies in one of the set's buffers.
struct Span {
  size_t at = 0;
  size_t size = 0;
  std::string_view In(const std::string& buffer) const { return std::string_view(buffer).substr(at, size); }
};

// The owners' display names ranked by text (equal texts rank equal), so that
// sorting rows compares numbers where it would compare owners' names.
class OwnerRanks {
 public:
  explicit OwnerRanks(const netmap::NetworkMap& nm) {
    std::vector<const netmap::UserProfile*> byName;
    byName.reserve(nm.UserProfiles.size());
    for (const auto& [id, profile] : nm.UserProfiles) byName.push_back(&profile);
    std::sort(byName.begin(), byName.end(), [](const auto* a, const auto* b) { return a->DisplayName < b->DisplayName; });
    int rank = 0;
    for (size_t i = 0; i < byName.size(); ++i) {
      if (i > 0 && byName[i]->DisplayName != byName[i - 1]->DisplayName) ++rank;
      rank_[byName[i]] = rank;
    }
    // No profile: the empty name, which sorts first.
    noProfile_ = !byName.empty() && byName.front()->DisplayName.empty() ? 0 : -1;
  }
  int Of(const netmap::UserProfile* profile) const { return profile ? rank_.at(profile) : noProfile_; }

 private:
  std::unordered_map<const netmap::UserProfile*, int> rank_;
  int noProfile_ = -1;
};

std::string_view NameOf(const netmap::NetworkMap& nm, const netmap::Node& n, bool self) {
  if (!self) return deviceName(nm, n);
  return n.ComputedNameWithHost.empty() ? std::string_view(n.Hostinfo.Hostname) : n.ComputedNameWithHost;
}

}  // namespace

void appendFolded(std::string& out, std::string_view s) {
  // One pass: it runs for every column of every row of a map.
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

std::shared_ptr<const FinderRows> FinderRows::Make(std::shared_ptr<const netmap::NetworkMap> map, base::Time now) {
  // Made in place and never moved: the rows refer into the set's strings.
  std::shared_ptr<FinderRows> set(new FinderRows());
  set->map_ = std::move(map);
  const netmap::NetworkMap* nm = set->map_.get();
  // Made in three passes: the rows in the map's order, each with its
  // addresses and status text in the set's buffers; the order; then, in
  // that order, the searched texts. Views into the buffers are taken once
  // they stop growing.
  struct Made {
    Row row;
    Span addresses;
    Span status;       // empty: "Online"
    bool hasAddress = false;  // a first address that is not the unspecified one
    int ownerRank = 0;
  };
  std::vector<Made> made;
  if (nm) {
    made.reserve(nm->Peers.size() + 1);
    const OwnerRanks ranks(*nm);
    auto add = [&](const netmap::Node& n, bool self) {
      auto profile = nm->UserProfiles.find(n.User);
      if (!self && profile == nm->UserProfiles.end()) return;  // the devices section skips it too
      Made& m = made.emplace_back();
      m.ownerRank = ranks.Of(profile == nm->UserProfiles.end() ? nullptr : &profile->second);
      FinderDevice& d = m.row.device;
      d.id = n.ID;
      d.self = self;
      d.own = n.User == nm->User;
      d.name = NameOf(*nm, n, self);
      if (self) {
        set->selfDevice_ = std::string(d.name) + " (this device)";
        d.device = set->selfDevice_;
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
        m.status.at = set->statuses_.size();
        set->statuses_ += deviceStatusText(false, n.LastSeen ? &*n.LastSeen : nullptr, now);
        m.status.size = set->statuses_.size() - m.status.at;
      }
      m.addresses.at = set->addresses_.size();
      AppendAddressLines(set->addresses_, n);
      m.addresses.size = set->addresses_.size() - m.addresses.at;
      m.hasAddress = !n.Addresses.empty() && !isUnspecifiedAddr(n.Addresses.front().addr());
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
  std::vector<int> order(made.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const Made& x = made[a];
    const Made& y = made[b];
    return std::forward_as_tuple(!x.row.device.own, x.ownerRank, x.row.device.name) <
           std::forward_as_tuple(!y.row.device.own, y.ownerRank, y.row.device.name);
  });
  std::vector<Span> haystacks(made.size());
  for (size_t i = 0; i < order.size(); ++i) {
    Made& m = made[order[i]];
    FinderDevice& d = m.row.device;
    if (m.status.size > 0) d.status = m.status.In(set->statuses_);
    haystacks[i].at = set->haystacks_.size();
    AppendHaystack(set->haystacks_, d);
    haystacks[i].size = set->haystacks_.size() - haystacks[i].at;
  }
  std::vector<Row>& rows = set->rows_;
  rows.reserve(made.size());
  for (size_t i = 0; i < order.size(); ++i) {
    Made& m = made[order[i]];
    Row& r = rows.emplace_back(m.row);
    r.addresses = m.addresses.In(set->addresses_);
    r.haystack = haystacks[i].In(set->haystacks_);
    if (m.hasAddress) r.device.address = r.addresses.substr(0, r.addresses.find('\n'));
  }
  return set;
}

}  // namespace orvane::ui
