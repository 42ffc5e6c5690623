/*
 * Creates an EDIT control with left-aligned text that scrolls sideways and a sunken client edge.
 */
#include "controls/edit_box.h"

bool EditBox::Create(ControlArgs args, bool read_only) {
  args.class_name = "EDIT";
  args.style |= ES_LEFT | ES_AUTOHSCROLL | (read_only ? ES_READONLY : 0);
  args.ex_style |= WS_EX_CLIENTEDGE;
  hwnd_ = CreateControl(args);
  return hwnd_ != nullptr;
}
