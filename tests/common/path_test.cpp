/*
 * Tests the path helpers on rows that mix drive letters, both separator characters, UNC shares and
 * UTF-8 names. FolderOf and ReplaceExtension share one table. In it, the folder runs up to and
 * including the last separator or drive colon, and only a dot in the final component counts as an
 * extension. The other tests cover the folder dialog's starting folder, trimming of blanks and
 * quotes, and relative paths compared with or without case.
 */
#include "common/path.h"

#include <gtest/gtest.h>

// One row holds the input path, what FolderOf must return, and what ReplaceExtension must return
// with ".iso".
struct PathCase {
  const char* path;
  const char* folder;
  const char* with_iso;
};

// ReplaceExtension only ever changes the last path component.
const PathCase kPathCases[] = {
    {"C:\\Images\\disc.nrg", "C:\\Images\\", "C:\\Images\\disc.iso"},
    {"D:\\disc.bin", "D:\\", "D:\\disc.iso"},
    {"C:disc.nrg", "C:", "C:disc.iso"},
    {"a/b\\c.bin", "a/b\\", "a/b\\c.iso"},
    {"disc.nrg", "", "disc.iso"},
    {"", "", ".iso"},
    {"disc.tar.nrg", "", "disc.tar.iso"},
    {"disc.", "", "disc.iso"},
    {"disc", "", "disc.iso"},
    {"C:\\my.cd\\disc", "C:\\my.cd\\", "C:\\my.cd\\disc.iso"},
    {"C:\\my.cd\\disc.tar.cue", "C:\\my.cd\\", "C:\\my.cd\\disc.tar.iso"},
    {"/home/u/my.cd/disc", "/home/u/my.cd/", "/home/u/my.cd/disc.iso"},
    {"C:.hidden", "C:", "C:.iso"},
    {"C:\\Images\\", "C:\\Images\\", "C:\\Images\\.iso"},
    // Names in UTF-8: no byte of a multi-byte character is ASCII, so none is
    // taken for a separator or a dot. (In Shift-JIS the second byte of 表
    // and ソ is a backslash.)
    {"C:\\ディスク\\ディスク.nrg", "C:\\ディスク\\", "C:\\ディスク\\ディスク.iso"},
    {"D:\\表\\ソ", "D:\\表\\", "D:\\表\\ソ.iso"},
    {"/home/u/Grüße.cd/Grüße", "/home/u/Grüße.cd/", "/home/u/Grüße.cd/Grüße.iso"},
};

TEST(PathTest, FolderOfAndReplaceExtension) {
  for (const PathCase& c : kPathCases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << "FolderOf('" << c.path << "')";
    EXPECT_EQ(ReplaceExtension(c.path, ".iso"), c.with_iso)
        << "ReplaceExtension('" << c.path << "')";
  }
  // A dot in a folder name must not be taken for an extension, whatever extension is appended.
  EXPECT_EQ(ReplaceExtension("D:\\cd.old\\disc", ".cue"), "D:\\cd.old\\disc.cue");
}

TEST(PathTest, InitialFolderOfTheFolderDialog) {
  const struct {
    const char* target;
    const char* folder;
  } cases[] = {
      {"C:\\Images\\", "C:\\Images"},
      {"C:\\Images", "C:\\Images"},
      {"C:\\", "C:\\"},
      {"C:", "C:\\"},
      {"C:\\Images\\\\", "C:\\Images\\"},
      {"", ""},
  };
  // The rows require one trailing separator to be dropped, so "C:\\Images\\\\" keeps one. A drive
  // root keeps its separator, and a bare "C:" gains one.
  for (const auto& c : cases) {
    EXPECT_EQ(InitialFolderFor(c.target), c.folder) << "target '" << c.target << "'";
  }
}

TEST(PathTest, TrimmedPathDropsBlanksAndOnePairOfQuotes) {
  EXPECT_EQ(TrimmedPath("C:\\Images\\disc.nrg"), "C:\\Images\\disc.nrg");
  EXPECT_EQ(TrimmedPath("\"C:\\My Images\\disc.nrg\""), "C:\\My Images\\disc.nrg");
  EXPECT_EQ(TrimmedPath("  \" C:\\disc.nrg \"\t"), "C:\\disc.nrg");
  // Only the outermost pair of quotes is removed, so the inner pair stays. A lone quote has no
  // partner and is left alone. Blanks go from outside and inside the quotes, as the row before
  // shows.
  EXPECT_EQ(TrimmedPath("\"\"disc.nrg\"\""), "\"disc.nrg\"");
  EXPECT_EQ(TrimmedPath("\""), "\"");
  EXPECT_EQ(TrimmedPath("   "), "");
}

TEST(PathTest, RelativePathFromAFolder) {
  const struct {
    const char* from;
    const char* to;
    // The separator is used to split both paths and to join the result, including each ".." step.
    char separator;
    bool ignore_case;
    const char* relative;
  } cases[] = {
      {"/r/out", "/r/out/disc.bin", '/', false, "disc.bin"},
      {"/r/out", "/r/in/disc.bin", '/', false, "../in/disc.bin"},
      {"/r/out/deep", "/r/disc.bin", '/', false, "../../disc.bin"},
      {"/", "/r/disc.bin", '/', false, "r/disc.bin"},
      {"/r/Out", "/r/out/disc.bin", '/', false, "../out/disc.bin"},
      {"C:\\r\\out", "C:\\R\\In\\disc.bin", '\\', true, "..\\In\\disc.bin"},
      {"C:\\", "c:\\disc.bin", '\\', true, "disc.bin"},
      {"C:\\r", "D:\\r\\disc.bin", '\\', true, "D:\\r\\disc.bin"},
      {"\\\\srv\\share\\a", "\\\\srv\\share\\b\\disc.bin", '\\', true, "..\\b\\disc.bin"},
      {"\\\\srv\\share\\a", "\\\\other\\share\\a\\disc.bin", '\\', true,
       "\\\\other\\share\\a\\disc.bin"},
      {"C:\\r", "\\\\srv\\share\\disc.bin", '\\', true, "\\\\srv\\share\\disc.bin"},
      {"C:\\Übung\\out", "c:\\Übung\\ディスク\\ソ.bin", '\\', true, "..\\ディスク\\ソ.bin"},
      {"/r/表", "/r/表/ディスク.bin", '/', false, "ディスク.bin"},
  };
  for (const auto& c : cases) {
    // Rows require a target on another drive or server to come back unchanged, since it shares no
    // root. With ignore_case, "C:\\r" matches "C:\\R" but the target keeps its own case. Without
    // it, "Out" and "out" differ, so the result climbs one level first.
    EXPECT_EQ(RelativePath(c.from, c.to, c.separator, c.ignore_case), c.relative)
        << "from '" << c.from << "' to '" << c.to << "'";
  }
}
