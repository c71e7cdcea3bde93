// The PNG module against Pillow: ImageMagick and Pillow fixtures (interlaced, 16-bit, palette
// with tRNS, grey with alpha, low bit depths) decode to Pillow's pixels through whole-image
// reading, row access and incremental decoding; our encodings pass pngcheck -v and decode in
// Pillow back to the source bitmap.
#include "core/codec/png_module.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/codec/image_attributes.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/codec/image_oracle.h"

namespace {

// The decoder's rows as RGBA: every colour type expanded the same way.
void AskForRgba(ICodec_PngDecoder* decoder) {
  decoder->SetStrip16(1);
  decoder->SetExpand(1);
  decoder->SetPaletteToRgb(1);
  decoder->SetTrnsToAlpha(1);
  // Images without alpha get a fourth byte of 0xFF, so every fixture ends up with the four bytes
  // per pixel that RowsToRgba copies.
  decoder->SetFiller(1, 0xFF);
}

// Copies width * 4 bytes from each row and steps by rowBytes, so padding at the row ends is
// dropped and two results can be compared byte for byte.
Bytes RowsToRgba(const uint8_t* rows, int32_t width, int32_t height, int32_t rowBytes) {
  Bytes rgba;
  for (int32_t y = 0; y < height; ++y)
    rgba.insert(rgba.end(), rows + y * rowBytes, rows + y * rowBytes + width * 4);
  return rgba;
}

// The client object that the module hands back to the callbacks as void*; the header callback
// fills in the sizes and the row callback then relies on them.
struct Incremental {
  int32_t width = 0, height = 0, passes = 0;
  Bytes bgra;
};

// Feeds the file to the progressive decoder in pieces of at most block bytes and returns the BGRA
// image, or empty bytes once an Input call fails. The error text is passed out in both cases.
Bytes DecodeIncrementally(const Bytes& file, uint32_t block, int32_t wantedType, std::string* error) {
  CCodec_PngModule module;
  module.ReadHeaderCallback = [](void* client, int32_t width, int32_t height, int32_t, int32_t passes,
                                 int32_t* colorType, double*) {
    auto* self = static_cast<Incremental*>(client);
    self->width = width, self->height = height, self->passes = passes;
    *colorType = int32_t(self->bgra.size());  // the wanted type travels in the empty buffer's size
    // This replaces the placeholder bytes, so the wanted type has to be read from the size before
    // it. The buffer must have its full size here because the row callback hands out pointers into
    // it.
    self->bgra.assign(size_t(width) * size_t(height) * 4, 0);
    return int32_t(1);
  };
  // Each row gets its final place in the image, the same one in every pass, so an interlaced
  // picture builds up on the pixels that earlier passes left there.
  module.AskScanlineBufferCallback = [](void* client, int32_t row, uint8_t** buffer) {
    auto* self = static_cast<Incremental*>(client);
    *buffer = self->bgra.data() + size_t(row) * size_t(self->width) * 4;
    return int32_t(1);
  };
  module.ScanlineCompleteCallback = [](void*, int32_t, int32_t) {};
  Incremental state;
  // Type 6 makes six placeholder bytes and type 3 makes three; the header callback turns the size
  // back into the number.
  state.bgra.resize(size_t(wantedType));
  CCodec_PngContext* context = module.Start(&state);
  EXPECT_NE(context, nullptr);
  int32_t ok = 1;
  // Stops at the first refused block. The last block may be short: 250 bytes in blocks of 100 go
  // in as 100, 100 and 50.
  for (size_t at = 0; at < file.size() && ok; at += block)
    ok =
        module.Input(context, file.data() + at, uint32_t(std::min<size_t>(block, file.size() - at)), nullptr);
  module.Finish(context);
  *error = module.GetLastError();
  if (!ok) return {};
  return state.bgra;
}

TEST(PngModule, FixturesDecodeToPillowsPixelsWholeByRowAndIncrementally) {
  if (!RequireTool("convert-im6.q16", "imagemagick")) return;
  TestTempDir dir;
  const std::vector<std::string> names = MakeOracleFixtures("png", dir.File(""));
  // A fixed count keeps a failed fixture run from passing as a loop over nothing.
  ASSERT_EQ(names.size(), 8u);
  CCodec_PngModule module;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const OracleImage pillow = PillowPixels(dir.File(name));
    ICodec_PngDecoder* decoder = module.CreateDecoder(dir.File(name).c_str(), nullptr);
    ASSERT_NE(decoder, nullptr) << module.GetLastError();
    AskForRgba(decoder);
    ASSERT_EQ(decoder->ApplyTransformations(), 1);
    ASSERT_EQ(decoder->GetChannels(), 4);
    ASSERT_EQ(decoder->GetWidth(), pillow.width);
    // The row size is read after ApplyTransformations, since expanding to four channels changes
    // it; a buffer sized from the earlier value could be too small.
    const int32_t width = decoder->GetWidth(), height = decoder->GetHeight(),
                  rowBytes = decoder->GetRowBytes();
    // Row by row, every pass into the same rows, as the pass count says.
    Bytes rows(size_t(height) * size_t(rowBytes), 0);
    for (int32_t pass = 0; pass < decoder->GetPassCount(); ++pass)
      for (int32_t y = 0; y < height; ++y)
        ASSERT_EQ(decoder->ReadScanline(pass, y, rows.data() + y * rowBytes), 1) << module.GetLastError();
    EXPECT_EQ(FirstPixelDifference(RowsToRgba(rows.data(), width, height, rowBytes), pillow.rgba), -1);
    // The same decoder has just delivered its last row, so this also checks that whole-image
    // reading starts again from the top by itself.
    const uint8_t* whole = decoder->ReadWholeImage();
    ASSERT_NE(whole, nullptr) << module.GetLastError();
    EXPECT_EQ(FirstPixelDifference(RowsToRgba(whole, width, height, rowBytes), pillow.rgba), -1);
    delete decoder;

    std::string error;
    // Blocks of 100 bytes do not line up with the PNG chunks, so the decoder has to carry partial
    // chunks from one Input call to the next. Type 6 is PNG's colour with alpha.
    Bytes bgra = DecodeIncrementally(ReadFileBytes(dir.File(name)), 100, 6, &error);
    ASSERT_EQ(bgra.size(), pillow.rgba.size()) << error;
    // The incremental output is blue first; swapping bytes 0 and 2 of each pixel gives Pillow's
    // order.
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    EXPECT_EQ(FirstPixelDifference(bgra, pillow.rgba), -1);
  }
}

