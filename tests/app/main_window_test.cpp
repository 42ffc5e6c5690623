// The real morvenko.exe under Wine, driven from outside. Drive D: is the
// run's scratch drive (tests/wine/session.sh).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/gui_driver.h"
#include "disc/clonecd_fixture.h"
#include "disc/nrg_fixture.h"

namespace {

// The caption of the main window and of every box Morvenko shows; FinishBox and the waits for a
// box match top-level dialogs on exactly this text.
const char kCaption[] = "Morvenko 1.01 by the Morvenko project";
// The folder each Morvenko is started in: a relative start argument resolves against it, and an
// empty target sends the tool there, as the Relative and EmptyTargetGivesNoFolder cases expect.
const char kWork[] = "D:\\work";

// Morvenko in a folder of its own, with the fake tool beside it or not.
std::string InstallApp(bool with_tool) {
  // Two separate folders, so a test that needs the tool missing can't find one copied there by
  // another test on the same scratch drive.
  std::string folder = with_tool ? "D:\\app" : "D:\\app-without-tool";
  fs::create_directories(folder);
  fs::create_directories(kWork);
  std::string exe = folder + "\\morvenko.exe";
  // FALSE as the last argument lets the copy replace an exe left by an earlier test; a failed copy
  // marks the test failed, but the path is still returned.
  EXPECT_TRUE(CopyFileA(WindowsPath(MORVENKO_EXE).c_str(), exe.c_str(), FALSE));
  if (with_tool) {
    // The fake tool goes in under the name bin2ISO.exe, the name every expected command line
    // starts with.
    EXPECT_TRUE(
        CopyFileA(WindowsPath(FAKE_TOOL_EXE).c_str(), (folder + "\\bin2ISO.exe").c_str(), FALSE));
  }
  return exe;
}

// Indexes of the controls, in creation order.
enum {
  // kControls below is indexed by these same values, so an entry moved here must move there too.
  kStatusLabel,
  kOptionLabel,
  kSourceLabel,
  kTargetLabel,
  kModeList,
  kSourceEdit,
  kSourceBrowse,
  kTargetEdit,
  kTargetBrowse,
  kConvertButton,
  kAboutButton,
  kCloseButton,
};

class MainWindowTest : public ::testing::Test {
 protected:
  // Each fixture test gets a fresh Morvenko with the tool beside it; if the start fails, the test
  // ends before its body runs.
  void SetUp() override { ASSERT_TRUE(app_.Start(InstallApp(true), kWork)); }

