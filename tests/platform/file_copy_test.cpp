// The copy of a run of unchanged bytes from one file into another
// (File::CopyFrom): in the kernel where the system copies it (Linux), and
// through a page-aligned buffer where it refuses (another file system) or
// cannot (Windows). Both give the same bytes, the same counts and the same
// failures.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/aligned_buffer.h"
#include "platform/file.h"
#include "support/other_file_system.h"
#include "support/scratch.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/interrupt.h"
#endif

namespace {

const size_t kStep = 1048576;
const uint64_t kStart = 307200;  // where an NRG's first track lies: 75 blocks of 4 KiB

TEST(AlignedBufferTest, StartsOnAPageBoundary) {
  for (size_t size : {size_t{1}, size_t{2048}, size_t{4096}, kStep, kStep + 1}) {
    AlignedBuffer buffer(size);
    ASSERT_TRUE(buffer) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % 4096, 0u) << size;
    EXPECT_EQ(buffer.size(), size);
    buffer.get()[0] = 1;
    buffer.get()[size - 1] = 2;
  }
  AlignedBuffer none(0);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.size(), 0u);
}

struct CopyResult {
  File::Copied last = File::Copied::kYes;
  std::vector<size_t> steps;  // what each step delivered
  std::string reason;         // SystemErrorText() of a failed step
};

// Copies the source's bytes [first, first + count) into a new file in steps
// of 1 MiB, as the converters do, a step that delivers nothing ending it.
CopyResult CopyRange(const std::string& source_path, uint64_t first, uint64_t count,
                     const std::string& output_path, CopyRun& run) {
  CopyResult result;
  File source, output;
  EXPECT_EQ(source.OpenForReading(source_path), File::Opened::kYes) << SystemErrorText();
  EXPECT_EQ(output.CreateNew(output_path), File::Created::kYes) << SystemErrorText();
  for (uint64_t done = 0; done < count;) {
    const size_t step = count - done < kStep ? static_cast<size_t>(count - done) : kStep;
    size_t delivered = 0;
    result.last = output.CopyFrom(source, first + done, step, run, &delivered);
    if (result.last != File::Copied::kYes) {
      result.reason = SystemErrorText();
      break;
    }
    result.steps.push_back(delivered);
    if (delivered == 0) break;
    done += delivered;
  }
  EXPECT_TRUE(output.Close());
  return result;
}

// An image of 3.5 MiB past its first 307,200 bytes.
std::string Image() { return PatternBytes(kStart + 3 * kStep + kStep / 2); }

// Each way the bytes may go, with the steps of a range that ends inside a
// step and of one that runs past the end of the source: the same bytes, the
// same counts, a short count only where the source ended.
TEST(FileCopyTest, EveryWayGivesTheSameBytesAndCounts) {
  ScratchDir dir;
  const std::string image = Image();
  WriteBytes(dir / "disc.nrg", image);
#ifdef _WIN32
  const bool kernel = false;
#else
  const bool kernel = true;  // ext4, XFS, Btrfs and tmpfs all serve copy_file_range
  OtherFileSystemDir shm;
  const std::string why = shm.Unusable(dir / "");
  if (why.empty()) WriteBytes(shm / "disc.nrg", image);
#endif
  const struct {
    const char* name;
    bool other_file_system;
    bool use_buffer;
    bool by_system;  // whether the system copies the bytes itself
  } cases[] = {
      {"within a file system", false, false, kernel},
      {"through the buffer, as on Windows", false, true, false},
      {"from another file system, which the system refuses", true, false, false},
  };
  const uint64_t inside = 2 * kStep + 4096 + 2048;
  const uint64_t there = image.size() - kStart;  // 3.5 MiB
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.other_file_system) continue;
    const std::string source = dir / "disc.nrg";
#else
    if (c.other_file_system && !why.empty()) continue;
    const std::string source = c.other_file_system ? shm / "disc.nrg" : dir / "disc.nrg";
#endif
    for (uint64_t count : {inside, 5 * kStep}) {
      AlignedBuffer buffer(kStep);
      CopyRun run(buffer);
      if (c.use_buffer) run.UseBuffer();
      fs::remove(dir / "disc.iso");
      CopyResult copied = CopyRange(source, kStart, count, dir / "disc.iso", run);
      ASSERT_EQ(copied.last, File::Copied::kYes) << copied.reason;
      const std::vector<size_t> steps =
          count == inside ? std::vector<size_t>{kStep, kStep, 4096 + 2048}
                          : std::vector<size_t>{kStep, kStep, kStep, kStep / 2, 0};
      EXPECT_EQ(copied.steps, steps);
      EXPECT_TRUE(ReadBytes(dir / "disc.iso") ==
                  image.substr(kStart, count < there ? count : there));
      EXPECT_EQ(run.buffered(), !c.by_system) << "the end of the source is no refusal";
      EXPECT_EQ(run.copied_by_system(), c.by_system ? (count < there ? count : there) : 0);
    }
  }
