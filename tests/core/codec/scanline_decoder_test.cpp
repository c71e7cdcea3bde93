/*
 * Checks the row bookkeeping of CCodec_ScanlineDecoder with a fake decoder that counts its rewinds
 * and decoded rows. ReadScanline and SeekToScanline drive the base class, which calls RewindSource
 * and DecodeNextRow as needed. Each row carries its own number and the number of the decode that
 * made it, so a test can tell a cached row from one decoded again.
 */
#include "core/codec/scanline_decoder.h"

#include <gtest/gtest.h>

namespace {

// Rows are 4 bytes: the row number, then the number of the decode that produced it.
class CountingDecoder : public CCodec_ScanlineDecoder {
 public:
  explicit CountingDecoder(int32_t height, bool rewindWorks = true) : m_RewindWorks(rewindWorks) {
    m_SrcWidth = m_OutputWidth = 4;
    m_SrcHeight = m_OutputHeight = height;
    m_nComps = 1;
    m_bpc = 8;
    m_Pitch = 4;
  }
  int rewinds = 0;
  int decodes = 0;
  int32_t NextLine() const { return m_NextLine; }

 protected:
  int32_t RewindSource() override {
    ++rewinds;
    m_Row = 0;
    return m_RewindWorks;
  }
  uint8_t* DecodeNextRow() override {
    ++decodes;
    // The count goes up before this check, so an attempt past the last row is counted too.
    if (m_Row >= m_OutputHeight) return nullptr;
    m_Buffer[0] = uint8_t(m_Row++);
    m_Buffer[1] = uint8_t(decodes);
    // Every row comes back in the same buffer, so an earlier row lasts only if the base class has
    // copied it.
    return m_Buffer;
  }

 private:
  bool m_RewindWorks;
  int32_t m_Row = 0;
  uint8_t m_Buffer[4] = {};
};

class AlwaysPause : public IQV_PauseMonitor {
 public:
  int32_t ShouldPauseNow() override { return 1; }
};

TEST(ScanlineDecoder, SequentialReadsDecodeOnceAndRepeatIsFree) {
  CountingDecoder decoder(8);
  for (int line = 0; line < 3; ++line) ASSERT_EQ(decoder.ReadScanline(line)[0], line);
  EXPECT_EQ(decoder.rewinds, 1);  // the first read positions the decoder
  EXPECT_EQ(decoder.decodes, 3);
  uint8_t* row2 = decoder.ReadScanline(2);
  EXPECT_EQ(decoder.ReadScanline(2), row2);
  EXPECT_EQ(decoder.decodes, 3);
}

TEST(ScanlineDecoder, ReadingBackwardsRewindsAndRedecodes) {
  CountingDecoder decoder(8);
  EXPECT_EQ(decoder.ReadScanline(5)[0], 5);
  EXPECT_EQ(decoder.decodes, 6);
  EXPECT_EQ(decoder.ReadScanline(3)[0], 3);
  EXPECT_EQ(decoder.rewinds, 2);
  // Row 5 costs six decodes (rows 0 to 5); going back to row 3 rewinds and adds four (rows 0 to
  // 3), ten in all.
  EXPECT_EQ(decoder.decodes, 10);
}

TEST(ScanlineDecoder, CachedRowsSurviveLaterDecoding) {
  CountingDecoder decoder(4);
  decoder.SetOutputSize(0, 4);  // ignored
  // The negative height counts as four rows, and from here rows are cached: going back to row 0
  // below needs no rewind, unlike in the test above.
  decoder.SetOutputSize(4, -4);
  for (int line = 0; line < 4; ++line) decoder.ReadScanline(line);
  uint8_t* row0 = decoder.ReadScanline(0);
  EXPECT_EQ(row0[0], 0);
  EXPECT_EQ(row0[1], 1);  // the copy made by the first decode
  EXPECT_EQ(decoder.rewinds, 1);
  // Rows past the image are not cached and must not write beyond the cache.
  EXPECT_EQ(decoder.ReadScanline(4), nullptr);
  EXPECT_EQ(decoder.ReadScanline(-1), nullptr);
  // With the cache gone, row 0 can only come from a second rewind.
  decoder.DropRowCache();
  decoder.ReadScanline(0);
  EXPECT_EQ(decoder.rewinds, 2);
}

TEST(ScanlineDecoder, SeekWithPausePreparesOneRowPerCall) {
  CountingDecoder decoder(8);
  AlwaysPause pause;
  int calls = 0;
  while (decoder.SeekToScanline(3, &pause) == 1) ++calls;
  // Three calls decode rows 0, 1 and 2 and return 1; the fourth finds row 3 next and returns 0
  // without decoding.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(decoder.decodes, 3);
  EXPECT_EQ(decoder.NextLine(), 3);
  EXPECT_EQ(decoder.SeekToScanline(3, &pause), 0);
  EXPECT_EQ(decoder.SeekToScanline(2, &pause), 0);  // next line is line + 1
  EXPECT_EQ(decoder.ReadScanline(3)[0], 3);
  EXPECT_EQ(decoder.decodes, 4);
}

TEST(ScanlineDecoder, FailedRewindGivesNullAndKeepsPosition) {
  CountingDecoder decoder(4, false);
  EXPECT_EQ(decoder.ReadScanline(0), nullptr);
  // -1 means not positioned yet, so a later read would have to try the rewind again.
  EXPECT_EQ(decoder.NextLine(), -1);
  EXPECT_EQ(decoder.ConsumedInputSize(), 0xFFFFFFFFu);
}

}  // namespace