  HWND control(int index) { return app_.Control(index); }
  // The status line's text, asked of the window with a time limit.
  bool StatusText(std::string* text) {
    // Starts empty so that a request that fails or times out leaves text as "". The buffer caps
    // the read at 511 characters.
    char buffer[512] = "";
    DWORD_PTR ignored;
    // SendMessageTimeoutA returns zero when the window doesn't answer within 10 seconds, so a hung
    // window becomes false here instead of blocking the test.
    bool answered =
        SendMessageTimeoutA(control(kStatusLabel), WM_GETTEXT, sizeof buffer,
                            reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 10000, &ignored) != 0;
    *text = buffer;
    return answered;
  }
  // The box that ends a conversion, once it shows.
  HWND FinishBox() {
    // "#32770" is the class of standard dialog boxes; only those of this process with the app's
    // caption count, and the first one listed is taken.
    std::vector<HWND> boxes = TopWindowsOf(app_.process_id(), "#32770", kCaption);
    return boxes.empty() ? nullptr : boxes[0];
  }
  void SetText(int index, const std::string& text) {
    // Sent rather than posted: the text is in place when the call returns, so a Click that follows
    // sees it.
    SendMessageA(control(index), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Posted, so the test goes on while the button's handler runs, for example through a conversion
  // that ends in a modal box.
  void Click(int index) { PostMessageA(control(index), BM_CLICK, 0, 0); }

  Morvenko app_;
};

// One expected control: class, text, position in the main window, size and style bits. Only the
// bits inside each mask are compared, so other bits may vary.
struct ControlCase {
  const char* class_name;
  const char* text;
  // A width of 0 selects measuring: the expected size is then TextSize of the text plus one each
  // way, and the given height is not used.
  int x, y, width, height;  // a label's size is that of its text, plus one
  DWORD style_mask, style;
  DWORD ex_style_mask, ex_style;
};

// WS_TABSTOP is in the mask but in no expected label style, so a label that became a tab stop
// fails.
const DWORD kLabelStyle = SS_TYPEMASK | SS_NOPREFIX | WS_TABSTOP;
// Masking these bits means the source field must have none of them except ES_AUTOHSCROLL, and the
// target field only ES_READONLY and ES_AUTOHSCROLL.
const DWORD kEditStyle = ES_READONLY | ES_AUTOHSCROLL | ES_MULTILINE | WS_HSCROLL | WS_VSCROLL;
// Comparing BS_TYPEMASK against BS_PUSHBUTTON also rejects BS_DEFPUSHBUTTON, so no button may be
// the default one.
const DWORD kButtonStyle = BS_TYPEMASK;

// clang-format off
const ControlCase kControls[] = {
    {"Static", "", 8, 152, 0, 0, kLabelStyle, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0},
    {"Static", "Option", 25, 10, 0, 0, kLabelStyle, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0},
    {"Static", "SOURCE ISO", 8, 48, 0, 0, kLabelStyle, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0},
    {"Static", "Target:", 24, 72, 0, 0, kLabelStyle, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0},
    {"ComboBox", "Convert NRG (NERO IMAGE) to ISO", 65, 7, 305, 22, 0x3 | CBS_SORT, CBS_DROPDOWNLIST, 0, 0},
    {"Edit", "", 81, 44, 280, 22, kEditStyle, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE},
    {"Button", "...", 360, 45, 64, 22, kButtonStyle, BS_PUSHBUTTON, 0, 0},
    {"Edit", "", 81, 70, 280, 22, kEditStyle, ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE},
    {"Button", "...", 363, 72, 64, 22, kButtonStyle, BS_PUSHBUTTON, 0, 0},
    {"Button", "Convert", 64, 120, 64, 22, kButtonStyle, BS_PUSHBUTTON, 0, 0},
    {"Button", "About", 200, 120, 64, 22, kButtonStyle, BS_PUSHBUTTON, 0, 0},
    {"Button", "Close", 336, 120, 64, 22, kButtonStyle, BS_PUSHBUTTON, 0, 0},
};
// clang-format on

// The outer size of the window in this Wine prefix, and where centring
// puts it on the 1024 x 768 screen: (1024 - 457) / 2 and (768 - 201) / 2,
// rounded down.
const int kOuterWidth = 457, kOuterHeight = 201;
const int kCentredLeft = 283, kCentredTop = 283;

// Measures text in a 10-pixel MS Sans Serif on the screen's DC. The old font is selected back and
// the new one deleted so no GDI object is left per call; a failed measurement leaves the size at 0
// x 0.
SIZE TextSize(const char* text) {
  HFONT font = CreateFontA(10, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return size;
}

// Checks a fresh window against the constants and kControls, then saves a screenshot of it.
TEST_F(MainWindowTest, ShowsItsTwelveControlsCentred) {
  HWND main = app_.main();
  EXPECT_EQ(TextOf(main), kCaption);
  RECT client;
  GetClientRect(main, &client);
  // A 449 x 174 client area inside the 457 x 201 outer window: in this prefix the frame and title
  // bar add 8 pixels across and 27 down.
  EXPECT_EQ(client.right, 449);
  EXPECT_EQ(client.bottom, 174);

  // Centred on the 1024 x 768 screen: the outer window is the client area
  // plus the frame and the title bar.
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  // kCentredLeft and kCentredTop hold only for this screen, so any other size stops the test here
  // instead of reporting a wrong position.
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  RECT outer;
  GetWindowRect(main, &outer);
  EXPECT_EQ(outer.right - outer.left, kOuterWidth);
  EXPECT_EQ(outer.bottom - outer.top, kOuterHeight);
  EXPECT_EQ(outer.left, kCentredLeft);
  EXPECT_EQ(outer.top, kCentredTop);

  // Asserted so the loop below only runs when the count matches the twelve entries of kControls.
  ASSERT_EQ(ChildrenOf(main).size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const ControlCase& c = kControls[i];
    HWND window = control(i);
    // The trace names the control 1-based with its expected text, so a failure inside the loop
    // says which control it came from.
    SCOPED_TRACE(std::string("control ") + std::to_string(i + 1) + " '" + c.text + "'");
    EXPECT_EQ(ClassOf(window), c.class_name);
    EXPECT_EQ(TextOf(window), c.text);
    RECT rect = RectIn(window, main);
    EXPECT_EQ(rect.left, c.x);
    EXPECT_EQ(rect.top, c.y);
    SIZE expected = {c.width, c.height};
    // For example, a label whose text measures 30 x 13 is expected to be 31 x 14.
    if (c.width == 0) {
      expected = TextSize(c.text);
      expected.cx += 1;
      expected.cy += 1;
    }
    EXPECT_EQ(rect.right - rect.left, expected.cx);
    EXPECT_EQ(rect.bottom - rect.top, expected.cy);
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    DWORD ex_style = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    // The full style is printed in hex on failure, so the unexpected bits can be read off.
    EXPECT_EQ(style & c.style_mask, c.style) << std::hex << style;
    EXPECT_EQ(ex_style & c.ex_style_mask, c.ex_style) << std::hex << ex_style;
    EXPECT_TRUE(style & WS_VISIBLE);
  }

  HWND modes = control(kModeList);
  // Three modes, with the first selected at start; their order is checked next, which matters
  // because the combo's mask excludes CBS_SORT.
  EXPECT_EQ(SendMessageA(modes, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(modes, CB_GETCURSEL, 0, 0), 0);
  const char* items[] = {"Convert NRG (NERO IMAGE) to ISO", "Convert BIN (e.g from CDRWIN) TO ISO",
                         "Create a CUEFILE from BIN"};
  for (int i = 0; i < 3; ++i) {
    SendMessageA(modes, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    EXPECT_EQ(TextOf(modes), items[i]);
  }
  // Back to the first mode, so the window is left as it started.
  SendMessageA(modes, CB_SETCURSEL, 0, 0);
  RECT dropped = {};
  SendMessageA(modes, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  LRESULT item_height = SendMessageA(modes, CB_GETITEMHEIGHT, 0, 0);
  // The open list must be tall enough for all three items plus two pixels; otherwise an item would
  // need scrolling.
  EXPECT_GE(dropped.bottom - dropped.top, 3 * item_height + 2) << "the opened list hides items";

  EXPECT_EQ(app_.Focus(), modes);

  // Repainted and given 300 ms before the screenshot, so the saved picture shows finished
  // painting.
  RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(300);
  EXPECT_TRUE(SaveScreenshot(main, WindowsPath(SCREENSHOT_BMP)));
}

TEST_F(MainWindowTest, TypingChangesNoReadOnlyFieldAndTabMovesNothing) {
  HWND target = control(kTargetEdit);
  HWND source = control(kSourceEdit);
  // The target starts with text so that any change made to it would show.
  SetText(kTargetEdit, "D:\\cd\\");
  // An lParam of 1 is a repeat count of one. A typed key, Backspace and a paste must all leave the
  // read-only target as it was.
  PostMessageA(target, WM_CHAR, 'x', 1);
  PostMessageA(target, WM_KEYDOWN, VK_BACK, 1);
  PostMessageA(target, WM_CHAR, '\b', 1);
  PostMessageA(target, WM_PASTE, 0, 0);
  // A Tab keydown to the mode list and a tab character to the source field: focus must stay on the
  // mode list, and the source must take no tab.
  PostMessageA(control(kModeList), WM_KEYDOWN, VK_TAB, 1);
  PostMessageA(source, WM_CHAR, '\t', 1);
  PostMessageA(source, WM_CHAR, 'z', 1);  // taken after all the rest
  // Once the source reads exactly "z", the earlier messages have been handled too, so the checks
  // below don't race them; "z" alone also shows the tab inserted nothing.
  ASSERT_TRUE(WaitUntil([&] { return TextOf(source) == "z"; })) << TextOf(source);
  EXPECT_EQ(TextOf(target), "D:\\cd\\");
  EXPECT_EQ(app_.Focus(), control(kModeList));
}

// The NER5 footer of an image whose track data ends at `end`.
std::string Ner5Footer(uint64_t end) {
  // The literal holds NUL bytes, so its length of 12 is given explicitly. The end follows as eight
  // bytes, most significant first, for 20 bytes in all: 33,861,632 (0x204B000) adds 00 00 00 00 02
  // 04 B0 00.
  std::string footer("END!\0\0\0\x0cNER5", 12);
  // static_cast<char> keeps only the low 8 bits of each shifted value.
  for (int shift = 56; shift >= 0; shift -= 8) footer += static_cast<char>(end >> shift);
  return footer;
}

// A NER5 image with 32 blocks of track data, from 307,200 to 33,861,632.
const uint64_t kNrgDataEnd = 307200 + 32 * 1048576;
std::string NrgImage() {
  // The image runs 4096 bytes past the data end, and its last 20 bytes are overwritten by the
  // footer, so its size stays kNrgDataEnd + 4096.
  std::string image = PatternBytes(kNrgDataEnd + 4096);
  image.replace(image.size() - 20, 20, Ner5Footer(kNrgDataEnd));
  return image;
}

TEST_F(MainWindowTest, ConvertsTheNrgTypedIntoTheSourceField) {
  fs::create_directories("D:\\nrg");
  const std::string image = NrgImage();
  WriteBytes("D:\\nrg\\disc.nrg", image);
  // Removed first, so the comparison at the end reads what this run wrote.
  fs::remove("D:\\nrg\\disc.iso");
  SetText(kSourceEdit, "D:\\nrg\\disc.nrg");
  Click(kConvertButton);

  // The copy takes the messages sent to its window once a block, so asking
  // for the status text again and again sees the progress as it goes.
  std::vector<std::string> seen;
  HWND box = nullptr;
  bool answering = true;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::string text;
        // Once the window has failed to answer, the && skips StatusText from then on, text stays
        // empty and nothing more is recorded. Consecutive repeats are dropped, so seen holds each
        // distinct status in the order it showed.
        answering = answering && StatusText(&text);
        if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
        box = FinishBox();
        // The wait ends when the finish box shows or the window stops answering, with a limit of
        // 60 seconds.
        return box != nullptr || !answering;
      },
      60000, 0));
  ASSERT_TRUE(answering) << "the window stopped answering";
  // The box may have come up between a look at the status line and the next.
  std::string last_text;
  if (StatusText(&last_text) && !last_text.empty() && (seen.empty() || seen.back() != last_text)) {
    seen.push_back(last_text);
  }
  EXPECT_EQ(BoxText(box), "Finish");
  EXPECT_FALSE(BoxHasIcon(box));
  // At least one progress line plus the closing "finished.".
  ASSERT_GE(seen.size(), 2u) << "no progress was seen: " << ::testing::PrintToString(seen);
  EXPECT_EQ(seen.back(), "finished.");
  uint64_t last = 0;
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    unsigned long long copied = 0;
    // Every line before the last must be exactly "Copied N bytes": sscanf takes the number, and
    // rebuilding the text from it rejects anything sscanf would skip or ignore.
    ASSERT_EQ(std::sscanf(seen[i].c_str(), "Copied %llu bytes", &copied), 1) << seen[i];
    EXPECT_EQ(seen[i], "Copied " + std::to_string(copied) + " bytes");
    // The count is a position in the image: the data start at 307,200 plus whole 1 MiB blocks.
    // After the first block it reads "Copied 1355776 bytes" (307200 + 1048576).
    EXPECT_EQ((copied - 307200) % 1048576, 0u) << copied;
    EXPECT_GT(copied, last);
    last = copied;
  }
  // The ISO is exactly the track data, bytes 307,200 up to the data end (32 MiB), without the
  // footer or the 4096 bytes after the data. Inside EXPECT_TRUE, a mismatch prints no 32 MiB
  // strings.
  EXPECT_TRUE(ReadBytes("D:\\nrg\\disc.iso") == image.substr(307200, kNrgDataEnd - 307200));

  PressOk(box);
  // After OK, every dialog of the process must close, and the main window stays visible.
  EXPECT_TRUE(
      WaitUntil([&] { return TopWindowsOf(app_.process_id(), "#32770", nullptr).empty(); }));
  EXPECT_TRUE(IsWindowVisible(app_.main()));
}

// An image of audio tracks alone has nothing for an ISO: refused.
TEST_F(MainWindowTest, RefusesAnImageOfAudioTracksOnly) {
  NrgFixtureTrack audio;
  audio.audio = true;
  audio.sector_size = 2352;
  audio.sectors = AudioSectors(30, 1);
  audio.pregap = 0;
  fs::create_directories("D:\\nrg");
  const std::string refused =
      "The image holds audio tracks only; Morvenko makes ISO files of data tracks.";
  WriteBytes("D:\\nrg\\music.nrg", MakeNrg({NrgVersion::k2, {{audio, audio}}, false, true}).bytes);
  SetText(kSourceEdit, "D:\\nrg\\music.nrg");
  Click(kConvertButton);
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = FinishBox()) != nullptr; }, 60000));
  // The refusal shows the same text both in the box and on the status line.
  EXPECT_EQ(BoxText(box), refused);
  std::string status;
  EXPECT_TRUE(StatusText(&status));
  EXPECT_EQ(status, refused);
  PressOk(box);
  ASSERT_TRUE(WaitUntil([&] { return FinishBox() == nullptr; }));
  // No ISO is written for a refused image.
  EXPECT_FALSE(fs::exists("D:\\nrg\\music.iso"));
}

