/*
 * Implements the TLS client with OpenSSL. Client builds an OpenSslConn, runs Init then Handshake,
 * and returns the session only when both succeed and CheckPeer accepts the peer. OpenSSL reads
 * ciphertext from one memory BIO, which FillFromTransport fills, and writes into another, which
 * Flush drains onto the transport, so every transport wait uses the caller's Context. ssl_mu_
 * guards every SSL and BIO call, read_mu_ lets only one reader in at a time, and write_mu_ keeps
 * flushed records in order. OpenSSL's own certificate check is off; the peer is judged afterwards
 * from the collected ConnectionState.
 */
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "net/conn/addr.h"
#include "net/tls/client.h"
#include "net/tls/peer_checks.h"

namespace orvane::net::tls {
namespace {

// Buffer size for one transport read, so a single FillFromTransport hands at most this many bytes
// to the read BIO.
constexpr size_t kTransportReadSize = 64 * 1024;
constexpr const char* kNoRenegotiation = "tls: renegotiation is not supported";

// Takes the oldest queued OpenSSL error and then clears the whole queue, so a later call does not
// report a stale error. An empty queue yields the generic "handshake failure" text, and longer
// messages are cut to fit the 256-byte buffer.
std::string OpenSslErrorText() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "handshake failure";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// OpenSSL over any Conn through a pair of memory BIOs: OpenSSL never touches
// the transport, so the session runs equally over a socket, a pipe or a
// proxy tunnel, and every wait honours the caller's Context.
class OpenSslConn final : public TlsConn {
 public:
  OpenSslConn(ConnPtr transport, const ClientConfig& config) : transport_(std::move(transport)), config_(config) {}
  ~OpenSslConn() override {
    if (ssl_) SSL_free(ssl_);  // frees both BIOs
    if (ctx_) SSL_CTX_free(ctx_);
  }

  // Must run once before Handshake. On an early error, whatever was already allocated is left for
  // the destructor to free.
  base::Error Init() {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) return base::Errorf("tls: %s", OpenSslErrorText());
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // A renegotiation would bring a second certificate that no check sees.
    SSL_CTX_set_options(ctx_, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_msg_callback(ctx_, &OnMessage);
    // Nothing is verified during the handshake. CheckPeer runs on the collected chain afterwards,
    // so both platform builds accept and refuse the same peers.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    if (config_.key_log) SSL_CTX_set_keylog_callback(ctx_, &KeyLog);
    ssl_ = SSL_new(ctx_);
    if (!ssl_) return base::Errorf("tls: %s", OpenSslErrorText());
    SSL_set_app_data(ssl_, this);
    rbio_ = BIO_new(BIO_s_mem());
    wbio_ = BIO_new(BIO_s_mem());
    // -1 makes an empty read BIO report "retry" instead of end of file, so SSL calls return
    // WANT_READ and the caller fetches more ciphertext from the transport.
    BIO_set_mem_eof_return(rbio_, -1);
    SSL_set_bio(ssl_, rbio_, wbio_);
    SSL_set_connect_state(ssl_);
    // SNI carries host names only. An IP literal is still checked against the certificate by
    // CheckPeer, but it is not sent.
    if (!config_.server_name.empty() && !IsIpLiteral(config_.server_name)) {
      SSL_set_tlsext_host_name(ssl_, config_.server_name.c_str());
    }
    if (!config_.alpn_protocols.empty()) {
      // ALPN wire format puts a length byte before each name. For example, {"h2","http/1.1"}
      // becomes 1+2+1+8 = 12 bytes.
      std::string wire;
      for (const auto& p : config_.alpn_protocols) {
        wire.push_back(static_cast<char>(p.size()));
        wire += p;
      }
      SSL_set_alpn_protos(ssl_, reinterpret_cast<const unsigned char*>(wire.data()),
                          static_cast<unsigned>(wire.size()));
    }
    return {};
  }

