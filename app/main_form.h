// The program's one window, the record that holds it and its controls, and
// the handlers of its five buttons.
#pragma once

#include <memory>

#include "controls/drop_down_list.h"
#include "controls/edit_box.h"
#include "controls/file_open_dialog.h"
#include "controls/folder_browse_dialog.h"
#include "controls/font.h"
#include "controls/label.h"
#include "controls/push_button.h"
#include "controls/top_window.h"
#include "convert/conversion_mode.h"

extern const char kCaption[];

struct MainForm {
  // The window goes first, then the font its controls were drawn with.
  ~MainForm() { Form.Destroy(); }

  bool Busy = false;  // while a conversion runs, up to its closing box
  TopWindow Form;
  DropDownList ModeList;
  Label OptionLabel;
  Label SourceLabel;
  EditBox SourceEdit;
  PushButton SourceBrowse;
  FileOpenDialog OpenDialog;
  FolderBrowseDialog FolderDialog;
  Label TargetLabel;
  EditBox TargetEdit;  // read-only to the user
  PushButton TargetBrowse;
  PushButton ConvertButton;
  PushButton AboutButton;
  PushButton CloseButton;
  Label StatusLabel;

  Font WindowFont;
  HWND LastFocus = nullptr;  // where the focus goes back to
};

// Builds the record and its hidden, centred window; nullptr when the system
// could not create the window or one of its controls.
std::unique_ptr<MainForm> NewMainForm(HWND parent);

// Shows the window and dispatches messages until it has been closed.
void RunMessageLoop(MainForm& form);

// The mode selected in the mode list.
ConversionMode SelectedMode(const MainForm& form);

// Takes `path` as the source as if it had been chosen with the source
// chooser, in the mode that its extension names: for a start with a path
// and for files dropped on the window. A relative path is made full.
void TakeSource(MainForm& form, const std::string& path);

void SourceBrowseClick(MainForm& form);
void TargetBrowseClick(MainForm& form);
void ConvertClick(MainForm& form);
void AboutClick(MainForm& form);
void CloseClick(MainForm& form);
