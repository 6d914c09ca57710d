// The list model behind the send window's file list: the full paths in the
// order received and the file-name part of each, which is what is shown.
// UI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kivo/list_box.h"

namespace orvane::shareui {

// The text after the last path separator ("\" or "/"); the whole path when
// it has none.
std::string fileNamePart(std::string_view path);

class FileList : public kivo::ListModel {
 public:
  // Appends `path` and its file-name part. Duplicates stay.
  void Add(std::string_view path);

  int ItemCount() const override { return static_cast<int>(Names.size()); }
  std::string Value(int index) const override { return Names[index]; }

  std::vector<std::string> PathNames;
  std::vector<std::string> Names;
};

}  // namespace orvane::shareui
