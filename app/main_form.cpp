#include "app/main_form.h"

#include <shellapi.h>

#include "app/tool_command.h"
#include "common/path.h"
#include "common/text.h"
#include "convert/window_conversion.h"
#include "platform/file.h"
#include "platform/process.h"

const char kCaption[] = "Morvenko 1.01 by the Morvenko project";

namespace {

const char kClassName[] = "MorvenkoMainForm";

enum ControlId {
  kStatusLabelId = 100,
  kOptionLabelId,
  kSourceLabelId,
  kTargetLabelId,
  kModeListId,
  kSourceEditId,
  kSourceBrowseId,
  kTargetEditId,
  kTargetBrowseId,
  kConvertButtonId,
  kAboutButtonId,
  kCloseButtonId,
};

void OnClick(MainForm& form, int id) {
  switch (id) {
    case kSourceBrowseId:
      SourceBrowseClick(form);
      break;
    case kTargetBrowseId:
      TargetBrowseClick(form);
      break;
    case kConvertButtonId:
      ConvertClick(form);
      break;
    case kAboutButtonId:
      AboutClick(form);
      break;
    case kCloseButtonId:
      CloseClick(form);
      break;
  }
}

// The first file dropped becomes the source, unless a conversion runs.
void OnDropFiles(MainForm& form, HDROP drop) {
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  std::string first;
  if (count != 0) {
    first.resize(DragQueryFileA(drop, 0, nullptr, 0) + 1);
    first.resize(DragQueryFileA(drop, 0, &first[0], static_cast<UINT>(first.size())));
  }
  DragFinish(drop);
  if (form.Busy || first.empty()) return;
  TakeSource(form, first);
  if (count > 1) {
    form.StatusLabel.SetText("Only the first of the " + DecimalText(count) +
                             " files dropped was taken.");
  }
}

LRESULT CALLBACK MainFormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MainForm* form = RecordOf<MainForm>(window, message, lparam);
  if (form == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        OnClick(*form, LOWORD(wparam));
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // A read-only edit box asks for the label colours; keep it white.
      if (reinterpret_cast<HWND>(lparam) == form->TargetEdit.hwnd()) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_DROPFILES:
      OnDropFiles(*form, reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) form->LastFocus = focus;
      }
      break;
    case WM_SETFOCUS:
      if (form->LastFocus != nullptr) SetFocus(form->LastFocus);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// In creation order. Labels get their size from their text.
bool CreateControls(MainForm& form) {
  auto at = [&form](int id, const char* text, int x, int y, int width = 0, int height = 0) {
    ControlArgs args;
    args.parent = form.Form.hwnd();
    args.text = text;
    args.x = x;
    args.y = y;
    args.width = width;
    args.height = height;
    args.id = id;
    args.font = form.WindowFont.handle();
    return args;
  };
  bool created = form.StatusLabel.Create(at(kStatusLabelId, "", 8, 152)) &&
                 form.OptionLabel.Create(at(kOptionLabelId, "Option", 25, 10)) &&
                 form.SourceLabel.Create(at(kSourceLabelId, "SOURCE ISO", 8, 48)) &&
                 form.TargetLabel.Create(at(kTargetLabelId, "Target:", 24, 72)) &&
                 form.ModeList.Create(at(kModeListId, "", 65, 7, 305, 22), 3) &&
                 form.SourceEdit.Create(at(kSourceEditId, "", 81, 44, 280, 22), false) &&
                 form.SourceBrowse.Create(at(kSourceBrowseId, "...", 360, 45, 64, 22)) &&
                 form.TargetEdit.Create(at(kTargetEditId, "", 81, 70, 280, 22), true) &&
                 form.TargetBrowse.Create(at(kTargetBrowseId, "...", 363, 72, 64, 22)) &&
                 form.ConvertButton.Create(at(kConvertButtonId, "Convert", 64, 120, 64, 22)) &&
                 form.AboutButton.Create(at(kAboutButtonId, "About", 200, 120, 64, 22)) &&
                 form.CloseButton.Create(at(kCloseButtonId, "Close", 336, 120, 64, 22));
  if (!created) return false;
  for (int mode = 0; mode < kModeCount; ++mode) {
    form.ModeList.AddItem(RowOf(static_cast<ConversionMode>(mode)).list_text);
  }
  form.ModeList.Select(static_cast<int>(ConversionMode::ModeNrgToIso));
  form.LastFocus = form.ModeList.hwnd();
  return true;
}

}  // namespace

