// The send window "Send with Orvane": the files handed over so far on the
// left, one button per device that can receive files on the right; a click
// on a device sends every listed file to it. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "client/api_types.h"
#include "kivo/dialog.h"
#include "kivo/list_box.h"
#include "kivo/tool_bar.h"
#include "win/resources/resource_ids.h"
#include "win/shareui/file_list.h"
#include "win/shareui/file_transfer_receiver.h"
#include "win/shareui/share_mutex.h"

namespace orvane::shareui {

// The "not connected" picture in its variant for light backgrounds: the
// window is light in either taskbar theme, and the variant for dark
// taskbars (white dots) would vanish on it.
inline constexpr int kDeviceIconResource = resources::kDownIconIds.dark;
inline constexpr int kDeviceIconPixels = 75;
inline constexpr kivo::Size kSendWindowSize{500, 400};  // 96-DPI units

// What tests change; the program uses the defaults.
struct AppOptions {
  // The daemon's pipe or socket; empty: the default.
  std::string socket;
  // Times the progress window's pause with the full bar.
  base::Clock* clock = nullptr;
};

class SendWindow {
 public:
  kivo::Dialog& dialog() { return *dialog_; }
  const FileList& files() const { return files_; }
  kivo::GroupBox& filesBox() { return *files_box_; }
  kivo::GroupBox& devicesBox() { return *devices_box_; }
  kivo::ListBox& fileListBox() { return *list_box_; }
  kivo::ToolBar& devices() { return *tool_bar_; }
  // Null once a device was clicked: the window takes no more files.
  FileTransferReceiver* receiver() { return receiver_.get(); }

  // The receiver's callback: lists `path` and retitles the file group.
  void addFile(const std::string& path);
  // The click on device `index` of the targets.
  void deviceClicked(size_t index);

 private:
  friend base::Result<std::unique_ptr<SendWindow>> runApp(ShareMutex appMutex, const AppOptions& options);
  SendWindow() = default;

  std::unique_ptr<kivo::Dialog> dialog_;
  kivo::GroupBox* files_box_ = nullptr;
  kivo::GroupBox* devices_box_ = nullptr;
  kivo::ListBox* list_box_ = nullptr;
  kivo::ToolBar* tool_bar_ = nullptr;
  FileList files_;
  std::vector<client::FileTarget> targets_;
  std::unique_ptr<FileTransferReceiver> receiver_;
  ShareMutex mutex_;
  base::Clock* clock_ = nullptr;
};

// Asks the daemon for the file targets (5 seconds at most; an error is
// "FileTargets: <cause>") and builds and shows the send window with its
// receiver; the window holds `appMutex` until a device is clicked.
[[nodiscard]] base::Result<std::unique_ptr<SendWindow>> runApp(ShareMutex appMutex, const AppOptions& options = {});

}  // namespace orvane::shareui
