// The TIFF module against Pillow: tiffcp and ImageMagick fixtures (LZW with predictor, zip,
// JPEG, PackBits, G4, tiled, palette, min-is-white) decode to Pillow's pixels; our encodings
// pass tiffinfo -D and decode in Pillow back to the source bitmap.
#include "core/codec/tiff_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>

#include "core/codec/cmyk_to_rgb.h"
#include "core/codec/image_attributes.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/memory_stream.h"
#include "tests/core/codec/image_oracle.h"

namespace {

// Expands a bitmap to packed RGBA so it can be compared with Pillow's pixels. Formats of up to 8
// bits go through the bitmap's own palette, which Decode must have filled in; the wider ones are
// stored blue first. Indexed formats other than 1 bit are read as one byte per pixel.
Bytes TargetToRgba(const CCodec_BitmapTarget& bitmap) {
  Bytes rgba;
  // The low byte of the format is its bits per pixel: 0x018 gives 24 and 0x220 gives 32.
  const uint32_t bits = bitmap.m_Format & 0xFF;
  for (int32_t y = 0; y < bitmap.m_Height; ++y) {
    const uint8_t* row = bitmap.m_pBuffer + y * bitmap.m_Pitch;
    for (int32_t x = 0; x < bitmap.m_Width; ++x) {
      uint8_t px[4] = {0, 0, 0, 255};
      if (bits <= 8) {
        // One-bit rows start at the top bit: x = 10 is bit 5 of byte 1.
        const uint32_t index = bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
        const uint32_t c = bitmap.m_Palette[index];
        px[0] = uint8_t(c >> 16), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c);
      } else {
        const uint8_t* p = row + x * int32_t(bits / 8);
        px[0] = p[2], px[1] = p[1], px[2] = p[0];
        if (bits == 32) px[3] = p[3];
      }
      rgba.insert(rgba.end(), px, px + 4);
    }
  }
  return rgba;
}

// A file opened through the module, closed with it.
struct OpenedTiff {
  OpenedTiff(CCodec_TiffModule& module, const std::string& path)
      : module(module),
        file(CreateFileRead(path.c_str())),
        context(file ? module.CreateDecoder(file) : nullptr) {}
  // The decoder goes first because it reads through the file; releasing the file before it would
  // leave the decoder with a dead stream. Either may be null when opening failed.
  ~OpenedTiff() {
    if (context) module.DestroyDecoder(context);
    if (file) file->Release();
  }
  CCodec_TiffModule& module;
  // The file has to stay declared before the context: members are initialised in this order, and
  // the context is made from the file.
  IQV_FileRead* file;
  CCodec_TiffContext* context;
};

