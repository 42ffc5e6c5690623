// An owned GDI font, deleted exactly once, after the windows that use it.
#pragma once

#include <windows.h>

class Font {
 public:
  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // `cell_height` is the height of the character cell in pixels, internal
  // leading included (a positive lfHeight). False when no font was made.
  bool Create(const char* face, int cell_height);
  HFONT handle() const { return font_; }

 private:
  HFONT font_ = nullptr;
};
