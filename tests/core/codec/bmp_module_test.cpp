// The BMP module against Pillow: netpbm and ImageMagick fixtures (1, 4, 8, 24 bits, OS/2, RLE8,
// 16- and 32-bit bit fields) and a scripted RLE4 file decode to Pillow's pixels, fed whole and
// in small blocks; hand-made headers cover the refusals.
#include "core/codec/bmp_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/codec/image_attributes.h"
#include "tests/core/codec/image_oracle.h"

namespace {

// A client that holds the whole file and feeds it in blocks of blockSize bytes.
struct BmpClient {
  // Both pointers are borrowed from DecodeBmp, which sets them before the first call to FeedMore.
  CCodec_BmpModule* module = nullptr;
  CCodec_BmpContext* context = nullptr;
  Bytes file;
  // Zero stands for the whole file in one block.
  uint32_t blockSize = 0;
  // File offset just past the last byte given to the module. Position sets it too, so it can also
  // go back.
  uint32_t fedEnd = 0;
  int32_t width = 0, height = 0, components = 0;
  int32_t rowBytes = 0;
  Bytes rows;
  std::vector<int32_t> rowOrder;

  // Hands over the next block and returns false once the file is used up. The callers then leave
  // their loop with status 2 still set.
  bool FeedMore() {
    if (fedEnd >= file.size()) return false;
    const uint32_t size =
        std::min<uint32_t>(blockSize ? blockSize : uint32_t(file.size()), uint32_t(file.size()) - fedEnd);
    // The rest of the current block goes in again in front of the new bytes.
    const uint8_t* next = nullptr;
    // With blocks of 7, fedEnd at 14 and 3 bytes left over, start is 11 and the module gets the
    // ten bytes from 11 to 20.
    const uint32_t left = module->GetAvailableInput(context, &next);
    const uint32_t start = fedEnd - left;
    fedEnd += size;
    module->Input(context, file.data() + start, fedEnd - start);
    return true;
  }
  // Seek callback. It drops the current block with an empty Input, so that the next FeedMore finds
  // nothing left over and starts reading exactly at offset.
  static int32_t Position(void* client, uint32_t offset) {
    auto* self = static_cast<BmpClient*>(client);
    if (offset > self->file.size()) return 0;
    self->fedEnd = offset;
    self->module->Input(self->context, nullptr, 0);
    return 1;
  }
  static void Row(void* client, int32_t row, const uint8_t* data) {
    auto* self = static_cast<BmpClient*>(client);
    self->rowOrder.push_back(row);
    if (row >= 0 && row < self->height)
      std::memcpy(self->rows.data() + size_t(row) * size_t(self->rowBytes), data, size_t(self->rowBytes));
  }
};

// Status is 1 for a decoded image, 0 for a refusal and 2 if the file ended while the module still
// wanted input. rgba is filled for status 1 alone, four bytes per pixel from image row 0 down.
struct BmpResult {
  int32_t status = 0;
  int32_t width = 0, height = 0, components = 0, topDown = 0;
  std::vector<uint32_t> palette;
  Bytes rgba;
  std::vector<int32_t> rowOrder;
  std::string error;
  CCodec_ImageAttributes attributes;
};

// Returns void because ASSERT_NE needs that. If the assertion fails, the caller goes on with the
// result's initial status of 0.
void DecodeBmp(const Bytes& file, uint32_t blockSize, BmpResult* result) {
  CCodec_BmpModule module;
  module.InputImagePositionCallback = BmpClient::Position;
  module.ReadScanlineCallback = BmpClient::Row;
  BmpClient client;
  client.module = &module;
  client.file = file;
  client.blockSize = blockSize;
  client.context = module.Start(&client);
  ASSERT_NE(client.context, nullptr);
  int32_t entries = 0;
  const uint32_t* palette = nullptr;
  int32_t status;
  while ((status = module.ReadHeader(client.context, &client.width, &client.height, &result->topDown,
                                     &client.components, &entries, &palette, &result->attributes)) == 2) {
    if (!client.FeedMore()) break;
  }
  if (status == 1) {
    // Copied while the context is alive, since the pixels are looked up after Finish.
    result->palette.assign(palette, palette + entries);
    client.rowBytes = client.components == 1 ? client.width : client.width * client.components;
    // Three pixels of 3 components take 9 bytes, rounded up to 12.
    client.rowBytes = (client.rowBytes + 3) / 4 * 4;
    // Must be sized before LoadImage, as Row writes into it. Rows that are not delivered stay
    // zero.
    client.rows.assign(size_t(client.rowBytes) * size_t(client.height), 0);
    while ((status = module.LoadImage(client.context)) == 2)
      if (!client.FeedMore()) break;
  }
  result->status = status;
  result->error = module.GetLastError();
  result->width = client.width;
  result->height = client.height;
  result->components = client.components;
  result->rowOrder = client.rowOrder;
  module.Finish(client.context);
  if (status != 1) return;
  for (int32_t y = 0; y < client.height; ++y) {
    const uint8_t* row = client.rows.data() + size_t(y) * size_t(client.rowBytes);
    for (int32_t x = 0; x < client.width; ++x) {
      uint8_t rgba[4] = {0, 0, 0, 255};
      if (client.components == 1) {
        // A palette entry holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. An
        // index past the palette becomes black instead of reading beyond it.
        const uint32_t color = row[x] < result->palette.size() ? result->palette[row[x]] : 0;
        rgba[0] = uint8_t(color >> 16), rgba[1] = uint8_t(color >> 8), rgba[2] = uint8_t(color);
      } else {
        const uint8_t* p = row + x * client.components;
        rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0];
        if (client.components == 4) rgba[3] = p[3];
      }
      result->rgba.insert(result->rgba.end(), rgba, rgba + 4);
    }
  }
}

