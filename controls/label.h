// Static text on one line, '&' drawn as itself, sized to fit its text.
#pragma once

#include "controls/control.h"

class Label : public Control {
 public:
  bool Create(ControlArgs args);
  // Sets the text and sizes the label to it, one pixel wider and higher.
  void SetText(const std::string& text);

 private:
  void FitText(const std::string& text);

  SIZE size_ = {};  // as last fitted
};
