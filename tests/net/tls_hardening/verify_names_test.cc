// Certificate checks that must fail closed: names no certificate can hold,
// names only in the Common Name, partial wildcards, and a chain whose
// signature does not verify, against a given root (no system store).
#include <gtest/gtest.h>

#include <string>

#include "net/fixture_env.h"
#include "net/tls/verify.h"

namespace orvane::net::tls {
namespace {

class VerifyNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::FixtureEnv()["READY"] != "1") GTEST_SKIP() << "fixture servers are not running (run through ctest)";
    auto root = RootPool::FromPem(testing::ReadFixtureFile("given_root.pem"));
    ASSERT_TRUE(root) << root.error().message();
    root_ = *root;
  }
  std::vector<std::string> Chain(const std::string& file) {
    auto der = DecodePemCertificates(testing::ReadFixtureFile(file));
    EXPECT_TRUE(der) << file;
    return der ? *der : std::vector<std::string>{};
  }
  RootPool root_;
};

TEST_F(VerifyNamesTest, NamesThatCannotBeCheckedAreRefusedNotSkipped) {
  std::vector<std::string> chain = Chain("given_chain.pem");
  struct Case {
    std::string name;
    std::string want;  // empty: accepted
  } cases[] = {
      {"127.0.0.1", ""},
      {"localhost", ""},
      {"", "x509: certificate is not valid for \"\""},
      {"fe80::1%eth0", "x509: certificate is not valid for \"fe80::1%eth0\""},
      {std::string("localhost\0.evil", 15), "x509: certificate is not valid for \"localhost\\x00.evil\""},
      {"other.example", "x509: certificate is not valid for \"other.example\""},
  };
  for (const Case& c : cases) {
    base::Error err = VerifyWithRoots(chain, c.name, root_);
    EXPECT_EQ(err.message(), c.want) << c.name;
  }
}

TEST_F(VerifyNamesTest, OnlySubjectAltNamesNameAndWildcardsCoverOneWholeLabel) {
  struct Case {
    const char* file;
    const char* name;
    const char* want;
  } cases[] = {
      {"given_cn_only.pem", "cn.example", "x509: certificate is not valid for \"cn.example\""},
      {"given_wild.pem", "www.example.com", "x509: certificate is not valid for \"www.example.com\""},
      {"given_wild.pem", "w.example.com", "x509: certificate is not valid for \"w.example.com\""},
      {"given_star.pem", "www.example.com", ""},
      {"given_star.pem", "WWW.Example.COM", ""},
      {"given_star.pem", "a.www.example.com", "x509: certificate is not valid for \"a.www.example.com\""},
      {"given_star.pem", "example.com", "x509: certificate is not valid for \"example.com\""},
  };
  for (const Case& c : cases) {
    base::Error err = VerifyWithRoots(Chain(c.file), c.name, root_);
    EXPECT_EQ(err.message(), c.want) << c.file << " for " << c.name;
  }
}

TEST_F(VerifyNamesTest, ChainWithABadSignatureIsRefused) {
  auto test_root = RootPool::FromPem(testing::ReadFixtureFile("root.pem"));
  ASSERT_TRUE(test_root);
  struct Case {
    const char* name;
    std::string file;
    const RootPool& root;
    size_t bad;  // which certificate's signature is spoilt
  } cases[] = {
      {"leaf under the root", "given_chain.pem", root_, 0},
      {"leaf under an intermediate", "chain.pem", *test_root, 0},
      {"intermediate", "chain.pem", *test_root, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> chain = Chain(c.file);
    ASSERT_GT(chain.size(), c.bad) << c.name;
    ASSERT_FALSE(VerifyWithRoots(chain, "127.0.0.1", c.root)) << c.name << ": the intact chain verifies";
    // The signature value is the certificate's last field: changing its
    // last byte keeps the certificate readable and its signature wrong.
    chain[c.bad].back() ^= 0x01;
    base::Error err = VerifyWithRoots(chain, "127.0.0.1", c.root);
    EXPECT_EQ(err.message(), "x509: certificate signed by unknown authority") << c.name;
  }
}

}  // namespace
}  // namespace orvane::net::tls
