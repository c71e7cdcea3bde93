/*
 * Runs the file streams against real files in a scratch folder. Before each test the fixture
 * writes 1000 pattern bytes, and the tests compare what the streams return with that copy in
 * memory. A stream is made by a factory, used through its read, write or combined interface, and
 * given up with Release, after which some tests read the file back from disk. Position, range and
 * reference count belong to the stream, so the order of calls within a test matters.
 */
#include "core/runtime/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/core/runtime/stream_test_support.h"

namespace {

using namespace stream_test;

class FileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    m_Path = m_Folder.File("thousand.bin");
    m_Bytes = PatternBytes(1000);
    WriteWholeFile(m_Path, m_Bytes);
  }
  ScratchFolder m_Folder;
  std::string m_Path;
  std::vector<uint8_t> m_Bytes;
};

TEST_F(FileStreamTest, RangeMakesPartOfTheFileLookWhole) {
  IQV_FileRead* file = CreateFileRead(m_Path.c_str());
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->SetRange(100, 50));
  EXPECT_EQ(file->GetSize(), 50);
  EXPECT_EQ(file->GetPosition(), 0);
  uint8_t buffer[80] = {};
  // A sequential read may come up short: 80 bytes are asked for and the 50 in the range arrive.
  EXPECT_EQ(file->ReadBlock(buffer, 80), 50u);
  EXPECT_EQ(0, std::memcmp(buffer, m_Bytes.data() + 100, 50));
  EXPECT_TRUE(file->IsEOF());
  // Offsets count from the start of the range, so 40 + 20 = 60 passes its end at 50. The read
  // fails even though the file itself has bytes there.
  EXPECT_FALSE(file->ReadBlockAt(buffer, 40, 20));
  EXPECT_FALSE(file->ReadBlockAt(buffer, -1, 1));
  ASSERT_TRUE(file->ReadBlockAt(buffer, 0, 50));
  EXPECT_EQ(0, std::memcmp(buffer, m_Bytes.data() + 100, 50));
  file->ClearRange();
  EXPECT_EQ(file->GetSize(), 1000);
  // The position was 50 within a range starting at 100, which is 150 in the whole file.
  EXPECT_EQ(file->GetPosition(), 150) << "clearing the range keeps the file position";
  file->Release();
}

TEST_F(FileStreamTest, RangeBeyondTheFileIsRefused) {
  IQV_FileRead* file = CreateFileRead(m_Path.c_str());
  EXPECT_FALSE(file->SetRange(900, 200));
  EXPECT_FALSE(file->SetRange(-1, 10));
  EXPECT_FALSE(file->SetRange(10, -1));
  EXPECT_EQ(file->GetSize(), 1000);
  // An empty range exactly at the end is accepted and is at EOF at once, whereas 900 + 200 = 1100
  // passes the 1000 bytes and is refused.
  EXPECT_TRUE(file->SetRange(1000, 0));
  EXPECT_TRUE(file->IsEOF());
  file->Release();
}

TEST_F(FileStreamTest, ShortPositionedReadIsAFailure) {
  IQV_FileRead* file = CreateFileRead(m_Path.c_str());
  std::vector<uint8_t> buffer(20, 0xEE);
  EXPECT_FALSE(file->ReadBlockAt(buffer.data(), 990, 20)) << "only 10 of the 20 bytes exist";
  EXPECT_FALSE(file->ReadBlockAt(buffer.data(), 1000, 1));
  // A positioned read of zero bytes counts as a failure too, even at a valid offset.
  EXPECT_FALSE(file->ReadBlockAt(buffer.data(), 0, 0));
  EXPECT_TRUE(file->ReadBlockAt(buffer.data(), 980, 20));
  EXPECT_EQ(0, std::memcmp(buffer.data(), m_Bytes.data() + 980, 20));
  file->Release();
}

TEST_F(FileStreamTest, WriteFaceAppendsAtTheCurrentSize) {
  IQV_FileStream* stream = CreateFileStream(m_Path.c_str(), 0);
  ASSERT_NE(stream, nullptr);
  IQV_FileWrite* writer = stream;
  EXPECT_EQ(writer->GetSize(), 1000);
  // The write interface takes no offset, so these four bytes land at 1000 to 1003. The positioned
  // write after it replaces bytes in place and leaves the size at 1004.
  ASSERT_TRUE(writer->WriteBlock("tail", 4));
  EXPECT_TRUE(stream->WriteBlockAt("HEAD", 0, 4));
  EXPECT_EQ(stream->GetSize(), 1004);
  EXPECT_TRUE(writer->Flush());
  writer->Release();

  std::vector<uint8_t> expected = m_Bytes;
  std::memcpy(expected.data(), "HEAD", 4);
  expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
  EXPECT_EQ(ReadWholeFile(m_Path), expected);
}

