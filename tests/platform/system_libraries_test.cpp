// A Windows without bcrypt.dll and xmllite.dll (Windows XP), made real under
// Wine: a copy of this test program, named kWithout, runs with both DLLs
// disabled for it by Wine's per-program overrides in the registry, and
// checks that checksums and the XML reader say which DLL is missing.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/checksums.h"
#include "platform/xml_reader.h"
#include "support/run_process.h"
#include "support/scratch.h"

namespace {

const char kWithout[] = "without-system-libraries.exe";
const char kOverrides[] = "Software\\Wine\\AppDefaults\\without-system-libraries.exe";

// Tells the copy from the test program by the end of its own module path; the comparison length
// leaves out kWithout's terminating zero.
bool IsTheCopy() {
  std::string path(MAX_PATH, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.size() >= sizeof kWithout - 1 &&
         path.compare(path.size() - (sizeof kWithout - 1), std::string::npos, kWithout) == 0;
}

bool UnderWine() {
  // Wine's ntdll exports wine_get_version and Windows' does not, so finding it tells the two
  // apart.
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace

TEST(SystemLibraries, MissingOnesAreNamed) {
  if (IsTheCopy()) GTEST_SKIP() << "the copy runs WithoutSystemLibraries only";
  if (!UnderWine()) GTEST_SKIP() << "only Wine can take a system DLL away";
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kOverrides) + "\\DllOverrides").c_str(),
                            0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const char* dll : {"bcrypt", "xmllite"}) {
    // An empty string value, one byte with its terminator, is the override that disables the DLL
    // for the program named in kOverrides.
    RegSetValueExA(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);  // disabled
  }
  RegCloseKey(key);
  const std::string self = PLATFORM_TEST_EXE;
  const std::string copy = self.substr(0, self.rfind('/') + 1) + kWithout;
  // Wine shows the Unix root as drive Z:, so prefixing Z: turns the Unix build path into a Windows
  // path.
  ASSERT_TRUE(CopyFileA(("Z:" + self).c_str(), ("Z:" + copy).c_str(), FALSE));
  const ProcessResult run = RunProcess(copy, {"--gtest_filter=WithoutSystemLibraries.*"});
  // The copy and the override key are removed before any check, so a failing expectation leaves
  // neither behind.
  DeleteFileA(("Z:" + copy).c_str());
  RegDeleteTreeA(HKEY_CURRENT_USER, kOverrides);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // Exit code 0 would also follow a skipped test, so the copy's OK line must appear too.
  EXPECT_NE(run.out.find("[       OK ] WithoutSystemLibraries.SayWhichIsMissing"),
            std::string::npos)
      << run.out << run.err;
}

TEST(WithoutSystemLibraries, SayWhichIsMissing) {
  if (!IsTheCopy()) GTEST_SKIP() << "runs in the copy that SystemLibraries starts";
  Checksums checksums;
  std::string error;
  EXPECT_FALSE(checksums.Start(&error));
  // rfind at position 0 tests for a prefix; the system's own message follows it.
  EXPECT_EQ(error.rfind("cannot load bcrypt.dll, which Windows Vista and later have: ", 0), 0u)
      << error;

  ScratchDir scratch;
  WriteBytes(scratch / "a.xml", "<a/>");
  File file;
  ASSERT_EQ(file.OpenForReading(scratch / "a.xml"), File::Opened::kYes);
  XmlReader reader;
  error.clear();
  EXPECT_FALSE(reader.Start(file, &error));
  EXPECT_EQ(error.rfind("cannot load xmllite.dll, which Windows XP SP3 and later have: ", 0), 0u)
      << error;
}