TEST(TiffModule, FixturesDecodeToPillowsPixels) {
  if (!RequireTool("tiffcp", "libtiff-tools") || !RequireTool("convert-im6.q16", "imagemagick")) return;
  TestTempDir dir;
  const std::vector<std::string> names = MakeOracleFixtures("tiff", dir.File(""));
  ASSERT_EQ(names.size(), 13u);
  CCodec_TiffModule module;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const OpenedTiff opened(module, dir.File(name));
    CCodec_TiffContext* context = opened.context;
    ASSERT_NE(context, nullptr);
    int32_t frames = 0, width = 0, height = 0, components = 0, bits = 0;
    EXPECT_EQ(module.GetFrameCount(context, &frames), 1);
    ASSERT_EQ(module.LoadFrameInfo(context, 0, &width, &height, &components, &bits, nullptr), 1);
    // These two frames are read into a 32-bit bitmap; the tiled one is refused as 24-bit, which is
    // checked further down.
    const bool rgbaPath = name == "rgb_jpeg.tif" || name == "rgb_tiled.tif";
    const int32_t depth = components * bits;
    // The bitmap follows from samples times bits: one 4-bit grey sample gives depth 4 and an 8-bit
    // indexed bitmap, three 8-bit samples give depth 24 and format 0x018.
    const uint32_t format = rgbaPath ? 0x220 : depth == 1 ? 0x001 : depth <= 8 ? 0x008 : 0x018;
    // Rows are rounded up to whole 32-bit words: 21 pixels of 24 bits are 504 bits, which gives 16
    // words or 64 bytes.
    const int32_t pitch = ((width * int32_t(format & 0xFF) + 31) / 32) * 4;
    Bytes pixels(size_t(pitch) * size_t(height));
    CCodec_BitmapTarget bitmap{width, height, format, pitch, pixels.data(), {}, 0};
    ASSERT_EQ(module.Decode(context, &bitmap), 1);
    const OracleImage pillow = PillowPixels(dir.File(name));
    EXPECT_EQ(FirstPixelDifference(TargetToRgba(bitmap), pillow.rgba), -1);
    if (name == "gray4_minwhite.tif") {
      // With white as the minimum the palette runs backwards. Sixteen levels are 17 apart, so
      // index 1 is 255 - 17 = 238, or 0xEE, and index 15 is black.
      EXPECT_EQ(bitmap.m_Palette[0], 0xFFFFFFFFu);
      EXPECT_EQ(bitmap.m_Palette[1], 0xFFEEEEEEu);
      EXPECT_EQ(bitmap.m_Palette[15], 0xFF000000u);
    }
    if (name == "rgb_tiled.tif") {
      // The pixel buffer from the 32-bit decode is used again; a 24-bit row padded to 4 bytes is
      // never longer than a 32-bit one.
      CCodec_BitmapTarget rgb{width, height, 0x018, (width * 3 + 3) / 4 * 4, pixels.data(), {}, 0};
      EXPECT_EQ(module.Decode(context, &rgb), 0);
    }
    uint8_t* raw = nullptr;
    uint32_t rawSize = 0, strips = 0;
    uint64_t *offsets = nullptr, *counts = nullptr;
    ASSERT_EQ(module.GetStripInfo(context, 0, &strips, &offsets, &counts), 1);
    ASSERT_EQ(module.ReadRawData(context, 0, &raw, &rawSize), 1);
    uint64_t total = 0;
    // The raw data is all strips of the frame together, so its size must equal the sum of the
    // single byte counts.
    for (uint32_t i = 0; i < strips; ++i) total += counts[i];
    EXPECT_EQ(total, rawSize);
    // The raw data and both arrays come from the engine's allocator and belong to the caller, so
    // they are given back with CoreMemFree.
    CoreMemFree(raw);
    CoreMemFree(offsets);
    CoreMemFree(counts);
  }
}

// Unassociated alpha keeps its colours, whichever of libtiff's readers runs (Pillow's pixels);
// samples of 2, 4, 10 and 12 bits are read row by row into every bitmap the frame's depth may
// ask for (2 and 4 bits: ImageMagick's pixels; more: the 8-bit picture written at that depth,
// by Pillow).
TEST(TiffModule, UnassociatedAlphaAndOddSampleSizesDecodeLikeTheirReference) {
  if (!RequireTool("tiffcp", "libtiff-tools") || !RequireTool("convert-im6.q16", "imagemagick")) return;
  TestTempDir dir;
  const std::vector<std::string> names = MakeOracleFixtures("tiff_depths", dir.File(""));
  ASSERT_EQ(names.size(), 11u);
  CCodec_TiffModule module;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The fixture's name tells its sample size. Names with 10 or 12 are compared with the 8-bit
    // original, the others with their own file; rfind(text, 0) == 0 asks whether the name starts
    // with the text.
    const bool wide = name.find("10") != std::string::npos || name.find("12") != std::string::npos;
    const bool odd = name.rfind("rgb2", 0) == 0 || name.rfind("rgb4", 0) == 0;
    const std::string referenceFile = wide ? (name.rfind("gray", 0) == 0 ? "gray.pgm" : "rgb.ppm") : name;
    const OracleImage reference = PillowPixels(dir.File(referenceFile), 0, odd);
    const OpenedTiff opened(module, dir.File(name));
    CCodec_TiffContext* context = opened.context;
    ASSERT_NE(context, nullptr);
    int32_t width = 0, height = 0, components = 0, bits = 0;
    ASSERT_EQ(module.LoadFrameInfo(context, 0, &width, &height, &components, &bits, nullptr), 1);
    const int32_t depth = components * bits;
    // The bitmap the depth asks for, and the 32-bit one every frame may be read into.
    std::vector<uint32_t> formats = {0x220};
    // A frame of depth 4 is read as 0x220 and 0x008, one of depth 12 as 0x220 and 0x018; above 24
    // bits only 0x220 remains.
    if (depth <= 8) formats.push_back(0x008);
    if (depth > 8 && depth <= 24) formats.push_back(0x018);
    for (uint32_t format : formats) {
      const int32_t pitch = ((width * int32_t(format & 0xFF) + 31) / 32) * 4;
      Bytes pixels(size_t(pitch) * size_t(height));
      CCodec_BitmapTarget bitmap{width, height, format, pitch, pixels.data(), {}, 0};
      // Records the failure and goes on, so a refusal of one format does not hide the result of
      // the next.
      if (module.Decode(context, &bitmap) != 1) {
        ADD_FAILURE() << "refused into format " << std::hex << format;
        continue;
      }
      EXPECT_EQ(FirstPixelDifference(TargetToRgba(bitmap), reference.rgba, format == 0x220), -1)
          << std::hex << format;
    }
  }
}

