// What the menus read from a new network map, in one walk over its peers: a
// map of thousands of peers is mostly not in the processor's caches when it
// arrives, so each section walking it on its own pays for every peer twice.
// Any thread: the task that receives a map reads it before it posts the
// refresh, and the UI thread hands each section its part (TakeReading).
#pragma once

#include <memory>

#include "base/time.h"
#include "types/netmap/network_map.h"
#include "win/ui/menus/device_reading.h"
#include "win/ui/menus/exit_node_menu.h"

namespace orvane::ui {

struct MapReading {
  DeviceReading devices;
  ExitNodeReading exitNodes;
};

// Reads `nm` (null: none) at `now`, for the chosen exit node `chosenExitNode`
// (empty: none). The result points into `*nm`: it holds the map when the
// map is shared, else `*nm` must outlive it.
MapReading ReadMap(const netmap::NetworkMap* nm, base::Time now, netmap::StableNodeID chosenExitNode);

}  // namespace orvane::ui
