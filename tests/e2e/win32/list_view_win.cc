/*
 * Reads another process's list view by writing a column or item structure into a block of that
 * process's memory and sending the message with the block's address. The text is then read back
 * out of the same block. One RemoteBlock is reused for every column and cell, laid out as the
 * structure followed by its text buffer. ReadListView reads the columns first, because the column
 * count sets how many cells each row has. After that it reads the rows and finally the selected
 * row. FindChildOf, TypeInto and PressKey work only through window messages.
 */
#include "list_view.h"

#include <commctrl.h>

#include "base/format.h"
#include "base/utf.h"
#include "base/win/last_error.h"

namespace orvane::e2e::win32 {
namespace {

// This is the buffer capacity in UTF-16 units for each text read, and longer texts come back cut
// to this length.
constexpr int kTextChars = 512;

// A block of memory in another process, freed on every path.
class RemoteBlock {
 public:
  // `at_` stays null when the allocation fails, so callers must check get() before using the
  // block.
  RemoteBlock(HANDLE process, size_t size) : process_(process) {
    at_ = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  // MEM_RELEASE requires a size of 0 and frees the whole reservation.
  ~RemoteBlock() {
    if (at_) ::VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
  }
  // Copying is deleted so that two owners can never free the same remote block.
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  void* get() const { return at_; }
  char* bytes() const { return static_cast<char*>(at_); }

 private:
  HANDLE process_;
  void* at_;
};

// The structure at the block's start, its text buffer after it.
template <typename T>
base::Result<std::string> SendForText(HANDLE process, HWND hwnd, UINT msg, WPARAM wparam, T item,
                                      LPWSTR T::*text, int T::*cch, RemoteBlock& block) {
  // The structure sits at offset 0 and its text buffer starts right after it, at sizeof(T).
  auto* remote_text = reinterpret_cast<wchar_t*>(block.bytes() + sizeof(T));
  item.*text = remote_text;
  item.*cch = kTextChars;
  // The first text unit is zeroed beforehand, so a message that writes no text reads back as an
  // empty string.
  wchar_t zero = 0;
  if (!::WriteProcessMemory(process, block.get(), &item, sizeof item, nullptr) ||
      !::WriteProcessMemory(process, remote_text, &zero, sizeof zero, nullptr)) {
    return base::Fail(base::Errorf("WriteProcessMemory: %w", base::win::LastError()));
  }
  DWORD_PTR answer = 0;
  // The timeout with SMTO_ABORTIFHUNG means a hung program produces an error instead of blocking
  // the harness.
  if (!::SendMessageTimeoutW(hwnd, msg, wparam, reinterpret_cast<LPARAM>(block.get()), SMTO_ABORTIFHUNG, 5000,
                             &answer)) {
    return base::Fail(base::Errorf("list view message %d: no answer", msg));
  }
  wchar_t buf[kTextChars] = {};
  // One unit less than the buffer is read, so buf[511] stays zero and acts as the terminator even
  // when the remote text fills all 512 units.
  if (!::ReadProcessMemory(process, remote_text, buf, sizeof buf - sizeof(wchar_t), nullptr)) {
    return base::Fail(base::Errorf("ReadProcessMemory: %w", base::win::LastError()));
  }
  return base::WideToUtf8(buf);
}

// Class names longer than 63 characters are truncated. Returning FALSE stops the enumeration at
// the first match, and EnumChildWindows visits descendants at every depth.
BOOL CALLBACK FindChild(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<std::pair<std::wstring_view, HWND>*>(param);
  wchar_t cls[64] = {};
  ::GetClassNameW(hwnd, cls, 64);
  if (search->first == cls) {
    search->second = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

base::Result<ListViewContents> ReadListView(HWND list, int max_rows) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(list, &pid);
  // Only memory rights are needed here, because sending the messages requires no process handle.
  HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return base::Fail(base::Errorf("OpenProcess %d: %w", pid, base::win::LastError()));
  // Closer is declared before `block`, so `block` is destroyed first, and the remote memory is
  // freed while the process handle is still open.
  struct Closer {
    HANDLE h;
    ~Closer() { ::CloseHandle(h); }
  } closer{process};
  // The block is sized to fit either structure followed by a text buffer of kTextChars+1 units.
  RemoteBlock block(process, sizeof(LVITEMW) + sizeof(LVCOLUMNW) + (kTextChars + 1) * sizeof(wchar_t));
  if (!block.get()) return base::Fail(base::Errorf("VirtualAllocEx: %w", base::win::LastError()));

  ListViewContents out;
  // Columns are counted by asking for them until LVM_GETCOLUMNW fails. A write failure also ends
  // the loop quietly, keeping the columns read so far.
  for (int c = 0;; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    // LVM_GETCOLUMNW answers FALSE past the last column: the text stays empty.
    DWORD_PTR ok = 0;
    auto* remote_text = reinterpret_cast<wchar_t*>(block.bytes() + sizeof col);
    col.pszText = remote_text;
    col.cchTextMax = kTextChars;
    if (!::WriteProcessMemory(process, block.get(), &col, sizeof col, nullptr)) break;
    if (!::SendMessageTimeoutW(list, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(block.get()), SMTO_ABORTIFHUNG,
                               5000, &ok) ||
        !ok) {
      break;
    }
    wchar_t buf[kTextChars] = {};
    ::ReadProcessMemory(process, remote_text, buf, sizeof buf - sizeof(wchar_t), nullptr);
    out.columns.push_back(base::WideToUtf8(buf));
  }
  // For example, with 1500 rows and max_rows 1000, only rows 0 to 999 are read.
  const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < rows && r < max_rows; ++r) {
    std::vector<std::string> cells;
    // Each row has as many cells as there are columns, so a list view without columns gives empty
    // rows.
    for (size_t c = 0; c < out.columns.size(); ++c) {
      LVITEMW item{};
      item.iSubItem = static_cast<int>(c);
      auto text = SendForText(process, list, LVM_GETITEMTEXTW, r, item, &LVITEMW::pszText, &LVITEMW::cchTextMax,
                              block);
      // One failed cell abandons the whole read.
      if (!text) return base::Fail(text.error());
      cells.push_back(std::move(*text));
    }
    out.rows.push_back(std::move(cells));
  }
  // Searching from -1 starts at the first item and returns -1 when nothing is selected, which is
  // the value ListViewContents uses for no selection.
  out.selected = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return out;
}

HWND FindChildOf(HWND parent, std::wstring_view class_name) {
  std::pair<std::wstring_view, HWND> search{class_name, nullptr};
  ::EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
  return search.second;
}

void TypeInto(HWND edit, std::string_view text) {
  // An lParam of 1 means a repeat count of 1. Each UTF-16 unit is posted on its own, so a
  // character outside the BMP arrives as two WM_CHAR messages.
  for (wchar_t ch : base::Utf8ToWide(text)) ::PostMessageW(edit, WM_CHAR, ch, 1);
}

// The key-up lParam has a repeat count of 1 and sets bits 30 and 31, the previous-state and
// transition flags that a key release carries.
void PressKey(HWND control, UINT vk) {
  ::PostMessageW(control, WM_KEYDOWN, vk, 1);
  ::PostMessageW(control, WM_KEYUP, vk, 0xC0000001);
}

}  // namespace orvane::e2e::win32
