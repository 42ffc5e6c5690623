// Times morvenko.exe from outside, under Wine or on Windows:
//   window-bench start <morvenko.exe> [runs]
//     from the start of the process until its main window shows;
//   window-bench convert <morvenko.exe> <image.nrg> [runs]
//     one NRG conversion through the window: from the click on "Convert"
//     until the closing box shows.
// Prints the median and the fastest run in milliseconds. Each run ends the
// program through WM_CLOSE.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Search {
  DWORD process_id;
  const char* class_name;
  HWND found;
};

BOOL CALLBACK FindShown(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  if (owner == search->process_id && IsWindowVisible(window) &&
      std::string(name) == search->class_name) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The shown top-level window of the process with this class, looked for
// every `poll_ms`. Each look asks the window system about every window, so
// a conversion is watched less often than a start, to leave it the CPU.
HWND WaitForWindow(DWORD process_id, const char* class_name, double timeout_ms, DWORD poll_ms) {
  Search search = {process_id, class_name, nullptr};
  double start = Now();
  while (search.found == nullptr && Now() - start < timeout_ms) {
    EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(poll_ms);
  }
  return search.found;
}

// The main window's children in creation order.
std::vector<HWND> ControlsOf(HWND main) {
  std::vector<HWND> controls;
  for (HWND child = GetWindow(main, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    controls.push_back(child);
  }
  return controls;
}

// Milliseconds from the click on "Convert" to the closing box.
double TimeConversion(DWORD process_id, HWND main, const char* image) {
  const size_t kSourceEdit = 5, kConvertButton = 9;
  std::vector<HWND> controls = ControlsOf(main);
  if (controls.size() != 12) return -1;
  SendMessageA(controls[kSourceEdit], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(image));
  double start = Now();
  PostMessageA(controls[kConvertButton], BM_CLICK, 0, 0);
  HWND box = WaitForWindow(process_id, "#32770", 600000, 10);
  double elapsed = Now() - start;
  if (box == nullptr) return -1;
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  bool convert = what == "convert";
  if ((what != "start" && !convert) || argc < (convert ? 4 : 3)) {
    std::fprintf(stderr,
                 "usage: window-bench start <morvenko.exe> [runs]\n"
                 "       window-bench convert <morvenko.exe> <image.nrg> [runs]\n");
    return 1;
  }
  const char* exe = argv[2];
  int runs_argument = convert ? 4 : 3;
  int runs = argc > runs_argument ? std::atoi(argv[runs_argument]) : (convert ? 5 : 10);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command_line = std::string("\"") + exe + "\"";
    double start = Now();
    if (!CreateProcessA(exe, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      std::fprintf(stderr, "cannot start %s\n", exe);
      return 1;
    }
    HWND main = WaitForWindow(process.dwProcessId, "MorvenkoMainForm", 20000, 1);
    double elapsed = Now() - start;
    if (convert && main != nullptr) elapsed = TimeConversion(process.dwProcessId, main, argv[3]);
    if (main != nullptr) PostMessageA(main, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (main == nullptr || elapsed < 0) {
      std::fprintf(stderr, "run %d failed\n", run + 1);
      return 1;
    }
    times.push_back(elapsed);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.0f %.0f\n", times[times.size() / 2], times.front());
  return 0;
}
