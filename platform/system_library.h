// A DLL of Windows that the exes load at run time rather than import
// (system_library_win32.cpp): bcrypt.dll and xmllite.dll are missing from
// older Windows, and an import of them would keep the exes from starting
// there at all. Used by the Windows variants only; POSIX has no such thing.
#pragma once

#include <string>

class SystemLibrary {
 public:
  SystemLibrary() = default;
  ~SystemLibrary();
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // Loads `name` ("bcrypt.dll") from the system folder, never from the
  // current or the exe's folder, where a planted DLL of that name could
  // lie. False, with "cannot load bcrypt.dll, which <who_has_it>: <the
  // system's reason>." in `*error`.
  bool Load(const std::string& name, const std::string& who_has_it, std::string* error);
  bool loaded() const { return module_ != nullptr; }

  // The library's function `name` as a `Function*`; false, with the reason,
  // when the library lacks it.
  template <typename Function>
  bool Find(const char* name, Function** function, std::string* error) const {
    AnyFunction address = Address(name, error);
    *function = reinterpret_cast<Function*>(address);
    return address != nullptr;
  }

 private:
  // Any function's address converts to and from this type without a warning.
  using AnyFunction = void (*)();
  AnyFunction Address(const char* name, std::string* error) const;

  std::string name_;
  void* module_ = nullptr;
};
