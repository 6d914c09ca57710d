/*
 * Builds TLS client settings whose certificate check is done by a hook in place of the TLS
 * client's own. The hook accepts a handshake when the system roots or the policy's own roots
 * verify the chain. It logs once per host when the policy's roots fail. Policy objects must be
 * owned by a shared_ptr because each hook holds one. An optional key log, opened once from
 * SSLKEYLOGFILE, receives session secrets.
 */
#include "net/tlsdial/tlsdial.h"

#include <cstdio>

#include "base/file_path.h"
#include "base/stdlog.h"
#include "envknob/envknob.h"

namespace orvane::tlsdial {
namespace internal {
extern const char kBakedRootPem[];
}

// The array is read up to its first NUL.
std::string_view BakedRootPem() { return internal::kBakedRootPem; }

namespace {

// The key-log file named by SSLKEYLOGFILE at start, opened once.
class KeyLog {
 public:
  // Opened on first use and cached, including the null result when SSLKEYLOGFILE is empty, so the
  // variable is read only once.
  static KeyLog* Get() {
    static KeyLog* log = Open();
    return log;
  }
  // The lock keeps lines from concurrent handshakes whole, and each line is flushed at once.
  void Write(std::string_view line) {
    std::lock_guard lock(mu_);
    std::fwrite(line.data(), 1, line.size(), f_);
    std::fputc('\n', f_);
    std::fflush(f_);
  }
  const std::string& name() const { return name_; }

 private:
  static KeyLog* Open() {
    static const auto name = envknob::RegisterString("SSLKEYLOGFILE");
    std::string path = name();
    if (path.empty()) return nullptr;
    // Session secrets: only the user may read them.
    std::FILE* f = base::OpenFile(path, "ab", 0600);
    // An unopenable key-log file ends the process rather than running without the log asked for.
    if (!f) base::stdlog::Fatalf("open %s: %v", path, base::Error(std::strerror(errno)));
    auto* k = new KeyLog();  // lives for the process, like the file it writes
    k->f_ = f;
    k->name_ = path;
    return k;
  }
  std::mutex mu_;
  std::FILE* f_ = nullptr;
  std::string name_;
};

}  // namespace

// The constructor is private, so new is used instead of make_shared; ownership by shared_ptr is
// required because Config calls shared_from_this.
std::shared_ptr<Policy> Policy::Make(net::tls::RootPool roots, base::Logf logf, bool debug) {
  return std::shared_ptr<Policy>(new Policy(std::move(roots), std::move(logf), debug));
}

std::shared_ptr<Policy> Policy::Default() {
  static const std::shared_ptr<Policy> p = [] {
    auto roots = net::tls::RootPool::FromPem(BakedRootPem());
    if (!roots) base::stdlog::Fatal("bogus PEM");
    static const auto debug = envknob::RegisterBool("OV_DEBUG_TLS_DIAL");
    return Make(std::move(*roots), base::stdlog::AsLogf(), debug());
  }();
  return p;
}

net::tls::ClientConfig Policy::Config(std::string_view host, const net::tls::ClientConfig* base) {
  net::tls::ClientConfig c = base ? *base : net::tls::ClientConfig{};
  c.server_name = std::string(host);
  if (KeyLog* k = KeyLog::Get()) {
    base::stdlog::Printf("WARNING: writing to SSLKEYLOGFILE %v", k->name());
    c.key_log = [k](std::string_view line) { k->Write(line); };
  }
  // The hook replaces both of these fields, so a caller's own setting would otherwise be silently
  // lost.
  if (c.insecure_skip_verify) base::stdlog::Fatal("unexpected base.InsecureSkipVerify");
  if (c.verify_connection) base::stdlog::Fatal("unexpected base.VerifyConnection");
  c.insecure_skip_verify = true;
  // The hook holds a shared_ptr, keeping the policy alive as long as any config that uses it, and
  // copies the host because the view may not outlive this call.
  c.verify_connection = [self = shared_from_this(), h = std::string(host)](const net::tls::ConnectionState& st) {
    return self->Verify(h, st);
  };
  return c;
}

bool Policy::FirstWarning(std::string_view host) {
  std::lock_guard lock(mu_);
  // emplace reports true only when the host was not yet in the set; the set only grows.
  return warned_.emplace(host).second;
}

// Both checks always run so both can be logged; names are checked against the handshake's server
// name, and `host` only labels log lines. Example: system fails and fallback passes gives success;
// both failing logs an error once and returns the system error.
base::Error Policy::Verify(std::string_view host, const net::tls::ConnectionState& state) {
  base::Error sys = net::tls::VerifyWithSystemRoots(state.peer_certificates, state.server_name);
  if (debug_) base::Log(logf_, "tlsdial(sys %q): %v", host, sys);
  base::Error baked = net::tls::VerifyWithRoots(state.peer_certificates, state.server_name, roots_);
  if (debug_) {
    base::Log(logf_, "tlsdial(bake %q): %v", host, baked);
  } else if (baked && FirstWarning(host)) {
    if (sys) {
      base::Log(logf_, "tlsdial: error: server cert for %q failed to verify and is not a Let's Encrypt cert", host);
    } else {
      base::Log(logf_, "tlsdial: warning: server cert for %q is not a Let's Encrypt cert", host);
    }
  }
  if (!sys || !baked) return {};
  return sys;
}

net::tls::ClientConfig Config(std::string_view host, const net::tls::ClientConfig* base) {
  return Policy::Default()->Config(host, base);
}

}  // namespace orvane::tlsdial