std::unique_ptr<MainForm> NewMainForm(HWND parent) {
  // The window is top-level and centred on the screen whatever the parent.
  (void)parent;
  auto form = std::make_unique<MainForm>();
  bool built = form->Form.Create(kClassName, MainFormProc, kCaption, 364, 267, form.get());
  if (built) {
    form->Form.SetClientSize(449, 174);
    built = form->WindowFont.Create("MS Sans Serif", 10);
  }
  if (built) {
    form->OpenDialog.filter = "NERO NRG|*.nrg|CUE|*.cue|BIN|*.bin";
    built = CreateControls(*form);
  }
  if (!built) return nullptr;
  form->OpenDialog.owner = form->Form.hwnd();
  form->FolderDialog.owner = form->Form.hwnd();
  DragAcceptFiles(form->Form.hwnd(), TRUE);
  form->Form.CenterOnScreen();
  return form;
}

void RunMessageLoop(MainForm& form) {
  form.Form.Show();
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    // Tab moves no focus here, and an edit box takes no Tab character.
    if (message.message == WM_CHAR && message.wParam == '\t') continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

ConversionMode SelectedMode(const MainForm& form) {
  int selected = form.ModeList.Selected();
  return selected >= 0 && selected < kModeCount ? static_cast<ConversionMode>(selected)
                                                : ConversionMode::ModeNrgToIso;
}

namespace {

void ShowSource(MainForm& form, const std::string& path) {
  form.SourceEdit.SetText(path);
  form.TargetEdit.SetText(FolderOf(path));
}

}  // namespace

void TakeSource(MainForm& form, const std::string& path) {
  std::string full;
  if (!FullPath(path, &full)) full = path;
  form.ModeList.Select(static_cast<int>(ModeForPath(full)));
  form.OpenDialog.file_name = full;
  ShowSource(form, full);
}

void SourceBrowseClick(MainForm& form) {
  form.OpenDialog.filter = ChooserFilter(SelectedMode(form));
  if (form.OpenDialog.Run()) ShowSource(form, form.OpenDialog.file_name);
}

void TargetBrowseClick(MainForm& form) {
  if (form.SourceEdit.Text().empty()) return;
  form.FolderDialog.initial_folder = InitialFolderFor(form.TargetEdit.Text());
  if (form.FolderDialog.Run()) form.TargetEdit.SetText(form.FolderDialog.chosen);
}

namespace {

// Shows each status text at once. The copy runs on the window thread, so
// the label is repainted here, and the system is shown once a block that
// the thread is alive (PM_NOREMOVE takes no message from the queue), so it
// does not turn the window into a "Not Responding" ghost. Messages sent
// from other threads are delivered meanwhile.
class StatusLabelSink : public StatusSink {
 public:
  explicit StatusLabelSink(Label& label) : label_(label) {}
  void ShowStatus(const std::string& text) override {
    label_.SetText(text);
    UpdateWindow(label_.hwnd());
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  }

 private:
  Label& label_;
};

// The NRG extraction, with the status line showing its progress; what went
// wrong, or the empty text.
std::string ConvertNrgToIso(MainForm& form, const std::string& source) {
  StatusLabelSink status(form.StatusLabel);
  WindowOutcome outcome = ConvertNrgInWindow(source, status);
  return outcome.succeeded ? "" : outcome.status;
}

// bin2ISO in a console window of its own, the main window hidden until it
// ends; what went wrong, or the empty text.
std::string RunTool(MainForm& form, ConversionMode mode, const std::string& source,
                    const std::string& target) {
  std::string command_line = ToolCommandLine(RowOf(mode).tool_arguments(source, target));
  form.Form.Hide();
  ProcessRun run = RunAndWait(command_line, target);
  form.Form.ShowInFront();
  return ToolFailure(run);
}

}  // namespace

void ConvertClick(MainForm& form) {
  // The NRG copy lets messages sent from other threads through, and a click
  // can arrive that way: it must not start a second conversion or show a
  // box while the first one runs.
  if (form.Busy) return;
  form.Busy = true;
  ConversionMode mode = SelectedMode(form);
  // Paths pasted with Explorer's "Copy as path" come in quotes.
  const std::string source = TrimmedPath(form.SourceEdit.Text());
  const std::string target = TrimmedPath(form.TargetEdit.Text());
  std::string failure = "No source image was given.";
  if (!source.empty()) {
    failure = mode == ConversionMode::ModeNrgToIso ? ConvertNrgToIso(form, source)
                                                   : RunTool(form, mode, source, target);
  }
  UINT type = MB_OK | MB_SETFOREGROUND | (failure.empty() ? 0 : MB_ICONERROR);
  MessageBoxA(form.Form.hwnd(), failure.empty() ? "Finish" : failure.c_str(), kCaption, type);
  form.Busy = false;
}

void AboutClick(MainForm&) {
  // No owner: the main window stays usable while the box is open.
  MessageBoxA(nullptr,
              "Morvenko can convert NERO and BIN ISO to standard ISO image\r\n"
              "bin2ISO.exe, placed beside Morvenko, does the BIN conversions.\r\n"
              "Help and source: see README.txt beside the program.",
              "Description", MB_OK | MB_ICONINFORMATION);
}

void CloseClick(MainForm& form) { PostMessageA(form.Form.hwnd(), WM_CLOSE, 0, 0); }