// Discs with file systems made by genisoimage (tests/disc/make_trees.sh),
// through the window: a CD-Extra disc, whose file system is moved down to
// the ISO's start, and two data sessions. bsdtar_check.sh then opens the
// ISOs left in window-trees/.
TEST_F(MainWindowTest, ConvertsDiscsOfSeveralSessions) {
  const char* trees = std::getenv("MORVENKO_TREES");
  // The test is skipped rather than failed when MORVENKO_TREES is not set.
  if (trees == nullptr) GTEST_SKIP() << "needs the trees of make_trees.sh (MORVENKO_TREES)";
  auto tree = [trees](const char* name) { return ReadBytes(std::string(trees) + "\\" + name); };
  auto data = [](Wrap wrap, const std::string& blocks, uint64_t pregap) {
    return FixtureTrack{wrap, blocks, pregap};
  };
  auto audio = [](uint64_t sectors) {
    return FixtureTrack{Wrap::kAudio, AudioSectors(sectors, sectors), 0};
  };
  const struct {
    const char* name;
    FixtureDisc disc;
    const char* status;
    const char* tree;
  } cases[] = {
      // The data session after audio of 600 and 1350 sectors: at 1950 + 11400.
      {"cd-extra",
       {{{audio(600), audio(1350)}, {data(Wrap::kMode2Form1Raw, tree("extra.iso"), 150)}}},
       "finished. 2 audio tracks left out.",
       "tree"},
      {"two-sessions",
       {{{data(Wrap::kMode1Raw, tree("first.iso"), 0)},
         {data(Wrap::kMode1Raw, tree("second.iso"), 150)}}},
       "finished.",
       "merged"},
  };
  for (const auto& c : cases) {
    const std::string folder = std::string("D:\\window-trees\\") + c.name + "\\";
    // Emptied first, so only this run's files are left in the folder for bsdtar_check.sh.
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteBytes(folder + "disc.nrg", MakeNrg(c.disc).bytes);
    SetText(kSourceEdit, folder + "disc.nrg");
    Click(kConvertButton);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FinishBox()) != nullptr; }, 60000)) << c.name;
    EXPECT_EQ(BoxText(box), "Finish");
    std::string status;
    EXPECT_TRUE(StatusText(&status));
    // The status counts the audio tracks not put in the ISO, as in the cd-extra case.
    EXPECT_EQ(status, c.status);
    PressOk(box);
    ASSERT_TRUE(WaitUntil([&] { return FinishBox() == nullptr; }));
    // The NRG is deleted and the expected tree's name written beside the ISO, leaving just the ISO
    // and expected-tree for bsdtar_check.sh.
    fs::remove(folder + "disc.nrg");
    WriteBytes(folder + "expected-tree", c.tree);
  }
}

