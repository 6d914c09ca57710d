#include "net/interfaces/default_route.h"

namespace orvane::interfaces {

// There is no IP Helper here and sockets are never bound to an interface
// (the product runs on Windows); the lists are empty, so no adapter is chosen.
base::Result<std::vector<Adapter>> SystemAdapters(int) { return std::vector<Adapter>(); }
base::Result<std::vector<Route>> SystemRoutes(int) { return std::vector<Route>(); }

}  // namespace orvane::interfaces
