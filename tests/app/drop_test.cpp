// Files dropped on the window, in this process: a real drag cannot be made
// under Xvfb, but the shell's drop message can, with a drop handle built as
// the shell builds it.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_form.h"

namespace {

// DROPFILES, then each name ended by a NUL, then one more NUL.
HDROP MakeDrop(const std::vector<std::string>& files) {
  std::string names;
  for (const std::string& file : files) names += file + '\0';
  names += '\0';
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = FALSE;
  names.copy(reinterpret_cast<char*>(drop + 1), names.size());
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

struct DropCase {
  const char* name;
  std::vector<std::string> files;
  bool busy;
  int mode;
  const char* source;
  const char* target;
  const char* status;
};

const DropCase kDropCases[] = {
    {"OneCue", {"D:\\cd\\disc.cue"}, false, 1, "D:\\cd\\disc.cue", "D:\\cd\\", ""},
    {"SeveralFiles",
     {"D:\\cd\\a.BIN", "D:\\cd\\b.nrg", "D:\\cd\\c.cue"},
     false,
     2,
     "D:\\cd\\a.BIN",
     "D:\\cd\\",
     "Only the first of the 3 files dropped was taken."},
    {"WhileAConversionRuns", {"D:\\cd\\disc.cue"}, true, 0, "", "", ""},
};

TEST(DropTest, TheFirstFileDroppedBecomesTheSource) {
  for (const DropCase& c : kDropCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MainForm> form = NewMainForm(nullptr);
    ASSERT_NE(form, nullptr);
    form->Busy = c.busy;
    SendMessageA(form->Form.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(c.files)), 0);
    EXPECT_EQ(static_cast<int>(SelectedMode(*form)), c.mode);
    EXPECT_EQ(form->SourceEdit.Text(), c.source);
    EXPECT_EQ(form->TargetEdit.Text(), c.target);
    EXPECT_EQ(form->StatusLabel.Text(), c.status);
  }
}

TEST(DropTest, TheWindowTakesDrops) {
  std::unique_ptr<MainForm> form = NewMainForm(nullptr);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(GetWindowLongA(form->Form.hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

}  // namespace