// What a user may leave in the source field: nothing, or a path pasted
// with the quotes of Explorer's "Copy as path".
TEST_F(MainWindowTest, SourceFieldAsTypedOrPasted) {
  fs::create_directories("D:\\nrg\\my images");
  WriteBytes("D:\\nrg\\my images\\disc.nrg", NrgImage());
  // Removed first, so the size check at the end sees this run's ISO.
  fs::remove("D:\\nrg\\my images\\disc.iso");
  const struct {
    const char* source;
    const char* box_text;
  } cases[] = {
      {"", "No source image was given."},
      {"   ", "No source image was given."},
      {" \"D:\\nrg\\my images\\disc.nrg\"", "Finish"},
  };
  for (const auto& c : cases) {
    SetText(kSourceEdit, c.source);
    Click(kConvertButton);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FinishBox()) != nullptr; }, 60000)) << c.source;
    EXPECT_EQ(BoxText(box), c.box_text);
    // Errors come with an icon; the finish box has none.
    EXPECT_EQ(BoxHasIcon(box), std::string(c.box_text) != "Finish");
    PressOk(box);
    // Each box is closed and gone before the next case clicks, so FinishBox can't pick up the
    // previous one.
    ASSERT_TRUE(WaitUntil([&] { return FinishBox() == nullptr; }));
  }
  // Only the quoted path converted: 32 MiB, that is 33,554,432 bytes of track data.
  EXPECT_EQ(fs::file_size("D:\\nrg\\my images\\disc.iso"), kNrgDataEnd - 307200);
}

