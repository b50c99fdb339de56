// The Windows backend of the operating-system layer (built into the Windows test program only):
// the system's error numbers as the suite's causes, the 8-bit texts through the UTF-16 boundary,
// backslash paths, real share modes and the program's own path.
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"
#include "core/platform/windows_text.h"
#include "tests/support/test_support.h"

namespace tallorex::platform {
namespace {

// Several system errors may share one cause: ERROR_PATH_NOT_FOUND and ERROR_INVALID_NAME both give
// kCauseBadPath, and both disk-full errors give kCauseDiskFull. A failure prints the system's
// number, which tells the rows apart.
TEST(WindowsBackendTest, SystemErrorsBecomeTheSuitesCauses) {
  struct Case {
    DWORD error;
    int cause;
  };
  for (const Case& c : {Case{ERROR_SUCCESS, kCauseNone}, Case{ERROR_FILE_NOT_FOUND, kCauseFileNotFound},
                        Case{ERROR_PATH_NOT_FOUND, kCauseBadPath}, Case{ERROR_INVALID_NAME, kCauseBadPath},
                        Case{ERROR_TOO_MANY_OPEN_FILES, kCauseTooManyOpenFiles},
                        Case{ERROR_ACCESS_DENIED, kCauseAccessDenied},
                        Case{ERROR_SHARING_VIOLATION, kCauseSharingViolation},
                        Case{ERROR_LOCK_VIOLATION, kCauseLockViolation},
                        Case{ERROR_HANDLE_DISK_FULL, kCauseDiskFull}, Case{ERROR_DISK_FULL, kCauseDiskFull},
                        Case{ERROR_NOT_SUPPORTED, kCauseGeneric}})
    EXPECT_EQ(windows::CauseFromError(c.error), c.cause) << c.error;
}

TEST(WindowsBackendTest, EightBitTextsCrossTheBoundaryUnchanged) {
  std::string text;
  // Printable ASCII only, 0x20 to 0x7E: 95 characters, without control characters or DEL.
  for (int c = 0x20; c < 0x7F; ++c) text.push_back(static_cast<char>(c));
  EXPECT_EQ(windows::Narrow(windows::Wide(text)), text);
  EXPECT_EQ(windows::Narrow(windows::Wide("")), "");
  // The ANSI code page's letters beyond ASCII go through and back as they were.
  const std::string latin = "Stra\xDF" "e M\xFCller \xE9t\xE9";
  EXPECT_EQ(windows::Narrow(windows::Wide(latin)), latin);
}

TEST(WindowsBackendTest, FilesAreFoundThroughBackslashPathsAndSharesAreReal) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Data/Site");
  test::WriteTextFile(dir / "Data/Site/A0001001.01H", "x");
  // Spelled in small letters although the disk holds Data/Site/A0001001.01H, so the lookup has to
  // ignore case as well as take backslashes. The loop below also turns any '/' that came with the
  // temporary folder's own path.
  std::string back = dir.path() + "\\data\\site\\a0001001.01h";
  for (char& c : back)
    if (c == '/') c = '\\';
  DirEntry entry;
  ASSERT_TRUE(StatPath(back, entry));
  EXPECT_FALSE(entry.isDirectory);
  EXPECT_EQ(entry.size, 1);
  const std::vector<DirEntry> found = FindEntries(dir.path() + "\\Data\\Site\\*.01H");
  ASSERT_EQ(found.size(), 1u);
  // The search gives the name as the disk spells it.
  EXPECT_EQ(found[0].name, "A0001001.01H");

  int cause = 0;
  std::string opened;
  std::int64_t size = 0;
  // This descriptor has to stay open until the _close below: the sharing violations that follow
  // come from its exclusive mode.
  const int exclusive = OpenDescriptor(back, kModeReadWrite | kShareExclusive, cause, opened, size);
  ASSERT_GE(exclusive, 0) << cause;
  // Another open of any kind, through this layer or not, meets a sharing violation.
  EXPECT_LT(OpenDescriptor(back, kModeRead | kShareDenyNone, cause, opened, size), 0);
  EXPECT_EQ(cause, kCauseSharingViolation);
  // Goes past the layer, straight to the system. It offers to share both reading and writing, so a
  // refusal can only come from the mode of the descriptor already open.
  HANDLE other = ::CreateFileW(windows::Wide(back).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Reached with a valid handle only when the expectation above failed; a handle left open could
  // keep the temporary folder from being removed.
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
  ::_close(exclusive);

  EXPECT_LT(OpenDescriptor(dir.path() + "\\Data", kModeRead, cause, opened, size), 0);
  EXPECT_EQ(cause, kCauseIsDirectory);
  // Here the folder itself is missing, not just the file, so the cause is kCauseBadPath rather
  // than kCauseFileNotFound.
  EXPECT_LT(OpenDescriptor(dir.path() + "\\nowhere\\file", kModeRead, cause, opened, size), 0);
  EXPECT_EQ(cause, kCauseBadPath);
}

TEST(WindowsBackendTest, DirectoryTreesInTheDriveFormWithEitherSeparator) {
  test::TempDir dir;
  std::string tree = dir.path() + "\\one\\two/three";
  // The argument is also a result: the call rewrites the string in place, and the checks below
  // read it afterwards.
  ASSERT_EQ(MakeDirectoryTree(tree), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "one/two/three"));
  EXPECT_EQ(tree.find('/'), std::string::npos) << tree;  // the full path in the system's form
  EXPECT_NE(tree.back(), '\\');
  // The parent folder "one" exists from the call above, so the 255 is owed to the last name, not
  // to a missing parent.
  std::string withExtension = dir.path() + "\\one\\file.txt";
  EXPECT_EQ(MakeDirectoryTree(withExtension), 255);
}

TEST(WindowsBackendTest, ReplacementRefusesAReadOnlyTargetAndKeepsIt) {
  test::TempDir dir;
  const std::string target = dir / "report.csv";
  test::WriteTextFile(target, "old");
  ASSERT_TRUE(::SetFileAttributesW(windows::Wide(target).c_str(), FILE_ATTRIBUTE_READONLY));
  const Bytes bytes{'n', 'e', 'w'};
  EXPECT_EQ(ReplaceFileContents(target, bytes), kCauseAccessDenied);
  EXPECT_EQ(test::ReadTextFile(target), "old");
  // Without this the second replacement would be refused like the first.
  ClearReadOnly(target);
  EXPECT_EQ(ReplaceFileContents(target, bytes), 0);
  EXPECT_EQ(test::ReadTextFile(target), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

TEST(WindowsBackendTest, ExecutablePathIsTheProgramsOwn) {
  const std::string exe = ExecutablePath();
  // Has to stop the test: on a shorter path the size() - 4 below would wrap around and substr
  // would throw.
  ASSERT_GT(exe.size(), 4u);
  EXPECT_TRUE(EqualsIgnoringCase(exe.substr(exe.size() - 4), ".exe")) << exe;
  EXPECT_TRUE(std::filesystem::exists(exe));
  EXPECT_FALSE(ExecutableDirectory().empty());
}

}  // namespace
}  // namespace tallorex::platform
