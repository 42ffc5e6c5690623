// A scratch folder on another file system than the tests' working folder,
// where the system refuses to copy a file in the kernel (copy_file_range
// answers EXDEV) and the buffered copy takes over: a folder of its own in
// /dev/shm (tmpfs), removed at the end. POSIX only.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scratch.h"

class OtherFileSystemDir {
 public:
  OtherFileSystemDir() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    path_ = fs::path("/dev/shm") / ("morvenko-" + std::to_string(getpid()) + "-" + name);
    std::error_code error;
    fs::remove_all(path_, error);
    if (!fs::create_directories(path_, error)) path_.clear();
  }
  ~OtherFileSystemDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  OtherFileSystemDir(const OtherFileSystemDir&) = delete;
  OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;

  // Empty when the folder is there and on another file system than `here`;
  // else why not, for GTEST_SKIP.
  std::string Unusable(const std::string& here) const {
    struct stat mine, theirs;
    if (path_.empty()) return "no folder can be made in /dev/shm";
    if (stat(path_.c_str(), &mine) != 0 || stat(here.c_str(), &theirs) != 0) return "stat failed";
    if (mine.st_dev == theirs.st_dev) return "/dev/shm is on the file system of " + here;
    return "";
  }

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};
#endif
