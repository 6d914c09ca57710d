// What the devices section lists from one network map at one time, worked
// out without touching a menu, so that any thread can do it: the task that
// receives a notification reads the new map before it posts the refresh, and
// the UI thread only applies the result.
//
// Each owner's devices carry a fingerprint of everything their entries show
// (names, addresses, order; membership already reflects online state, last
// seen, sharing and ownership), so that the UI thread compares one number
// per owner instead of every device's texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/time.h"
#include "types/netmap/network_map.h"

namespace orvane::ui {

struct DeviceReading {
  struct Peer {
    const netmap::Node* node = nullptr;
    std::string_view text;     // deviceName: a view into the map
    size_t index = 0;          // position in the map's peers
    uint64_t fingerprint = 0;  // PeerFingerprint
  };
  struct Owner {
    netmap::UserID id{};                           // profile->ID, read here so the UI need not
    const netmap::UserProfile* profile = nullptr;  // in the map
    uint64_t profileFingerprint = 0;               // of its display and login names
    size_t first = 0, count = 0;                   // its listed peers: peers[first, first + count)
    uint64_t fingerprint = 0;                      // of what its peers show, in order
  };
  // A listed peer whose owner has no profile in the map.
  struct Orphan {
    size_t index = 0;
    netmap::UserID user{};
  };

  // Keeps the map alive while the reading waits for the UI thread (empty
  // when read from a map nobody shares).
  std::shared_ptr<const netmap::NetworkMap> keep;
  const netmap::NetworkMap* map = nullptr;
  base::Time at;                    // the time it was read for
  std::optional<base::Time> until;  // when the first listed offline peer passes the cut-off
  bool listsDevices = false;        // mapListsDevices(map)
  std::vector<Owner> owners;        // by their first listed peer
  std::vector<Peer> peers;          // listed peers with a profile, by owner, each owner's in the map's order
  std::vector<Orphan> orphans;      // in the map's order
  // Of the whole listing: the owners in order (their IDs, profile and
  // peers' fingerprints and counts) and the orphans. Equal values: the
  // section shows the same, so the UI thread need not look at each owner.
  uint64_t fingerprint = 0;

  // Reading `nm` at `now` would give this reading.
  bool Fits(const netmap::NetworkMap* nm, base::Time now) const;
  std::span<const Peer> PeersOf(const Owner& o) const { return std::span(peers).subspan(o.first, o.count); }
};

// Builds a DeviceReading one peer at a time, so that one walk over a map's
// peers can serve several readers (see map_reading.h). Any thread.
class DeviceReader {
 public:
  // `nm` (null: none) must outlive the reading unless it is shared (then
  // the reading holds it).
  DeviceReader(const netmap::NetworkMap* nm, base::Time now);
  // Whether Add wants the peers: the map lists devices.
  bool WantsPeers() const { return r_.listsDevices; }
  // The peer at `index` of the map's peers, in order.
  void Add(size_t index, const std::optional<netmap::Node>& peer);
  DeviceReading Finish() &&;

 private:
  static constexpr size_t kNoProfile = static_cast<size_t>(-1);
  DeviceReading r_;
  base::Time cutoff_;
  std::unordered_map<netmap::UserID, size_t> ownerAt_;  // -> index into owners, or kNoProfile
  std::vector<uint32_t> ownerOf_;                       // of r_.peers, as Add found them
};

// Reads `nm` (null: none) as the devices section lists it at `now`; see
// DeviceReader.
DeviceReading ReadDevices(const netmap::NetworkMap* nm, base::Time now);

// The fingerprint of one listed peer: its node ID, shown name, first
// address and key (its host name, which no entry shows, is read when its
// device is made).
uint64_t PeerFingerprint(const netmap::Node& peer, std::string_view text);
// The fingerprint of what a user's row shows and is matched by: its
// display and login names.
uint64_t ProfileFingerprint(const netmap::UserProfile& profile);

}  // namespace orvane::ui
