// Compiles Boost.JSON's header-only implementation once for the whole
// program; modules that use JSON link orvane_json.
#include <boost/json/src.hpp>
