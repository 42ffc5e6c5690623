/*
 * Implements the file operations of platform/file.h on Win32, keeping each open file's HANDLE in
 * the intptr_t handle_ that Close resets to kNoHandle. Paths pass IsWholePath in most entry
 * points, and OpenForReading and CreateNew also refuse device names through NamesDevice before
 * calling CreateFileA. Failures are told through the thread's last-error code; IsSameFile and
 * FolderIdentity save it around CloseHandle, so that SystemErrorText and DiskIsFull, called
 * straight after, still see the failing call's code. CopyFrom sends every step through the buffer,
 * since no copy in the kernel is used here.
 */
#include "platform/file.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace {

// Turns the stored intptr_t back into the HANDLE it was made from; kNoHandle (-1) maps to
// INVALID_HANDLE_VALUE.
HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ReadFile and WriteFile take 32-bit counts.
DWORD AsCount(size_t count) { return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(count); }

// Gives the volume serial number and the file index that IsSameFile and FileIdentity compare; on
// failure the last error stays set.
bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileInformationByHandle(file, info) != 0;
}

}  // namespace

namespace {

// The system would read a path only up to a NUL byte in it: refuse it.
bool IsWholePath(const std::string& path) {
  if (path.find('\0') == std::string::npos) return true;
  // Sets the last error itself, so that SystemErrorText after a refused path reports an invalid
  // name rather than an earlier code.
  SetLastError(ERROR_INVALID_NAME);
  return false;
}

// Whether the path's last name is one that Windows keeps for a device in
// every folder: CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any
// case, with or without an extension ("nul.bin"), and with blanks before
// it. Opening one opens the device: the console, a printer, a port.
bool NamesDevice(const std::string& path) {
  // The last name starts after the last drive colon or either slash: "C:\\out\\nul.bin" gives
  // "nul.bin", and "COM1" without a separator is taken whole.
  const size_t last = path.find_last_of(":\\/");
  const char* name = path.c_str() + (last == std::string::npos ? 0 : last + 1);
  // Only the part before the first dot counts, so "nul.bin" and "con.tar.gz" both give length 3.
  size_t length = std::strcspn(name, ".");
  while (length != 0 && name[length - 1] == ' ') --length;
  // Every kept name is three or four letters once trailing blanks are dropped: "NUL .txt" gives
  // "NUL " (4), trimmed to 3.
  if (length != 3 && length != 4) return false;
  // Four bytes are enough because length is at most 4 here; no terminator is needed, since memcmp
  // compares a fixed count.
  char upper[4];
  for (size_t i = 0; i < length; ++i) {
    // ASCII-only uppercasing, so "cOn" matches "CON"; other bytes pass unchanged.
    upper[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
  }
  if (length == 3) {
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
      if (std::memcmp(upper, device, 3) == 0) return true;
    }
    return false;
  }
  // Four letters match only COM or LPT followed by a digit 1 to 9: "lpt3.txt" matches, "COM0" does
  // not.
  return (std::memcmp(upper, "COM", 3) == 0 || std::memcmp(upper, "LPT", 3) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

File::Opened File::OpenForReading(const std::string& path) {
  // Closes first, so that a File used again for another path does not keep its earlier handle, and
  // a refusal below leaves it closed.
  Close();
  if (!IsWholePath(path)) return Opened::kFailed;
  // Attributes are read before any open, so a folder is told as kFolder without a CreateFileA
  // call; when they cannot be read, the open below decides and sets the error.
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Opened::kFolder;
  }
  // Not opened at all: the console, for one, may not open without one.
  if (NamesDevice(path)) return Opened::kNotAFile;
  // FILE_SHARE_READ only: other readers may open the file, but writers and deleters are refused
  // while this handle is open.
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Opened::kFailed;
  // Devices (NUL, CON, COM1) and pipes are no images.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Opened::kNotAFile;
  }
  // Only a disk file reaches handle_.
  handle_ = reinterpret_cast<intptr_t>(file);
  return Opened::kYes;
}

File::Created File::CreateNew(const std::string& path) {
  Close();
  if (!IsWholePath(path)) return Created::kFailed;
  // Refused before CreateFileA, so that no device is opened in place of a new file; the caller
  // sees kFailed with an invalid-name error.
  if (NamesDevice(path)) {
    SetLastError(ERROR_INVALID_NAME);
    return Created::kFailed;
  }
  // Without FILE_SHARE_DELETE: nobody can remove the file while it is open.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Either code counts as the name being taken, whatever holds it.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Created::kNameTaken;
    // Any other code is kFailed, with the last error still set for SystemErrorText.
    return error == ERROR_FILENAME_EXCED_RANGE ? Created::kNameTooLong : Created::kFailed;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  return Created::kYes;
}

// Nothing to take: the handle was opened without delete sharing, which already keeps others from
// deleting the file, so success needs only an open file.
bool File::Lock() { return IsOpen(); }

bool File::Size(uint64_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(AsHandle(handle_), &length)) return false;
  *size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

// An absolute position from the file's start; the new position is not asked back (nullptr).
bool File::SeekTo(uint64_t position) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(AsHandle(handle_), distance, nullptr, FILE_BEGIN) != 0;
}