  // Flush runs after every step, before the result is looked at, so records from the final step
  // are also sent. One transport read is fed in each time OpenSSL wants more input. Any other
  // outcome becomes an error taken from the OpenSSL queue.
  base::Error Handshake(const base::Context& ctx) {
    for (;;) {
      int r = SSL_do_handshake(ssl_);
      if (auto e = Flush(ctx)) return e;
      if (r == 1) break;
      int err = SSL_get_error(ssl_, r);
      if (err == SSL_ERROR_WANT_READ) {
        if (auto e = FillFromTransport(ctx)) {
          // A transport EOF in the middle of the handshake becomes kUnexpectedEof, not a plain
          // EOF.
          if (base::Is(e, base::ErrorKind::kEof)) return base::Error("tls: handshake: unexpected EOF", base::ErrorKind::kUnexpectedEof);
          return e;
        }
        continue;
      }
      return base::Errorf("tls: handshake: %s", OpenSslErrorText());
    }
    // From here on, OnMessage treats any HelloRequest as a renegotiation attempt.
    handshake_done_.store(true);
    CollectState();
    return CheckPeer(config_, state_);
  }

  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    // An ended context wins over plaintext already decrypted, as for the
    // plain connections.
    if (ctx.Done()) return base::Fail(ctx.Err());
    // read_mu_ keeps out a second reader while ssl_mu_ is released during the transport wait, so a
    // writer can still encrypt while this reader blocks.
    std::lock_guard read_lock(read_mu_);
    for (;;) {
      size_t n = 0;
      int r, err;
      {
        std::lock_guard lock(ssl_mu_);
        // SSL_get_error is taken under the same lock, before another thread's SSL call can change
        // the session state it reads.
        r = SSL_read_ex(ssl_, buf.data(), buf.size(), &n);
        err = r == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, r);
      }
      // Reading may produce records to send (key updates, alerts).
      if (auto e = Flush(ctx)) return base::Fail(e);
      // This check comes after Flush, so the alert OpenSSL queued is sent first. The flag is never
      // cleared, so every later Read fails the same way.
      if (renegotiation_requested_.load()) return base::Fail(base::Error(std::string(kNoRenegotiation)));
      if (r == 1) return n;
      // close_notify from the server is a clean end of stream.
      if (err == SSL_ERROR_ZERO_RETURN) return base::Fail(base::EofError());
      if (err == SSL_ERROR_WANT_READ) {
        if (auto e = FillFromTransport(ctx)) {
          // A transport that ends without close_notify: treat like Go, as EOF.
          return base::Fail(e);
        }
        continue;
      }
      return base::Fail(base::Errorf("tls: read: %s", OpenSslErrorText()));
    }
  }

  // Encrypts all of data into the write BIO while holding ssl_mu_, then sends the records with a
  // single Flush. With empty data nothing is encrypted, and Flush sends only what other calls left
  // queued.
  base::Error Write(const base::Context& ctx, std::string_view data) override {
    {
      std::lock_guard lock(ssl_mu_);
      while (!data.empty()) {
        size_t n = 0;
        if (SSL_write_ex(ssl_, data.data(), data.size(), &n) != 1) {
          return base::Errorf("tls: write: %s", OpenSslErrorText());
        }
        data.remove_prefix(n);
      }
    }
    return Flush(ctx);
  }

  // Queues close_notify and sends it without a deadline, then half-closes the transport. The
  // return value of SSL_shutdown is not examined.
  base::Error CloseWrite() override {
    {
      std::lock_guard lock(ssl_mu_);
      SSL_shutdown(ssl_);
    }
    if (auto e = Flush(base::Context::Background())) return e;
    return transport_->CloseWrite();
  }

  // Closing the transport unblocks a Read or Write pending on another thread. The SSL objects stay
  // alive until destruction.
  void Close() override { transport_->Close(); }
  std::string RemoteAddr() const override { return transport_->RemoteAddr(); }
  const ConnectionState& State() const override { return state_; }

 private:
  // Notes a HelloRequest after the handshake; OpenSSL already answers it
  // with a no_renegotiation alert, and the session then ends.
  static void OnMessage(int write_p, int, int content_type, const void* buf, size_t len, SSL* ssl, void*) {
    // Only incoming handshake messages are considered, and their first byte is the handshake type.
    if (write_p || content_type != SSL3_RT_HANDSHAKE || len == 0) return;
    if (static_cast<const unsigned char*>(buf)[0] != SSL3_MT_HELLO_REQUEST) return;
    auto* self = static_cast<OpenSslConn*>(SSL_get_app_data(ssl));
    if (self && self->handshake_done_.load()) self->renegotiation_requested_.store(true);
  }

