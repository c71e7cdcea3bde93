/*
 * Builds a small Exif block by hand and checks how CCodec_ExifTags looks tags up in it. Load takes
 * the whole block, and GetTagValue then yields a CCodec_ExifValue for a tag from either directory.
 * The same block, cut short or given a wrong count, shows that bad data costs single tags.
 */
#include "core/codec/image_attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// "Exif\0\0", a little-endian TIFF header, IFD0 with Make (ASCII, out of line) and the Exif
// directory pointer, then an Exif directory with ISO speed (SHORT, inline).
std::vector<uint8_t> ExifBlock() {
  // Offsets count from the first I: the directory is at 8, Make's text at 38 and the Exif
  // directory at 44.
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0,    0,    2,   0,   0x0F, 0x01, 2, 0, 6,    0,
                               0,   0,   38, 0, 0, 0, 0x69, 0x87, 4,   0,   1,    0,    0, 0, 44,   0,
                               0,   0,   0,  0, 0, 0, 'C',  'a',  'n', 'o', 'n',  0,    1, 0, 0x27, 0x88,
                               3,   0,   1,  0, 0, 0, 0x90, 0x01, 0,   0,   0,    0,    0, 0};
  const uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<uint8_t> block(sizeof header + tiff.size());
  std::copy(header, header + sizeof header, block.begin());
  std::copy(tiff.begin(), tiff.end(), block.begin() + sizeof header);
  return block;
}

TEST(ExifTags, AnswersTagsOfBothDirectories) {
  CCodec_ImageAttributes attributes;
  attributes.m_pExif = new CCodec_ExifTags;
  std::vector<uint8_t> block = ExifBlock();
  ASSERT_TRUE(attributes.m_pExif->Load(block.data(), uint32_t(block.size())));
  void* value = nullptr;
  ASSERT_TRUE(attributes.m_pExif->GetTagValue(0x010F, &value));
  auto* make = static_cast<CCodec_ExifValue*>(value);
  EXPECT_EQ(make->count, 6u);
  EXPECT_STREQ(reinterpret_cast<const char*>(make->Data()), "Canon");
  ASSERT_TRUE(attributes.m_pExif->GetTagValue(0x8827, &value));
  auto* iso = static_cast<CCodec_ExifValue*>(value);
  // The value is stored low byte first: 0x90 + (0x01 << 8) = 400.
  EXPECT_EQ(iso->Data()[0] | iso->Data()[1] << 8, 400);
  EXPECT_FALSE(attributes.m_pExif->GetTagValue(0x0110, &value));
}

TEST(ExifTags, TruncatedOrBrokenDataIsSkippedSafely) {
  std::vector<uint8_t> block = ExifBlock();
  // Tries every length from 0 to the full block. Results are not checked, since the loop only has
  // to run through.
  for (size_t size = 0; size <= block.size(); ++size) {
    CCodec_ExifTags tags;
    std::vector<uint8_t> cut(block.begin(), block.begin() + long(size));
    tags.Load(cut.data(), uint32_t(cut.size()));
    void* value = nullptr;
    tags.GetTagValue(0x8827, &value);
  }
  // Make's count changes from 6 to 255, so its text would run from 38 to 293 in 62 bytes. Load
  // still succeeds; only this tag is missing.
  block[6 + 14] = 0xFF;  // a huge count for Make
  CCodec_ExifTags tags;
  EXPECT_TRUE(tags.Load(block.data(), uint32_t(block.size())));
  void* value = nullptr;
  EXPECT_FALSE(tags.GetTagValue(0x010F, &value));
}

}  // namespace