TEST(PngModule, RowAccessRefusesTheSameRowTwiceAndRestartsGoingBack) {
  TestTempDir dir;
  MakeOracleFixtures("png", dir.File(""));
  CCodec_PngModule module;
  const Bytes file = ReadFileBytes(dir.File("rgb.png"));
  ICodec_PngDecoder* decoder = module.CreateDecoder(file.data(), uint32_t(file.size()), nullptr);
  ASSERT_NE(decoder, nullptr);
  const int32_t rowBytes = decoder->GetRowBytes();
  // The static_cast matters: written as size_t(rowBytes), this would declare a function named row3
  // instead of a buffer.
  Bytes row3(static_cast<size_t>(rowBytes)), again(row3), row5(row3);
  ASSERT_EQ(decoder->ReadScanline(0, 0, row3.data()), 1);
  // The row just read is not served again; the caller has to keep its own copy.
  EXPECT_EQ(decoder->ReadScanline(0, 0, row3.data()), 0);
  EXPECT_STREQ(module.GetLastError(), "The Same Scanline You Read Last Time");
  // Rows may be skipped going forward: rows 1 and 2 are passed over to reach row 3.
  ASSERT_EQ(decoder->ReadScanline(0, 3, row3.data()), 1);
  ASSERT_EQ(decoder->ReadScanline(0, 5, row5.data()), 1);
  // Row 3 lies behind row 5, so the decoder has to start over. Comparing with the first reading
  // shows that it lands on the right row, and row 5 being different shows that the comparison can
  // fail.
  ASSERT_EQ(decoder->ReadScanline(0, 3, again.data()), 1);
  EXPECT_EQ(row3, again);
  EXPECT_NE(row3, row5);
  // The picture is not interlaced, so pass 0 is the only one it has.
  EXPECT_EQ(decoder->ReadScanline(1, 0, again.data()), 0);
  EXPECT_STREQ(module.GetLastError(), "Error Input Pass Number");
  delete decoder;

  const Bytes notPng = ToBytes("GIF89a and then some more bytes");
  EXPECT_EQ(module.CreateDecoder(notPng.data(), uint32_t(notPng.size()), nullptr), nullptr);
  EXPECT_STREQ(module.GetLastError(), "Not A PNG File");
  std::string error;
  // Type 3 is palette output, which the header callback may ask for but the module refuses; the
  // failed Input call then makes the result empty.
  EXPECT_TRUE(DecodeIncrementally(file, 64, 3, &error).empty());
  EXPECT_EQ(error, "Not Support Output Palette Now");
}

