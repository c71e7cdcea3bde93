// The GIF module against Pillow: Pillow's plain, interlaced, transparent and animated files
// with local palettes decode, frame by frame, to Pillow's pixels inside each frame's rectangle;
// hand-made files cover interlaced row order, data that ends early and split input.
#include "core/codec/gif_module.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/codec/image_attributes.h"
#include "tests/core/codec/image_oracle.h"

namespace {

// What one LoadFrame call hands back through the callbacks. A test points GifClient::frame at a
// new one before each LoadFrame, because the callbacks write through that pointer without testing
// it.
struct GifFrameResult {
  int32_t rect[4] = {};
  // Any negative value means no transparent colour; the tests check for >= 0.
  int32_t transparent = -1;
  int32_t delay = 0;
  int32_t interlaced = 0;
  Bytes localPalette;
  Bytes indices;  // frame width x height
  // Row numbers in the order they were delivered, which for an interlaced frame is not top to
  // bottom.
  std::vector<int32_t> rows;
};

// Plays the application's part for the module: it feeds bytes from an in-memory file and stores
// what comes back. The callbacks are lambdas without captures, so each one finds its GifClient
// again through the client pointer given to Start.
struct GifClient {
  CCodec_GifModule module;
  CCodec_GifContext* context = nullptr;
  Bytes file;
  // File offset of the first byte of the latest Input. It must be set before every Input, since
  // the module asks for it through RecordCurrentPositionCallback.
  uint32_t fedStart = 0;
  std::vector<Bytes> localPalettes;
  GifFrameResult* frame = nullptr;