TEST_F(FileStreamTest, ReadAfterWritingBeyondTheRangeFindsNothing) {
  IQV_FileStream* stream = CreateFileStream(m_Path.c_str(), 0);
  ASSERT_TRUE(stream->SetRange(0, 10));
  ASSERT_TRUE(stream->WriteBlockAt("0123456789ab", 0, 12));
  uint8_t buffer[16];
  // The 12-byte write moved the position past the 10-byte range. Had it stayed at 0, this read
  // would return 10 bytes; the negative remainder must count as nothing left.
  EXPECT_EQ(stream->ReadBlock(buffer, sizeof buffer), 0u);
  EXPECT_TRUE(stream->IsEOF());
  stream->Release();
}

TEST_F(FileStreamTest, EachRetainNeedsItsRelease) {
  CountingAllocator allocator;
  IQV_FileStream* stream = CreateFileStream(m_Path.c_str(), kFileModeReadOnly, allocator.get());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(allocator.live(), 2) << "the stream and its file access object";
  EXPECT_EQ(stream->Retain(), stream);
  stream->Retain();
  // Creation gives one reference and the two Retain calls make three, so these two releases leave
  // one and the stream stays usable.
  stream->Release();
  stream->Release();
  EXPECT_EQ(allocator.live(), 2);
  EXPECT_EQ(stream->GetSize(), 1000);
  // Releasing through the write base must reach the same count and free both allocations.
  static_cast<IQV_FileWrite*>(stream)->Release();
  EXPECT_EQ(allocator.live(), 0);
}

TEST_F(FileStreamTest, FactoriesOpenByByteAndWidePath) {
  // U+1D11E takes a surrogate pair in UTF-16 and four bytes in UTF-8, so finding the file by its
  // byte name below proves the conversion joins the pair.
  const std::u16string widePath = ToWide(m_Folder.File("")) + u"caf\u00e9 \U0001D11E.pdf";
  IQV_FileWrite* writer = CreateFileWrite(widePath.c_str());
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->WriteBlock("%PDF", 4));
  writer->Release();
  EXPECT_EQ(ReadWholeFile(m_Folder.File("caf\xC3\xA9 \xF0\x9D\x84\x9E.pdf")),
            (std::vector<uint8_t>{'%', 'P', 'D', 'F'}));

  IQV_FileRead* reader = CreateFileRead(m_Path.c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetSize(), 1000);
  reader->Release();

  EXPECT_EQ(CreateFileRead(m_Folder.File("missing").c_str()), nullptr);
  EXPECT_EQ(CreateFileRead(ToWide(m_Folder.File("missing")).c_str()), nullptr);
  IQV_FileWrite* truncating = CreateFileWrite(m_Path.c_str());
  ASSERT_NE(truncating, nullptr);
  EXPECT_EQ(truncating->GetSize(), 0);
  truncating->Release();
}

TEST_F(FileStreamTest, ReadOnlyStreamRefusesWrites) {
  IQV_FileStream* stream = CreateFileStream(m_Path.c_str(), kFileModeReadOnly);
  EXPECT_FALSE(stream->WriteBlockAt("x", 0, 1));
  EXPECT_FALSE(stream->Flush());
  stream->Release();
  EXPECT_EQ(ReadWholeFile(m_Path), m_Bytes);
}

TEST_F(FileStreamTest, ThreadsShareOneStream) {
  IQV_FileStream* stream = CreateFileStream(m_Folder.File("shared").c_str(), kFileModeTruncate);
  ASSERT_NE(stream, nullptr);
  constexpr int kThreads = 4;
  constexpr int kWrites = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Taken before the thread starts, so the Release inside it always has its own reference to
    // give back.
    stream->Retain();
    threads.emplace_back([stream, t] {
      // Only the first byte differs between threads; the fixed tail 1 to 7 exposes a record that
      // was torn or shifted.
      const uint8_t record[8] = {static_cast<uint8_t>('A' + t), 1, 2, 3, 4, 5, 6, 7};
      for (int i = 0; i < kWrites; ++i)
        static_cast<IQV_FileWrite*>(stream)->WriteBlock(record, sizeof record);
      stream->Release();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stream->GetSize(), kThreads * kWrites * 8);
  // Appends never interleave: every 8-byte record is whole.
  std::vector<uint8_t> record(8);
  for (int i = 0; i < kThreads * kWrites; ++i) {
    ASSERT_TRUE(stream->ReadBlockAt(record.data(), i * 8, 8));
    ASSERT_EQ(std::vector<uint8_t>(record.begin() + 1, record.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
  }
  stream->Release();
}

}  // namespace