TEST(PngModule, HeaderClaimingHugeDimensionsIsRefused) {
  TestTempDir dir;
  MakeOracleFixtures("png", dir.File(""));
  // The width sits at offset 16, big-endian: 8 bytes of signature, 4 of chunk length and 4 of
  // chunk type come before it.
  Bytes file = ReadFileBytes(dir.File("rgb.png"));
  // IHDR width 0x7FFFFFFF (the CRC is left wrong: libpng checks the size first either way).
  file[16] = 0x7F, file[17] = 0xFF, file[18] = 0xFF, file[19] = 0xFF;
  CCodec_PngModule module;
  EXPECT_EQ(module.CreateDecoder(file.data(), uint32_t(file.size()), nullptr), nullptr);
  EXPECT_NE(std::string(module.GetLastError()), "");
}

struct Source {
  const char* what;
  // The low byte is the number of bits per pixel, and 0x200 marks alpha: 0x220 is 32 bits with
  // alpha, 0x020 is 32 bits without.
  uint32_t format;
  int32_t bytesPerPixel;  // 0: one bit
  bool palette;
};

TEST(PngModule, EncodedBitmapsPassPngcheckAndDecodeBackInPillow) {
  if (!RequireTool("pngcheck", "pngcheck")) return;
  const int32_t width = 19, height = 13;
  std::vector<uint32_t> palette(256);
  // The three channels run differently, so a swapped channel shows up: entry 10 is red 10, green
  // 245, blue 70.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | (i * 7 % 256);
  const Source sources[] = {
      {"24-bit", 0x018, 3, false},
      {"32-bit without alpha", 0x020, 4, false},
      {"32-bit with alpha", 0x220, 4, false},
      {"8-bit palette", 0x008, 1, true},
      {"8-bit grey", 0x008, 1, false},
      {"1-bit grey", 0x001, 0, false},
  };
  TestTempDir dir;
  CCodec_PngModule module;
  for (const Source& source : sources) {
    for (int32_t interlace : {0, 1}) {
      SCOPED_TRACE(std::string(source.what) + (interlace ? " interlaced" : ""));
      // Rows are padded to a multiple of 4 bytes: 19 pixels of 3 bytes are 57, padded to 60. At
      // one bit per pixel, 19 pixels need 3 bytes and so get 4.
      const int32_t pitch = source.bytesPerPixel ? (width * source.bytesPerPixel + 3) / 4 * 4 : 4;
      Bytes pixels(size_t(pitch) * height);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + i / 11);
      CCodec_BitmapView view{width, height,        source.format,
                             pitch, pixels.data(), source.palette ? palette.data() : nullptr};
      CCodec_ImageAttributes attributes;
      // Unit 1 is per inch: 300 per inch divided by 0.0254 is 11811 per metre, the figure looked
      // for in pngcheck's report.
      attributes.m_ResolutionUnit = 1;
      attributes.m_XResolution = attributes.m_YResolution = 300;
      attributes.m_Author = CQV_ByteString("Ostrel");
      uint8_t* out = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(module.Encode(&view, &out, &size, interlace, &attributes), 1) << module.GetLastError();
      const std::string path = dir.File("out.png");
      WriteFileBytes(path, TakeCoreBuffer(out, size));
      int status = 0;
      const Bytes report = RunCommand("pngcheck -v " + path + " 2>&1", &status);
      EXPECT_EQ(status, 0) << std::string(report.begin(), report.end());
      const std::string text(report.begin(), report.end());
      EXPECT_NE(text.find("11811x11811 pixels/meter"), std::string::npos) << text;
      const OracleImage pillow = PillowPixels(path);
      ASSERT_EQ(pillow.width, width);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = pixels.data() + y * pitch;
          // Alpha stays 255 unless the format carries it, so the fourth byte of the 0x020 bitmap
          // must not reach the file as transparency.
          uint8_t want[4] = {0, 0, 0, 255};
          if (source.bytesPerPixel >= 3) {
            const uint8_t* q = p + x * source.bytesPerPixel;
            want[0] = q[2], want[1] = q[1], want[2] = q[0];
            if (source.format == 0x220) want[3] = q[3];
          } else if (source.palette) {
            const uint32_t c = palette[p[x]];
            want[0] = uint8_t(c >> 16), want[1] = uint8_t(c >> 8), want[2] = uint8_t(c);
          } else {
            // The leftmost pixel is the top bit: x = 10 is bit 5 of byte 1. A set bit becomes 255.
            const uint8_t v = source.bytesPerPixel ? p[x] : ((p[x / 8] >> (7 - x % 8)) & 1) * 255;
            want[0] = want[1] = want[2] = v;
          }
          ASSERT_EQ(0, std::memcmp(want, pillow.rgba.data() + (y * width + x) * 4, 4)) << x << "," << y;
        }
      }
    }
  }
  // The pixel pointer is null, so the encoder has to refuse the format before it reads any pixel.
  CCodec_BitmapView cmyk{2, 2, 0x420, 8, nullptr, nullptr};
  uint8_t* out = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(module.Encode(&cmyk, &out, &size, 0, nullptr), 0);
  EXPECT_STREQ(module.GetLastError(), "Source DIB Format Error");
}

