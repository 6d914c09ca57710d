// The device finder: a window that finds a device of the orvnet by typing.
// A search box (focused on opening) filters, at every keystroke, a virtual
// list of the devices the devices section lists plus this device; Enter or
// a double click copies the selected device's first address with the same
// balloon as the devices menu, Ctrl+Shift+C its DNS name, Esc closes. The
// list follows new network maps, keeping the selected device selected, and
// shows "Not connected" while the daemon is not running.
//
// The rows of a map are made on a background task (FinderRowsBuilder), so
// that no UI task grows with the network: on opening, the window shows once
// its first rows are there; on a new map, the rows shown stay until the new
// ones replace them.
//
// It remembers nothing between openings but its size and position (for as
// long as the program runs). UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/format.h"
#include "base/time.h"
#include "ipn/state.h"
#include "kivo/controls.h"
#include "kivo/dialog.h"
#include "kivo/edit_box.h"
#include "kivo/list_view.h"
#include "kivo/notify_icon.h"
#include "types/netmap/network_map.h"
#include "kivo/main_window.h"
#include "win/ui/finder/device_finder_model.h"
#include "win/ui/finder/rows_builder.h"

namespace orvane::ui {

inline constexpr std::string_view kDeviceFinderTitle = "Find a device";
inline constexpr std::string_view kDeviceFinderCue = "Search by name, address, owner or OS";
inline constexpr std::string_view kNotConnected = "Not connected";

// What the window reads and does through the application.
struct DeviceFinderDeps {
  kivo::NativeWindow owner = nullptr;  // the main window
  // Where the rows are made and come back from (FinderRowsBuilder::Deps).
  std::function<void(std::function<void()>)> goTask;
  kivo::MainWindow* window = nullptr;
  std::function<ipn::State()> state;
  std::function<std::shared_ptr<const netmap::NetworkMap>()> netmap;
  std::function<base::Time()> now;
  // Copies a device's address and says so, as a click in the devices menu.
  std::function<void(std::string_view title, std::string_view address)> copyAddress;
  // The tray icon for the DNS name's balloon (null: shutting down).
  std::function<kivo::NotifyIcon*()> icon;
  base::Logf logf;
};

class DeviceFinder {
 public:
  explicit DeviceFinder(DeviceFinderDeps deps);
  ~DeviceFinder();
  DeviceFinder(const DeviceFinder&) = delete;
  DeviceFinder& operator=(const DeviceFinder&) = delete;

  // Opens the window with an empty search, or brings the open one to the
  // front as it is. The window shows once its rows are made.
  [[nodiscard]] base::Error Open();
  // Open, or being opened.
  bool IsOpen() const { return open_; }
  // True while rows are being made that the window will show.
  bool Building() const { return builder_.Busy(); }
  // Closes the window (Esc, the close button), keeping its size and place.
  void Close();
  // The daemon's state or network map changed: the open window follows.
  void Refresh();

  // The keys and actions of the window (the controls call these).
  void CopySelectedAddress();
  void CopySelectedDnsName();

  // For tests and the demo: the window and its controls (null before the
  // first Open).
  kivo::Dialog* dialog() const { return dialog_.get(); }
  kivo::EditBox* searchBox() const { return box_; }
  kivo::ListView* list() const { return list_; }
  kivo::Label* statusLine() const { return status_; }
  const DeviceFinderModel& model() const { return model_; }

 private:
  class Rows;
  [[nodiscard]] base::Error Build();
  // The rows of the newest map are made.
  void OnRows(std::shared_ptr<const FinderRows> rows);
  // Shows the window, if it waits to be shown and no rows are on their way.
  void ShowWhenReady();
  // What closing leaves: an empty search, no rows, the window's place.
  void Closed();
  // Shows the model's rows, selecting `keep` when it is shown, else the
  // first row.
  void ShowRows(std::optional<netmap::NodeID> keep);
  std::optional<netmap::NodeID> SelectedId() const;
  const FinderDevice* Selected() const;
  bool OnBoxKey(const kivo::KeyEvent& key);
  bool OnListKey(const kivo::KeyEvent& key);
  bool OnCommonKey(const kivo::KeyEvent& key);
  template <typename... Args>
  void Logf(std::string_view format, const Args&... args) const {
    base::Log(deps_.logf, format, args...);
  }

  DeviceFinderDeps deps_;
  DeviceFinderModel model_;
  std::unique_ptr<Rows> rows_;
  std::unique_ptr<kivo::Dialog> dialog_;
  kivo::EditBox* box_ = nullptr;
  kivo::ListView* list_ = nullptr;
  kivo::Label* status_ = nullptr;
  bool open_ = false;
  bool showPending_ = false;  // opened, shown once the rows are there
  bool connected_ = false;
  std::optional<kivo::Rect> bounds_;  // size and place of the last opening
  // Last: it goes first, so that no rows arrive at a finder going away.
  FinderRowsBuilder builder_;
};

// Copies `dnsName` (the clipboard's owner: `owner`) and shows "Copied the
// DNS name (%v) to the Clipboard" titled `title` on `icon` (null: no
// balloon); failures are logged.
void copyDnsNameToClipboard(kivo::NativeWindow owner, std::string_view title, std::string_view dnsName,
                            kivo::NotifyIcon* icon, const base::Logf& logf);

}  // namespace orvane::ui
