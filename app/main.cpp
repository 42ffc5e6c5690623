#include <windows.h>
#include <objbase.h>

#include <cstdlib>

#include "app/main_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The folder dialog needs COM in a single-threaded apartment.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int exit_code = 0;
  if (std::unique_ptr<MainForm> form = NewMainForm(nullptr)) {
    // Started with an image (dropped on the exe, "Open with"): the first
    // argument as the C runtime splits the command line; the rest is ignored.
    if (__argc > 1) TakeSource(*form, __argv[1]);
    RunMessageLoop(*form);
  } else {
    MessageBoxA(nullptr, "Morvenko could not create its window.", kCaption, MB_OK | MB_ICONERROR);
    exit_code = 1;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exit_code;
}
