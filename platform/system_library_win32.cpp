/*
 * Loads a DLL by a full path built from the system directory, keeps its handle until the object is
 * destroyed, and looks up functions in it by name, reporting each failure with the system's error
 * text.
 */
#include "platform/system_library.h"

#include <windows.h>

#include "common/text.h"
#include "platform/file.h"

SystemLibrary::~SystemLibrary() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

bool SystemLibrary::Load(const std::string& name, const std::string& who_has_it,
                         std::string* error) {
  // A second Load after a success keeps the first module and reports success, even when asked for
  // a different name.
  if (module_ != nullptr) return true;
  std::string path(MAX_PATH, '\0');
  UINT length = GetSystemDirectoryA(&path[0], static_cast<UINT>(path.size()));
  // When the buffer is too small, GetSystemDirectoryA answers the size it needs, terminator
  // included, so one resize and a second call suffice.
  if (length >= path.size()) {
    path.resize(length);
    length = GetSystemDirectoryA(&path[0], static_cast<UINT>(path.size()));
  }
  HMODULE module = nullptr;
  // Zero means the call failed, and a length still not below the size means the second call was
  // too small as well; either way module stays null.
  if (length != 0 && length < path.size()) {
    path.resize(length);
    module = LoadLibraryA((path + "\\" + name).c_str());
  }
  if (module == nullptr) {
    *error = WithReason("cannot load " + name + ", which " + who_has_it, SystemErrorText());
    return false;
  }
  name_ = name;
  module_ = module;
  return true;
}

SystemLibrary::AnyFunction SystemLibrary::Address(const char* name, std::string* error) const {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(module_), name);
  if (address == nullptr) {
    *error = WithReason(name_ + " has no " + name, SystemErrorText());
    return nullptr;
  }
  return reinterpret_cast<AnyFunction>(address);
}
