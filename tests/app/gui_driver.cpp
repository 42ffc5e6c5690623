/*
 * Helpers for tests that drive a separate app process from outside. They find its visible
 * top-level windows by process, class and title, and read window texts and classes. A class wraps
 * the process: it starts it, waits for its main window, and ends it when destroyed. Controls are
 * looked up by the index they had when the main window first appeared. List and tree views in that
 * process are read through memory lent inside it, because their messages carry pointers that must
 * be valid there. Every wait goes through WaitUntil, so a missing window gives null or false after
 * its timeout rather than a hang.
 */
#include "app/gui_driver.h"

#include <commctrl.h>

#include <cstdio>

// Prefixes the drive and turns each slash into a backslash, so "/b/app.exe" becomes
// "Z:\b\app.exe".
std::string WindowsPath(const std::string& unix_path) {
  std::string path = "Z:" + unix_path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string TextOf(HWND window) {
  // Text longer than 4095 characters comes back cut, since WM_GETTEXT stops at the buffer size and
  // keeps room for the NUL.
  char text[4096] = "";
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

std::string ClassOf(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

RECT RectIn(HWND window, HWND parent) {
  RECT rect;
  GetWindowRect(window, &rect);
  // A RECT is two POINTs, so mapping 2 points converts both corners from screen to parent client
  // coordinates at once.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  // The lambda has no captures, so it converts to the callback pointer; the vector reaches it
  // through the LPARAM.
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM found) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

namespace {

struct WindowQuery {
  DWORD process_id;
  const char* class_name;
  const char* title;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM lparam) {
  auto* query = reinterpret_cast<WindowQuery*>(lparam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Only visible windows of the wanted process match; class and title are compared only when
  // given.
  if (owner == query->process_id && IsWindowVisible(window) &&
      (query->class_name == nullptr || ClassOf(window) == query->class_name) &&
      (query->title == nullptr || TextOf(window) == query->title)) {
    query->found.push_back(window);
  }
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindowsOf(DWORD process_id, const char* class_name, const char* title) {
  WindowQuery query = {process_id, class_name, title, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

Morvenko::~Morvenko() {
  if (process_.hProcess == nullptr) return;
  // Only a process still running is killed, with exit code 255; the wait of up to 5 s lets it end
  // before its handles close.
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 255);
    WaitForSingleObject(process_.hProcess, 5000);
  }
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
}

bool Morvenko::Start(const std::string& exe, const std::string& folder,
                     const std::string& arguments) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // The exe is quoted so a path with spaces stays one argument; CreateProcessA may write into the
  // command line, hence the mutable string buffer.
  std::string command_line = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
  if (!CreateProcessA(exe.c_str(), &command_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process_)) {
    return false;
  }
  WaitUntil([this] {
    std::vector<HWND> windows = TopWindowsOf(process_.dwProcessId, "MorvenkoMainForm", nullptr);
    main_ = windows.empty() ? nullptr : windows[0];
    return main_ != nullptr;
  });
  // Controls are captured once, here, so windows the app creates later are not in the list Control
  // indexes.
  if (main_ != nullptr) controls_ = ChildrenOf(main_);
  return main_ != nullptr;
}

HWND Morvenko::Focus() const {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  // Null when the thread's GUI state cannot be read.
  return GetGUIThreadInfo(process_.dwThreadId, &info) ? info.hwndFocus : nullptr;
}

HWND Morvenko::WaitForBox(const char* title) const {
  HWND box = nullptr;
  WaitUntil([&] {
    // Takes the first dialog-class window of the process; with a null title, any such window
    // counts.
    std::vector<HWND> boxes = TopWindowsOf(process_.dwProcessId, "#32770", title);
    box = boxes.empty() ? nullptr : boxes[0];
    return box != nullptr;
  });
  return box;
}

long Morvenko::WaitForExit(DWORD timeout_ms) const {
  // -1 also covers a failed wait, not only a timeout.
  if (WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return static_cast<long>(code);
}

// The ids that MessageBox gives its text and its icon.
const int kBoxTextId = 0xFFFF;
const int kBoxIconId = 0x0440;

std::string BoxText(HWND box) { return TextOf(GetDlgItem(box, kBoxTextId)); }

bool BoxHasIcon(HWND box) {
  HWND icon = GetDlgItem(box, kBoxIconId);
  return icon != nullptr && IsWindowVisible(icon) && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
}

void PressOk(HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); }

bool SaveScreenshot(HWND window, const std::string& path) {
  RECT rect;
  GetWindowRect(window, &rect);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A positive height makes a bottom-up DIB, the row order a BMP file stores, so the bits are
  // written as they are.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // Flushes GDI so the blit has reached the DIB's bits before they are written.
  GdiFlush();
  // BMP rows are padded to 4 bytes: a width of 5 gives 15 bytes, and (15 + 3) & ~3 = 16.
  DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + row * static_cast<DWORD>(height);
  FILE* out = std::fopen(path.c_str(), "wb");
  bool saved = out != nullptr && std::fwrite(&file, sizeof file, 1, out) == 1 &&
               std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
               std::fwrite(bits, row * static_cast<DWORD>(height), 1, out) == 1;
  if (out != nullptr) std::fclose(out);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return saved;
}

namespace {

// Memory in another process for a message whose lParam is a pointer there.
class RemoteMemory {
 public:
  // The memory is committed in the other process, because the list and tree messages are handled
  // there and take pointers into its address space.
  RemoteMemory(HANDLE process, size_t size)
      : process_(process),
        address_(static_cast<char*>(
            VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE))) {}
  ~RemoteMemory() {
    if (address_ != nullptr) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  char* at(size_t offset) const { return address_ + offset; }
  bool Write(size_t offset, const void* data, size_t size) const {
    return WriteProcessMemory(process_, at(offset), data, size, nullptr) != 0;
  }
  bool Read(size_t offset, void* data, size_t size) const {
    return ReadProcessMemory(process_, at(offset), data, size, nullptr) != 0;
  }

 private:
  HANDLE process_;
  char* address_;
};

// The item struct goes at offset 0 and its text buffer at offset 1024, in one allocation of 2048
// bytes.
const size_t kTextOffset = 1024;
const int kTextSize = 1024;

}  // namespace

std::vector<std::string> ListViewTexts(HANDLE process, HWND list) {
  std::vector<std::string> texts;
  RemoteMemory memory(process, kTextOffset + kTextSize);
  auto count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    LVITEMA item = {};
    item.iSubItem = 0;
    item.pszText = memory.at(kTextOffset);
    item.cchTextMax = kTextSize;
    char text[kTextSize] = "";
    // Items whose write, message or read fails are skipped, so the result can hold fewer texts
    // than the list has items.
    if (memory.Write(0, &item, sizeof item) &&
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(memory.at(0))) >= 0 &&
        memory.Read(kTextOffset, text, sizeof text - 1)) {
      texts.push_back(text);
    }
  }
  return texts;
}

std::string TreeViewSelection(HANDLE process, HWND tree) {
  auto selected = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  // An empty string stands for both no selection and a failed read.
  if (selected == nullptr) return "";
  RemoteMemory memory(process, kTextOffset + kTextSize);
  TVITEMA item = {};
  item.mask = TVIF_TEXT;
  item.hItem = selected;
  item.pszText = memory.at(kTextOffset);
  item.cchTextMax = kTextSize;
  char text[kTextSize] = "";
  if (!memory.Write(0, &item, sizeof item) ||
      !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(memory.at(0))) ||
      !memory.Read(kTextOffset, text, sizeof text - 1)) {
    return "";
  }
  return text;
}
