#include "verify/file_hashes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"

namespace {

// Frames of 10 bytes whose first 6 a part keeps, backwards, with the
// frame's index in the part after them: what is made depends on the bytes,
// their order and which frame they are.
class Reversing : public FrameShaper {
 public:
  size_t frame_size() const override { return 10; }
  size_t Shape(const unsigned char* frame, uint64_t index, unsigned char* out) const override {
    for (size_t i = 0; i < 6; ++i) out[i] = frame[5 - i];
    out[6] = static_cast<unsigned char>(index);
    return 7;
  }
};

std::string Sha1Of(const std::string& bytes) {
  Checksums sums;
  Digests digests;
  std::string error;
  EXPECT_TRUE(sums.Start(&error)) << error;
  sums.Add(bytes.data(), bytes.size());
  EXPECT_TRUE(sums.Finish(&digests, &error)) << error;
  return digests.sha1;
}

// A shaped part is hashed as its frames become, however the reads cut
// them: in steps that split frames, with a jump ahead (the bytes passed
// over are read for the digests), or not at all (read at the end).
TEST(HashedFileTest, ShapedPartsHashTheirFramesHoweverTheyAreRead) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 7 + 3);
  // Frames 2 to 6 of the file: bytes 20 to 70.
  std::string expected;
  for (int frame = 2; frame < 7; ++frame) {
    for (int i = 5; i >= 0; --i) expected += bytes[static_cast<size_t>(frame * 10 + i)];
    expected += static_cast<char>(frame - 2);
  }
  const struct {
    const char* name;
    std::vector<std::pair<uint64_t, size_t>> reads;  // offset, count
  } cases[] = {
      {"steps of 3",
       {{0, 3},
        {3, 3},
        {6, 3},
        {9, 3},
        {12, 3},
        {15, 3},
        {18, 3},
        {21, 3},
        {24, 30},
        {54, 7},
        {61, 39}}},
      {"a jump ahead", {{0, 4}, {47, 11}}},
      {"nothing read", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource file(bytes);
    HashedFile hashed(file, bytes.size());
    HashedFile::Part part;
    part.from = 20;
    part.to = 70;
    part.name = "shaped";
    part.shaper = std::make_shared<Reversing>();
    std::string error;
    ASSERT_TRUE(hashed.Start({part}, &error)) << error;
    for (const auto& read : c.reads) {
      std::string buffer(read.second, '\0');
      size_t delivered = 0;
      ASSERT_TRUE(hashed.ReadAt(read.first, &buffer[0], buffer.size(), &delivered));
      EXPECT_TRUE(buffer.substr(0, delivered) == bytes.substr(read.first, delivered));
    }
    Digests whole;
    std::vector<ImageFile> parts;
    ASSERT_TRUE(hashed.Finish(&whole, &parts, &error)) << error;
    EXPECT_EQ(whole.sha1, Sha1Of(bytes));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].digests.sha1, Sha1Of(expected));
    EXPECT_EQ(parts[0].digests.size, expected.size());
  }
}

}  // namespace