TEST(TiffModule, EncodedBitmapsPassTiffinfoAndDecodeBackInPillow) {
  if (!RequireTool("tiffinfo", "libtiff-tools")) return;
  const int32_t width = 21, height = 17;
  struct Case {
    const char* what;
    uint32_t format;
    int32_t bytesPerPixel;
    // TIFF's own compression numbers: 1 is none, 4 is Group 4 fax, 5 is LZW and 8 is Deflate.
    uint32_t compression;  // 0: no attributes
    const char* expect;    // in tiffinfo's report
  } cases[] = {
      {"1-bit without attributes", 0x001, 0, 0, "PackBits"},
      {"1-bit G4", 0x001, 0, 4, "CCITT Group 4"},
      {"8-bit grey zip", 0x008, 1, 8, "AdobeDeflate"},
      {"24-bit LZW", 0x018, 3, 5, "LZW"},
      {"32-bit with alpha", 0x220, 4, 5, "Extra Samples: 1<assoc-alpha>"},
      {"32-bit without alpha", 0x020, 4, 1, "Samples/Pixel: 3"},
  };
  TestTempDir dir;
  CCodec_TiffModule module;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One-bit rows of 21 pixels need 3 bytes and are padded to 4; at 3 bytes per pixel the row is
    // 63 bytes, padded to 64.
    const int32_t pitch = c.bytesPerPixel ? (width * c.bytesPerPixel + 3) / 4 * 4 : 4;
    Bytes pixels(size_t(pitch) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 29 + i / 13);
    // Associated alpha: colours no larger than their alpha.
    if (c.format == 0x220)
      for (size_t i = 0; i + 3 < pixels.size(); i += 4) pixels[i + 3] = 255;
    CCodec_BitmapView view{width, height, c.format, pitch, pixels.data(), nullptr};
    CCodec_ImageAttributes attributes;
    attributes.m_TiffCompression = c.compression;
    // Unit 3 is per metre, while the file stores centimetres: 11811 per metre becomes the 118.11
    // looked for in tiffinfo's report.
    attributes.m_ResolutionUnit = 3;
    attributes.m_XResolution = attributes.m_YResolution = 11811;
    const std::string path = dir.File("out.tif");
    IQV_FileStream* stream = CreateFileStream(path.c_str(), kFileModeTruncate);
    ASSERT_NE(stream, nullptr);
    const CCodec_BitmapView* views[] = {&view};
    const CCodec_ImageAttributes* records[] = {&attributes};
    // Without attributes the encoder picks the compression itself, which for the 1-bit bitmap is
    // PackBits.
    ASSERT_EQ(module.Encode(stream, views, 1, c.compression ? records : nullptr), 1);
    // The stream is released before tiffinfo and Pillow open the file by its path, so that they
    // see it complete.
    stream->Release();
    int status = 0;
    const Bytes report = RunCommand("tiffinfo -D " + path + " 2>&1", &status);
    const std::string text(report.begin(), report.end());
    EXPECT_EQ(status, 0) << text;
    // The report is searched as well as the exit status, so an error that tiffinfo only prints
    // still fails the test.
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_NE(text.find(c.expect), std::string::npos) << text;
    if (c.compression) {
      EXPECT_NE(text.find("118.11, 118.11 pixels/cm"), std::string::npos) << text;
    }
    const OracleImage pillow = PillowPixels(path);
    ASSERT_EQ(pillow.width, width);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = pixels.data() + y * pitch;
        // Alpha is 255 in every case: the 0x220 pixels were set to it above, and the 0x020 bitmap
        // is written with three samples, so its fourth byte is dropped.
        uint8_t want[4] = {0, 0, 0, 255};
        if (c.bytesPerPixel >= 3) {
          const uint8_t* q = p + x * c.bytesPerPixel;
          want[0] = q[2], want[1] = q[1], want[2] = q[0];
        } else {
          const uint8_t v = c.bytesPerPixel ? p[x] : ((p[x / 8] >> (7 - x % 8)) & 1) * 255;
          want[0] = want[1] = want[2] = v;
        }
        ASSERT_EQ(0, std::memcmp(want, pillow.rgba.data() + (y * width + x) * 4, 4)) << x << "," << y;
      }
    }
    // Per metre written as per centimetre reads back as unit 2 and the count per centimetre.
    if (c.compression) {
      IQV_FileRead* file = CreateFileRead(path.c_str());
      CCodec_TiffContext* context = module.CreateDecoder(file);
      CCodec_ImageAttributes read;
      // Null stands for values the caller does not want; only the attributes are read here.
      ASSERT_EQ(module.LoadFrameInfo(context, 0, nullptr, nullptr, nullptr, nullptr, &read), 1);
      EXPECT_EQ(read.m_ResolutionUnit, 2);
      // The field holds a whole number, so 118.11 per centimetre comes back as 118.
      EXPECT_EQ(read.m_XResolution, 118);
      module.DestroyDecoder(context);
      file->Release();
    }
  }
}

