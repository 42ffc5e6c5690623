// The checksums against Python's own zlib and hashlib: the files and their
// checksums are made by reference_digests.py before the tests run (CTest
// runs it natively, so that a Windows build under Wine is checked against it
// too), in the folder that MORVENKO_REFERENCE_DIGESTS names.
#include "platform/checksums.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

struct Reference {
  std::string name;
  Digests digests;
};

std::string ReferenceFolder() {
  const char* folder = std::getenv("MORVENKO_REFERENCE_DIGESTS");
  return folder != nullptr ? folder : "";
}

std::vector<Reference> ReadReferences(const std::string& folder) {
  std::vector<Reference> references;
  std::ifstream list(folder + "/digests.txt");
  std::string line;
  while (std::getline(list, line)) {
    Reference reference;
    std::istringstream fields(line);
    fields >> reference.name >> reference.digests.size >> reference.digests.crc32 >>
        reference.digests.md5 >> reference.digests.sha1;
    if (fields) references.push_back(reference);
  }
  return references;
}

}  // namespace

// Each file is fed whole, a byte at a time, and in pieces that do not line
// up with the helper's blocks; each run starts over a run left unfinished,
// on one Checksums, so nothing may carry over from run to run.
TEST(Checksums, AgreeWithPythonHowEverTheBytesCome) {
  const std::string folder = ReferenceFolder();
  ASSERT_FALSE(folder.empty()) << "MORVENKO_REFERENCE_DIGESTS is not set";
  const std::vector<Reference> references = ReadReferences(folder);
  ASSERT_FALSE(references.empty()) << "cannot read " << folder << "/digests.txt";
  Checksums checksums;
  for (const Reference& reference : references) {
    const std::string bytes = ReadBytes(folder + "/" + reference.name);
    ASSERT_EQ(bytes.size(), reference.digests.size) << reference.name;
    for (size_t piece : {bytes.size(), size_t{1}, size_t{4095}, size_t{300007}}) {
      if (piece == 1 && bytes.size() > 300000) continue;  // a byte at a time takes too long
      SCOPED_TRACE(reference.name + " in pieces of " + std::to_string(piece));
      std::string error;
      ASSERT_TRUE(checksums.Start(&error)) << error;
      checksums.Add("left over", 9);
      ASSERT_TRUE(checksums.Start(&error)) << error;
      for (size_t at = 0; at < bytes.size(); at += piece) {
        checksums.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
      }
      Digests digests;
      ASSERT_TRUE(checksums.Finish(&digests, &error)) << error;
      EXPECT_EQ(digests.size, reference.digests.size);
      EXPECT_EQ(digests.crc32, reference.digests.crc32);
      EXPECT_EQ(digests.md5, reference.digests.md5);
      EXPECT_EQ(digests.sha1, reference.digests.sha1);
    }
  }
}

TEST(Checksums, FinishWithoutStartFails) {
  Checksums checksums;
  Digests digests;
  std::string error;
  EXPECT_FALSE(checksums.Finish(&digests, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(checksums.Start(&error)) << error;
  ASSERT_TRUE(checksums.Finish(&digests, &error)) << error;
  EXPECT_FALSE(checksums.Finish(&digests, &error)) << "a second Finish for one Start";
}
