/*
 * Registers and creates a top-level window whose procedure receives a caller's record, then sizes,
 * centres, shows and destroys it. Create must come first; the other methods act on hwnd_, which
 * Destroy resets to nullptr.
 */
#include "controls/top_window.h"

namespace {

// Shared by creation and SetClientSize, so the computed frame matches the real one.
const DWORD kStyle = WS_OVERLAPPEDWINDOW;

// Division rounded down, also for a negative dividend.
int FloorHalf(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

}  // namespace

bool TopWindow::Create(const char* class_name, WNDPROC procedure, const char* caption, int x, int y,
                       void* record) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window_class.lpszClassName = class_name;
  // A class registered by an earlier Create is reused, so more windows of it can be made.
  if (!RegisterClassExA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }
  hwnd_ = CreateWindowExA(0, class_name, caption, kStyle, x, y, CW_USEDEFAULT, CW_USEDEFAULT,
                          nullptr, nullptr, instance, record);
  return hwnd_ != nullptr;
}

void TopWindow::SetClientSize(int width, int height) const {
  RECT outer = {0, 0, width, height};
  AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TopWindow::CenterOnScreen() const {
  RECT outer;
  GetWindowRect(hwnd_, &outer);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  // A window 3 pixels wider than the screen gets x = -2, rounded down, not -1.
  SetWindowPos(hwnd_, nullptr, FloorHalf(GetSystemMetrics(SM_CXSCREEN) - width),
               FloorHalf(GetSystemMetrics(SM_CYSCREEN) - height), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TopWindow::ShowInFront() const {
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  if (IsWindowEnabled(hwnd_)) SetFocus(hwnd_);
}

void TopWindow::Destroy() {
  if (hwnd_ == nullptr || !IsWindow(hwnd_)) return;
  // Cleared first, so messages sent during DestroyWindow find no record and go to DefWindowProcA.
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}