TEST(TiffModule, MultiFrameFilesPassTiffinfoAndEveryFrameReadsBack) {
  if (!RequireTool("tiffinfo", "libtiff-tools")) return;
  struct Frame {
    int32_t width, height;
    uint32_t format;
    int32_t pitch;
    // The value expected in tag 262: 1 is black as the minimum, 3 is a palette and 2 is RGB.
    uint32_t photometric;
  } frames[] = {{13, 9, 0x001, 4, 1}, {17, 11, 0x008, 20, 3}, {9, 7, 0x018, 28, 2}};
  std::vector<uint32_t> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | (i * 5 % 256);
  std::vector<Bytes> pixels;
  std::vector<CCodec_BitmapView> views;
  for (const Frame& f : frames) {
    pixels.emplace_back(size_t(f.pitch) * f.height);
    for (size_t i = 0; i < pixels.back().size(); ++i) pixels.back()[i] = uint8_t(i * 41 + f.width);
    // The view points into the pixels just added. Later additions may move the outer vector's
    // elements, but a moved vector keeps its storage, so the pointer stays good.
    views.push_back({f.width, f.height, f.format, f.pitch, pixels.back().data(),
                     f.format == 0x008 ? palette.data() : nullptr});
  }
  TestTempDir dir;
  CCodec_TiffModule module;
  // Written frame by frame through an encoder, and all at once.
  const std::string byFrame = dir.File("by_frame.tif"), atOnce = dir.File("at_once.tif");
  IQV_FileStream* stream = CreateFileStream(byFrame.c_str(), kFileModeTruncate);
  // The number of frames is given in advance, since every frame stores it: the first page reads as
  // 0-3.
  CCodec_TiffContext* encoder = module.CreateEncoder(stream, 3);
  ASSERT_NE(encoder, nullptr);
  for (const CCodec_BitmapView& view : views)
    ASSERT_EQ(module.EncodeFrame(encoder, &view, nullptr), 1) << view.m_Format;
  // The encoder is destroyed while its stream is still alive, and only then is the stream released
  // and the file compared.
  module.DestroyEncoder(encoder);
  stream->Release();
  stream = CreateFileStream(atOnce.c_str(), kFileModeTruncate);
  // These addresses are taken after the last push_back; growing the vector would make them
  // invalid.
  const CCodec_BitmapView* list[] = {&views[0], &views[1], &views[2]};
  ASSERT_EQ(module.Encode(stream, list, 3, nullptr), 1);
  stream->Release();
  // The two ways of writing must give the same file byte for byte, so the checks below need to
  // look at only one of them.
  EXPECT_EQ(ReadFileBytes(byFrame), ReadFileBytes(atOnce));

  int status = 0;
  const Bytes report = RunCommand("tiffinfo -D " + byFrame + " 2>&1", &status);
  const std::string text(report.begin(), report.end());
  EXPECT_EQ(status, 0) << text;
  EXPECT_EQ(text.find("Error"), std::string::npos) << text;
  for (const char* page : {"Page Number: 0-3", "Page Number: 1-3", "Page Number: 2-3"})
    EXPECT_NE(text.find(page), std::string::npos) << text;

  IQV_FileRead* file = CreateFileRead(byFrame.c_str());
  CCodec_TiffContext* context = module.CreateDecoder(file);
  ASSERT_NE(context, nullptr);
  int32_t count = 0;
  // The return value is the number of frames, not a success flag.
  EXPECT_EQ(module.GetFrameCount(context, &count), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Frame& f = frames[i];
    int32_t width = 0, height = 0;
    ASSERT_EQ(module.LoadFrameInfo(context, i, &width, &height, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(width, f.width);
    EXPECT_EQ(height, f.height);
    uint32_t value = 0;
    EXPECT_EQ(module.GetTag(context, i, 254, &value), 1);  // new subfile type: a page
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(module.GetTag(context, i, 262, &value), 1);
    EXPECT_EQ(value, f.photometric);
    EXPECT_EQ(module.GetTag(context, i, 256, &value), 1);  // LONG where SHORT would fit
    EXPECT_EQ(value, uint32_t(f.width));
    // Pillow's reading of the same page against the bitmap we wrote.
    const OracleImage pillow = PillowPixels(byFrame, i);
    // Wraps the source pixels as a decode target so that TargetToRgba can expand them too; nothing
    // is decoded into it.
    CCodec_BitmapTarget source{f.width, f.height, f.format, f.pitch, pixels[i].data(), {}, 0};
    if (f.format == 0x008) {
      // The views keep their palette outside the bitmap, so it is copied in by hand. The 1-bit
      // view had none, which the encoder takes as 0 for black and 1 for white.
      std::copy(palette.begin(), palette.end(), source.m_Palette);
      source.m_PaletteSize = 256;
    } else if (f.format == 0x001) {
      source.m_Palette[0] = 0xFF000000u, source.m_Palette[1] = 0xFFFFFFFFu;
    }
    EXPECT_EQ(FirstPixelDifference(TargetToRgba(source), pillow.rgba), -1);
  }
  uint32_t value = 0;
  EXPECT_EQ(module.GetTag(context, 3, 256, &value), 0);    // no such frame
  EXPECT_EQ(module.GetTag(context, 1, 320, &value), 0);    // the colour map is no single value
  EXPECT_EQ(module.GetTag(context, 0, 33432, &value), 0);  // copyright: text, and absent
  EXPECT_EQ(module.GetTag(context, 0, 297, &value), 0);    // page number: two values
  module.DestroyDecoder(context);
  file->Release();
}

// The colour order turns four and five pixels at a time: every row width up to a few steps of
// either, into 24- and 32-bit bitmaps, comes back as written.
// Row ends of every length, through the vector row swap and, with KTW_FORCE_SCALAR=1, through
// its scalar reference: both must give back exactly what was written.
TEST(TiffModule, RgbRowsOfEveryShortWidthReadBackAsWritten) {
  CCodec_TiffModule module;
  // Takes the variable away on every way out, also when an ASSERT leaves the function early;
  // otherwise later tests in the process would run the scalar code.
  struct ScalarSwitchOff {
    ~ScalarSwitchOff() { ::unsetenv("KTW_FORCE_SCALAR"); }
  } restore;
  // Runs 0 to 22 cover widths 1 to 23 with the vector code, and runs 23 to 45 the same widths with
  // the scalar code. The variable is set once, at run 23, and stays set for the rest.
  for (int32_t run = 0; run < 46; ++run) {
    const int32_t width = run % 23 + 1;
    if (run == 23) ::setenv("KTW_FORCE_SCALAR", "1", 1);
    SCOPED_TRACE(testing::Message() << "width " << width << (run >= 23 ? ", scalar" : ""));
    const int32_t height = 3, pitch = (width * 3 + 3) / 4 * 4;
    Bytes source(size_t(pitch) * height);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 67 + 5);
    CCodec_BitmapView view{width, height, 0x018, pitch, source.data(), nullptr};
    // One memory stream takes the encoder's output and then serves as the decoder's input, so no
    // file is needed.
    CQV_MemoryStream* stream = CQV_MemoryStream::Create(true, nullptr);
    const CCodec_BitmapView* views[] = {&view};
    ASSERT_EQ(module.Encode(stream, views, 1, nullptr), 1);
    CCodec_TiffContext* context = module.CreateDecoder(stream);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(module.LoadFrameInfo(context, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // The 0xEE fill makes pixels that Decode left untouched differ from the source.
    Bytes rgb(source.size(), 0xEE), rgba(size_t(width) * height * 4);
    CCodec_BitmapTarget bitmap{width, height, 0x018, pitch, rgb.data(), {}, 0};
    ASSERT_EQ(module.Decode(context, &bitmap), 1);
    CCodec_BitmapTarget whole{width, height, 0x220, width * 4, rgba.data(), {}, 0};
    // A second decode of the same frame from the same context, now into 32 bits, which must not
    // depend on the first.
    ASSERT_EQ(module.Decode(context, &whole), 1);
    for (int32_t y = 0; y < height; ++y) {
      EXPECT_EQ(0, std::memcmp(rgb.data() + y * pitch, source.data() + y * pitch, size_t(width) * 3)) << y;
      for (int32_t x = 0; x < width; ++x) {
        // Both sides are blue first, so the bytes compare directly; the source has no alpha, and
        // the decoder must supply 255.
        const uint8_t* want = source.data() + y * pitch + x * 3;
        const uint8_t* got = rgba.data() + (y * width + x) * 4;
        EXPECT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2] && got[3] == 255)
            << x << "," << y;
      }
    }
    module.DestroyDecoder(context);
    stream->Release();
  }
}

// A frame's raw samples as Pillow reads them.
Bytes PillowSamples(const std::string& path) {
  int status = 0;
  const Bytes out = RunCommand(std::string(Python()) + " " + OracleScript() + " samples " + path, &status);
  // The script writes one line of text before the samples. Only the first newline is the divider,
  // since a sample may have the same value; without any newline the result is empty.
  const auto newline = std::find(out.begin(), out.end(), uint8_t('\n'));
  EXPECT_EQ(status, 0);
  return newline == out.end() ? Bytes() : Bytes(newline + 1, out.end());
}

TEST(TiffModule, CmykConvertsThroughItsEmbeddedProfileOrTheBuiltInTable) {
  if (!RequireTool("tificc", "liblcms2-utils") || !RequireTool("convert-im6.q16", "imagemagick")) return;
  int status = 0;
  // The profile is a data file and not a program, so it is looked for directly, and its absence
  // fails the test with a hint.
  RunCommand("test -r /usr/share/color/icc/ghostscript/ps_cmyk.icc", &status);
  ASSERT_EQ(status, 0) << "the CMYK profile fixture comes from ps_cmyk.icc: install libgs-common";
  TestTempDir dir;
  const std::vector<std::string> names = MakeOracleFixtures("tiff_cmyk", dir.File(""));
  ASSERT_EQ(names.size(), 3u);
  CCodec_TiffModule module;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    IQV_FileRead* file = CreateFileRead(dir.File(name).c_str());
    ASSERT_NE(file, nullptr);
    CCodec_TiffContext* context = module.CreateDecoder(file);
    ASSERT_NE(context, nullptr);
    int32_t width = 0, height = 0, components = 0, bits = 0;
    ASSERT_EQ(module.LoadFrameInfo(context, 0, &width, &height, &components, &bits, nullptr), 1);
    EXPECT_EQ(components, 4);
    Bytes pixels(size_t(width) * size_t(height) * 4);
    CCodec_BitmapTarget bitmap{width, height, 0x220, width * 4, pixels.data(), {}, 0};
    ASSERT_EQ(module.Decode(context, &bitmap), 1);
    const Bytes ours = TargetToRgba(bitmap);
    if (name == "cmyk_profile.tif") {
      // tificc's perceptual conversion through the embedded profile, read back by Pillow.
      const OracleImage want = PillowPixels(dir.File("cmyk_profile_as_srgb.tif"));
      EXPECT_EQ(FirstPixelDifference(ours, want.rgba), -1);
    } else {
      // Without a profile: the engine's CMYK table over the inks Pillow reads.
      const Bytes inks = PillowSamples(dir.File(name));
      // Four inks and four RGBA channels take the same room, one byte each, so the two sizes match
      // and index i means the same pixel in both.
      ASSERT_EQ(inks.size(), ours.size());
      Bytes want(inks.size());
      for (size_t i = 0; i < inks.size(); i += 4) {
        CmykToRgb(inks[i], inks[i + 1], inks[i + 2], inks[i + 3], &want[i], &want[i + 1], &want[i + 2]);
        want[i + 3] = 255;
      }
      EXPECT_EQ(FirstPixelDifference(ours, want), -1);
    }
    module.DestroyDecoder(context);
    file->Release();
  }
}

