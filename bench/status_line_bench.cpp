// What the status line costs a block of a copy, under Wine or on Windows:
// a new "Copied N bytes" text, the repaint and the look at the message
// queue that the NRG copy does after every block, 1024 times, on our Label
// and on a bare static control. Prints the median over 5 rounds of each, in
// milliseconds a block: "label bare".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "controls/font.h"
#include "controls/label.h"

namespace {

const int kBlocks = 1024;

double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Milliseconds a block for `show`, given each block's text.
template <class Show>
double TimeBlocks(HWND label, Show show) {
  double start = Now();
  for (int block = 1; block <= kBlocks; ++block) {
    show("Copied " + DecimalText(307200 + uint64_t{1048576} * block) + " bytes");
    UpdateWindow(label);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  }
  return (Now() - start) / kBlocks;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  HWND parent = CreateWindowExA(0, "STATIC", "status line", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                100, 449, 174, nullptr, nullptr, nullptr, nullptr);
  Font font;
  if (parent == nullptr || !font.Create("MS Sans Serif", 10)) return 1;
  ControlArgs args;
  args.parent = parent;
  args.x = 8;
  args.y = 152;
  args.font = font.handle();
  Label label;
  args.id = 1;
  if (!label.Create(args)) return 1;
  args.y = 130;
  args.id = 2;
  args.class_name = "STATIC";
  args.style = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
  args.width = 200;
  args.height = 14;
  HWND bare = CreateControl(args);
  if (bare == nullptr) return 1;

  std::vector<double> ours, plain;
  for (int round = 0; round < 5; ++round) {
    ours.push_back(TimeBlocks(label.hwnd(), [&](const std::string& text) { label.SetText(text); }));
    plain.push_back(
        TimeBlocks(bare, [&](const std::string& text) { SetWindowTextA(bare, text.c_str()); }));
  }
  std::printf("%.3f %.3f\n", Median(ours), Median(plain));
  DestroyWindow(parent);
  return 0;
}
