/*
 * Reads the Windows adapter list and route table through IP Helper and turns them into the plain
 * Adapter and Route records that ChooseDefault works on. When the buffer is too small, the adapter
 * query is retried with the size the system reports. The route table is copied out of the system's
 * buffer, which is then freed.
 */
#include "net/interfaces/default_route.h"

#include "base/win/windows_lean.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <vector>

#include "base/utf.h"
#include "base/win/last_error.h"

namespace orvane::interfaces {
namespace {

constexpr ULONG kIncludeAllInterfaces = 0x100;  // GAA_FLAG_INCLUDE_ALL_INTERFACES
// DNS servers are not needed, and asking for them fails the whole IPv6 query
// on systems without an IPv6 DNS server (Wine: DNS_ERROR_NO_DNS_SERVERS).
constexpr ULONG kSkipDnsServer = 0x8;  // GAA_FLAG_SKIP_DNS_SERVER
constexpr ULONG kInitialBuffer = 15 * 1024;     // the size the documentation recommends
constexpr int kMaxTries = 4;                    // the list may grow between the size query and the read

}  // namespace

base::Result<std::vector<Adapter>> SystemAdapters(int family) {
  ULONG size = kInitialBuffer;
  std::vector<unsigned char> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // Each overflow sets `size` to what the system needs. If every try overflows, rc stays
  // ERROR_BUFFER_OVERFLOW and is returned as an error below.
  for (int i = 0; i < kMaxTries && rc == ERROR_BUFFER_OVERFLOW; ++i) {
    buf.resize(size);
    rc = ::GetAdaptersAddresses(static_cast<ULONG>(family), kIncludeAllInterfaces | kSkipDnsServer, nullptr,
                                reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  std::vector<Adapter> out;
  // No adapters for the family gives an empty list, not an error.
  if (rc == ERROR_NO_DATA) return out;
  if (rc != ERROR_SUCCESS) return base::Fail(base::win::ErrnoError(rc));
  // The adapters form a linked list inside `buf`, so `buf` must stay alive through this loop.
  // Description and name are copied as UTF-8.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    Adapter x;
    x.luid = a->Luid.Value;
    x.if_index = a->IfIndex;
    x.ipv6_if_index = a->Ipv6IfIndex;
    x.type = a->IfType;
    x.oper_status = static_cast<uint32_t>(a->OperStatus);
    x.ipv4_enabled = a->Ipv4Enabled;
    x.ipv6_enabled = a->Ipv6Enabled;
    x.ipv4_metric = a->Ipv4Metric;
    x.ipv6_metric = a->Ipv6Metric;
    if (a->Description) x.description = base::WideToUtf8(a->Description);
    if (a->FriendlyName) x.name = base::WideToUtf8(a->FriendlyName);
    out.push_back(std::move(x));
  }
  return out;
}

base::Result<std::vector<Route>> SystemRoutes(int family) {
  MIB_IPFORWARD_TABLE2* table = nullptr;
  DWORD rc = ::GetIpForwardTable2(static_cast<ADDRESS_FAMILY>(family), &table);
  std::vector<Route> out;
  // An empty route table gives an empty list, not an error.
  if (rc == ERROR_NOT_FOUND) return out;
  if (rc != NO_ERROR) return base::Fail(base::win::ErrnoError(rc));
  // Only the LUID, prefix length and metric are copied before the table is released.
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPFORWARD_ROW2& r = table->Table[i];
    out.push_back(Route{.luid = r.InterfaceLuid.Value, .prefix_length = r.DestinationPrefix.PrefixLength,
                        .metric = r.Metric});
  }
  ::FreeMibTable(table);
  return out;
}

}  // namespace orvane::interfaces
