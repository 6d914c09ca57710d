/*
 * Dials TCP through a SOCKS5 proxy. Dial checks the network and port, opens a connection to the
 * proxy with the forward dial function and runs Handshake on it, closing the connection if the
 * handshake fails. Handshake offers no authentication, plus user/password when credentials are
 * set. If the proxy picks user/password it runs that subnegotiation. It then sends a CONNECT for
 * the destination as an IPv4, IPv6 or domain address, and reads and discards the bound address in
 * the reply. Errors from Dial name the network, the proxy and the destination.
 */
#include "net/netns/socks5.h"

#include <charconv>
#include <span>

#include "base/format.h"
#include "net/conn/addr.h"
#include "types/netip/addr.h"

namespace orvane::netns {
namespace {

constexpr uint8_t kVersion = 5;
constexpr uint8_t kCmdConnect = 1;
constexpr uint8_t kAuthNone = 0;
constexpr uint8_t kAuthUserPass = 2;
constexpr uint8_t kAuthNoAcceptable = 0xff;
constexpr uint8_t kUserPassVersion = 1;
constexpr uint8_t kAtypIPv4 = 1;
constexpr uint8_t kAtypFqdn = 3;
constexpr uint8_t kAtypIPv6 = 4;

// Text for the status byte of the CONNECT reply; codes above 8 are shown as numbers.
std::string ReplyText(uint8_t code) {
  switch (code) {
    case 0: return "succeeded";
    case 1: return "general SOCKS server failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return base::Sprintf("unknown code: %d", int(code));
  }
}

// Reads exactly buf.size() bytes; an early end is "unexpected EOF".
base::Error ReadFull(const base::Context& ctx, net::Conn& c, std::span<char> buf) {
  size_t got = 0;
  while (got < buf.size()) {
    auto n = c.Read(ctx, buf.subspan(got));
    if (!n) {
      // An end after some bytes is reported as unexpected EOF. An end before any byte, or any
      // other error, is returned as it was read.
      if (got > 0 && n.error().kind() == base::ErrorKind::kEof) return base::Error("unexpected EOF", base::ErrorKind::kUnexpectedEof);
      return n.error();
    }
    got += *n;
  }
  return {};
}

}  // namespace

Socks5Dialer::Socks5Dialer(std::string proxy, std::optional<SocksAuth> auth, net::DialFunc forward)
    : proxy_(std::move(proxy)), auth_(std::move(auth)), forward_(std::move(forward)) {}

base::Result<net::ConnPtr> Socks5Dialer::Dial(const base::Context& ctx, std::string_view network,
                                              std::string_view address) const {
  auto fail = [&](const base::Error& cause) {
    return base::Fail(base::Errorf("socks connect %s %s->%s: %w", network, proxy_, address, cause));
  };
  if (network != "tcp" && network != "tcp4" && network != "tcp6") {
    return fail(base::Error("network not implemented"));
  }
  auto hp = net::SplitHostPort(address);
  if (!hp) return fail(hp.error());
  int port = -1;
  // The port must be all digits in 1 to 65535; "0", "65536", "80x" and an empty port fail.
  auto [end, ec] = std::from_chars(hp->port.data(), hp->port.data() + hp->port.size(), port);
  if (ec != std::errc() || end != hp->port.data() + hp->port.size() || port < 1 || port > 65535) {
    return fail(base::Error("port number out of range " + hp->port));
  }
  // The proxy is reached with the same network name as the destination.
  auto c = forward_(ctx, network, proxy_);
  if (!c) return fail(c.error());
  if (auto e = Handshake(ctx, **c, hp->host, static_cast<uint16_t>(port))) {
    (*c)->Close();
    return fail(e);
  }
  return c;
}

base::Error Socks5Dialer::Handshake(const base::Context& ctx, net::Conn& c, std::string_view host,
                                    uint16_t port) const {
  // Greeting: version, method count, then the methods. With credentials both methods are offered:
  // 05 02 00 02.
  std::string req{char(kVersion)};
  if (auth_) {
    req += {char(2), char(kAuthNone), char(kAuthUserPass)};
  } else {
    req += {char(1), char(kAuthNone)};
  }
  if (auto e = c.Write(ctx, req)) return e;
  char b[4];
  if (auto e = ReadFull(ctx, c, std::span<char>(b, 2))) return e;
  if (uint8_t(b[0]) != kVersion) return base::Errorf("unexpected protocol version %d", int(uint8_t(b[0])));
  uint8_t method = uint8_t(b[1]);
  // 0xff means the proxy accepted none of the offered methods.
  if (method == kAuthNoAcceptable) return base::Error("no acceptable authentication methods");
  if (auth_) {
    if (method == kAuthUserPass) {
      // Each field is sent after a single length byte, so the user must have 1 to kSocksMaxField
      // bytes and the password at most kSocksMaxField bytes.
      if (auth_->user.empty() || auth_->user.size() > kSocksMaxField || auth_->password.size() > kSocksMaxField) {
        return base::Error("invalid username/password");
      }
      std::string up{char(kUserPassVersion), char(auth_->user.size())};
      up += auth_->user;
      up += char(auth_->password.size());
      up += auth_->password;
      if (auto e = c.Write(ctx, up)) return e;
      if (auto e = ReadFull(ctx, c, std::span<char>(b, 2))) return e;
      if (uint8_t(b[0]) != kUserPassVersion) return base::Error("invalid username/password version");
      // Any nonzero status byte is a refusal.
      if (b[1] != 0) return base::Error("username/password authentication failed");
    } else if (method != kAuthNone) {
      return base::Errorf("unsupported authentication method %d", int(method));
    }
  }

  // CONNECT request: version, command, a reserved zero byte, address type, address, then the port.
  std::string conn_req{char(kVersion), char(kCmdConnect), 0};
  std::string h(host);
  // The zone of an IPv6 literal is dropped before parsing; the address bytes sent carry no zone.
  if (auto pct = h.find('%'); pct != std::string::npos) h.resize(pct);
  if (auto ip = netip::ParseAddr(h)) {
    const auto& bytes = ip->bytes();
    conn_req += char(ip->Is4() ? kAtypIPv4 : kAtypIPv6);
    conn_req.append(reinterpret_cast<const char*>(bytes.data()), ip->Is4() ? 4 : 16);
  } else {
    // A name is sent with a single length byte, so a longer name is refused.
    if (host.size() > kSocksMaxField) return base::Error("FQDN too long");
    conn_req += char(kAtypFqdn);
    conn_req += char(host.size());
    conn_req += host;
  }
  // The port is sent high byte first: 443 goes out as 0x01 0xBB.
  conn_req += {char(port >> 8), char(port & 0xff)};
  if (auto e = c.Write(ctx, conn_req)) return e;

  // Reply head: version, status, reserved byte and address type, followed by the bound address and
  // port.
  if (auto e = ReadFull(ctx, c, std::span<char>(b, 4))) return e;
  if (uint8_t(b[0]) != kVersion) return base::Errorf("unexpected protocol version %d", int(uint8_t(b[0])));
  if (b[1] != 0) return base::Error("unknown error " + ReplyText(uint8_t(b[1])));
  if (b[2] != 0) return base::Error("non-zero reserved field");
  // For a domain the length comes from one more byte, so `len` is at most 255. An IPv6 address
  // reads 16 + 2 = 18 bytes.
  size_t len = 0;
  switch (uint8_t(b[3])) {
    case kAtypIPv4: len = 4; break;
    case kAtypIPv6: len = 16; break;
    case kAtypFqdn: {
      char l;
      if (auto e = ReadFull(ctx, c, std::span<char>(&l, 1))) return e;
      len = uint8_t(l);
      break;
    }
    default: return base::Errorf("unknown address type %d", int(uint8_t(b[3])));
  }
  char bound[kSocksMaxField + 2];
  // The bound address and port are read only to consume them, so the connection is left positioned
  // at the first byte from the destination.
  return ReadFull(ctx, c, std::span<char>(bound, len + 2));
}

}  // namespace orvane::netns
