// The default route from the real IP Helper and the binding call on real
// Winsock sockets (under Wine in this project). Nothing is connected to a
// non-loopback address: the hook runs on sockets that never connect.
#include <gtest/gtest.h>

#include "base/win/windows_lean.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>

#include "net/conn/tcp_listener.h"
#include "net/interfaces/default_route.h"
#include "net/netns/control.h"
#include "net/netns/netns.h"

namespace orvane::netns {
namespace {

struct Socket {
  SOCKET s = INVALID_SOCKET;
  explicit Socket(int family) { s = ::socket(family, SOCK_STREAM, IPPROTO_TCP); }
  ~Socket() {
    if (s != INVALID_SOCKET) ::closesocket(s);
  }
  // The option as stored, or nullopt when it cannot be read.
  std::optional<DWORD> Get(int level, int option) const {
    DWORD v = 0;
    int len = sizeof(v);
    if (::getsockopt(s, level, option, reinterpret_cast<char*>(&v), &len) != 0) return std::nullopt;
    return v;
  }
};

class BindingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA d;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &d), 0);
  }
};

void Print(const char* what, const base::Result<std::optional<interfaces::Adapter>>& a, int family) {
  if (!a) {
    std::printf("%s: error %s\n", what, a.error().message().c_str());
  } else if (!*a) {
    std::printf("%s: no default route\n", what);
  } else {
    std::printf("%s: %s (%s), type %u, index %u\n", what, (*a)->name.c_str(), (*a)->description.c_str(),
                (*a)->type, (*a)->IndexFor(family));
  }
}

// Prints what the system reports, for the record of what Wine implements.
TEST_F(BindingTest, DefaultRoutesFromIPHelper) {
  for (int family : {interfaces::kFamilyIPv4, interfaces::kFamilyIPv6}) {
    auto a = interfaces::SystemAdapters(family);
    auto r = interfaces::SystemRoutes(family);
    std::printf("family %d: adapters %s, routes %s\n", family,
                a ? std::to_string(a->size()).c_str() : a.error().message().c_str(),
                r ? std::to_string(r->size()).c_str() : r.error().message().c_str());
    ASSERT_TRUE(a) << a.error().message();
    ASSERT_TRUE(r) << r.error().message();
    for (const auto& x : *r) {
      std::printf("  route luid %llx /%d metric %u\n", static_cast<unsigned long long>(x.luid), x.prefix_length,
                  x.metric);
    }
    for (const auto& x : *a) {
      std::printf("  adapter luid %llx %s (%s): type %u, status %u, v4 %d v6 %d, index %u/%u, metric %u/%u\n",
                  static_cast<unsigned long long>(x.luid), x.name.c_str(), x.description.c_str(), x.type,
                  x.oper_status, x.ipv4_enabled, x.ipv6_enabled, x.if_index, x.ipv6_if_index, x.ipv4_metric,
                  x.ipv6_metric);
    }
  }
  auto v4 = interfaces::GetWindowsDefault(interfaces::kFamilyIPv4);
  auto v6 = interfaces::GetWindowsDefault(interfaces::kFamilyIPv6);
  Print("IPv4 default", v4, interfaces::kFamilyIPv4);
  Print("IPv6 default", v6, interfaces::kFamilyIPv6);
  ASSERT_TRUE(v4) << v4.error().message();
  ASSERT_TRUE(v6) << v6.error().message();
  if (*v4) {
    EXPECT_NE((*v4)->type, interfaces::kTypeSoftwareLoopback);
    EXPECT_FALSE(interfaces::IsProductTunnel(**v4));
  }
}

// The hook on real sockets: the chosen index is stored with the family's
// byte order (read back where the system lets it be read).
TEST_F(BindingTest, HookSetsUnicastInterfaceOnRealSockets) {
  struct Case {
    int af, family, level;
    const char* network;
    const char* address;
  } cases[] = {
      {AF_INET, interfaces::kFamilyIPv4, IPPROTO_IP, "tcp4", "192.0.2.1:443"},
      {AF_INET6, interfaces::kFamilyIPv6, IPPROTO_IPV6, "tcp6", "[2001:db8::1]:443"},
  };
  for (const auto& c : cases) {
    Socket s(c.af);
    ASSERT_NE(s.s, INVALID_SOCKET);
    auto chosen = interfaces::GetWindowsDefault(c.family);
    ASSERT_TRUE(chosen);
    DWORD index = *chosen ? (*chosen)->IndexFor(c.family) : 0;
    base::Error e = ControlC(c.network, c.address, static_cast<net::NativeSocket>(s.s));
    std::printf("%s: index %lu, setsockopt: %s\n", c.network, index, e ? e.message().c_str() : "ok");
    EXPECT_FALSE(e) << c.network << ": " << e.message();
    auto stored = s.Get(c.level, kOptUnicastIf);
    std::printf("%s: read back %s\n", c.network, stored ? std::to_string(*stored).c_str() : "not readable");
    if (stored) {
      EXPECT_EQ(*stored, c.af == AF_INET ? htonl(index) : index) << c.network;
    }
  }
}

// A dial to 127.0.0.1 through the wrapped dialer is never bound and works.
TEST_F(BindingTest, LoopbackDialIsNotBound) {
  auto l = net::ListenTcp("127.0.0.1:0");
  ASSERT_TRUE(l);
  int calls = 0;
  auto dial = FromDialer(nullptr, net::TcpDialer{},
                         Options{.bind = {.set_option = [&](net::NativeSocket, int, int, uint32_t) -> base::Error {
                                   calls++;
                                   return {};
                                 }},
                                 .getenv = [](std::string_view) { return std::string(); }});
  auto c = dial(base::Context::Background(), "tcp", (*l)->Addr());
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvane::netns
