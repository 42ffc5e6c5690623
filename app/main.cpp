#include <windows.h>
#include <objbase.h>

#include "app/main_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The folder dialog needs COM in a single-threaded apartment.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int exit_code = 0;
  if (std::unique_ptr<MainForm> form = NewMainForm(nullptr)) {
    RunMessageLoop(*form);
  } else {
    MessageBoxA(nullptr, "Morvenko could not create its window.", kCaption, MB_OK | MB_ICONERROR);
    exit_code = 1;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exit_code;
}