// AsCount caps one call at 0x7FFFFFFF bytes, so a larger request delivers at most that and the
// caller reads again; at the end of the file got is 0.
bool File::Read(void* buffer, size_t count, size_t* delivered) {
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, AsCount(count), &got, nullptr)) return false;
  *delivered = got;
  return true;
}

// A position in OVERLAPPED reads there from a handle opened for plain,
// synchronous access.
bool File::ReadAt(uint64_t position, void* buffer, size_t count, size_t* delivered) {
  // Zeroed, so the event and the fields not set below stay empty.
  OVERLAPPED at = {};
  // The 64-bit position is split into 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh
  // 1.
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, AsCount(count), &got, &at)) {
    // A read at or past the end fails with ERROR_HANDLE_EOF; it becomes success with nothing
    // delivered, as pread gives on POSIX.
    if (GetLastError() != ERROR_HANDLE_EOF) return false;
    got = 0;
  }
  *delivered = got;
  return true;
}

bool File::Write(const void* data, size_t count) {
  const char* next = static_cast<const char*>(data);
  // Loops because each WriteFile takes at most AsCount's cap: 3 GiB goes as 0x7FFFFFFF bytes, then
  // the rest.
  while (count != 0) {
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), next, AsCount(count), &written, nullptr)) return false;
    // A call that succeeds yet writes nothing would loop forever; it is reported as a full disk,
    // so DiskIsFull answers true.
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    next += written;
    count -= written;
  }
  return true;
}

// WriteFileGather needs unbuffered, overlapped files: copy instead.
bool File::WritePieces(const unsigned char* first, size_t piece, size_t stride, size_t count,
                       unsigned char* scratch) {
  // Packs the pieces end to end: 3 pieces of 4 bytes at stride 16 fill scratch bytes 0 to 11, and
  // one Write sends all 12.
  for (size_t i = 0; i < count; ++i) memcpy(scratch + i * piece, first + i * stride, piece);
  return Write(scratch, count * piece);
}

// Sparse files need a control code and a file system that has them:
// zeros are written instead.
// Written out: a file made longer by SetEndOfFile holds what the system
// says is undefined until it is written.
bool File::WriteZeros(uint64_t count) {
  // Returns before allocating, so no empty buffer is asked for.
  if (count == 0) return true;
  // At most 1 MiB of zeros is held: 2.5 MiB goes as two full buffers and then 0.5 MiB.
  AlignedBuffer zeros(static_cast<size_t>(std::min<uint64_t>(count, 1 << 20)));
  // A failed allocation sets its own last error, so SystemErrorText has a reason.
  if (!zeros) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  std::memset(zeros.get(), 0, zeros.size());
  while (count != 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, zeros.size()));
    if (!Write(zeros.get(), piece)) return false;
    count -= piece;
  }
  return true;
}

// No copy in the kernel here: every step goes through the buffer.
File::Copied File::CopyFrom(File& source, uint64_t position, size_t count, CopyRun& run,
                            size_t* delivered) {
  // Marks the run buffered, so buffered() tells what happened; copied_by_system() stays 0 here.
  run.buffered_ = true;
  return CopyThrough(source, position, count, run.buffer_, delivered);
}

bool File::Close() {
  if (!IsOpen()) return true;
  HANDLE file = AsHandle(handle_);
  // handle_ is cleared before CloseHandle, so the destructor never closes the same handle again,
  // even when this close fails.
  handle_ = kNoHandle;
  return CloseHandle(file) != 0;
}

bool File::IsSameFile(const std::string& path, bool* same) const {
  BY_HANDLE_FILE_INFORMATION mine, other;
  if (!IdentityOf(AsHandle(handle_), &mine)) return false;
  // No access asked for: this open conflicts with no share mode, not even
  // with a file that someone holds open exclusively.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Only a missing file or folder counts as no file; any other failure, such as a refused open,
    // is returned as false.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
    *same = false;
    return true;
  }
  bool known = IdentityOf(file, &other);
  // Saved before CloseHandle can change it, and set again below so SystemErrorText describes the
  // failed query.
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!known) {
    SetLastError(error);
    return false;
  }
  *same = mine.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
          mine.nFileIndexHigh == other.nFileIndexHigh && mine.nFileIndexLow == other.nFileIndexLow;
  return true;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  // MOVEFILE_REPLACE_EXISTING lets the move take the place of a file named `to`.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  // Without flags the move fails when `to` exists.
  return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool RemoveUnusedFile(const std::string& path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Folders and reparse points (links among them) are refused before any delete; the size read
  // here is the one reported.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return false;
  }
  // A writer holds its file open without delete sharing: this then fails.
  if (!DeleteFileA(path.c_str())) return false;
  *size = uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
  return true;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder answers false even when it has the read-only attribute.
