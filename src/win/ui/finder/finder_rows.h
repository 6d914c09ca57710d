// The device finder's rows for one network map: the devices the devices
// section lists (the same offline cut-off, no devices shared in from other
// networks) plus this device, each with the texts of its columns, ordered
// own devices first, then by owner and name, and with the folded texts a
// search query is compared with.
//
// A set of rows is made once and never changed, so it may be made on any
// thread and read on another once handed over (making one for a large map
// takes longer than a frame: the finder makes it off the UI thread). It
// keeps the map it was made from alive.
#pragma once

#include <memory>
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
// from and into the row set, valid for as long as the set lives.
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

// Appends `s` to `out` folded for a case-insensitive comparison: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic capitals become small
// letters; other text stays as it is.
void appendFolded(std::string& out, std::string_view s);

class FinderRows {
 public:
  struct Row {
    FinderDevice device;
    std::string_view haystack;   // the folded text columns and DNS name, one per line
    std::string_view addresses;  // every address in text, each followed by a newline
  };

  // The rows of `nm` (null: none) as of `now`, ordered own devices first,
  // then by owner and by name (ascending by character code, as the devices
  // menu). `nm` must not change while the set lives (a map the daemon sent
  // never does). Any thread.
  static std::shared_ptr<const FinderRows> Make(std::shared_ptr<const netmap::NetworkMap> nm, base::Time now);

  FinderRows(const FinderRows&) = delete;  // the rows refer into the set's own strings
  FinderRows& operator=(const FinderRows&) = delete;

  const std::vector<Row>& rows() const { return rows_; }
  int size() const { return static_cast<int>(rows_.size()); }

 private:
  FinderRows() = default;

  std::shared_ptr<const netmap::NetworkMap> map_;  // what the rows refer to
  std::string selfDevice_;                         // "<name> (this device)"
  // The texts the rows make, one buffer each rather than strings per row
  // (a large map's rows are made and freed faster so).
  std::string haystacks_;
  std::string addresses_;
  std::string statuses_;  // of offline devices ("Online" needs none)
  std::vector<Row> rows_;
};

}  // namespace orvane::ui
