// The few file operations the converters need, on Win32 (file_win32.cpp) or
// POSIX (file_posix.cpp). Sizes and positions are 64-bit. A call that fails
// returns false; SystemErrorText() called straight after it tells why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/aligned_buffer.h"

// One run of bytes copied unchanged from a file into another, step by step
// (File::CopyFrom). On Linux the kernel copies them (copy_file_range), and
// a file system that can (XFS made with reflink, Btrfs) shares the blocks
// rather than copying them, so that a long step costs hardly more than a
// short one. Where the system refuses that for the two files (another file
// system, a kernel without the call), that step and the rest of the run go
// through `buffer` instead, a buffer's worth at a time, quietly, as every
// step does on Windows.
class CopyRun {
 public:
  // `buffer` must hold at least one byte.
  explicit CopyRun(AlignedBuffer& buffer) : buffer_(buffer) {}
  CopyRun(const CopyRun&) = delete;
  CopyRun& operator=(const CopyRun&) = delete;

  // Whether the rest of the run goes through the buffer.
  bool buffered() const { return buffered_; }
  // Sends the rest of the run through the buffer, as on Windows.
  void UseBuffer() { buffered_ = true; }
  // How many of the run's bytes the system copied itself.
  uint64_t copied_by_system() const { return copied_by_system_; }

 private:
  friend class File;
  AlignedBuffer& buffer_;
  bool buffered_ = false;
  uint64_t copied_by_system_ = 0;
};

class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  enum class Opened { kYes, kFailed, kFolder, kNotAFile };
  // Opens an existing regular file for reading. Others may read it
  // meanwhile, but nobody may write or delete it. A folder, a device or a
  // pipe is refused at once, without waiting for a writer, and so is a name
  // that Windows keeps for a device in every folder (CON, NUL, COM1.bin);
  // kFailed comes with SystemErrorText().
  Opened OpenForReading(const std::string& path);

  enum class Created { kYes, kFailed, kNameTaken, kNameTooLong };
  // Creates a file for writing that must not exist yet, so that nothing is
  // ever overwritten by accident. Others may read it meanwhile, but nobody
  // may delete it. kNameTaken whatever holds the name (a file, a folder, a
  // link to nowhere); kFailed comes with SystemErrorText(), also for a name
  // that Windows keeps for a device.
  Created CreateNew(const std::string& path);

  // Takes this process's exclusive lock on the open file, waiting for it.
  // On Windows the open file already cannot be deleted by others; on POSIX
  // the lock is what tells RemoveUnusedFile that the file is in use.
  bool Lock();

  bool IsOpen() const { return handle_ != kNoHandle; }
  bool Size(uint64_t* size);
  bool SeekTo(uint64_t position);
  // Reads up to `count` bytes; `*delivered` is 0 at the end of the file.
  bool Read(void* buffer, size_t count, size_t* delivered);
  // Reads up to `count` bytes at `position`, in one call where the system
  // has one; the position for the next Read is then undefined.
  bool ReadAt(uint64_t position, void* buffer, size_t count, size_t* delivered);
  // Writes all `count` bytes or fails.
  bool Write(const void* data, size_t count);
  // Writes `count` pieces of `piece` bytes that lie `stride` bytes apart
  // from `first`, as one run. Where the system cannot gather them in one
  // call they are copied into `scratch` (room for all of them) first.
  bool WritePieces(const unsigned char* first, size_t piece, size_t stride, size_t count,
                   unsigned char* scratch);
  // Leaves `count` zero bytes at the current position: a hole, which costs
  // no disk, where the system makes one cheaply (POSIX); written zeros on
  // Windows.
  bool WriteZeros(uint64_t count);
  // Writes all `count` bytes at `position`; the position for the next
  // Write is then undefined.
  bool WriteAt(uint64_t position, const void* data, size_t count) {
    return SeekTo(position) && Write(data, count);
  }
  enum class Copied { kYes, kReadFailed, kWriteFailed, kInterrupted };
  // Copies `count` bytes of `source` from `position` on into this file at
  // its position, as one step of `run`; `*delivered` is less than `count`
  // only when the source ends first, or when the run is asked to end
  // (platform/interrupt.h): kInterrupted, looked for before each call into
  // the system, which a signal cuts short, and before each buffer's worth. A
  // failed read or write comes with SystemErrorText(), as for Read and
  // Write. The source's own position is left anywhere. For a source whose
  // bytes are its file's own: bytes that are decoded on the way are read
  // into a buffer and written.
  Copied CopyFrom(File& source, uint64_t position, size_t count, CopyRun& run, size_t* delivered);
  // Closes the file when open; false when the system reports a failure, such
  // as data of earlier writes that could not be stored.
  bool Close();

  // Whether `path` names this open file itself, by file identity (volume and
  // file index, or device and inode), whatever name, case or link it uses.
  // A path that names no file gives true with `*same` false.
  bool IsSameFile(const std::string& path, bool* same) const;

 private:
  // CopyFrom's steps through the buffer (file.cpp).
  Copied CopyThrough(File& source, uint64_t position, size_t count, AlignedBuffer& buffer,
                     size_t* delivered);

  static constexpr intptr_t kNoHandle = -1;  // INVALID_HANDLE_VALUE or fd -1
  intptr_t handle_ = kNoHandle;
};

