/*
 * Owns one HFONT made by CreateFontA at normal weight with default settings, deleting it in the
 * destructor if one was made.
 */
#include "controls/font.h"

Font::~Font() {
  if (font_ != nullptr) DeleteObject(font_);
}

bool Font::Create(const char* face, int cell_height) {
  font_ = CreateFontA(cell_height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, face);
  return font_ != nullptr;
}