// A click that reaches the window while a copy runs: the copy lets messages
// sent from other processes through once a block.
TEST_F(MainWindowTest, AClickDuringACopyDoesNothing) {
  // 256 MiB of track data in a sparse image: a copy long enough to click into.
  const uint64_t end = 307200 + 256 * 1048576;
  const std::string image = "D:\\nrg\\long.nrg";
  fs::create_directories("D:\\nrg");
  fs::remove("D:\\nrg\\long.iso");
  WriteBytes(image, "");
  // The size is set without writing the data, so the unwritten bytes read as zeros for the track
  // data.
  fs::resize_file(image, end + 4096);
  {
    // Opened for reading and writing so the stream doesn't truncate the file it patches. The block
    // closes it before Morvenko opens the image.
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    // The footer is the file's last 20 bytes, as in NrgImage.
    out.seekp(static_cast<std::streamoff>(end + 4096 - 20));
    out << Ner5Footer(end);
  }
  SetText(kSourceEdit, image);
  Click(kConvertButton);
  std::string status;
  // The copy is under way once the status starts with "Copied ".
  ASSERT_TRUE(WaitUntil([&] { return StatusText(&status) && status.rfind("Copied ", 0) == 0; }));

  DWORD_PTR ignored;
  // Sent with a 5-second limit: it returns only if the copying window handles messages from this
  // process in the meantime.
  ASSERT_TRUE(
      SendMessageTimeoutA(control(kConvertButton), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored))
      << "the second click did not return";
  ASSERT_TRUE(StatusText(&status));
  // Still copying after the click returned, so the click landed during the copy, and it must have
  // brought up no box.
  EXPECT_EQ(status.rfind("Copied ", 0), 0u) << "the copy ended before the second click: " << status;
  EXPECT_EQ(FinishBox(), nullptr) << "a box while the copy runs";

  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = FinishBox()) != nullptr; }, 60000));
  EXPECT_EQ(BoxText(box), "Finish");
  ASSERT_TRUE(StatusText(&status));
  EXPECT_EQ(status, "finished.");
  // 268,435,456 bytes, that is 256 MiB: end minus 307,200.
  EXPECT_EQ(fs::file_size("D:\\nrg\\long.iso"), end - 307200);
  PressOk(box);
  EXPECT_TRUE(
      WaitUntil([&] { return TopWindowsOf(app_.process_id(), "#32770", nullptr).empty(); }));
  // A moment for a second box, from a second conversion started by the click, to come up before
  // checking that there is none.
  Sleep(300);
  EXPECT_EQ(FinishBox(), nullptr) << "a second box";
  // The 256 MiB files are removed to free the scratch drive.
  fs::remove(image);
  fs::remove("D:\\nrg\\long.iso");
}

