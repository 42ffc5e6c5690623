#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "common/text.h"
#include "platform/interrupt.h"

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace {

// The system would read a path only up to a NUL byte in it: refuse it.
bool IsWholePath(const std::string& path) {
  if (path.find('\0') == std::string::npos) return true;
  errno = EINVAL;
  return false;
}

// How copy_file_range fails where write() would: said as they are. Any
// other failure is the system refusing to copy between these two files
// (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, EPERM in some sandboxes, ...) or one
// that may be the read's or the write's (EIO): the buffered copy then takes
// the step over, and tells a failed read from a failed write as always.
bool IsWriteFailure(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Whether the file ends at or before `position`, as far as fstat() knows.
bool EndsBy(int fd, uint64_t position) {
  struct stat info;
  return fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) <= position;
}

}  // namespace

File::Opened File::OpenForReading(const std::string& path) {
  Close();
  if (!IsWholePath(path)) return Opened::kFailed;
  // Non-blocking, so that a FIFO without a writer does not hold us up.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Opened::kFailed;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return Opened::kFailed;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return S_ISDIR(info.st_mode) ? Opened::kFolder : Opened::kNotAFile;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  return Opened::kYes;
}

File::Created File::CreateNew(const std::string& path) {
  Close();
  if (!IsWholePath(path)) return Created::kFailed;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return Created::kNameTaken;
    return errno == ENAMETOOLONG ? Created::kNameTooLong : Created::kFailed;
  }
  handle_ = fd;
  return Created::kYes;
}