TEST(BmpModule, FixturesDecodeToPillowsPixelsWholeAndInSmallBlocks) {
  // RequireTool records a failure itself, so a missing tool does not pass unnoticed.
  if (!RequireTool("ppmtobmp", "netpbm") || !RequireTool("convert-im6.q16", "imagemagick")) return;
  TestTempDir dir;
  const std::vector<std::string> names = MakeOracleFixtures("bmp", dir.File(""));
  ASSERT_EQ(names.size(), 10u);
  for (const std::string& name : names) {
    const OracleImage pillow = PillowPixels(dir.File(name));
    const Bytes file = ReadFileBytes(dir.File(name));
    // Blocks of 7 bytes split headers and rows, which exercises the path where leftover bytes are
    // fed again.
    for (uint32_t block : {0u, 7u}) {
      SCOPED_TRACE(name + " in blocks of " + std::to_string(block));
      BmpResult ours;
      DecodeBmp(file, block, &ours);
      ASSERT_EQ(ours.status, 1) << ours.error;
      ASSERT_EQ(ours.width, pillow.width);
      ASSERT_EQ(ours.height, pillow.height);
      // Only the 32-bit bit-field file carries alpha.
      const bool alpha = name == "magick_bitfields32.bmp";
      EXPECT_EQ(FirstPixelDifference(ours.rgba, pillow.rgba, alpha), -1);
    }
  }
}

