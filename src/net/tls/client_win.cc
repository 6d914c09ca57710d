/*
 * Implements the TLS client with Schannel. Client builds a SchannelConn and runs Handshake, which
 * acquires credentials, calls InitializeSecurityContextW repeatedly over the bytes gathered in
 * inbuf_, then records stream sizes and state and runs CheckPeer. inbuf_ holds ciphertext received
 * but not yet consumed, shared by the handshake and Read; Read decrypts from it into plain_, and
 * Write cuts data into records sized by sizes_. Only TLS 1.2 is enabled, and certificate
 * validation is left to CheckPeer. sspi_mu_ guards the security context, while read_mu_ and
 * write_mu_ let only one reader and one writer in at a time.
 */
#include "base/win/windows_lean.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"
#include "net/tls/client.h"
#include "net/tls/peer_checks.h"

namespace orvane::net::tls {
namespace {

// Size of the stack buffer Fill reads into, so one Fill appends at most this many bytes.
constexpr size_t kTransportReadSize = 64 * 1024;
// Requests sequence and replay detection, encryption and stream framing. SSPI allocates the output
// tokens, which are later released with FreeContextBuffer, and certificate checks are left to the
// caller.
constexpr DWORD kIscFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                            ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                            ISC_REQ_MANUAL_CRED_VALIDATION;

// Builds the message from the system text and the hex status, and keeps the status as the error's
// OS code.
base::Error SspiError(std::string_view what, SECURITY_STATUS status) {
  auto code = static_cast<uint32_t>(status);
  return base::Errorf("tls: %s: %s (0x%x)", what, base::win::SystemMessage(code), code).WithOsCode(code);
}

// Schannel over any Conn: the handshake and the records are exchanged
// through our own buffers, so the transport can be a socket, a pipe or a
// tunnel, and every wait honours the caller's Context. Certificates are
// validated by us (manual validation) so the caller's hook decides.
class SchannelConn final : public TlsConn {
 public:
  // Both handles start invalid, so the destructor frees only what Handshake actually acquired.
  SchannelConn(ConnPtr transport, const ClientConfig& config) : transport_(std::move(transport)), config_(config) {
    SecInvalidateHandle(&cred_);
    SecInvalidateHandle(&ctxt_);
  }
  ~SchannelConn() override {
    if (SecIsValidHandle(&ctxt_)) DeleteSecurityContext(&ctxt_);
    if (SecIsValidHandle(&cred_)) FreeCredentialsHandle(&cred_);
  }

  base::Error Handshake(const base::Context& ctx) {
    SCHANNEL_CRED sc{};
    sc.dwVersion = SCHANNEL_CRED_VERSION;
    sc.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    sc.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    // SCH_CRED_NO_DEFAULT_CREDS means no client certificate is offered, even when a server asks
    // for one.
    SECURITY_STATUS st = AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                                   nullptr, &sc, nullptr, nullptr, &cred_, nullptr);
    if (st != SEC_E_OK) return SspiError("AcquireCredentialsHandle", st);
    target_ = base::Utf8ToWide(config_.server_name);

