/*
 * Creates a push button, never the default one, from shared arguments.
 */
#include "controls/push_button.h"

bool PushButton::Create(ControlArgs args) {
  args.class_name = "BUTTON";
  args.style |= BS_PUSHBUTTON;
  hwnd_ = CreateControl(args);
  return hwnd_ != nullptr;
}