// What the fake tool recorded, a line each: command line, folder, whether
// Morvenko's window showed, then the arguments.
std::vector<std::string> ToolLog(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  // A missing log gives an empty vector, which the callers report as the tool not having run.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One run of the fake tool: the mode index, the two field texts, the exit code the tool is told to
// return, and what its log and Morvenko's box must then show.
struct ToolCase {
  const char* name;
  int mode;
  const char* source;
  const char* target;
  // A string, because it goes into the MORVENKO_FAKE_TOOL_EXIT environment variable.
  const char* exit_code;
  const char* command_line;
  const char* folder;
  // The log lines from the fourth on.
  std::vector<std::string> args;
  const char* box_text;
};

// clang-format off
const ToolCase kToolCases[] = {
    {"BinToIso", 1, "D:\\cd\\disc.cue", "D:\\cd\\", "0",
     "bin2ISO.exe D:\\cd\\disc.cue D:\\cd\\", "D:\\cd", {"D:\\cd\\disc.cue", "D:\\cd\\"}, "Finish"},
    {"CueFromBin", 2, "D:\\cd\\disc.bin", "D:\\cd\\", "0",
     "bin2ISO.exe D:\\cd\\disc.cue -c D:\\cd\\", "D:\\cd", {"D:\\cd\\disc.cue", "-c", "D:\\cd\\"}, "Finish"},
    {"PathsWithSpaces", 1, "D:\\my cd\\disc.cue", "D:\\my cd\\", "0",
     "bin2ISO.exe \"D:\\my cd\\disc.cue\" \"D:\\my cd\\\\\"", "D:\\my cd", {"D:\\my cd\\disc.cue", "D:\\my cd\\"}, "Finish"},
    {"PathsPastedWithQuotes", 1, " \"D:\\my cd\\disc.cue\" ", "\"D:\\my cd\\\"", "0",
     "bin2ISO.exe \"D:\\my cd\\disc.cue\" \"D:\\my cd\\\\\"", "D:\\my cd", {"D:\\my cd\\disc.cue", "D:\\my cd\\"}, "Finish"},
    {"EmptyTargetGivesNoFolder", 1, "D:\\cd\\disc.cue", "", "0",
     "bin2ISO.exe D:\\cd\\disc.cue \"\"", kWork, {"D:\\cd\\disc.cue", ""}, "Finish"},
    {"FailingTool", 2, "D:\\cd\\disc.bin", "D:\\cd\\", "3",
     "bin2ISO.exe D:\\cd\\disc.cue -c D:\\cd\\", "D:\\cd", {"D:\\cd\\disc.cue", "-c", "D:\\cd\\"},
     "bin2ISO.exe ended with exit code 3."},
    {"NamesInAnyLanguage", 1, "D:\\ディスク\\ディスク.cue", "D:\\ディスク\\", "0",
     "bin2ISO.exe D:\\ディスク\\ディスク.cue D:\\ディスク\\", "D:\\ディスク", {"D:\\ディスク\\ディスク.cue", "D:\\ディスク\\"}, "Finish"},
};
// clang-format on

class ToolRunTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolRunTest, RunsTheToolWithTheFieldsAndWaits) {
  const ToolCase& c = GetParam();
  fs::create_directories("D:\\cd");
  fs::create_directories("D:\\my cd");
  CreateDirectoryA("D:\\ディスク", nullptr);  // std::filesystem would take the name for Latin-1
  const std::string log = std::string(kWork) + "\\tool.log";
  // The old log is removed so that lines from an earlier case can't pass for this run.
  fs::remove(log);
  // Set before Start, which is why this test starts its own Morvenko instead of using a fixture
  // started before them.
  SetEnvironmentVariableA("MORVENKO_FAKE_TOOL_LOG", log.c_str());
  SetEnvironmentVariableA("MORVENKO_FAKE_TOOL_EXIT", c.exit_code);
  Morvenko app;
  ASSERT_TRUE(app.Start(InstallApp(true), kWork));
  SendMessageA(app.Control(kModeList), CB_SETCURSEL, static_cast<WPARAM>(c.mode), 0);
  SendMessageA(app.Control(kSourceEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.source));
  SendMessageA(app.Control(kTargetEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.target));
  PostMessageA(app.Control(kConvertButton), BM_CLICK, 0, 0);

