// A single-line edit box with a sunken border whose text scrolls sideways.
#pragma once

#include "controls/control.h"

class EditBox : public Control {
 public:
  // A read-only box keeps its text selectable and copyable.
  bool Create(ControlArgs args, bool read_only);
};