  static void KeyLog(const SSL* ssl, const char* line) {
    auto* self = static_cast<OpenSslConn*>(SSL_get_app_data(ssl));
    if (self && self->config_.key_log) self->config_.key_log(line);
  }

  // Sends whatever OpenSSL has queued. Writers take turns so records stay in order.
  base::Error Flush(const base::Context& ctx) {
    std::lock_guard write_lock(write_mu_);
    std::string out;
    {
      std::lock_guard lock(ssl_mu_);
      // All pending output is taken in one piece under ssl_mu_ and written outside that lock.
      // write_mu_ stays held, so two flushes cannot interleave their bytes on the transport.
      size_t pending = BIO_ctrl_pending(wbio_);
      if (pending == 0) return {};
      out.resize(pending);
      int n = BIO_read(wbio_, out.data(), static_cast<int>(pending));
      out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    return transport_->Write(ctx, out);
  }

  base::Error FillFromTransport(const base::Context& ctx) {
    // The buffer is allocated on first use and then reused. Each call makes one transport read and
    // passes exactly the bytes read into rbio_.
    if (inbuf_.empty()) inbuf_.resize(kTransportReadSize);
    auto n = transport_->Read(ctx, inbuf_);
    if (!n) return n.error();
    std::lock_guard lock(ssl_mu_);
    BIO_write(rbio_, inbuf_.data(), static_cast<int>(*n));
    return {};
  }

  // Copies the chain as DER, the ALPN choice and the version into state_. Any version other than
  // 1.2 or 1.3 leaves version as "".
  void CollectState() {
    state_.server_name = config_.server_name;
    if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl_)) {
      for (int i = 0; i < sk_X509_num(chain); ++i) {
        X509* c = sk_X509_value(chain, i);
        // The first call only measures the size. The second writes through p, which it advances
        // past the output.
        int len = i2d_X509(c, nullptr);
        if (len <= 0) continue;
        std::string der(static_cast<size_t>(len), '\0');
        auto* p = reinterpret_cast<unsigned char*>(der.data());
        i2d_X509(c, &p);
        state_.peer_certificates.push_back(std::move(der));
      }
    }
    const unsigned char* alpn = nullptr;
    unsigned alpn_len = 0;
    SSL_get0_alpn_selected(ssl_, &alpn, &alpn_len);
    // When no ALPN protocol was agreed, alpn_len is 0 and the string stays empty.
    state_.negotiated_protocol.assign(reinterpret_cast<const char*>(alpn), alpn_len);
    int v = SSL_version(ssl_);
    state_.version = v == TLS1_3_VERSION ? "TLS 1.3" : v == TLS1_2_VERSION ? "TLS 1.2" : "";
  }

  ConnPtr transport_;
  ClientConfig config_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* rbio_ = nullptr;
  BIO* wbio_ = nullptr;
  std::mutex ssl_mu_, read_mu_, write_mu_;
  std::vector<char> inbuf_;
  ConnectionState state_;
  std::atomic<bool> handshake_done_{false};
  std::atomic<bool> renegotiation_requested_{false};
};

}  // namespace

// A failure in either Init or Handshake closes the transport. If the context has ended, its own
// error replaces the one the interrupted operation reported, unless that error already is a
// cancellation or deadline error.
base::Result<std::unique_ptr<TlsConn>> Client(const base::Context& ctx, ConnPtr transport, const ClientConfig& config) {
  auto conn = std::make_unique<OpenSslConn>(std::move(transport), config);
  base::Error err = conn->Init();
  if (!err) err = conn->Handshake(ctx);
  if (err) {
    conn->Close();
    if (ctx.Done() && !base::Is(err, base::ErrorKind::kCanceled) && !base::Is(err, base::ErrorKind::kDeadlineExceeded)) {
      return base::Fail(ctx.Err());
    }
    return base::Fail(err);
  }
  return std::unique_ptr<TlsConn>(std::move(conn));
}

}  // namespace orvane::net::tls