  HWND box = app.WaitForBox(kCaption);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(BoxText(box), c.box_text);
  EXPECT_EQ(BoxHasIcon(box), std::string(c.box_text) != "Finish");
  EXPECT_TRUE(IsWindowVisible(app.main()));
  std::vector<std::string> lines = ToolLog(log);
  ASSERT_GE(lines.size(), 3u) << "the tool did not run: " << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], c.command_line);
  EXPECT_EQ(lines[1], c.folder);
  // The tool ran while Morvenko's window was hidden, and the window must be visible again once the
  // box is up.
  EXPECT_EQ(lines[2], "hidden");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.args);
  PressOk(box);
  EXPECT_TRUE(WaitUntil([&] { return TopWindowsOf(app.process_id(), "#32770", nullptr).empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Modes, ToolRunTest, ::testing::ValuesIn(kToolCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ToolRunFailureTest, MissingToolIsReported) {
  Morvenko app;
  ASSERT_TRUE(app.Start(InstallApp(false), kWork));
  // The BIN mode, index 1, in a folder without bin2ISO.exe.
  SendMessageA(app.Control(kModeList), CB_SETCURSEL, 1, 0);
  SendMessageA(app.Control(kSourceEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("D:\\disc.cue"));
  PostMessageA(app.Control(kConvertButton), BM_CLICK, 0, 0);
  HWND box = app.WaitForBox(kCaption);
  ASSERT_NE(box, nullptr);
  const std::string prefix = "bin2ISO.exe could not be started: ";
  // The text starts with the fixed prefix and goes on for at least two more characters, the reason
  // the start failed.
  EXPECT_EQ(BoxText(box).rfind(prefix, 0), 0u) << BoxText(box);
  EXPECT_GT(BoxText(box).size(), prefix.size() + 1);
  EXPECT_TRUE(BoxHasIcon(box));
  PressOk(box);
}

TEST_F(MainWindowTest, AboutBoxesLeaveTheWindowUsable) {
  Click(kAboutButton);
  HWND box = app_.WaitForBox("Description");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(BoxText(box),
            "Morvenko can convert NERO and BIN ISO to standard ISO image\r\n"
            "bin2ISO.exe, placed beside Morvenko, does the BIN conversions.\r\n"
            "Help and source: see README.txt beside the program.");
  EXPECT_TRUE(BoxHasIcon(box));
  // The box has no owner and the main window stays enabled, so About can be clicked again while it
  // shows, and the second click must open a second box.
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
  EXPECT_TRUE(IsWindowEnabled(app_.main()));
  Click(kAboutButton);
  EXPECT_TRUE(WaitUntil(
      [&] { return TopWindowsOf(app_.process_id(), "#32770", "Description").size() == 2; }));
  // Both boxes are closed, after which no dialog of the process may remain.
  for (HWND each : TopWindowsOf(app_.process_id(), "#32770", "Description")) PressOk(each);
  EXPECT_TRUE(
      WaitUntil([&] { return TopWindowsOf(app_.process_id(), "#32770", nullptr).empty(); }));
}

// A named way of closing, given the main window and the Close button.
struct CloseCase {
  const char* name;
  void (*close)(HWND main, HWND close_button);
};

// The Alt+F4 entry's lParam is a repeat count of one with bit 29, the context code that marks Alt
// as held.
const CloseCase kCloseCases[] = {
    {"CloseButton", [](HWND, HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }},
    {"CloseMessage", [](HWND main, HWND) { PostMessageA(main, WM_CLOSE, 0, 0); }},
    {"SystemMenu", [](HWND main, HWND) { PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"AltF4", [](HWND main, HWND) { PostMessageA(main, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29)); }},
};

class CloseTest : public ::testing::TestWithParam<CloseCase> {};

// Every way of closing must end the process with exit code 0.
TEST_P(CloseTest, EndsTheProcessWithExitCodeZero) {
  Morvenko app;
  ASSERT_TRUE(app.Start(InstallApp(true), kWork));
  GetParam().close(app.main(), app.Control(kCloseButton));
  EXPECT_EQ(app.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllWays, CloseTest, ::testing::ValuesIn(kCloseCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A start argument and what the window must show: the mode index, the source, and the target,
// which is the source's folder with a trailing backslash. Extensions match in any case, unknown
// ones give mode 0, only the first argument is used, and a relative path resolves against D:\work.
struct StartCase {
  const char* name;
  const char* arguments;
  int mode;
  const char* source;
  const char* target;
};

// clang-format off
const StartCase kStartCases[] = {
    {"Nrg", "D:\\args\\disc.nrg", 0, "D:\\args\\disc.nrg", "D:\\args\\"},
    {"CueInCapitals", "D:\\args\\DISC.CUE", 1, "D:\\args\\DISC.CUE", "D:\\args\\"},
    {"Bin", "D:\\args\\disc.bin", 2, "D:\\args\\disc.bin", "D:\\args\\"},
    {"AlcoholDataFile", "D:\\args\\disc.MDF", 1, "D:\\args\\disc.MDF", "D:\\args\\"},
    {"OtherExtension", "D:\\args\\disc.iso", 0, "D:\\args\\disc.iso", "D:\\args\\"},
    {"QuotedWithSpaces", "\"D:\\my args\\my disc.cue\" D:\\ignored.bin", 1, "D:\\my args\\my disc.cue", "D:\\my args\\"},
    {"Relative", "sub\\disc.bin", 2, "D:\\work\\sub\\disc.bin", "D:\\work\\sub\\"},
};
// clang-format on

class StartTest : public ::testing::TestWithParam<StartCase> {};

// Started with an image, as a drop on the exe or "Open with" starts it: the
// window comes up as if the image had been chosen with the source chooser.
TEST_P(StartTest, TakesTheImageItWasStartedWith) {
  const StartCase& c = GetParam();
  Morvenko app;
  ASSERT_TRUE(app.Start(InstallApp(true), kWork, c.arguments));
  EXPECT_EQ(SendMessageA(app.Control(kModeList), CB_GETCURSEL, 0, 0), c.mode);
  EXPECT_EQ(TextOf(app.Control(kSourceEdit)), c.source);
  EXPECT_EQ(TextOf(app.Control(kTargetEdit)), c.target);
  // The status line stays empty and focus stays on the mode list.
  EXPECT_EQ(TextOf(app.Control(kStatusLabel)), "");
  EXPECT_EQ(app.Focus(), app.Control(kModeList));
}

// A CloneCD image opened with Morvenko: the BIN mode runs the real
// bin2ISO.exe on it, as on a CUE sheet.
TEST(OtherImagesTest, ACloneCdImageConvertsThroughTheBinMode) {
  // A folder of its own, with the real bin2ISO.exe in place of the fake tool.
  const std::string folder = "D:\\app-real";
  fs::create_directories(folder);
  ASSERT_TRUE(
      CopyFileA(WindowsPath(MORVENKO_EXE).c_str(), (folder + "\\morvenko.exe").c_str(), FALSE));
  ASSERT_TRUE(
      CopyFileA(WindowsPath(BIN2ISO_EXE).c_str(), (folder + "\\bin2ISO.exe").c_str(), FALSE));
  // Emptied so the output files read at the end are this run's.
  fs::remove_all("D:\\ccd");
  fs::create_directories("D:\\ccd");
  const std::string iso = MakeIso(40), samples = AudioSectors(30, 2);
  CloneCdImage image = MakeCloneCd({{{{Wrap::kMode1Raw, iso, 0}, {Wrap::kAudio, samples, 0}}}});
  WriteBytes("D:\\ccd\\disc.ccd", image.ccd);
  WriteBytes("D:\\ccd\\disc.img", image.img);
  Morvenko app;
  ASSERT_TRUE(app.Start(folder + "\\morvenko.exe", kWork, "D:\\ccd\\disc.ccd"));
  // A .ccd start selects the BIN mode, index 1.
  EXPECT_EQ(SendMessageA(app.Control(kModeList), CB_GETCURSEL, 0, 0), 1);
  PostMessageA(app.Control(kConvertButton), BM_CLICK, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<HWND> boxes = TopWindowsOf(app.process_id(), "#32770", kCaption);
        return (box = boxes.empty() ? nullptr : boxes[0]) != nullptr;
      },
      60000));
  EXPECT_EQ(BoxText(box), "Finish");
  PressOk(box);
  // The output is one file per track: the data track as an ISO equal to the one put in, and the
  // audio as a WAV whose samples follow a 44-byte header.
  EXPECT_TRUE(ReadBytes("D:\\ccd\\disc-01.iso") == iso);
  EXPECT_TRUE(ReadBytes("D:\\ccd\\disc-02.wav").substr(44) == samples);
}

INSTANTIATE_TEST_SUITE_P(Arguments, StartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A name that no Western code page holds: with the manifest it reaches the
// window whole, in the fields, in the conversion and in the name of the ISO.
// (The test exe has the manifest too; std::filesystem would take the names
// for Latin-1, so the folder is made with CreateDirectoryA.)
TEST(NamesTest, ConvertsAnImageNamedInAnyLanguage) {
  const std::string folder = "D:\\ディスク";
  const std::string image = NrgImage();
  CreateDirectoryA(folder.c_str(), nullptr);
  WriteBytes(folder + "\\ディスク.nrg", image);
  // Any ISO from an earlier run is deleted, so the check below reads this run's.
  DeleteFileA((folder + "\\ディスク.iso").c_str());
  Morvenko app;
  ASSERT_TRUE(app.Start(InstallApp(true), kWork, folder + "\\ディスク.nrg"));
  EXPECT_EQ(TextOf(app.Control(kSourceEdit)), folder + "\\ディスク.nrg");
  // The target is the image's folder with a trailing backslash.
  EXPECT_EQ(TextOf(app.Control(kTargetEdit)), folder + "\\");
  PostMessageA(app.Control(kConvertButton), BM_CLICK, 0, 0);
  std::vector<HWND> boxes;
  ASSERT_TRUE(WaitUntil(
      [&] { return !(boxes = TopWindowsOf(app.process_id(), "#32770", kCaption)).empty(); },
      60000));
  EXPECT_EQ(BoxText(boxes[0]), "Finish");
  EXPECT_EQ(TextOf(app.Control(kStatusLabel)), "finished.");
  // The ISO's name comes from the image's, so the Japanese name must survive the whole conversion
  // for this file to be found.
  EXPECT_TRUE(ReadBytes(folder + "\\ディスク.iso") == image.substr(307200, kNrgDataEnd - 307200));
  PressOk(boxes[0]);
}

// Sets a screen size for the life of one test; the registry's size after.
class ScreenSize {
 public:
  // Only the pixel size changes, as dmFields names just those two fields. With flags 0 the change
  // is made for now and not stored in the registry.
  ScreenSize(DWORD width, DWORD height) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    // False when the mode was refused; the test then stops on its ASSERT.
    changed_ = ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
  }
  // Also runs when an ASSERT ends the test early, since that returns from the test body and
  // destroys the local.
  ~ScreenSize() { ChangeDisplaySettingsA(nullptr, 0); }
  bool changed() const { return changed_; }

 private:
  bool changed_;
};

// A screen smaller than the window: it starts partly off the screen. The
// system keeps the window at most 12 pixels wider than this screen, so it
// is 332 x 201, at (320 - 332) / 2 and (200 - 201) / 2 rounded down.
const int kSmallScreenLeft = -6, kSmallScreenTop = -1;

// A screen smaller than the window: it starts partly off the screen.
TEST(SmallScreenTest, WindowStartsAtANegativeCoordinate) {
  // Declared before app, so app is destroyed first and the screen size is restored after it.
  ScreenSize screen(320, 200);
  ASSERT_TRUE(screen.changed());
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 200);
  Morvenko app;
  ASSERT_TRUE(app.Start(InstallApp(true), kWork));
  RECT outer;
  GetWindowRect(app.main(), &outer);
  EXPECT_EQ(outer.right - outer.left, 332);
  EXPECT_EQ(outer.bottom - outer.top, 201);
  EXPECT_EQ(outer.left, kSmallScreenLeft);
  EXPECT_EQ(outer.top, kSmallScreenTop);
}

}  // namespace