// Widens char by char, which is right for ASCII only; the folder path must therefore be plain
// ASCII, and the accented letter is added separately.
std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

TEST(PngModule, FileNameVariantsRoundTripAndReportOpenFailures) {
  // Seven pixels of 3 bytes are 21, so each source row ends in 3 bytes of padding.
  const int32_t width = 7, height = 5, pitch = 24;
  Bytes pixels(size_t(pitch) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 53 + 1);
  CCodec_BitmapView view{width, height, 0x018, pitch, pixels.data(), nullptr};
  TestTempDir dir;
  // The wide name carries a letter outside ASCII.
  const std::string narrow = dir.File("narrow.png");
  const std::u16string wide = Widen(dir.File("wide_")) + u"\u00E9.png";
  CCodec_PngModule module;
  // The narrow file is written plain and the wide one interlaced, so both layouts pass through the
  // file-name overloads.
  ASSERT_EQ(module.Encode(&view, narrow.c_str(), 0, nullptr), 1) << module.GetLastError();
  ASSERT_EQ(module.Encode(&view, wide.c_str(), 1, nullptr), 1) << module.GetLastError();
  struct Opened {
    const char* what;
    ICodec_PngDecoder* decoder;
  } opened[] = {
      {"narrow name, opened by its wide name", module.CreateDecoder(Widen(narrow).c_str(), nullptr)},
      {"wide name, opened by it", module.CreateDecoder(wide.c_str(), nullptr)},
  };
  for (const Opened& o : opened) {
    SCOPED_TRACE(o.what);
    ASSERT_NE(o.decoder, nullptr) << module.GetLastError();
    // Asks for blue first, the order of the source bitmap, so that rows can be compared directly.
    // The decoded rows are packed at 21 bytes while the source steps by 24.
    o.decoder->SetBgr(1);
    ASSERT_EQ(o.decoder->ApplyTransformations(), 1);
    ASSERT_EQ(o.decoder->GetRowBytes(), width * 3);
    const uint8_t* whole = o.decoder->ReadWholeImage();
    ASSERT_NE(whole, nullptr) << module.GetLastError();
    for (int32_t y = 0; y < height; ++y)
      EXPECT_EQ(0, std::memcmp(whole + y * width * 3, pixels.data() + y * pitch, size_t(width) * 3)) << y;
    delete o.decoder;
  }
  // The folder does not exist, so creating the file fails just as opening it does, and one path
  // serves both the decoder and the encoder.
  const std::string missing = dir.File("no_such_folder/x.png");
  EXPECT_EQ(module.CreateDecoder(missing.c_str(), nullptr), nullptr);
  EXPECT_STREQ(module.GetLastError(), "File Open Failed!");
  EXPECT_EQ(module.CreateDecoder(Widen(missing).c_str(), nullptr), nullptr);
  EXPECT_STREQ(module.GetLastError(), "File Open Failed!");
  EXPECT_EQ(module.Encode(&view, missing.c_str(), 0, nullptr), 0);
  EXPECT_STREQ(module.GetLastError(), "File Open Failed!");
  EXPECT_EQ(module.Encode(&view, Widen(missing).c_str(), 0, nullptr), 0);
  EXPECT_STREQ(module.GetLastError(), "File Open Failed!");
}

}  // namespace