  GifClient() {
    module.RecordCurrentPositionCallback = [](void* client, uint32_t* position) {
      *position = static_cast<GifClient*>(client)->fedStart;
      return int32_t(1);
    };
    // Each frame has its own zero-filled buffer, so a later frame's palette does not overwrite an
    // earlier one. The module receives a raw pointer to fill, and the client keeps ownership.
    module.AskLocalPaletteBufferCallback = [](void* client, int32_t frame, int32_t bytes) {
      auto* self = static_cast<GifClient*>(client);
      if (size_t(frame) >= self->localPalettes.size()) self->localPalettes.resize(size_t(frame) + 1);
      self->localPalettes[size_t(frame)].assign(size_t(bytes), 0);
      return self->localPalettes[size_t(frame)].data();
    };
    // Runs inside LoadFrame once a frame's description is known. It records the description, then
    // moves the input to the position asked for by feeding the file again from there to its end.
    module.InputRecordPositionCallback = [](void* client, uint32_t position, const int32_t* rect,
                                            int32_t entries, const uint8_t* palette, int32_t delay, int32_t,
                                            int32_t transparent, int32_t, int32_t interlaced) {
      auto* self = static_cast<GifClient*>(client);
      // Keeps the subtraction in the Input call below from wrapping around. A position equal to
      // the file size is accepted and feeds zero bytes.
      if (position > self->file.size()) return int32_t(0);
      std::memcpy(self->frame->rect, rect, sizeof(self->frame->rect));
      self->frame->transparent = transparent;
      self->frame->delay = delay;
      self->frame->interlaced = interlaced;
      // The palette is null when the frame has no table of its own, so localPalette stays empty
      // and the test falls back to the global one. Each entry takes three bytes.
      if (palette) self->frame->localPalette.assign(palette, palette + entries * 3);
      // The buffer must have its full size before the first row arrives. The filler 0xEE is no
      // index of the small hand-made palettes, so a row that was never delivered shows up in a
      // comparison.
      self->frame->indices.assign(size_t(rect[2] - rect[0]) * size_t(rect[3] - rect[1]), 0xEE);
      self->fedStart = position;
      self->module.Input(self->context, self->file.data() + position, uint32_t(self->file.size()) - position);
      return int32_t(1);
    };
    // The row number counts from the top of the frame, not of the screen. Multiplying it by the
    // frame width puts each row in its place whatever the order of arrival.
    module.ReadScanlineCallback = [](void* client, int32_t row, const uint8_t* indices) {
      auto* self = static_cast<GifClient*>(client);
      const size_t width = size_t(self->frame->rect[2] - self->frame->rect[0]);
      self->frame->rows.push_back(row);
      std::memcpy(self->frame->indices.data() + size_t(row) * width, indices, width);
    };
    // Start comes after the callbacks are set. It is given this object's address, so a GifClient
    // must stay where it was built until Finish.
    context = module.Start(this);
  }
  ~GifClient() { module.Finish(context); }
  // Feeds the bytes from start up to, but not including, end; both are offsets into file, which
  // must be filled first.
  void Feed(uint32_t start, uint32_t end) {
    fedStart = start;
    module.Input(context, file.data() + start, end - start);
  }
};

TEST(GifModule, FramesDecodeToPillowsPixelsInsideTheirRectangles) {
  TestTempDir dir;
  const std::vector<std::string> names = MakeOracleFixtures("gif", dir.File(""));
  ASSERT_EQ(names.size(), 4u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    GifClient client;
    client.file = ReadFileBytes(dir.File(name));
    client.Feed(0, uint32_t(client.file.size()));
    int32_t width = 0, height = 0, entries = 0, background = 0, frames = 0;
    const uint8_t* global = nullptr;
    ASSERT_EQ(client.module.ReadHeader(client.context, &width, &height, &entries, &global, &background), 1);
    // Copied here so that the comparison below works on the test's own bytes, three per entry.
    const Bytes globalPalette(global, global + entries * 3);
    ASSERT_EQ(client.module.LoadFrameInfo(client.context, &frames), 1);
    EXPECT_EQ(frames, name == "animated_local_palettes.gif" ? 4 : 1);
    for (int32_t f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      GifFrameResult frame;
      // Must be set before LoadFrame, whose callbacks fill it. Each round uses a new result, so no
      // local palette carries over from the previous frame.
      client.frame = &frame;
      CCodec_ImageAttributes attributes;
      ASSERT_EQ(client.module.LoadFrame(client.context, f, &attributes), 1) << client.module.GetLastError();
      EXPECT_EQ(attributes.m_GifLeft, frame.rect[0]);
      EXPECT_EQ(frame.interlaced, name == "interlaced.gif" ? 1 : 0);
      EXPECT_EQ(client.module.FrameHasTransparency(client.context, f), frame.transparent >= 0 ? 1u : 0u);
      // Pillow gives the whole screen for frame f, not just the frame's rectangle, so its size is
      // checked against the header's width.
      const OracleImage pillow = PillowPixels(dir.File(name), f);
      ASSERT_EQ(pillow.width, width);
      // A frame's own colour table takes the place of the global one.
      const Bytes& palette = frame.localPalette.empty() ? globalPalette : frame.localPalette;
      const int32_t frameWidth = frame.rect[2] - frame.rect[0];
      int64_t mismatches = 0;
      for (int32_t y = frame.rect[1]; y < frame.rect[3]; ++y) {
        for (int32_t x = frame.rect[0]; x < frame.rect[2]; ++x) {
          // The indices count from the frame's corner, Pillow's pixels from the screen's. With a
          // rectangle of 2, 1, 5, 4, screen pixel (3, 2) is index 1 * 3 + 1 = 4 here but pixel 2 *
          // width + 3 there.
          const uint8_t index =
              frame.indices[size_t(y - frame.rect[1]) * size_t(frameWidth) + size_t(x - frame.rect[0])];
          // A transparent pixel shows whatever lay below; Pillow's canvas there is not the frame's.
          if (index == frame.transparent) continue;
          // Pillow has four bytes a pixel; only the first three are compared, so alpha plays no
          // part.
          const uint8_t* theirs = pillow.rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
          if (std::memcmp(theirs, palette.data() + index * 3, 3) != 0) ++mismatches;
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

// A GIF of one width x height frame whose image data is the given LZW sub-blocks (code size 2).
Bytes MakeGif(uint16_t width, uint16_t height, bool interlaced, const Bytes& data) {
  // Sizes are stored low byte first. In 0x81 the top bit announces a global colour table and the
  // low three bits, here 1, give its size as 2^(1+1) = 4 entries.
  Bytes file = {'G',
                'I',
                'F',
                '8',
                '9',
                'a',
                uint8_t(width),
                uint8_t(width >> 8),
                uint8_t(height),
                uint8_t(height >> 8),
                0x81,
                0,
                0};
  // Black, white, red and green: exactly the four entries announced above. A different count would
  // shift everything after the table.
  const Bytes palette = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0};
  file.insert(file.end(), palette.begin(), palette.end());
  // The frame sits at 0, 0 and covers the whole screen. Flag 0x40 marks interlacing, no local
  // table is announced, and the final 2 is the LZW code size that comes before the sub-blocks.
  const Bytes descriptor = {0x2C,
                            0,
                            0,
                            0,
                            0,
                            uint8_t(width),
                            uint8_t(width >> 8),
                            uint8_t(height),
                            uint8_t(height >> 8),
                            uint8_t(interlaced ? 0x40 : 0),
                            2};
  file.insert(file.end(), descriptor.begin(), descriptor.end());
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(0x3B);
  return file;
}

// LZW codes of width 3 (code size 2: clear 4, end 5), packed least significant bit first, in
// one sub-block. Only literals follow each other, so the code width stays 3 for a few codes.
Bytes PackCodes(const std::vector<uint8_t>& codes) {
  // Codes 4, 1, 5 give 4 + (1 << 3) + (5 << 6) = 0x14C, nine bits. They leave as 0x4C and 0x01,
  // and the finished block is 2, 0x4C, 0x01, 0.
  Bytes bytes;
  uint32_t buffer = 0, bits = 0;
  for (uint8_t code : codes) {
    buffer |= uint32_t(code) << bits;
    bits += 3;
    while (bits >= 8) bytes.push_back(uint8_t(buffer)), buffer >>= 8, bits -= 8;
  }
  // Bits left over go out in a last byte whose upper bits are zero.
  if (bits) bytes.push_back(uint8_t(buffer));
  // The length is a single byte, so the packed codes may take at most 255 bytes. The zero added at
  // the end closes the chain of sub-blocks.
  Bytes block = {uint8_t(bytes.size())};
  block.insert(block.end(), bytes.begin(), bytes.end());
  block.push_back(0);
  return block;
}

TEST(GifModule, InterlacedRowsArriveInPassOrderAndTheEndCodeStopsThem) {
  GifClient client;
  client.file = MakeGif(1, 10, true, PackCodes({4, 1, 5}));
  client.Feed(0, uint32_t(client.file.size()));
  int32_t frames = 0;
  ASSERT_EQ(client.module.LoadFrameInfo(client.context, &frames), 1);
  GifFrameResult frame;
  client.frame = &frame;
  ASSERT_EQ(client.module.LoadFrame(client.context, 0, nullptr), 1);
  // The end code after the first row ends the frame: no empty row follows it.
  EXPECT_EQ(frame.rows, (std::vector<int32_t>{0}));

  GifClient full;
  // 1 x 10: ten literal codes. After the clear, each code defines one entry (6, 7, then 8
  // widens the codes to 4 bits); pack by hand at the growing width.
  Bytes bytes;
  // Clear is 4 and end is 5, so 6 is the first free table entry.
  uint32_t buffer = 0, bits = 0, width = 3, next = 6;
  auto put = [&](uint32_t code) {
    buffer |= code << bits;
    bits += width;
    while (bits >= 8) bytes.push_back(uint8_t(buffer)), buffer >>= 8, bits -= 8;
  };
  put(4);
  for (int i = 0; i < 10; ++i) {
    put(uint32_t(i % 2));
    // The first literal after a clear defines no entry, hence i > 0. The third literal brings next
    // to 8, so the clear and three literals take 3 bits each, and the other seven literals and the
    // end code take 4.
    if (i > 0 && ++next == (1u << width) && width < 12) ++width;
  }
  put(5);
  if (bits) bytes.push_back(uint8_t(buffer));
  Bytes data = {uint8_t(bytes.size())};
  data.insert(data.end(), bytes.begin(), bytes.end());
  data.push_back(0);
  full.file = MakeGif(1, 10, true, data);
  full.Feed(0, uint32_t(full.file.size()));
  ASSERT_EQ(full.module.LoadFrameInfo(full.context, &frames), 1);
  GifFrameResult rows;
  full.frame = &rows;
  ASSERT_EQ(full.module.LoadFrame(full.context, 0, nullptr), 1) << full.module.GetLastError();
  // The passes are every eighth row from 0 (0, 8), every eighth from 4 (4), every fourth from 2
  // (2, 6), then the odd rows.
  EXPECT_EQ(rows.rows, (std::vector<int32_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  // Rows in file order alternate 0 and 1.
  EXPECT_EQ(rows.indices[0], 0);
  // The second pixel in the data has colour 1 and belongs to row 8, the second row to arrive.
  EXPECT_EQ(rows.indices[8], 1);
}

TEST(GifModule, DataEndingEarlyGivesEmptyRowsUpToTheFrameHeight) {
  GifClient client;
  // 2 x 3: clear, one pixel of colour 1, then the sub-blocks stop (no end code).
  client.file = MakeGif(2, 3, false, PackCodes({4, 1}));
  client.Feed(0, uint32_t(client.file.size()));
  int32_t frames = 0;
  ASSERT_EQ(client.module.LoadFrameInfo(client.context, &frames), 1);
  GifFrameResult frame;
  client.frame = &frame;
  ASSERT_EQ(client.module.LoadFrame(client.context, 0, nullptr), 1);
  EXPECT_EQ(frame.rows, (std::vector<int32_t>{0, 1, 2}));
  // Row 0 keeps its decoded pixel and is filled up with 0. Rows 1 and 2 are delivered as zeros
  // too, or they would still hold 0xEE.
  EXPECT_EQ(frame.indices, (Bytes{1, 0, 0, 0, 0, 0}));
}

TEST(GifModule, HeaderSplitInsideTheScreenDescriptorNeedsMoreDataThenReadsTheSame) {
  GifClient client;
  client.file = MakeGif(2, 3, false, PackCodes({4, 1, 5}));
  // Nine bytes are the 6-byte signature and 3 of the 7 bytes of the screen descriptor. ReadHeader
  // answers 2 for this, neither success (1) nor failure (0).
  client.Feed(0, 9);
  int32_t width = 0, height = 0, entries = 0, background = 0;
  const uint8_t* palette = nullptr;
  EXPECT_EQ(client.module.ReadHeader(client.context, &width, &height, &entries, &palette, &background), 2);
  // The second feed starts again at byte 0, not at byte 9.
  client.Feed(0, uint32_t(client.file.size()));
  ASSERT_EQ(client.module.ReadHeader(client.context, &width, &height, &entries, &palette, &background), 1);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 3);
  EXPECT_EQ(entries, 4);
}

TEST(GifModule, BrokenFilesFail) {
  Bytes outside = MakeGif(2, 3, false, PackCodes({4, 1, 5}));
  outside[6] = 1;  // screen width 1: the frame reaches outside it
  Bytes notGif = MakeGif(2, 3, false, PackCodes({4, 1, 5}));
  // Turns the signature into GIF97a, which is neither GIF87a nor GIF89a.
  notGif[4] = '7', notGif[3] = '9';
  for (const Bytes& file : {outside, notGif}) {
    GifClient client;
    client.file = file;
    client.Feed(0, uint32_t(file.size()));
    int32_t frames = 0;
    EXPECT_EQ(client.module.LoadFrameInfo(client.context, &frames), 0);
  }
  GifClient client;
  client.file = notGif;
  client.Feed(0, uint32_t(notGif.size()));
  // Fails at the signature, so no count is asked for; the call is there to set the error text.
  client.module.LoadFrameInfo(client.context, nullptr);
  EXPECT_STREQ(client.module.GetLastError(), "Not A Gif Image");
  // No frame 3 was loaded. The answer differs from both 0 and 1, so it cannot be taken for a frame
  // without transparency.
  EXPECT_EQ(client.module.FrameHasTransparency(client.context, 3), 0xFFFFFFFFu);
}

}  // namespace