    // ALPN needs Windows 8.1; older systems (and Wine) may refuse the buffer,
    // in which case the first call is made again without it.
    std::vector<unsigned char> alpn = AlpnBuffer();
    // first means no context exists yet. The first call creates ctxt_ and takes the ALPN list
    // instead of received bytes.
    bool first = true;
    bool with_alpn = !alpn.empty();
    bool answered_certificate_request = false;
    for (;;) {
      // Some steps below go round without reading, so the context is
      // looked at on every step, not only by the transport.
      if (ctx.Done()) return ctx.Err();
      // Input is either the ALPN list, on the first call, or inbuf_ plus an empty slot. SSPI turns
      // that slot into SECBUFFER_EXTRA when it leaves bytes unread.
      SecBuffer in[2] = {};
      SecBufferDesc in_desc{SECBUFFER_VERSION, 0, in};
      if (first) {
        if (with_alpn) {
          in[0] = {static_cast<unsigned long>(alpn.size()), SECBUFFER_APPLICATION_PROTOCOLS, alpn.data()};
          in_desc.cBuffers = 1;
        }
      } else {
        in[0] = {static_cast<unsigned long>(inbuf_.size()), SECBUFFER_TOKEN, inbuf_.data()};
        in[1] = {0, SECBUFFER_EMPTY, nullptr};
        in_desc.cBuffers = 2;
      }
      SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
      unsigned long attrs = 0;
      // The context handle and target name are passed only on the first call. Later calls continue
      // ctxt_ with the received bytes.
      st = InitializeSecurityContextW(&cred_, first ? nullptr : &ctxt_, first ? target_.data() : nullptr, kIscFlags, 0,
                                      0, in_desc.cBuffers ? &in_desc : nullptr, 0, first ? &ctxt_ : nullptr, &out_desc,
                                      &attrs, nullptr);
      // When ALPN is refused, the loop goes round again as a first call without the buffer.
      // Clearing with_alpn stops this from happening a second time.
      if (first && with_alpn && (st == SEC_E_INVALID_TOKEN || st == SEC_E_UNSUPPORTED_FUNCTION || st == SEC_E_INVALID_HANDLE)) {
        with_alpn = false;
        continue;
      }
      first = false;
      // Any output token is sent before the status is judged, since a failing step may still
      // produce bytes for the server.
      if (out[0].cbBuffer > 0 && out[0].pvBuffer) {
        std::string token(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
        FreeContextBuffer(out[0].pvBuffer);
        if (auto e = transport_->Write(ctx, token)) return e;
      }
      // A whole record has not arrived yet, so another transport read is appended and all of
      // inbuf_ is retried.
      if (st == SEC_E_INCOMPLETE_MESSAGE) {
        if (auto e = Fill(ctx)) return HandshakeReadError(e);
        continue;
      }
      if (st == SEC_E_OK || st == SEC_I_CONTINUE_NEEDED) {
        // Bytes after the last consumed message stay in inbuf_ for the next step or for Read. On
        // the first call in[1] is not an EXTRA buffer, so the still-empty inbuf_ is simply
        // cleared.
        KeepExtra(in[1]);
        if (st == SEC_E_OK) break;
        // Leftover bytes may already hold the next message, so the transport is read only when
        // inbuf_ is empty.
        if (inbuf_.empty()) {
          if (auto e = Fill(ctx)) return HandshakeReadError(e);
        }
        continue;
      }
      if (st == SEC_I_INCOMPLETE_CREDENTIALS) {
        // The server asks for a client certificate and we have none: the
        // same input given again makes Schannel answer without one. Once;
        // a second request would go round for ever on the same bytes.
        if (answered_certificate_request) return base::Error("tls: handshake: the server insists on a client certificate");
        answered_certificate_request = true;
        continue;
      }
      return SspiError("handshake", st);
    }
    // sizes_ supplies the header, trailer and maximum record size that Write depends on.
    st = QueryContextAttributesW(&ctxt_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (st != SEC_E_OK) return SspiError("QueryContextAttributes", st);
    CollectState();
    return CheckPeer(config_, state_);
  }

  base::Result<size_t> Read(const base::Context& ctx, std::span<char> buf) override {
    // An ended context wins over plaintext already decrypted, as for the
    // plain connections.
    if (ctx.Done()) return base::Fail(ctx.Err());
    std::lock_guard read_lock(read_mu_);
    for (;;) {
      // Decrypted bytes left over from an earlier record are served first. plain_pos_ marks how
      // much of plain_ has been handed out, and both reset once it is drained. For example, 10 KB
      // decrypted with a 4 KB buffer returns 4, 4 and then 2 KB before the next decrypt.
      if (plain_pos_ < plain_.size()) {
        size_t n = std::min(buf.size(), plain_.size() - plain_pos_);
        std::memcpy(buf.data(), plain_.data() + plain_pos_, n);
        plain_pos_ += n;
        if (plain_pos_ == plain_.size()) {
          plain_.clear();
          plain_pos_ = 0;
        }
        return n;
      }
      // Once close_notify has arrived and plain_ is drained, every call reports EOF.
      if (peer_closed_) return base::Fail(base::EofError());
      if (!inbuf_.empty()) {
        SECURITY_STATUS st;
        // DecryptMessage works in place on inbuf_. It takes one DATA buffer, and the four slots
        // come back describing header, plaintext, trailer and any EXTRA tail.
        SecBuffer b[4] = {{static_cast<unsigned long>(inbuf_.size()), SECBUFFER_DATA, inbuf_.data()},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
        {
          std::lock_guard lock(sspi_mu_);
          st = DecryptMessage(&ctxt_, &desc, 0, nullptr);
        }
        // The plaintext points into inbuf_, so it is copied out before KeepExtra rewrites inbuf_.
        if (st == SEC_E_OK || st == SEC_I_CONTEXT_EXPIRED || st == SEC_I_RENEGOTIATE) {
          SecBuffer* extra = nullptr;
          for (auto& x : b) {
            if (x.BufferType == SECBUFFER_DATA && x.cbBuffer > 0) {
              plain_.append(static_cast<const char*>(x.pvBuffer), x.cbBuffer);
            }
            if (x.BufferType == SECBUFFER_EXTRA && x.cbBuffer > 0) extra = &x;
          }
          if (extra) {
            KeepExtra(*extra);
          } else {
            inbuf_.clear();
          }
          if (st == SEC_I_CONTEXT_EXPIRED) peer_closed_ = true;
          // Plaintext decrypted in this round stays in plain_, and the next Read hands it out
          // before anything else.
          if (st == SEC_I_RENEGOTIATE) return base::Fail(base::Error("tls: renegotiation is not supported"));
          continue;
        }
        // SEC_E_INCOMPLETE_MESSAGE falls through to Fill, and the same inbuf_ is retried with more
        // bytes appended.
        if (st != SEC_E_INCOMPLETE_MESSAGE) return base::Fail(SspiError("DecryptMessage", st));
      }
      if (auto e = Fill(ctx)) return base::Fail(e);
    }
  }

  base::Error Write(const base::Context& ctx, std::string_view data) override {
    std::lock_guard write_lock(write_mu_);
    while (!data.empty()) {
      // Each round encrypts at most cbMaximumMessage bytes into one record, laid out as header,
      // data and trailer inside rec. For example, 40000 bytes with a 16384 maximum become records
      // holding 16384, 16384 and 7232 bytes.
      size_t n = std::min<size_t>(data.size(), sizes_.cbMaximumMessage);
      std::string rec(sizes_.cbHeader + n + sizes_.cbTrailer, '\0');
      std::memcpy(rec.data() + sizes_.cbHeader, data.data(), n);
      SecBuffer b[4] = {{sizes_.cbHeader, SECBUFFER_STREAM_HEADER, rec.data()},
                        {static_cast<unsigned long>(n), SECBUFFER_DATA, rec.data() + sizes_.cbHeader},
                        {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, rec.data() + sizes_.cbHeader + n},
                        {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, b};
      SECURITY_STATUS st;
      {
        std::lock_guard lock(sspi_mu_);
        st = EncryptMessage(&ctxt_, 0, &desc, 0);
      }
      if (st != SEC_E_OK) return SspiError("EncryptMessage", st);
      // Only the lengths EncryptMessage reports are sent, which can be less than the space
      // reserved.
      rec.resize(b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer);
      if (auto e = transport_->Write(ctx, rec)) return e;
      data.remove_prefix(n);
    }
    return {};
  }

  // Holding write_mu_ keeps close_notify from landing between the records of a concurrent Write.
  base::Error CloseWrite() override {
    {
      std::lock_guard write_lock(write_mu_);
      std::lock_guard lock(sspi_mu_);
      DWORD type = SCHANNEL_SHUTDOWN;
      SecBuffer tb{sizeof type, SECBUFFER_TOKEN, &type};
      SecBufferDesc td{SECBUFFER_VERSION, 1, &tb};
      // After the shutdown token is applied, the next InitializeSecurityContextW call yields the
      // close_notify bytes. Failure to build or send them is not reported, and the transport is
      // half-closed either way.
      if (ApplyControlToken(&ctxt_, &td) == SEC_E_OK) {
        SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc od{SECBUFFER_VERSION, 1, &out};
        unsigned long attrs = 0;
        InitializeSecurityContextW(&cred_, &ctxt_, nullptr, kIscFlags, 0, 0, nullptr, 0, nullptr, &od, &attrs, nullptr);
        if (out.pvBuffer) {
          std::string token(static_cast<const char*>(out.pvBuffer), out.cbBuffer);
          FreeContextBuffer(out.pvBuffer);
          (void)transport_->Write(base::Context::Background(), token);
        }
      }
    }
    return transport_->CloseWrite();
  }

  void Close() override { transport_->Close(); }
  std::string RemoteAddr() const override { return transport_->RemoteAddr(); }
  const ConnectionState& State() const override { return state_; }

 private:
  // Names of length 0 or over 255 are skipped, because the wire length is one byte. For example,
  // {"h2","http/1.1"} gives a 12-byte list. An empty result turns ALPN off.
  std::vector<unsigned char> AlpnBuffer() const {
    std::string list;
    for (const auto& p : config_.alpn_protocols) {
      if (p.empty() || p.size() > 255) continue;
      list.push_back(static_cast<char>(p.size()));
      list += p;
    }
    if (list.empty()) return {};
    // SEC_APPLICATION_PROTOCOLS { ULONG size; { ext; USHORT size; bytes } }
    std::vector<unsigned char> out(sizeof(unsigned long) + sizeof(int) + sizeof(unsigned short) + list.size());
    auto* protos = reinterpret_cast<SEC_APPLICATION_PROTOCOLS*>(out.data());
    protos->ProtocolListsSize =
        static_cast<unsigned long>(sizeof(int) + sizeof(unsigned short) + list.size());
    protos->ProtocolLists[0].ProtoNegoExt = SecApplicationProtocolNegotiationExt_ALPN;
    protos->ProtocolLists[0].ProtocolListSize = static_cast<unsigned short>(list.size());
    std::memcpy(protos->ProtocolLists[0].ProtocolList, list.data(), list.size());
    return out;
  }

  // Maps EOF the same way as the OpenSSL build does.
  base::Error HandshakeReadError(const base::Error& e) {
    if (base::Is(e, base::ErrorKind::kEof)) return base::Error("tls: handshake: unexpected EOF", base::ErrorKind::kUnexpectedEof);
    return e;
  }

  // Keeps the unprocessed tail of inbuf_ that SSPI reported as extra.
  void KeepExtra(const SecBuffer& b) {
    // SECBUFFER_EXTRA counts the unconsumed bytes at the end of inbuf_, and erasing the front
    // keeps only them. For example, with 1000 bytes and an extra of 200, the first 800 are
    // dropped. Any other buffer means everything was consumed.
    if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0 && b.cbBuffer <= inbuf_.size()) {
      inbuf_.erase(0, inbuf_.size() - b.cbBuffer);
    } else {
      inbuf_.clear();
    }
  }

  base::Error Fill(const base::Context& ctx) {
    // Appends rather than replaces, since inbuf_ may already hold part of a record.
    char tmp[kTransportReadSize];
    auto n = transport_->Read(ctx, tmp);
    if (!n) return n.error();
    inbuf_.append(tmp, *n);
    return {};
  }

  void CollectState() {
    state_.server_name = config_.server_name;
    PCCERT_CONTEXT leaf = nullptr;
    // The leaf goes first, followed by the other certificates of its store in enumeration order,
    // with the copy of the leaf skipped.
    if (QueryContextAttributesW(&ctxt_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &leaf) == SEC_E_OK && leaf) {
      state_.peer_certificates.emplace_back(reinterpret_cast<const char*>(leaf->pbCertEncoded), leaf->cbCertEncoded);
      // The certificate's store holds the rest of what the server sent.
      PCCERT_CONTEXT c = nullptr;
      // Passing c back frees the previous context. The loop ends with c null, so nothing is left
      // to free.
      while ((c = CertEnumCertificatesInStore(leaf->hCertStore, c)) != nullptr) {
        if (CertCompareCertificate(X509_ASN_ENCODING, c->pCertInfo, leaf->pCertInfo)) continue;
        state_.peer_certificates.emplace_back(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
      }
      CertFreeCertificateContext(leaf);
    }
    SecPkgContext_ApplicationProtocol ap{};
    if (QueryContextAttributesW(&ctxt_, SECPKG_ATTR_APPLICATION_PROTOCOL, &ap) == SEC_E_OK &&
        ap.ProtoNegoStatus == SecApplicationProtocolNegotiationStatus_Success) {
      state_.negotiated_protocol.assign(reinterpret_cast<const char*>(ap.ProtocolId), ap.ProtocolIdSize);
    }
    SecPkgContext_ConnectionInfo ci{};
    if (QueryContextAttributesW(&ctxt_, SECPKG_ATTR_CONNECTION_INFO, &ci) == SEC_E_OK) {
      // If both bits were set, the later 1.3 test wins. No match leaves version empty.
      if (ci.dwProtocol & SP_PROT_TLS1_2_CLIENT) state_.version = "TLS 1.2";
      if (ci.dwProtocol & SP_PROT_TLS1_3_CLIENT) state_.version = "TLS 1.3";
    }
  }

  ConnPtr transport_;
  ClientConfig config_;
  std::wstring target_;
  CredHandle cred_;
  CtxtHandle ctxt_;
  SecPkgContext_StreamSizes sizes_{};
  std::mutex sspi_mu_, read_mu_, write_mu_;
  std::string inbuf_;
  std::string plain_;
  size_t plain_pos_ = 0;
  bool peer_closed_ = false;
  ConnectionState state_;
};

}  // namespace

// Handles failure the same way as the OpenSSL build: the transport is closed, and the context's
// error is preferred once the context has ended.
base::Result<std::unique_ptr<TlsConn>> Client(const base::Context& ctx, ConnPtr transport, const ClientConfig& config) {
  auto conn = std::make_unique<SchannelConn>(std::move(transport), config);
  if (base::Error err = conn->Handshake(ctx)) {
    conn->Close();
    if (ctx.Done() && !base::Is(err, base::ErrorKind::kCanceled) && !base::Is(err, base::ErrorKind::kDeadlineExceeded)) {
      return base::Fail(ctx.Err());
    }
    return base::Fail(err);
  }
  return std::unique_ptr<TlsConn>(std::move(conn));
}

}  // namespace orvane::net::tls
