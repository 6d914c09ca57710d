// The device finder's filter: the rows of one network map (finder_rows.h)
// and which of them a search query keeps, in order.
//
// Pure logic, no toolkit: any thread, one at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "types/netmap/ids.h"
#include "types/netmap/network_map.h"
#include "win/ui/finder/finder_rows.h"

namespace orvane::ui {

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
  // Replaces the rows with `rows` (null: none), keeping the query; gives
  // back the rows replaced (so that the caller chooses where they are freed).
  std::shared_ptr<const FinderRows> SetRows(std::shared_ptr<const FinderRows> rows);
  // SetRows with the rows of `nm` (null: none) as of `now`, made here. The
  // rows refer to `nm`: it must stay unchanged until the next SetMap or
  // SetRows.
  void SetMap(const netmap::NetworkMap* nm, base::Time now);
  // Filters the rows with `text`.
  void SetQuery(std::string_view text);
  const std::string& Query() const { return queryText_; }

  // All rows, and the rows the query keeps.
  int Total() const { return rows_ ? rows_->size() : 0; }
  int Shown() const { return static_cast<int>(shown_.size()); }
  const FinderDevice& ShownAt(int i) const { return rows_->rows()[shown_[i]].device; }
  // The position among the shown rows of the device `id`; -1 when it is not shown.
  int ShownIndexOf(netmap::NodeID id) const;
  // "N of M devices".
  std::string StatusLine() const;

 private:
  void Refilter();

  std::shared_ptr<const FinderRows> rows_;
  std::vector<int> shown_;
  std::string queryText_;
  FinderQuery query_;
};

}  // namespace orvane::ui
