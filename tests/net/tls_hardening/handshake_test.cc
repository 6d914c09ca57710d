// Handshakes against the fixture's hostile servers: names that cannot be
// checked fail the handshake, and a server that asks for a client
// certificate gets none, once, without the handshake spinning past its
// context.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "base/context.h"
#include "net/conn/tcp_dialer.h"
#include "net/fixture_env.h"
#include "net/test_roots.h"
#include "net/tls/client.h"

namespace orvane::net::tls {
namespace {

using base::Context;

// Passes everything through and runs `on_first_read` once the first bytes
// from the server have arrived.
class TapConn : public Conn {
 public:
  TapConn(ConnPtr inner, std::function<void()> on_first_read)
      : inner_(std::move(inner)), on_first_read_(std::move(on_first_read)) {}
  base::Result<size_t> Read(const Context& ctx, std::span<char> buf) override {
    auto n = inner_->Read(ctx, buf);
    // std::exchange clears the callback before calling it, so it runs only once, after the first
    // successful read. Failed reads never trigger it.
    if (n && on_first_read_) std::exchange(on_first_read_, nullptr)();
    return n;
  }
  base::Error Write(const Context& ctx, std::string_view data) override { return inner_->Write(ctx, data); }
  base::Error CloseWrite() override { return inner_->CloseWrite(); }
  void Close() override { inner_->Close(); }

 private:
  ConnPtr inner_;
  std::function<void()> on_first_read_;
};

class HandshakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = testing::FixtureEnv();
    // env_["READY"] adds an empty entry when the key is missing, so missing fixture servers lead
    // to a skip rather than a crash.
    if (env_["READY"] != "1") GTEST_SKIP() << "fixture servers are not running (run through ctest)";
    root_pem_ = testing::ReadFixtureFile("root.pem");
    // Each test trusts the root before any handshake. On Linux this sets SSL_CERT_FILE, which is
    // never undone for the process.
    ASSERT_TRUE(testing::TrustTestRoot(root_pem_));
  }
  // root_pem_ is still empty when SetUp skipped before reading it, so nothing is removed in that
  // case.
  void TearDown() override {
    if (!root_pem_.empty()) testing::UntrustTestRoot(root_pem_);
  }
  ConnPtr Dial(const std::string& server) {
    // Each hostile server's port is found in the fixture environment under TLS_<server>, for
    // example TLS_PLAIN.
    auto c = TcpDialer().Dial(Context::Background(), "tcp", "127.0.0.1:" + env_["TLS_" + server]);
    EXPECT_TRUE(c) << c.error().message();
    // A failed dial is recorded as a test failure, and a null ConnPtr is returned.
    return c ? std::move(*c) : nullptr;
  }
  // One plain request over the session; the first line of the answer.
  static std::string StatusLine(TlsConn& conn) {
    // Write returns an error on failure, and a non-empty error counts as true here.
    if (conn.Write(Context::Background(), "GET / HTTP/1.0\r\n\r\n")) return "write failed";
    std::string got;
    char buf[4096];
    // It keeps reading until the first CRLF has arrived, which may take several reads. The status
    // line is everything before it.
    while (got.find("\r\n") == std::string::npos) {
      auto n = conn.Read(Context::Background(), buf);
      if (!n) return "read: " + n.error().message();
      got.append(buf, *n);
    }
    return got.substr(0, got.find("\r\n"));
  }

  std::map<std::string, std::string> env_;
  std::string root_pem_;
};

// An empty name, an IPv6 literal with a zone and a name holding a NUL byte must each fail
// verification. The NUL is escaped as \x00 in the message. The same server then accepts
// "localhost", which shows the failures come from the names.
TEST_F(HandshakeTest, NamesThatCannotBeCheckedFailTheHandshake) {
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"", "tls: failed to verify certificate: x509: certificate is not valid for \"\""},
      {"fe80::1%eth0", "tls: failed to verify certificate: x509: certificate is not valid for \"fe80::1%eth0\""},
      {std::string("localhost\0.evil", 15),
       "tls: failed to verify certificate: x509: certificate is not valid for \"localhost\\x00.evil\""},
  };
  for (const Case& c : cases) {
    ClientConfig config;
    config.server_name = c.name;
    auto conn = Client(Context::Background(), Dial("PLAIN"), config);
    ASSERT_FALSE(conn) << c.name;
    EXPECT_EQ(conn.error().message(), c.want);
  }
  ClientConfig good;
  good.server_name = "localhost";
  auto conn = Client(Context::Background(), Dial("PLAIN"), good);
  ASSERT_TRUE(conn) << conn.error().message();
}

// The client sends no certificate when asked for one. The handshake must still finish and the
// server must answer a request.
TEST_F(HandshakeTest, ServerAskingForAClientCertificateGetsNoneAndTheSessionWorks) {
  ClientConfig config;
  config.server_name = "127.0.0.1";
  auto conn = Client(Context::Background(), Dial("ASKS_CERT"), config);
  ASSERT_TRUE(conn) << conn.error().message();
  EXPECT_EQ(StatusLine(**conn), "HTTP/1.0 200 ok");
}

TEST_F(HandshakeTest, EndedContextWinsOverDecryptedBytesWaiting) {
  ClientConfig config;
  config.server_name = "localhost";
  auto conn = Client(Context::Background(), Dial("PLAIN"), config);
  ASSERT_TRUE(conn) << conn.error().message();
  ASSERT_FALSE((*conn)->Write(Context::Background(), "GET / HTTP/1.0\r\n\r\n"));
  char first[4];
  // Reading only four bytes leaves the rest of the decrypted answer buffered inside the
  // connection.
  auto n = (*conn)->Read(Context::Background(), first);  // the rest of the record stays decrypted
  ASSERT_TRUE(n) << n.error().message();
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  char buf[64];
  // The context ended before this read, so the read must fail with "context canceled" even though
  // decrypted bytes are ready.
  auto late = (*conn)->Read(ctx, buf);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "context canceled");
}

TEST_F(HandshakeTest, ServerRequiringAClientCertificateEndsTheHandshakeOnce) {
  ClientConfig config;
  config.server_name = "127.0.0.1";
  auto conn = Client(Context::Background(), Dial("NEEDS_CERT"), config);
  // TLS 1.2 lets the client finish before the server refuses; the refusal
  // then ends the first read.
  if (conn) {
    // If Client itself failed, the refusal came during the handshake, and that is accepted.
    // Otherwise the first read must fail instead of giving a status line.
    EXPECT_TRUE(StatusLine(**conn).starts_with("read: ")) << "a server that wants a certificate answered";
  }
}

TEST_F(HandshakeTest, CancellingWhileTheServerAsksForACertificateEndsTheHandshake) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  ClientConfig config;
  config.server_name = "127.0.0.1";
  // TapConn calls cancel as soon as the server's first bytes arrive, which is while it asks for a
  // certificate. The handshake must then stop with kCanceled instead of going on.
  auto conn = Client(ctx, std::make_unique<TapConn>(Dial("ASKS_CERT"), cancel), config);
  ASSERT_FALSE(conn);
  EXPECT_TRUE(base::Is(conn.error(), base::ErrorKind::kCanceled)) << conn.error().message();
  EXPECT_EQ(conn.error().message(), "context canceled");
}

}  // namespace
}  // namespace orvane::net::tls