bool IsReadOnly(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FullPath(const std::string& path, std::string* full) {
  if (!IsWholePath(path)) return false;
  const char* name = path.empty() ? "." : path.c_str();
  // The first call, with no buffer, returns the size needed with its terminator; the second fills
  // the buffer and returns the length without it, e.g. 12 and then 11.
  DWORD length = GetFullPathNameA(name, 0, nullptr, nullptr);
  if (length == 0) return false;
  std::string buffer(length, '\0');
  length = GetFullPathNameA(name, length, &buffer[0], nullptr);
  // A second result that does not fit the buffer is taken as a failure.
  if (length == 0 || length >= buffer.size()) return false;
  buffer.resize(length);
  *full = buffer;
  return true;
}

bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  std::string pattern = folder.empty() ? std::string(".") : folder;
  // Adds a backslash unless the folder already ends with a separator or a drive colon: "out"
  // searches "out\\*", "C:" searches "C:*".
  if (pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((pattern + "*").c_str(), &found);
  // A folder that cannot be searched fails before names is cleared, leaving the caller's list as
  // it was.
  if (search == INVALID_HANDLE_VALUE) return false;
  names->clear();
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

bool NamesStartingWith(const std::string& folder, const std::string& prefix,
                       std::vector<std::string>* names) {
  std::string pattern = folder;
  // An empty folder stays empty, so the pattern is just the prefix and "*", looked for in the
  // current folder.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
      pattern.back() != ':') {
    pattern += '\\';
  }
  pattern += prefix + "*";
  names->clear();
  // Checked on the whole pattern, since both the folder and the prefix end up in it.
  if (!IsWholePath(pattern)) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  // No match is success with an empty list; any other error is a failure.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    // Names are kept as found, without the "." and ".." filter of ListFolder.
    names->push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

bool FolderIdentity(const std::string& folder, std::string* identity) {
  if (!IsWholePath(folder)) return false;
  // No access asked for, as in IsSameFile; a folder opens only with backup
  // semantics.
  HANDLE handle = CreateFileA(folder.empty() ? "." : folder.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Starts with MAX_PATH bytes and grows once when the final path is longer.
  std::string path(MAX_PATH, '\0');
  DWORD length = GetFinalPathNameByHandleA(handle, &path[0], static_cast<DWORD>(path.size()), 0);
  if (length >= path.size()) {  // too small: the length needed, its terminator included
    path.resize(length);
    length = GetFinalPathNameByHandleA(handle, &path[0], static_cast<DWORD>(path.size()), 0);
  }
  // Saved before CloseHandle, so the failure reported is the query's.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  // A failed call keeps its own error; a second result that still does not fit reports
  // ERROR_INSUFFICIENT_BUFFER.
  if (length == 0 || length >= path.size()) {
    SetLastError(length == 0 ? error : ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  // On success the length excludes the terminator, so resize drops it and the unused bytes.
  path.resize(length);
  *identity = path;
  return true;
}

bool FileIdentity(const std::string& path, std::string* identity) {
  if (!IsWholePath(path)) return false;
  // No access and every share mode, as in IsSameFile, so an open held exclusively elsewhere does
  // not block; backup semantics lets a folder open too.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // The volume serial and both halves of the file index become "volume:high:low", e.g. "5:0:42",
  // one text for every name or link of one file.
  const bool known = IdentityOf(file, &info);
  CloseHandle(file);
  if (!known) return false;
  *identity = DecimalText(info.dwVolumeSerialNumber) + ":" + DecimalText(info.nFileIndexHigh) +
              ":" + DecimalText(info.nFileIndexLow);
  return true;
}

std::vector<std::string> FilesMatching(const std::string& pattern) {
  std::vector<std::string> paths;
  // Without '*' or '?' the argument comes back unchanged, even when no such file exists.
  if (pattern.find_first_of("*?") == std::string::npos) return {pattern};
  const size_t name = pattern.find_last_of(":\\/");
  // FindFirstFileA gives bare names, so the pattern's folder part, up to and including its last
  // separator or drive colon, is put back: "in\\*.iso" with "a.iso" gives "in\\a.iso".
  const std::string folder = name == std::string::npos ? "" : pattern.substr(0, name + 1);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  // No match gives an empty list, not the pattern.
  if (search == INVALID_HANDLE_VALUE) return paths;
  do {
    std::string each = found.cFileName;
    if (each != "." && each != "..") paths.push_back(folder + each);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Every path shares the folder part, so sorting the whole paths by byte value orders them by
  // name, capitals before small letters.
  std::sort(paths.begin(), paths.end());
  return paths;
}

const bool kNamesIgnoreCase = true;
const char kPathSeparator = '\\';

// Absolute here means a drive colon in second place ("C:\\x", "C:x") or a leading slash or
// backslash ("\\x", "\\\\server\\share").
bool IsAbsolutePath(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') ||
         (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

bool DiskIsFull() {
  // Reads the last error of the call that just failed; Write sets ERROR_DISK_FULL itself when a
  // write stores nothing.
  const DWORD error = GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

std::string SystemErrorText() {
  // Read first, before the formatting call below can change it.
  DWORD error = GetLastError();
  char* text = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text, hence the pointer passed by
  // address and the LocalFree below.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // A code without a message text falls back to its number, e.g. "system error 1234".
  if (length == 0) return "system error " + DecimalText(error);
  std::string reason(text, length);
  LocalFree(text);
  return reason;
}
