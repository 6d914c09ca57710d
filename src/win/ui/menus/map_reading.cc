#include "win/ui/menus/map_reading.h"

namespace orvane::ui {

namespace {

// The walk is bound by memory latency, not work: a peer's node and what it
// points to are asked for some places ahead, so that the loads overlap.
// First the node itself (its address needs no load), then, once it has
// arrived, the names and address lists it points to.
constexpr size_t kNodesAhead = 16, kHeapAhead = 8;

void PrefetchNode(const std::optional<netmap::Node>& p) {
  const char* at = reinterpret_cast<const char*>(&p);
  for (size_t off = 0; off < sizeof p; off += 64) __builtin_prefetch(at + off);
}

void PrefetchHeap(const std::optional<netmap::Node>& p) {
  if (!p) return;
  __builtin_prefetch(p->Addresses.data());
  __builtin_prefetch(p->AllowedIPs.data());
  __builtin_prefetch(p->ComputedName.data());
  __builtin_prefetch(p->ComputedNameWithHost.data());
}

}  // namespace

MapReading ReadMap(const netmap::NetworkMap* nm, base::Time now, netmap::StableNodeID chosenExitNode) {
  DeviceReader devices(nm, now);
  ExitNodeReader exitNodes(nm, std::move(chosenExitNode));
  const bool walkDevices = devices.WantsPeers(), walkExitNodes = exitNodes.WantsPeers();
  if (walkDevices || walkExitNodes) {
    const auto& peers = nm->Peers;
    for (size_t i = 0; i < peers.size(); ++i) {
      if (i + kNodesAhead < peers.size()) PrefetchNode(peers[i + kNodesAhead]);
      if (i + kHeapAhead < peers.size()) PrefetchHeap(peers[i + kHeapAhead]);
      const auto& peer = peers[i];
      if (walkDevices) devices.Add(i, peer);
      if (walkExitNodes) exitNodes.Add(peer);
    }
  }
  return MapReading{std::move(devices).Finish(), std::move(exitNodes).Finish()};
}

}  // namespace orvane::ui
