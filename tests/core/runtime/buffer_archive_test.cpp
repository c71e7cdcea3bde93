/*
 * Checks the buffering archive in two stages: first the base class alone, with RecordingArchive
 * noting what reaches DoWork, then CQV_FileBufferArchive writing to real and in-memory files.
 * Appended bytes collect in a fixed buffer; a full buffer is handed to DoWork, and a partly filled
 * one waits for Flush. Appends return the number of bytes taken, or -1 when a run cannot be
 * delivered.
 */
#include "core/runtime/buffer_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "core/runtime/file_stream.h"
#include "core/runtime/memory_stream.h"
#include "tests/core/runtime/stream_test_support.h"

namespace {

using namespace stream_test;

// Records every run handed to DoWork.
class RecordingArchive : public IQV_BufferArchive {
 public:
  explicit RecordingArchive(uint32_t bufferSize) : IQV_BufferArchive(bufferSize, nullptr) {}
  // Records the run before answering, so refused runs appear in the list as well.
  bool DoWork(const uint8_t* data, uint64_t size) override {
    runs.emplace_back(reinterpret_cast<const char*>(data), size);
    return accept;
  }
  std::vector<std::string> runs;
  bool accept = true;
};

TEST(BufferArchive, FullBuffersGoToDoWorkAndTheRestWaits) {
  RecordingArchive archive(4);
  EXPECT_EQ(archive.AppendBlock("0123456789", 10), 10);
  EXPECT_EQ(archive.runs, (std::vector<std::string>{"0123", "4567"}));
  // Of ten bytes, two runs of four have gone out, and "89" waits in the buffer.
  EXPECT_EQ(archive.GetLength(), 2u);
  EXPECT_TRUE(archive.Flush());
  EXPECT_EQ(archive.runs.back(), "89");
  EXPECT_EQ(archive.GetLength(), 0u);
  EXPECT_EQ(archive.AppendBlock(nullptr, 3), 0);
  EXPECT_EQ(archive.AppendBlock("x", 0), 0);
}

TEST(BufferArchive, FailedFlushDropsTheBytesAndFailsTheAppend) {
  RecordingArchive archive(4);
  archive.accept = false;
  // The first four bytes fill the buffer and are refused. They are dropped and the append stops
  // there, so "45" is not buffered either and the next append starts empty.
  EXPECT_EQ(archive.AppendBlock("012345", 6), -1);
  EXPECT_EQ(archive.runs.size(), 1u);
  EXPECT_EQ(archive.GetLength(), 0u);
  archive.accept = true;
  EXPECT_EQ(archive.AppendBlock("ab", 2), 2);
  EXPECT_TRUE(archive.Flush());
  EXPECT_EQ(archive.runs.back(), "ab");
}

TEST(BufferArchive, ZeroSizedBufferRefusesData) {
  RecordingArchive archive(0);
  // A buffer without room could never fill up and be passed on, so the append has to fail at once.
  EXPECT_EQ(archive.AppendBlock("a", 1), -1);
}

TEST(BufferArchive, NumbersAndTextAreWrittenAsDecimalText) {
  struct Case {
    const char* expected;
    // Lambdas without captures fit this pointer type, and the typed literals inside them select
    // the AppendDecimal overload under test.
    int32_t (*append)(IQV_BufferArchive&);
  };
  const Case cases[] = {
      {"-1", [](IQV_BufferArchive& a) { return a.AppendDecimal(uint32_t{4294967295u}); }},
      {"2147483647", [](IQV_BufferArchive& a) { return a.AppendDecimal(int32_t{2147483647}); }},
      {"0", [](IQV_BufferArchive& a) { return a.AppendDecimal(int32_t{0}); }},
      {"-5", [](IQV_BufferArchive& a) { return a.AppendDecimal(int64_t{-5}); }},
      {"-9223372036854775808", [](IQV_BufferArchive& a) { return a.AppendDecimal(INT64_MIN); }},
      {"obj", [](IQV_BufferArchive& a) { return a.AppendText(CQV_ByteStringView("obj")); }},
      {"\n", [](IQV_BufferArchive& a) { return a.AppendByte('\n'); }},
  };
  for (const Case& c : cases) {
    // 64 bytes hold even the longest text, 20 characters, so nothing goes out before Flush and the
    // last run is the complete text. An unsigned 4294967295 is written as its signed 32-bit value,
    // -1.
    RecordingArchive archive(64);
    EXPECT_EQ(c.append(archive), static_cast<int32_t>(std::strlen(c.expected)));
    archive.Flush();
    EXPECT_EQ(archive.runs.back(), c.expected);
  }
}

TEST(FileBufferArchive, WithoutAFileTheFirstFullBufferFails) {
  CQV_FileBufferArchive archive(4, nullptr);
  // Three bytes fit without filling the buffer, so the absence of a file goes unnoticed until the
  // next append.
  EXPECT_EQ(archive.AppendBlock("012", 3), 3);
  EXPECT_EQ(archive.AppendBlock("3456", 4), -1);
  EXPECT_FALSE(archive.Flush());
}

TEST(FileBufferArchive, WritesEveryByteToTheFileOnItsPath) {
  ScratchFolder folder;
  const std::string path = folder.File("out.pdf");
  // Puts other content at the path first, so the final comparison also shows that none of it
  // remains.
  WriteWholeFile(path, PatternBytes(5000));
  const std::vector<uint8_t> bytes = PatternBytes(100000, 3);
  {
    CQV_FileBufferArchive archive(32768, nullptr);
    ASSERT_TRUE(archive.AttachFile(ToWide(path).c_str()));
    for (size_t i = 0; i < bytes.size(); i += 777) {
      // 777 does not divide 32768, so pieces straddle the buffer's end. Three full buffers make
      // 98304 bytes, and the last 1696 go out with Flush.
      const size_t chunk = std::min<size_t>(777, bytes.size() - i);
      ASSERT_EQ(archive.AppendBlock(bytes.data() + i, chunk), static_cast<int32_t>(chunk));
    }
    EXPECT_TRUE(archive.Flush());
  }
  EXPECT_EQ(ReadWholeFile(path), bytes) << "the old, longer content is replaced";
  CQV_FileBufferArchive archive(16, nullptr);
  // The cast selects the overload that takes a path; a bare null pointer could also mean a stream.
  EXPECT_FALSE(archive.AttachFile(static_cast<const WCHAR*>(nullptr)));
  EXPECT_FALSE(archive.AttachFile(ToWide(folder.File("no/such/folder/x")).c_str()));
}

TEST(FileBufferArchive, OwnedFilesAreReleasedAndLentFilesKept) {
  CQV_MemoryStream* lent = CreateMemoryStream(1);
  {
    CQV_FileBufferArchive archive(8, nullptr);
    EXPECT_FALSE(archive.AttachFile(nullptr, true));
    ASSERT_TRUE(archive.AttachFile(lent, false));
    archive.AppendText(CQV_ByteStringView("hello world"));
    EXPECT_TRUE(archive.Flush());
    // Attaching the same file again, now owned, must not release it first.
    lent->Retain();
    // The reference added just before is the one the archive gives back when its scope ends; the
    // test's own reference keeps the stream alive for the checks that follow.
    ASSERT_TRUE(archive.AttachFile(lent, true));
    archive.AppendText(CQV_ByteStringView("!"));
    EXPECT_TRUE(archive.Flush());
  }  // the archive releases its owned reference
  ASSERT_EQ(lent->GetSize(), 12);
  EXPECT_EQ(0, std::memcmp(lent->GetBuffer(), "hello world!", 12));
  lent->Release();
}

}  // namespace