TEST(TiffModule, BrokenAndHugeHeadersAreRefused) {
  CCodec_TiffModule module;
  Bytes junk = ToBytes("II*\0 this is not a TIFF directory at all");
  CQV_MemoryStream* stream = CQV_MemoryStream::Create(junk.data(), junk.size(), false, nullptr);
  EXPECT_EQ(module.CreateDecoder(stream), nullptr);
  stream->Release();
  // A one-strip 8-bit grey image whose header claims 60000 x 60000 pixels and 3.6 GB of strip.
  Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0, 7, 0};
  // Appends one 12-byte little-endian directory entry: tag, type, a count of 1 and the value.
  // entry(256, 4, 60000) gives 00 01 04 00 01 00 00 00 60 EA 00 00. The header above announces
  // seven entries, so there must be exactly seven calls.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    const uint8_t bytes[12] = {
        uint8_t(tag),        uint8_t(tag >> 8),    uint8_t(type),       0, 1, 0, 0, 0, uint8_t(value),
        uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    file.insert(file.end(), bytes, bytes + 12);
  };
  // Width, height, 8 bits per sample, no compression and black as the minimum; then one strip at
  // offset 200 with 60000 * 60000 = 3,600,000,000 bytes, which still fits in 32 bits.
  entry(256, 4, 60000), entry(257, 4, 60000), entry(258, 3, 8), entry(259, 3, 1), entry(262, 3, 1);
  entry(273, 4, 200), entry(279, 4, 3600000000u);
  // The entries end at byte 94, and the zeros after them also say that no further directory
  // follows. Of the claimed strip just 100 bytes exist.
  file.resize(300, 0);
  stream = CQV_MemoryStream::Create(file.data(), file.size(), false, nullptr);
  CCodec_TiffContext* context = module.CreateDecoder(stream);
  // Refusing the file on opening is accepted as well; if it does open, both ways of reading it
  // must fail.
  if (context) {
    uint8_t* raw = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(module.ReadRawData(context, 0, &raw, &size), 0);
    // The buffer holds a single row although the bitmap claims 60000, so Decode has to give up
    // before it writes a second one.
    Bytes row(60000);
    CCodec_BitmapTarget bitmap{60000, 60000, 0x008, 60000, row.data(), {}, 0};
    EXPECT_EQ(module.Decode(context, &bitmap), 0);
    module.DestroyDecoder(context);
  }
  stream->Release();
}

}  // namespace
