// Compiles Boost.URL's header-only implementation once for the whole program;
// modules that parse URLs link orvane_url.
#include <boost/url/src.hpp>
