/*
 * Filters the finder's rows with a search query. FinderQuery case-folds the text and splits it
 * into words, marking the ones that look like addresses. DeviceFinderModel keeps shown_ as indices
 * into the current rows and rebuilds it in Refilter whenever the rows or the query change; ShownAt
 * and ShownIndexOf translate through those indices.
 */
#include "win/ui/finder/device_finder_model.h"

#include <algorithm>

#include "base/format.h"

namespace orvane::ui {

namespace {

// The colon form expects lowercase hex because words are folded first. "100.64" and "fd7a:" are
// address-like; "face" is not, since it has no colon.
bool IsAddressLike(std::string_view w) {
  const bool dotted = std::all_of(w.begin(), w.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  const bool coloned = w.find(':') != std::string_view::npos &&
                       std::all_of(w.begin(), w.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
                       });
  return dotted || coloned;
}

}  // namespace

FinderQuery::FinderQuery(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  appendFolded(folded, text);
  size_t i = 0;
  // Only spaces and tabs split words, so runs of blanks yield no empty words.
  while (i < folded.size()) {
    while (i < folded.size() && (folded[i] == ' ' || folded[i] == '\t')) ++i;
    size_t j = i;
    while (j < folded.size() && folded[j] != ' ' && folded[j] != '\t') ++j;
    if (j > i) {
      std::string w = folded.substr(i, j - i);
      const bool addr = IsAddressLike(w);
      words_.push_back({std::move(w), addr});
    }
    i = j;
  }
}

bool FinderQuery::MatchesFolded(std::string_view haystack, std::string_view addresses) const {
  for (const Word& w : words_) {
    if (haystack.find(w.folded) != std::string_view::npos) continue;
    // An address, or the start of one, matches from the start: "100.64.0.2"
    // finds .2 and .20 but "64.0.2" finds none. Other words may match any
    // part of an address.
    bool inAddress = false;
    for (size_t at = addresses.find(w.folded); at != std::string_view::npos && !inAddress;
         at = addresses.find(w.folded, at + 1)) {
      inAddress = !w.addressLike || at == 0 || addresses[at - 1] == '\n';
    }
    if (!inAddress) return false;
  }
  return true;
}

std::shared_ptr<const FinderRows> DeviceFinderModel::SetRows(std::shared_ptr<const FinderRows> rows) {
  // The swap lets the previous rows go back to the caller rather than being freed here.
  std::swap(rows_, rows);
  Refilter();
  return rows;
}

void DeviceFinderModel::SetMap(const netmap::NetworkMap* nm, base::Time now) {
  // The caller keeps the map: the set gets a view of it, not a share.
  (void)SetRows(FinderRows::Make(std::shared_ptr<const netmap::NetworkMap>(std::shared_ptr<void>(), nm), now));
}

void DeviceFinderModel::SetQuery(std::string_view text) {
  queryText_ = std::string(text);
  query_ = FinderQuery(text);
  Refilter();
}

void DeviceFinderModel::Refilter() {
  // Cleared first, so with null rows nothing is shown.
  shown_.clear();
  if (!rows_) return;
  const std::vector<FinderRows::Row>& rows = rows_->rows();
  shown_.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // An empty query has no words, so every row passes.
    if (query_.MatchesFolded(rows[i].haystack, rows[i].addresses)) shown_.push_back(static_cast<int>(i));
  }
}

int DeviceFinderModel::ShownIndexOf(netmap::NodeID id) const {
  for (size_t i = 0; i < shown_.size(); ++i) {
    // A linear scan over the shown rows that returns the first match.
    if (ShownAt(static_cast<int>(i)).id == id) return static_cast<int>(i);
  }
  return -1;
}

std::string DeviceFinderModel::StatusLine() const { return base::Sprintf("%d of %d devices", Shown(), Total()); }

}  // namespace orvane::ui
