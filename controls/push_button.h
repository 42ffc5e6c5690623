// A plain push button; never the default button.
#pragma once

#include "controls/control.h"

class PushButton : public Control {
 public:
  bool Create(ControlArgs args);
};
