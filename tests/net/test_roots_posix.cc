/*
 * Points OpenSSL's default trust file at the fixture's root.pem. The PEM argument is ignored, and
 * untrusting does nothing.
 */
#include <cstdlib>

#include "net/fixture_env.h"
#include "net/test_roots.h"

namespace orvane::testing {

bool TrustTestRoot(const std::string&) {
  return setenv("SSL_CERT_FILE", (FixtureDir() + "/certs/root.pem").c_str(), 1) == 0;
}

void UntrustTestRoot(const std::string&) {}

}  // namespace orvane::testing
