// The device finder's rows: the devices the devices section lists (the same
// offline cut-off, no devices shared in from other networks) plus this
// device, each with the texts of its columns, ordered own devices first,
// then by owner and name; and the filter that a search query applies.
//
// Pure logic, no toolkit: any thread, one at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "types/netmap/ids.h"
#include "types/netmap/network_map.h"

namespace orvane::ui {

// The columns, in order.
enum class FinderColumn { kDevice, kAddress, kOwner, kOS, kStatus };
inline constexpr int kFinderColumnCount = 5;

// One row. The texts are views into the network map the rows were made
// from (and into the model), valid until the model's next SetMap.
struct FinderDevice {
  netmap::NodeID id{};
  std::string_view name;     // the device's name, as the devices section shows it
  std::string_view device;   // Device column: the name, marked "(this device)" for this one
  std::string_view address;  // Address column: the first address, empty for none
  std::string_view owner;    // Owner column: the owner's display name
  std::string_view os;       // OS column
  std::string_view status;   // Status column: "Online" or "Last seen ... ago"
  std::string_view dnsName;  // the fully qualified name without the trailing dot
  bool own = false;          // belongs to the map's user
  bool self = false;         // this device

  std::string_view Column(FinderColumn c) const;
};

// "Online" for an online device, else how long ago it was last seen:
// "Last seen just now", "Last seen 1 minute ago", "Last seen 5 minutes ago",
// "Last seen 3 hours ago", "Last seen 2 days ago"; "Offline" when never.
std::string deviceStatusText(bool online, const base::Time* lastSeen, base::Time now);

// A search query, split into words and folded for comparison. A device
// matches when every word matches one of its columns or its DNS name (as a
// part of it, ignoring case); a word that is an address or the start of one
// (digits and dots, or hexadecimal digits and colons) matches the device's
// addresses (IPv4 and IPv6) only from their start.
class FinderQuery {
 public:
  explicit FinderQuery(std::string_view text = {});
  bool empty() const { return words_.empty(); }
 private:
  struct Word {
    std::string folded;
    bool addressLike = false;
  };
  friend class DeviceFinderModel;
  // `addresses`: the device's addresses, each followed by a newline.
  bool MatchesFolded(std::string_view haystack, std::string_view addresses) const;
  std::vector<Word> words_;
};

class DeviceFinderModel {
 public:
  // Replaces the rows with the devices of `nm` (null: none) as of `now`,
  // keeping the query. Rows are ordered own devices first, then by owner
  // and by name (ascending by character code, as the devices menu). The
  // rows refer to `nm`: it must stay unchanged until the next SetMap.
  void SetMap(const netmap::NetworkMap* nm, base::Time now);
  // Filters the rows with `text`.
  void SetQuery(std::string_view text);
  const std::string& Query() const { return queryText_; }

  // All rows, and the rows the query keeps.
  int Total() const { return static_cast<int>(rows_.size()); }
  int Shown() const { return static_cast<int>(shown_.size()); }
  const FinderDevice& ShownAt(int i) const { return rows_[shown_[i]].device; }
  // The position among the shown rows of the device `id`; -1 when it is not shown.
  int ShownIndexOf(netmap::NodeID id) const;
  // "N of M devices".
  std::string StatusLine() const;

 private:
  struct Row {
    FinderDevice device;
    std::string haystack;   // the folded text columns and DNS name, one per line
    std::string addresses;  // every address in text, each followed by a newline
    std::string status;     // the Status text of an offline device ("Online" needs none)
    bool hasAddress = false;  // a first address that is not the unspecified one
  };
  void Refilter();

  std::vector<Row> rows_;
  std::string selfDevice_;  // "<name> (this device)"
  std::vector<int> shown_;
  std::string queryText_;
  FinderQuery query_;
};

}  // namespace orvane::ui
