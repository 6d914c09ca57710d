/*
 * Reads a network map into a DeviceReading: the listed peers grouped by owner, the peers whose
 * owner has no profile kept as orphans, and fingerprints that change when any shown detail
 * changes. ReadDevices feeds each peer to a DeviceReader in map order. The reader counts peers per
 * owner and notes the earliest time an offline peer drops past the cutoff. Finish regroups the
 * peers by owner and combines the fingerprints, and Fits tells whether a reading still matches a
 * given map and time.
 */
#include "win/ui/menus/device_reading.h"

#include "win/ui/menus/devices_menu.h"
#include "win/ui/menus/fingerprint.h"

namespace orvane::ui {

uint64_t PeerFingerprint(const netmap::Node& peer, std::string_view text) {
  Fingerprint f;
  f.Add(static_cast<uint64_t>(peer.ID));
  f.Add(text);
  // Zero marks "no address", while an address adds its bit length plus one, for example 33 for
  // IPv4, so the two cases cannot be confused.
  if (peer.Addresses.empty()) {
    f.Add(uint64_t{0});
  } else {
    const netip::Addr ip = peer.Addresses.front().addr();
    f.Add(static_cast<uint64_t>(ip.BitLen()) + 1);
    f.Add(ip.bytes());
  }
  f.Add(peer.Key.raw());
  return f.Value();
}

uint64_t ProfileFingerprint(const netmap::UserProfile& profile) {
  Fingerprint f;
  f.Add(profile.DisplayName);
  f.Add(profile.LoginName);
  return f.Value();
}

bool DeviceReading::Fits(const netmap::NetworkMap* nm, base::Time now) const {
  // A reading fits only the same map, at or after its own time, and before the earliest offline
  // peer's drop time, if there is one.
  return map == nm && !(now < at) && (!until || now < *until);
}

DeviceReader::DeviceReader(const netmap::NetworkMap* nm, base::Time now) : cutoff_(now.Add(-kOfflineDeviceCutoff)) {
  r_.map = nm;
  r_.at = now;
  // keep holds the map alive while the reading is used, when the map is shared-owned.
  if (nm) r_.keep = nm->weak_from_this().lock();
  r_.listsDevices = mapListsDevices(nm);
  if (!r_.listsDevices) return;
  ownerAt_.reserve(nm->UserProfiles.size() + 1);
  r_.peers.reserve(nm->Peers.size());
  ownerOf_.reserve(nm->Peers.size());
}

void DeviceReader::Add(size_t index, const std::optional<netmap::Node>& p) {
  if (!isListedPeer(p ? &*p : nullptr, cutoff_)) return;
  const netmap::Node& peer = *p;
  if (!peer.IsOnline()) {
    // The reading expires when the first offline peer passes the cutoff and would leave the list.
    const base::Time drop = peer.LastSeen->Add(kOfflineDeviceCutoff);
    if (!r_.until || drop < *r_.until) r_.until = drop;
  }
  // The profile is looked up once per user; kNoProfile is remembered when none is found, so later
  // peers of that user go straight to the orphans.
  auto [at, made] = ownerAt_.try_emplace(peer.User, kNoProfile);
  if (made) {
    if (auto profile = r_.map->UserProfiles.find(peer.User); profile != r_.map->UserProfiles.end()) {
      at->second = r_.owners.size();
      r_.owners.push_back(DeviceReading::Owner{profile->second.ID, &profile->second, ProfileFingerprint(profile->second)});
    }
  }
  if (at->second == kNoProfile) {
    r_.orphans.push_back(DeviceReading::Orphan{index, peer.User});
    return;
  }
  // Fingerprinted now, while the node is at hand: the map is read once,
  // mostly from memory.
  const std::string_view text = deviceName(*r_.map, peer);
  r_.peers.push_back(DeviceReading::Peer{&peer, text, index, PeerFingerprint(peer, text)});
  ownerOf_.push_back(static_cast<uint32_t>(at->second));
  ++r_.owners[at->second].count;
}

DeviceReading DeviceReader::Finish() && {
  // Grouped by owner, each owner's peers keeping the map's order.
  size_t first = 0;
  for (DeviceReading::Owner& o : r_.owners) {
    o.first = first;
    first += o.count;
  }
  std::vector<size_t> next(r_.owners.size());
  for (size_t i = 0; i < r_.owners.size(); ++i) next[i] = r_.owners[i].first;
  std::vector<DeviceReading::Peer> grouped(r_.peers.size());
  // A counting sort; for example, owners A with 2 peers and B with 1, and peers a1, b1, a2 in map
  // order, give starts A=0 and B=2, so the peers become a1, a2, b1.
  for (size_t i = 0; i < r_.peers.size(); ++i) grouped[next[ownerOf_[i]]++] = r_.peers[i];
  r_.peers = std::move(grouped);
  Fingerprint listing;
  // Counts precede each list, so different splits of the same values produce different
  // fingerprints.
  listing.Add(static_cast<uint64_t>(r_.owners.size()));
  for (DeviceReading::Owner& o : r_.owners) {
    Fingerprint f;
    f.Add(static_cast<uint64_t>(o.count));
    for (const DeviceReading::Peer& peer : r_.PeersOf(o)) f.Add(peer.fingerprint);
    o.fingerprint = f.Value();
    listing.Add(static_cast<uint64_t>(o.id));
    listing.Add(o.profileFingerprint);
    listing.Add(o.fingerprint);
  }
  listing.Add(static_cast<uint64_t>(r_.orphans.size()));
  for (const DeviceReading::Orphan& o : r_.orphans) {
    listing.Add(static_cast<uint64_t>(o.index));
    listing.Add(static_cast<uint64_t>(o.user));
  }
  r_.fingerprint = listing.Value();
  return std::move(r_);
}

DeviceReading ReadDevices(const netmap::NetworkMap* nm, base::Time now) {
  DeviceReader reader(nm, now);
  // Without a map, or with one that lists no devices, the reading has no peers.
  if (reader.WantsPeers()) {
    for (size_t i = 0; i < nm->Peers.size(); ++i) reader.Add(i, nm->Peers[i]);
  }
  return std::move(reader).Finish();
}

}  // namespace orvane::ui