#ifndef _WIN32
  if (!why.empty()) GTEST_SKIP() << "the system's refusal was not tried: " << why;
#endif
}

#ifndef _WIN32
// A file-size limit: copy_file_range fails with EFBIG as write() does, and
// that is said as the write's failure, not taken for a refusal.
TEST(FileCopyTest, AFailedWriteIsSaidAsSuchEitherWay) {
  ScratchDir dir;
  WriteBytes(dir / "disc.nrg", Image());
  std::string reasons[2];
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "through the buffer" : "as the system copies");
    AlignedBuffer buffer(kStep);
    CopyRun run(buffer);
    if (buffered) run.UseBuffer();
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = kStep + kStep / 2;
    auto* handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    CopyResult copied =
        CopyRange(dir / "disc.nrg", kStart, 3 * kStep, dir / (buffered ? "b.iso" : "k.iso"), run);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(copied.last, File::Copied::kWriteFailed);
    EXPECT_EQ(copied.steps, std::vector<size_t>{kStep});
    reasons[buffered] = copied.reason;
    EXPECT_EQ(run.buffered(), buffered) << "a failed write is no refusal";
  }
  EXPECT_EQ(reasons[0], reasons[1]);
  EXPECT_EQ(reasons[0], "File too large");
}
#endif

// Where the system's copy fails in a way that it does not name as the
// write's (here EBADF: the output is open for reading only), the buffered
// copy takes the step over and says which side failed.
TEST(FileCopyTest, AnOutputThatCannotBeWrittenIsAFailedWrite) {
  ScratchDir dir;
  WriteBytes(dir / "disc.nrg", Image());
  WriteBytes(dir / "disc.iso", "");
  File source, output;
  ASSERT_EQ(source.OpenForReading(dir / "disc.nrg"), File::Opened::kYes);
  ASSERT_EQ(output.OpenForReading(dir / "disc.iso"), File::Opened::kYes);
  AlignedBuffer buffer(kStep);
  CopyRun run(buffer);
  size_t delivered = 0;
  EXPECT_EQ(output.CopyFrom(source, kStart, kStep, run, &delivered), File::Copied::kWriteFailed);
  EXPECT_FALSE(SystemErrorText().empty());
  EXPECT_EQ(delivered, 0u);
  EXPECT_TRUE(run.buffered());
  EXPECT_EQ(ReadBytes(dir / "disc.iso"), "");
}

#ifndef _WIN32
// In a process of its own (the flag stays up for good): once the run is
// asked to end, a long copy takes no further step, neither a call into the
// kernel (a signal cuts one short; the copy must not go on with the rest)
// nor a buffer's worth. Ends it with 0 when nothing was copied.
void CopyOnceInterrupted(const std::string& nrg, const std::string& iso, bool buffered) {
  CatchInterruptions();
  raise(SIGINT);
  File source, output;
  if (source.OpenForReading(nrg) != File::Opened::kYes ||
      output.CreateNew(iso) != File::Created::kYes) {
    std::fprintf(stderr, "cannot set the copy up\n");
    _exit(2);
  }
  AlignedBuffer buffer(kStep);
  CopyRun run(buffer);
  if (buffered) run.UseBuffer();
  size_t delivered = 1;
  const File::Copied copied = output.CopyFrom(source, kStart, 3 * kStep, run, &delivered);
  uint64_t size = 1;
  const bool stopped =
      copied == File::Copied::kInterrupted && delivered == 0 && output.Size(&size) && size == 0;
  if (!stopped) std::fprintf(stderr, "%d, %zu bytes copied\n", static_cast<int>(copied), delivered);
  _exit(stopped ? 0 : 1);
}

TEST(FileCopyDeathTest, OnceTheRunIsAskedToEndNoStepIsTaken) {
  ScratchDir dir;
  WriteBytes(dir / "disc.nrg", Image());
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "through the buffer" : "as the system copies");
    EXPECT_EXIT(
        CopyOnceInterrupted(dir / "disc.nrg", dir / (buffered ? "b.iso" : "k.iso"), buffered),
        testing::ExitedWithCode(0), "");
  }
}
#endif

}  // namespace
