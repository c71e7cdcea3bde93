/*
 * Checks the file object made by CreateFileAccess against real files in scratch folders. The tests
 * open a file through OpenA or OpenW, work on it, give the object back with ReleaseWith and then
 * look at the file through the standard library. They pin down which open modes create, keep or
 * empty a file, what a closed object answers, how reads and writes behave at the end of the file,
 * and that the object's memory returns to the allocator it came from.
 */
#include "core/runtime/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/core/runtime/stream_test_support.h"

namespace {

using namespace stream_test;

struct ModeCase {
  const char* name;
  FileModeFlags flags;
  bool fileExistsBefore;
  bool opens;
  uintmax_t sizeAfter;  // checked when the file exists afterwards
};

TEST(FileAccess, ModeFlagsChooseHowTheFileIsOpened) {
  const ModeCase cases[] = {
      {"read only, missing", kFileModeReadOnly, false, false, 0},
      {"read only, existing", kFileModeReadOnly, true, true, 5},
      {"plain, missing: created empty", 0, false, true, 0},
      {"plain, existing: kept", 0, true, true, 5},
      {"truncate, missing: created", kFileModeTruncate, false, true, 0},
      {"truncate, existing: emptied", kFileModeTruncate, true, true, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use the name f.bin, and those for a missing file need it to be absent, so each
    // makes its own folder.
    ScratchFolder folder;
    const std::string path = folder.File("f.bin");
    if (c.fileExistsBefore) WriteWholeFile(path, {1, 2, 3, 4, 5});
    IQVCRT_FileAccess* file = CreateFileAccess(nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->OpenA(path.c_str(), c.flags), c.opens);
    // Released before the checks, so that they see the file as it is once the object is done with
    // it.
    file->ReleaseWith(nullptr);
    // A failed read-only open must not leave a new file behind.
    EXPECT_EQ(std::filesystem::exists(path), c.opens || c.fileExistsBefore);
    if (c.opens) {
      EXPECT_EQ(std::filesystem::file_size(path), c.sizeAfter);
    }
  }
}

TEST(FileAccess, SecondOpenFailsAndKeepsTheFirstFile) {
  ScratchFolder folder;
  WriteWholeFile(folder.File("first"), {9, 9, 9});
  IQVCRT_FileAccess* file = CreateFileAccess(nullptr);
  ASSERT_TRUE(file->OpenW(ToWide(folder.File("first")).c_str(), kFileModeReadOnly));
  // Flags of 0 would create the missing file, so the check after this shows that the refusal comes
  // before the disk is touched.
  EXPECT_FALSE(file->OpenW(ToWide(folder.File("second")).c_str(), 0));
  EXPECT_FALSE(std::filesystem::exists(folder.File("second")));
  EXPECT_EQ(file->GetSize(), 3u);
  file->Close();
  // After Close the same object can open another file.
  EXPECT_TRUE(file->OpenW(ToWide(folder.File("second")).c_str(), 0));
  file->ReleaseWith(nullptr);
}

TEST(FileAccess, ClosedObjectReportsFailureValues) {
  IQVCRT_FileAccess* file = CreateFileAccess(nullptr);
  uint8_t byte = 0;
  EXPECT_EQ(file->GetSize(), 0u);
  // Position calls signal failure with kFileAccessFailed because 0 is a valid position; sizes and
  // byte counts fall back to 0.
  EXPECT_EQ(file->GetPosition(), kFileAccessFailed);
  EXPECT_EQ(file->SetPosition(0), kFileAccessFailed);
  EXPECT_EQ(file->Read(&byte, 1), 0u);
  EXPECT_EQ(file->Write(&byte, 1), 0u);
  EXPECT_EQ(file->ReadAt(&byte, 1, 0), 0u);
  EXPECT_EQ(file->WriteAt(&byte, 1, 0), 0u);
  EXPECT_FALSE(file->Flush());
  EXPECT_FALSE(file->Truncate(0));
  EXPECT_FALSE(file->OpenA(nullptr, 0));
  file->ReleaseWith(nullptr);
}

TEST(FileAccess, PositionedReadsAndWritesStayInsideTheFile) {
  ScratchFolder folder;
  const std::string path = folder.File("data");
  const std::vector<uint8_t> bytes = PatternBytes(100);
  WriteWholeFile(path, bytes);
  IQVCRT_FileAccess* file = CreateFileAccess(nullptr);
  ASSERT_TRUE(file->OpenA(path.c_str(), 0));
  uint8_t buffer[16] = {};
  EXPECT_EQ(file->ReadAt(buffer, 10, 100), 0u) << "an offset equal to the size reads nothing";
  EXPECT_EQ(file->ReadAt(buffer, 10, -1), 0u);
  // Only 5 of the 10 bytes asked for lie between offset 95 and the end at 100.
  EXPECT_EQ(file->ReadAt(buffer, 10, 95), 5u);
  EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 95, 5));
  // ReadAt moves the file position to the end of what it read: 95 + 5.
  EXPECT_EQ(file->GetPosition(), 100u);
  EXPECT_EQ(file->WriteAt("xyz", 3, 10), 3u);
  EXPECT_EQ(file->SetPosition(-1), kFileAccessFailed);
  EXPECT_TRUE(file->Truncate(50));
  EXPECT_EQ(file->GetSize(), 50u);
  EXPECT_TRUE(file->Flush());
  file->ReleaseWith(nullptr);

  std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + 50);
  std::memcpy(expected.data() + 10, "xyz", 3);
  EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST(FileAccess, LargeReadIsTakenInChunksUpToTheEnd) {
  ScratchFolder folder;
  const std::string path = folder.File("big");
  const size_t fileSize = 33u << 20;
  const std::vector<uint8_t> bytes = PatternBytes(fileSize);
  WriteWholeFile(path, bytes);
  IQVCRT_FileAccess* file = CreateFileAccess(nullptr);
  ASSERT_TRUE(file->OpenA(path.c_str(), kFileModeReadOnly));
  // At 40 MiB the buffer is 7 MiB larger than the file, so the read has to end short and report
  // the file's size.
  std::vector<uint8_t> buffer(40u << 20);
  EXPECT_EQ(file->Read(buffer.data(), buffer.size()), fileSize);
  EXPECT_EQ(file->GetPosition(), fileSize);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
  file->ReleaseWith(nullptr);
}

TEST(FileAccess, ObjectMadeWithAnAllocatorGoesBackToIt) {
  CountingAllocator allocator;
  IQVCRT_FileAccess* file = CreateFileAccess(allocator.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(allocator.live(), 1);
  // The allocator passed here has to be the one used for creation.
  file->ReleaseWith(allocator.get());
  EXPECT_EQ(allocator.live(), 0);

  // When the allocator refuses the block, creation returns null.
  allocator.limit = 0;
  EXPECT_EQ(CreateFileAccess(allocator.get()), nullptr);
}

}  // namespace