// Renames `from` to `to`, replacing a file named `to` in one step.
bool RenameReplacing(const std::string& from, const std::string& to);
// Renames `from` to `to`, failing when a file named `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// Removes a regular file that no process holds open for writing (Windows)
// or locked (POSIX); false, with nothing removed, for one in use, a link or
// anything else. `*size` is the size of what was removed.
bool RemoveUnusedFile(const std::string& path, uint64_t* size);
bool FileExists(const std::string& path);
bool IsFolder(const std::string& path);
// Whether the file exists and is marked read-only: no write permission for
// anyone on POSIX, the read-only attribute on Windows.
bool IsReadOnly(const std::string& path);
// An existing file's or folder's path as the system resolves it from the
// current folder ("" is the current folder): absolute, without "." and ".."
// components, and on POSIX without links.
bool FullPath(const std::string& path, std::string* full);
// The names in a folder ("." for the empty text), without "." and "..".
bool ListFolder(const std::string& folder, std::vector<std::string>* names);
// The names in a folder ("" for the current one) that start with `prefix`,
// without regard to case where names ignore it, in one look at the folder
// (which on Windows picks them itself). Some may match only loosely (a
// short 8.3 name): the caller checks each.
bool NamesStartingWith(const std::string& folder, const std::string& prefix,
                       std::vector<std::string>* names);
// A text that is the same for two paths exactly when they lead to one
// folder, whatever links or names lead there: its device and inode on
// POSIX, its final path on Windows. False, with SystemErrorText(), when the
// folder cannot be looked at.
bool FolderIdentity(const std::string& folder, std::string* identity);
// The same for a file: its device and inode on POSIX, its volume and file
// index on Windows, so that two names (links, another case, a short name)
// of one file give one text. False for a path that names no file there.
bool FileIdentity(const std::string& path, std::string* identity);
// The paths that an argument with '*' or '?' in its last component names,
// by the order of their names: Windows leaves this to each program, while a
// POSIX shell has done it already (the argument comes back as it is).
std::vector<std::string> FilesMatching(const std::string& pattern);

// '\\' or '/': what this platform's paths are made with.
extern const char kPathSeparator;
// Whether the file systems of this platform take "A" and "a" for one name.
extern const bool kNamesIgnoreCase;
// Whether a path names its file without a folder to start from.
bool IsAbsolutePath(const std::string& path);

// The system's reason for the failure of the call that just failed.
std::string SystemErrorText();

// Why an input could not be opened (an Opened other than kYes, straight
// after the open): "X is a folder, not a file", "X is a device or a pipe,
// not a file", "cannot open X: <the system's reason>". `*missing_or_no_file`
// tells the input's own fault (a folder, a device or pipe, a file that is
// not there) from a file that is there and cannot be opened.
std::string WhyNotOpened(File::Opened opened, const std::string& path, bool* missing_or_no_file);
// Whether the call that just failed found the disk (or the user's quota)
// full.
bool DiskIsFull();
// The system's code for the failure of the call that just failed, and the
// same code set again: a failure met on one thread (a decoder's) is told by
// SystemErrorText() and DiskIsFull() on the thread that reports it.
uint32_t SystemErrorCode();
void SetSystemErrorCode(uint32_t code);