namespace {

// The largest single request made of the engine's allocator while a hook is installed.
uint64_t g_LargestRequest = 0;
// The other allocation and reallocation hooks all end up here, so a large request is noticed
// whichever way it is made. Only the maximum is kept, and freeing changes nothing.
void NoteAlloc(CQV_MemoryManager*, void*, uint64_t size, uint32_t) {
  g_LargestRequest = std::max(g_LargestRequest, size);
}
void NoteAllocDebug(CQV_MemoryManager* m, void* r, uint64_t size, uint32_t f, const char*, int32_t) {
  NoteAlloc(m, r, size, f);
}
void NoteRealloc(CQV_MemoryManager* m, void*, void* r, uint64_t size, uint32_t f) {
  NoteAlloc(m, r, size, f);
}
void NoteReallocDebug(CQV_MemoryManager* m, void* o, void* r, uint64_t size, uint32_t f, const char*,
                      int32_t) {
  NoteRealloc(m, o, r, size, f);
}
void NoteFree(CQV_MemoryManager*, void*, uint32_t) {}

}  // namespace

// 49 bytes whose pCAL chunk declares 2 GiB: libpng allocated the claimed length before reading
// it. Both the whole-file and the progressive decoder now refuse it without a large request.
TEST(PngModule, AChunkClaimingGigabytesIsNotAllocated) {
  const Bytes file =
      ReadFileBytes(KTW_SOURCE_DIR "/tests/regress/fuzz_png_decoder/calibration_chunk_claiming_2_gib.png");
  ASSERT_EQ(file.size(), 49u);
  CQV_MemoryHooks hooks = {NoteAlloc, NoteAllocDebug, NoteRealloc, NoteReallocDebug, NoteFree};
  CQV_MemoryManager* manager = CoreMemGetManager();
  // The maximum is a global that outlives a test run, so it is cleared just before the hooks go
  // in.
  g_LargestRequest = 0;
  manager->hooks = &hooks;
  CCodec_PngModule module;
  ICodec_PngDecoder* decoder = module.CreateDecoder(file.data(), uint32_t(file.size()), nullptr);
  // Refusing the file at once and failing later are both accepted; the test judges only the size
  // of the requests.
  if (decoder) decoder->ReadWholeImage();
  delete decoder;
  CCodec_PngContext* context = module.Start(nullptr);
  if (context) {
    module.Input(context, file.data(), uint32_t(file.size()), nullptr);
    module.Finish(context);
  }
  // The hooks live on this function's stack while the manager is shared, so the pointer has to be
  // taken out before the function returns.
  manager->hooks = nullptr;
  // The limit is 64 MiB, far above what a 49-byte file needs and far below the 2 GiB it claims.
  EXPECT_LT(g_LargestRequest, uint64_t(64) << 20);
}