bool File::Lock() {
  int locked;
  do {
    locked = flock(static_cast<int>(handle_), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

bool File::Size(uint64_t* size) {
  struct stat info;
  if (fstat(static_cast<int>(handle_), &info) != 0) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool File::SeekTo(uint64_t position) {
  return lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool File::Read(void* buffer, size_t count, size_t* delivered) {
  ssize_t got;
  do {
    got = read(static_cast<int>(handle_), buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  *delivered = static_cast<size_t>(got);
  return true;
}

bool File::ReadAt(uint64_t position, void* buffer, size_t count, size_t* delivered) {
  ssize_t got;
  do {
    got = pread(static_cast<int>(handle_), buffer, count, static_cast<off_t>(position));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  *delivered = static_cast<size_t>(got);
  return true;
}

bool File::Write(const void* data, size_t count) {
  const char* next = static_cast<const char*>(data);
  while (count != 0) {
    ssize_t written = write(static_cast<int>(handle_), next, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    next += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

bool File::WritePieces(const unsigned char* first, size_t piece, size_t stride, size_t count,
                       unsigned char*) {
  // writev() gathers the pieces without a copy; a short write finishes
  // piece by piece.
  const size_t kMostPieces = 512;
  iovec pieces[kMostPieces];
  while (count != 0) {
    size_t batch = count < kMostPieces ? count : kMostPieces;
    for (size_t i = 0; i < batch; ++i) {
      pieces[i].iov_base = const_cast<unsigned char*>(first + i * stride);
      pieces[i].iov_len = piece;
    }
    ssize_t written;
    do {
      written = writev(static_cast<int>(handle_), pieces, static_cast<int>(batch));
    } while (written < 0 && errno == EINTR);
    if (written < 0) return false;
    // Finish the pieces that writev() left whole or in part.
    auto written_bytes = static_cast<size_t>(written);
    for (size_t i = 0; i < batch; ++i) {
      size_t written_of_piece = written_bytes < piece ? written_bytes : piece;
      written_bytes -= written_of_piece;
      if (written_of_piece < piece &&
          !Write(first + i * stride + written_of_piece, piece - written_of_piece)) {
        return false;
      }
    }
    first += batch * stride;
    count -= batch;
  }
  return true;
}

bool File::WriteZeros(uint64_t count) {
  const int fd = static_cast<int>(handle_);
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  // Past the end, the file is made longer; a later write fills the hole.
  const auto end = static_cast<off_t>(static_cast<uint64_t>(position) + count);
  if (end > info.st_size && ftruncate(fd, end) != 0) return false;
  return lseek(fd, end, SEEK_SET) >= 0;
}

File::Copied File::CopyFrom(File& source, uint64_t position, size_t count, CopyRun& run,
                            size_t* delivered) {
  *delivered = 0;
  const int in = static_cast<int>(source.handle_);
  const int out = static_cast<int>(handle_);
  while (!run.buffered_ && *delivered < count) {
    // A signal that asks the run to end cuts a copy in the kernel short.
    if (Interrupted()) return Copied::kInterrupted;
    loff_t from = static_cast<loff_t>(position + *delivered);
    ssize_t copied = copy_file_range(in, &from, out, nullptr, count - *delivered, 0);
    if (copied > 0) {
      *delivered += static_cast<size_t>(copied);
      run.copied_by_system_ += static_cast<uint64_t>(copied);
    } else if (copied < 0 && errno == EINTR) {
      continue;
    } else if (copied < 0 && IsWriteFailure(errno)) {
      return Copied::kWriteFailed;
    } else if (copied == 0 && EndsBy(in, position + *delivered)) {
      return Copied::kYes;  // a short count only where the source really ended
    } else {
      run.buffered_ = true;
    }
  }
  size_t rest = 0;
  Copied result =
      CopyThrough(source, position + *delivered, count - *delivered, run.buffer_, &rest);
  *delivered += rest;
  return result;
}

bool File::Close() {
  if (!IsOpen()) return true;
  int fd = static_cast<int>(handle_);
  handle_ = kNoHandle;
  return close(fd) == 0;
}

bool File::IsSameFile(const std::string& path, bool* same) const {
  struct stat mine, other;
  if (fstat(static_cast<int>(handle_), &mine) != 0) return false;
  if (stat(path.c_str(), &other) != 0) {
    if (errno != ENOENT) return false;
    *same = false;
    return true;
  }
  *same = mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
  return true;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  // link() refuses an existing name; the rename is then the unlink.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  return unlink(from.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveUnusedFile(const std::string& path, uint64_t* size) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat open_info, named_info;
  // The lock is taken only when no writer holds it; the name must still be
  // the file locked, not one that a writer made since.
  bool removed = fstat(fd, &open_info) == 0 && S_ISREG(open_info.st_mode) &&
                 flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named_info) == 0 &&
                 named_info.st_dev == open_info.st_dev && named_info.st_ino == open_info.st_ino &&
                 unlink(path.c_str()) == 0;
  if (removed) *size = static_cast<uint64_t>(open_info.st_size);
  close(fd);
  return removed;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsReadOnly(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool FullPath(const std::string& path, std::string* full) {
  if (!IsWholePath(path)) return false;
  // As the kernel resolves it: ".." after a link leaves the link's target.
  char* resolved = realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  *full = resolved;
  free(resolved);
  return true;
}

bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  names->clear();
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  closedir(dir);
  return true;
}

// The names are compared as readdir() gives them: a large folder is looked
// at once per output, and copying each of its names would cost more than
// the look.
bool NamesStartingWith(const std::string& folder, const std::string& prefix,
                       std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
      names->push_back(entry->d_name);
    }
  }
  closedir(dir);
  return true;
}

bool FolderIdentity(const std::string& folder, std::string* identity) {
  struct stat info;
  if (!IsWholePath(folder) || stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
  *identity = DecimalText(info.st_dev) + ":" + DecimalText(info.st_ino);
  return true;
}

bool FileIdentity(const std::string& path, std::string* identity) {
  struct stat info;
  if (!IsWholePath(path) || stat(path.c_str(), &info) != 0) return false;
  *identity = DecimalText(info.st_dev) + ":" + DecimalText(info.st_ino);
  return true;
}

std::vector<std::string> FilesMatching(const std::string& pattern) { return {pattern}; }

const bool kNamesIgnoreCase = false;
const char kPathSeparator = '/';

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string SystemErrorText() { return strerror(errno); }

bool DiskIsFull() { return errno == ENOSPC || errno == EDQUOT; }

uint32_t SystemErrorCode() { return static_cast<uint32_t>(errno); }

void SetSystemErrorCode(uint32_t code) { errno = static_cast<int>(code); }
