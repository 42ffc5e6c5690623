#include "controls/label.h"

bool Label::Create(ControlArgs args) {
  args.class_name = "STATIC";
  args.style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX;
  hwnd_ = CreateControl(args);
  if (hwnd_ == nullptr) return false;
  FitText(args.text);
  return true;
}

void Label::SetText(const std::string& text) {
  Control::SetText(text);
  FitText(text);
}

// The status line gets a new text after every block of a copy, mostly of
// the same size: it is moved only when its size changes.
void Label::FitText(const std::string& text) {
  HDC dc = GetDC(hwnd_);
  if (dc == nullptr) return;
  HGDIOBJ old_font =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
  SIZE size = {};
  BOOL measured = GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old_font);
  ReleaseDC(hwnd_, dc);
  if (!measured || (size.cx + 1 == size_.cx && size.cy + 1 == size_.cy)) return;
  size_ = {size.cx + 1, size.cy + 1};
  SetWindowPos(hwnd_, nullptr, 0, 0, size_.cx, size_.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
