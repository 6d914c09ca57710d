// A server that asks for renegotiation after the handshake (TLS 1.2
// HelloRequest): the client refuses, and the session fails instead of
// taking a second certificate that no check would see. s_server cannot do
// this on request, so the server here is OpenSSL in the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/context.h"
#include "net/conn/tcp_dialer.h"
#include "net/fixture_env.h"
#include "net/test_roots.h"
#include "net/tls/client.h"

namespace orvane::net::tls {
namespace {

using base::Context;

// Accepts one connection, completes a TLS 1.2 handshake, asks for a
// renegotiation and, if the client went along, sends "after renegotiation".
class RenegotiatingServer {
 public:
  bool Start(const std::string& dir) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(ctx_, (dir + "/certs/chain.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, (dir + "/certs/leaf.key").c_str(), SSL_FILETYPE_PEM) != 1) {
      return false;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0) return false;
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
    return true;
  }
  ~RenegotiatingServer() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    if (ctx_) SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }
  // Waits for the server to finish; whether the renegotiation completed.
  bool Renegotiated() {
    if (thread_.joinable()) thread_.join();
    return renegotiated_;
  }

 private:
  void Serve() {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Only a guard against a client that renegotiates and then waits too:
    // the server must not block forever in that case.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1 && SSL_renegotiate(ssl) == 1 && SSL_do_handshake(ssl) == 1) {
      // The HelloRequest is out; the client's answer decides.
      char b;
      size_t n = 0;
      SSL_peek_ex(ssl, &b, 1, &n);
      renegotiated_ = SSL_renegotiate_pending(ssl) == 0;
      if (renegotiated_) SSL_write(ssl, "after renegotiation", 19);
    }
    ERR_clear_error();
    SSL_free(ssl);
    ::close(fd);
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  bool renegotiated_ = false;
  std::thread thread_;
};

TEST(RenegotiationTest, ServerInitiatedRenegotiationIsRefused) {
  if (testing::FixtureEnv()["READY"] != "1") GTEST_SKIP() << "fixture certificates are missing (run through ctest)";
  std::string root = testing::ReadFixtureFile("root.pem");
  ASSERT_TRUE(testing::TrustTestRoot(root));
  RenegotiatingServer server;
  ASSERT_TRUE(server.Start(testing::FixtureDir()));
  auto raw = TcpDialer().Dial(Context::Background(), "tcp", "127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(raw) << raw.error().message();
  ClientConfig config;
  config.server_name = "127.0.0.1";
  auto conn = Client(Context::Background(), std::move(*raw), config);
  ASSERT_TRUE(conn) << conn.error().message();
  EXPECT_EQ((*conn)->State().version, "TLS 1.2");
  char buf[64];
  auto n = (*conn)->Read(Context::Background(), buf);
  ASSERT_FALSE(n) << std::string(buf, *n);
  EXPECT_EQ(n.error().message(), "tls: renegotiation is not supported");
  (*conn)->Close();
  EXPECT_FALSE(server.Renegotiated());
}

}  // namespace
}  // namespace orvane::net::tls