// A 40-byte Windows header followed by the given palette and pixel bytes.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colorsUsed,
              const Bytes& palette, const Bytes& pixels) {
  Bytes file;
  auto put16 = [&](uint32_t v) { file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  // Pixels start after the 14-byte file header, the 40-byte info header and the palette. Bit-field
  // masks are passed in as the palette, since they take the same place.
  const uint32_t offset = 14 + 40 + uint32_t(palette.size());
  file.push_back('B'), file.push_back('M');
  put32(offset + uint32_t(pixels.size())), put32(0), put32(offset);
  // A negative height keeps its two's complement bits through the cast, which marks a top-down
  // image.
  put32(40), put32(uint32_t(width)), put32(uint32_t(height)), put16(1), put16(bits), put32(compression);
  put32(uint32_t(pixels.size())), put32(2835), put32(3937), put32(colorsUsed), put32(0);
  file.insert(file.end(), palette.begin(), palette.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

TEST(BmpModule, RowsArriveInFileOrderWithTheirImageRowNumbers) {
  // Two 24-bit pixels take 6 bytes, padded to 8 per row.
  const Bytes pixels(2 * 8, 0x40);
  BmpResult bottomUp, topDown;
  DecodeBmp(MakeBmp(2, 2, 24, 0, 0, {}, pixels), 0, &bottomUp);
  ASSERT_EQ(bottomUp.status, 1);
  EXPECT_EQ(bottomUp.rowOrder, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(bottomUp.attributes.m_ResolutionUnit, 3);
  EXPECT_EQ(bottomUp.attributes.m_XResolution, 2835);
  EXPECT_EQ(bottomUp.attributes.m_YResolution, 3937);
  DecodeBmp(MakeBmp(2, -2, 24, 0, 0, {}, pixels), 0, &topDown);
  ASSERT_EQ(topDown.status, 1);
  EXPECT_EQ(topDown.height, 2);
  EXPECT_EQ(topDown.topDown, 1);
  EXPECT_EQ(topDown.rowOrder, (std::vector<int32_t>{0, 1}));
}

// Masks are taken from their lowest set bit and stretched to 0..255, whatever bits they hold.
TEST(BmpModule, BitFieldMasksAnywhereInTheWordScaleWithoutOddShifts) {
  struct Case {
    uint16_t bits;
    uint32_t compression;
    std::vector<uint32_t> masks;  // red, green, blue
    uint32_t pixel;
    // Expected bytes. Narrow fields scale by 255 over their maximum, rounded down: 3 of 15 gives
    // 51, and 16 of 31 gives 131. The 16-bit field expects 128, the top byte of 0x8000, where the
    // same division would round down to 127. An empty mask gives 0.
    uint8_t red, green, blue;
  } cases[] = {
      {16, 0, {}, 0x7FFF, 255, 255, 255},                       // plain 5-5-5
      {16, 0, {}, 0x4210, 131, 131, 131},                       // 16 of 31
      {16, 3, {0x000F, 0x00F0, 0xF000}, 0xF0F3, 51, 255, 255},  // blue above red
      {16, 3, {0xFFFF, 0, 0}, 0x8000, 128, 0, 0},               // one 16-bit field
      {32, 3, {0xFFC00000, 0x003FF000, 0x00000FFF}, 0xFFC00FFF, 255, 0, 255},
      {32, 3, {0x80000000, 0x7F000000, 0x1}, 0x80000001, 255, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel);
    Bytes masks;
    for (uint32_t m : c.masks)
      for (int i = 0; i < 4; ++i) masks.push_back(uint8_t(m >> (8 * i)));
    Bytes pixel;
    for (int i = 0; i < (c.bits == 16 ? 2 : 4); ++i) pixel.push_back(uint8_t(c.pixel >> (8 * i)));
    // Pads the row to four bytes; a 16-bit pixel fills just two.
    pixel.resize(4, 0);
    BmpResult result;
    DecodeBmp(MakeBmp(1, 1, c.bits, c.compression, 0, masks, pixel), 0, &result);
    ASSERT_EQ(result.status, 1) << result.error;
    EXPECT_EQ(result.rgba[0], c.red);
    EXPECT_EQ(result.rgba[1], c.green);
    EXPECT_EQ(result.rgba[2], c.blue);
  }
}

TEST(BmpModule, BrokenFilesFailWithTheirMessage) {
  const Bytes gray(4 * 256, 0);
  Bytes hugeHeader = MakeBmp(1, 1, 24, 0, 0, {}, Bytes(4, 0));
  // Bytes 18 to 21 hold the width, low byte first: 0x00FFFFFF is 16,777,215.
  hugeHeader[18] = 0xFF, hugeHeader[19] = 0xFF, hugeHeader[20] = 0xFF, hugeHeader[21] = 0x00;  // width
  Bytes notBmp = MakeBmp(1, 1, 24, 0, 0, {}, Bytes(4, 0));
  notBmp[0] = 'X';
  Bytes smallHeader = MakeBmp(1, 1, 24, 0, 0, {}, Bytes(4, 0));
  smallHeader[14] = 20;
  // In the RLE8 cases, 0, 2, 0, 5 is a delta of no columns and five rows in an image two rows
  // high, and 9, 1 is a run of nine pixels in a row of four.
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"not a BMP", notBmp, "Not A Bmp Image"},
      {"header of 20 bytes", smallHeader, "Unsupported Bmp File"},
      {"300 colours in 8 bits", MakeBmp(1, 1, 8, 0, 300, gray, Bytes(4, 0)), "The Bmp File Is Corrupt"},
      {"3 bits per pixel", MakeBmp(1, 1, 3, 0, 0, {}, Bytes(4, 0)), "The Bmp File Is Corrupt"},
      {"RLE8 delta past the last row", MakeBmp(4, 2, 8, 1, 0, gray, {0, 2, 0, 5, 0, 1}),
       "The Bmp File Is Corrupt Or Not Supported"},
      {"RLE8 run past the row", MakeBmp(4, 2, 8, 1, 0, gray, {9, 1, 0, 1}), "The Bmp File Is Corrupt"},
      {"bit fields at 8 bits", MakeBmp(1, 1, 8, 3, 0, Bytes(12, 0xFF), Bytes(4, 0)),
       "The Bmp File Is Corrupt"},
      {"width of 16 million pixels", hugeHeader, "Unsupported Bmp File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BmpResult result;
    DecodeBmp(c.file, 0, &result);
    // Zero rather than 2: the module must refuse the file, not merely ask for more input.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error, c.message);
  }
}

TEST(BmpModule, RleDeltaLeavesSkippedPixelsEmpty) {
  const Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
  // Row 0: one white pixel, then a delta to column 1 of row 1, another white pixel, end.
  BmpResult result;
  // The delta is 0 columns and 1 row, because the first run has already moved the position to
  // column 1.
  DecodeBmp(MakeBmp(3, 2, 8, 1, 2, palette, {1, 1, 0, 2, 0, 1, 1, 1, 0, 1}), 0, &result);
  ASSERT_EQ(result.status, 1) << result.error;
  // Bottom-up: file row 0 is image row 1.
  auto white = [&](int x, int y) { return result.rgba[size_t(y * 3 + x) * 4] == 255; };
  EXPECT_TRUE(white(0, 1));
  EXPECT_FALSE(white(1, 1));
  // Pixels passed over or not reached keep index 0, which is black in this palette.
  EXPECT_FALSE(white(0, 0));
  EXPECT_TRUE(white(1, 0));
  EXPECT_FALSE(white(2, 0));
}

}  // namespace
