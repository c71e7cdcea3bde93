// The JPEG module against libjpeg-turbo's own tools: fixtures made by cjpeg (baseline,
// progressive, restart markers, greyscale) and ImageMagick's convert (CMYK) from a generated PPM
// decode to djpeg's rows at every scale; our encodings decode in djpeg, and their ICC profile and
// resolution come back through exiftool.
#include "core/codec/jpeg_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string_view>

#include "core/codec/image_attributes.h"
#include "tests/core/codec/codec_test_tools.h"

namespace {

// Pixels are packed with no row padding, one byte per sample. ReadPnm and DecodeOurs both fill
// this form, so their results compare field by field. A failed read or decode leaves the sizes at
// zero and the pixels empty.
struct Pnm {
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;
  Bytes pixels;
};

Pnm ReadPnm(const Bytes& file) {
  Pnm image;
  std::string text(file.begin(), file.end());
  size_t at = 0;
  // Returns the next whitespace-separated word and leaves the shared position just behind it, so
  // the order of the calls below is the order of the header fields.
  auto next = [&]() {
    while (at < text.size() && isspace(uint8_t(text[at]))) ++at;
    size_t start = at;
    while (at < text.size() && !isspace(uint8_t(text[at]))) ++at;
    return text.substr(start, at - start);
  };
  const std::string magic = next();
  if (magic != "P5" && magic != "P6") return image;
  image.components = magic == "P6" ? 3 : 1;
  image.width = std::stoi(next());
  image.height = std::stoi(next());
  // The maximum sample value is skipped unchecked; the pixels are taken as one byte per sample.
  next();
  // Exactly one whitespace byte ends the header. Skipping whitespace in a loop here would also eat
  // leading pixels with values such as 10 or 32.
  ++at;
  image.pixels.assign(file.begin() + long(at), file.end());
  return image;
}

// Smooth gradients with detail and noise: a photo-like source for cjpeg.
Bytes MakePpm(int32_t width, int32_t height) {
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes file(header.begin(), header.end());
  // The fixed seed gives the same noise on every run, so a mismatch can be reproduced.
  std::mt19937 random(11);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      file.push_back(uint8_t(x * 255 / width));
      // Stripes 16 pixels wide add 60 to every other band, and the wrap at 256 makes hard edges: y
      // = 80, x = 16 gives 240 + 60 = 300, stored as 44.
      file.push_back(uint8_t((y * 3 + (x / 16 % 2) * 60) % 256));
      // The sine term stays within 28 to 228 and the noise adds at most 15, so the sum peaks at
      // 243 and fits a byte without clamping.
      file.push_back(uint8_t(128 + 100 * std::sin((x + y) / 20.0) + random() % 16));
    }
  }
  return file;
}

// Our rows at 1/scale, as djpeg writes them (CMYK turned into RGB the way djpeg's PPM writer does).
Pnm DecodeOurs(const Bytes& data, int32_t scale) {
  CCodec_JpegModule module;
  int32_t width = 0, height = 0, components = 0, bits = 0, transform = 0;
  Pnm out;
  // The header is read first because CreateDecoder wants the size and component count that the
  // file really has, and returns null when they differ.
  if (!module.LoadInfo(data.data(), uint32_t(data.size()), &width, &height, &components, &bits, &transform,
                       nullptr, nullptr, nullptr)) {
    return out;
  }
  ICodec_ScanlineDecoder* decoder =
      module.CreateDecoder(data.data(), uint32_t(data.size()), width, height, components, transform);
  if (!decoder) return out;
  // The request rounds down, so 643 at 1/2 asks for 321, while libjpeg rounds scaled sizes up to
  // 322. The size recorded below is therefore the decoder's own, not the requested one.
  if (scale > 1) decoder->SetOutputSize(width / scale, height / scale);
  // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
  // function that returns a Pnm.
  EXPECT_EQ(decoder->ScaleFactor(), scale);
  out.width = decoder->OutputWidth();
  out.height = decoder->OutputHeight();
  const int32_t comps = decoder->ComponentCount();
  out.components = comps == 4 ? 3 : comps;
  for (int32_t line = 0; line < out.height; ++line) {
    const uint8_t* row = decoder->ReadScanline(line);
    // A missing row ends the copy but keeps the full height, so the pixels come out too short and
    // the caller's comparison fails.
    if (!row) break;
    for (int32_t x = 0; x < out.width; ++x) {
      if (comps == 4) {
        const double k = row[x * 4 + 3];
        // The samples arrive inverted, 255 meaning no ink, so multiplying by the black sample
        // darkens the colour. Adding 0.5 rounds to nearest: 200 with k = 128 gives 100.39 and is
        // stored as 100.
        for (int32_t c = 0; c < 3; ++c) out.pixels.push_back(uint8_t(row[x * 4 + c] * k / 255.0 + 0.5));
      } else {
        out.pixels.insert(out.pixels.end(), row + x * comps, row + (x + 1) * comps);
      }
    }
  }
  // Whoever calls CreateDecoder owns the decoder and has to delete it.
  delete decoder;
  return out;
}

class JpegFixtures : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without its tools.
  void SetUp() override {
    ASSERT_TRUE(RequireTool("cjpeg", "libjpeg-turbo-progs"));
    ASSERT_TRUE(RequireTool("djpeg", "libjpeg-turbo-progs"));
    // 643 and 481 are not multiples of 8, so the last blocks are only partly filled and every
    // reduced size has to be rounded.
    WriteFileBytes(m_Dir.File("src.ppm"), MakePpm(643, 481));
  }
  // Runs a command that writes its JPEG to standard output, and keeps that file in the test's
  // folder so that Djpeg can open it later under the same name.
  Bytes Make(const std::string& command, const std::string& name) {
    int status = 0;
    RunCommand(command + " > " + m_Dir.File(name) + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << command;
    return ReadFileBytes(m_Dir.File(name));
  }
  // djpeg exits with 2 after warnings (a truncated file); that is allowed when asked for.
  Pnm Djpeg(const std::string& name, int32_t scale, bool warnings = false) {
    int status = 0;
    std::string option = scale > 1 ? " -scale 1/" + std::to_string(scale) : "";
    // With -pnm, djpeg writes P6 for colour and P5 for grey, the two kinds ReadPnm accepts.
    Bytes out = RunCommand("djpeg -pnm" + option + " " + m_Dir.File(name) + " 2>/dev/null", &status);
    // The status is in the form wait() gives, not a plain exit code, hence WEXITSTATUS before
    // comparing with 2.
    EXPECT_TRUE(status == 0 || (warnings && WEXITSTATUS(status) == 2)) << status;
    return ReadPnm(out);
  }
  TestTempDir m_Dir;
};

TEST_F(JpegFixtures, RowsEqualDjpegAtEveryScale) {
  const std::string source = m_Dir.File("src.ppm");
  struct Fixture {
    const char* name;
    std::string command;
  } fixtures[] = {
      {"baseline.jpg", "cjpeg -quality 85 " + source},
      {"progressive.jpg", "cjpeg -progressive " + source},
      {"restart.jpg", "cjpeg -restart 2 -sample 2x2 " + source},
      {"gray.jpg", "cjpeg -grayscale " + source},
      {"cmyk.jpg", "convert " + source + " -colorspace CMYK jpg:-"},
  };
  for (const Fixture& fixture : fixtures) {
    Bytes data = Make(fixture.command, fixture.name);
    ASSERT_FALSE(data.empty()) << fixture.name;
    for (int32_t scale : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(fixture.name) + " at 1/" + std::to_string(scale));
      Pnm theirs = Djpeg(fixture.name, scale);
      Pnm ours = DecodeOurs(data, scale);
      EXPECT_EQ(ours.width, theirs.width);
      EXPECT_EQ(ours.height, theirs.height);
      EXPECT_EQ(ours.components, theirs.components);
      // Comparing inside EXPECT_TRUE keeps a failure to one short message; EXPECT_EQ would try to
      // print vectors of up to 927,849 samples.
      EXPECT_TRUE(ours.pixels == theirs.pixels);
    }
  }
}

TEST_F(JpegFixtures, GarbageBeforeAndTruncationAfterDecodeLikeDjpegWithoutTouchingTheInput) {
  Bytes data = Make("cjpeg " + m_Dir.File("src.ppm"), "whole.jpg");
  Bytes truncated(data.begin(), data.begin() + long(data.size() * 2 / 3));
  WriteFileBytes(m_Dir.File("truncated.jpg"), truncated);
  // The copy is taken before decoding, so a decoder that patches its input buffer, for instance to
  // add an end marker, is noticed.
  const Bytes untouched = truncated;
  Pnm ours = DecodeOurs(truncated, 1);
  EXPECT_TRUE(truncated == untouched);
  // Equal pixels also mean that the rows past the cut are delivered, filled in the same way as
  // djpeg fills them.
  EXPECT_TRUE(ours.pixels == Djpeg("truncated.jpg", 1, true).pixels);

  // The prefix holds an 0xFF that does not begin a start-of-image marker, so a search for that
  // byte alone would stop too early.
  Bytes prefixed = ToBytes("garbage\xFF\x00 bytes");
  prefixed.insert(prefixed.end(), data.begin(), data.end());
  EXPECT_TRUE(DecodeOurs(prefixed, 1).pixels == Djpeg("whole.jpg", 1).pixels);
}

TEST_F(JpegFixtures, CreationChecksComponentsAndSmallImagesIgnoreOutputSize) {
  Bytes data = Make("cjpeg " + m_Dir.File("src.ppm"), "rgb.jpg");
  CCodec_JpegModule module;
  // The file is 643 by 481 with three components. This call is wrong only in the component count
  // and the next only in the width, so each check is tested by itself.
  EXPECT_EQ(module.CreateDecoder(data.data(), uint32_t(data.size()), 643, 481, 4, 1), nullptr);
  EXPECT_EQ(module.CreateDecoder(data.data(), uint32_t(data.size()), 644, 481, 3, 1), nullptr);
  EXPECT_EQ(module.CreateDecoder(nullptr, 0, 643, 481, 3, 1), nullptr);
  const Bytes junk = ToBytes("no jpeg here");
  EXPECT_EQ(module.CreateDecoder(junk.data(), uint32_t(junk.size()), 10, 10, 3, 1), nullptr);

  WriteFileBytes(m_Dir.File("small.ppm"), MakePpm(200, 200));
  Bytes small = Make("cjpeg " + m_Dir.File("small.ppm"), "small.jpg");
  ICodec_ScanlineDecoder* decoder =
      module.CreateDecoder(small.data(), uint32_t(small.size()), 200, 200, 3, 1);
  ASSERT_NE(decoder, nullptr);
  // 25 by 25 would be exactly 1/8, yet the decoder is expected to stay at full size for an image
  // this small.
  decoder->SetOutputSize(25, 25);
  EXPECT_EQ(decoder->ScaleFactor(), 1);
  EXPECT_EQ(decoder->OutputWidth(), 200);
  EXPECT_NE(decoder->ReadScanline(199), nullptr);
  EXPECT_EQ(decoder->ReadScanline(200), nullptr);
  delete decoder;
}

// Inserts APP2 ICC chunks (sequence numbers given) right after the start-of-image marker.
Bytes WithIccChunks(const Bytes& jpeg, const std::vector<std::pair<int, Bytes>>& chunks, int count) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const auto& [sequence, data] : chunks) {
    // The length counts its own two bytes, the 12-byte name, the sequence and count bytes and the
    // data, but not the marker FF E2. The 11 bytes of "first part-" give 27. It must fit 16 bits,
    // which limits a chunk to 65519 data bytes.
    const size_t length = 2 + 14 + data.size();
    Bytes marker = {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)};
    // The explicit length 12 keeps the zero byte that ends the name; without it the view would
    // stop after 11 characters.
    for (char c : std::string_view("ICC_PROFILE\0", 12)) marker.push_back(uint8_t(c));
    marker.push_back(uint8_t(sequence));
    // The count is written as given, whatever the number of chunks, so that a test can build an
    // incomplete profile.
    marker.push_back(uint8_t(count));
    marker.insert(marker.end(), data.begin(), data.end());
    out.insert(out.end(), marker.begin(), marker.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST_F(JpegFixtures, LoadInfoReadsTheHeaderAndOnlyCompleteProfiles) {
  Bytes data = Make("cjpeg -grayscale " + m_Dir.File("src.ppm"), "gray.jpg");
  CCodec_JpegModule module;
  // The transform starts at 7 so that the 0 expected below can only come from LoadInfo.
  int32_t width = 0, height = 0, components = 0, bits = 0, transform = 7;
  uint8_t* icc = nullptr;
  uint32_t iccSize = 0;
  const Bytes first = ToBytes("first part-"), second = ToBytes("second part");
  // The chunks are stored in reverse, so the profile comes out right only if it is joined by
  // sequence number rather than by file order.
  Bytes good = WithIccChunks(data, {{2, second}, {1, first}}, 2);
  ASSERT_EQ(module.LoadInfo(good.data(), uint32_t(good.size()), &width, &height, &components, &bits,
                            &transform, &icc, &iccSize, nullptr),
            1);
  EXPECT_EQ(width, 643);
  EXPECT_EQ(height, 481);
  EXPECT_EQ(components, 1);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(transform, 0);
  EXPECT_EQ(TakeCoreBuffer(icc, iccSize), ToBytes("first part-second part"));

  // Three chunks are present and three are announced, but number 2 comes twice and number 3 is
  // absent. Merely counting chunks would accept this. The header still loads; only the profile is
  // withheld.
  Bytes repeated = WithIccChunks(data, {{1, first}, {2, second}, {2, second}}, 3);
  // A non-null dummy shows that LoadInfo clears the pointer itself when it has no profile to give.
  icc = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(module.LoadInfo(repeated.data(), uint32_t(repeated.size()), &width, &height, &components, &bits,
                            &transform, &icc, &iccSize, nullptr),
            1);
  EXPECT_EQ(icc, nullptr);
  EXPECT_EQ(iccSize, 0u);
  const Bytes junk = ToBytes("\xFF\xD8 not really");
  EXPECT_EQ(module.LoadInfo(junk.data(), uint32_t(junk.size()), &width, &height, &components, &bits,
                            &transform, nullptr, nullptr, nullptr),
            0);
}

TEST_F(JpegFixtures, EncodedBitmapsDecodeInDjpegWithTheirProfileAndResolution) {
  ASSERT_TRUE(RequireTool("exiftool", "libimage-exiftool-perl"));
  Pnm source = ReadPnm(ReadFileBytes(m_Dir.File("src.ppm")));
  // The engine's 24-bit bitmaps hold blue, green, red.
  const int32_t pitch = (source.width * 3 + 3) & ~3;
  // Rows are padded to a multiple of four: 643 pixels take 1929 bytes and the pitch is 1932. The
  // source rows have no padding, hence the two different index formulas in the loop.
  Bytes bgr(size_t(pitch) * size_t(source.height));
  for (int32_t y = 0; y < source.height; ++y)
    for (int32_t x = 0; x < source.width; ++x)
      for (int32_t c = 0; c < 3; ++c)
        bgr[size_t(y * pitch + x * 3 + c)] = source.pixels[size_t((y * source.width + x) * 3 + 2 - c)];
  const Bytes profile = ReadFileBytes("/usr/share/color/icc/sRGB.icc");
  ASSERT_FALSE(profile.empty()) << "install icc-profiles-free";
  CCodec_ImageAttributes attributes;
  // The two resolutions differ so that an exchange of X and Y would show.
  attributes.m_XResolution = 300;
  attributes.m_YResolution = 150;
  attributes.m_ResolutionUnit = 1;
  attributes.m_Author = "engine test";
  CCodec_JpegModule module;
  CCodec_BitmapView view{source.width, source.height, 0x018, pitch, bgr.data(), nullptr};
  uint8_t* out = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(module.Encode(&view, &out, &size, 90, profile.data(), uint32_t(profile.size()), &attributes), 1);
  WriteFileBytes(m_Dir.File("ours.jpg"), TakeCoreBuffer(out, size));

  Pnm back = Djpeg("ours.jpg", 1);
  ASSERT_EQ(back.width, source.width);
  ASSERT_EQ(back.components, 3);
  double error = 0;
  // The error is averaged over all samples, since JPEG is lossy. A swap of red and blue would push
  // the mean far above the limit, because the two channels hold unrelated patterns.
  for (size_t i = 0; i < back.pixels.size(); ++i)
    error += std::abs(int(back.pixels[i]) - int(source.pixels[i]));
  EXPECT_LT(error / double(back.pixels.size()), 4.0);  // quality 90, no chroma subsampling

  int status = 0;
  // Three -s options make exiftool print bare values, one per line, in the order requested.
  Bytes tags = RunCommand(
      "exiftool -s -s -s -XResolution -YResolution -ResolutionUnit " + m_Dir.File("ours.jpg"), &status);
  EXPECT_EQ(std::string(tags.begin(), tags.end()), "300\n150\ninches\n");
  Bytes icc = RunCommand("exiftool -b -ICC_Profile " + m_Dir.File("ours.jpg"), &status);
  EXPECT_TRUE(icc == profile);

  // Our own header reading finds the same.
  Bytes ours = ReadFileBytes(m_Dir.File("ours.jpg"));
  CCodec_ImageAttributes read;
  uint8_t* iccBack = nullptr;
  uint32_t iccBackSize = 0;
  int32_t width, height, components, bits, transform;
  ASSERT_EQ(module.LoadInfo(ours.data(), uint32_t(ours.size()), &width, &height, &components, &bits,
                            &transform, &iccBack, &iccBackSize, &read),
            1);
  EXPECT_TRUE(TakeCoreBuffer(iccBack, iccBackSize) == profile);
  EXPECT_EQ(read.m_XResolution, 300);
  EXPECT_EQ(read.m_YResolution, 150);
  EXPECT_EQ(read.m_ResolutionUnit, 1);
  // The string is built from pointer and length, so the comparison does not depend on a
  // terminating zero.
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(read.m_Author.GetPtr()), size_t(read.m_Author.GetLength())),
      "engine test");
}

TEST_F(JpegFixtures, EncodeTakesPalettesGreyAndCmykAndRefusesOneBit) {
  CCodec_JpegModule module;
  const int32_t width = 40, height = 30;
  Bytes indices(size_t(width * height));
  // The indices run only from 0 to 3, so the four palette entries set below are enough; the rest
  // stay zero.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 4);
  const uint32_t palette[256] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  Bytes cmyk(size_t(width * height * 4), 0);
  for (size_t i = 0; i < cmyk.size(); i += 4) cmyk[i] = 255;  // full cyan
  // The first two cases share the same bytes and differ only in the palette, which decides between
  // three components and one.
  struct Case {
    const char* name;
    CCodec_BitmapView view;
    int32_t components;
  } cases[] = {
      {"palette", {width, height, 0x008, width, indices.data(), palette}, 3},
      {"grey", {width, height, 0x008, width, indices.data(), nullptr}, 1},
      {"cmyk", {width, height, 0x420, width * 4, cmyk.data(), nullptr}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t* out = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(module.Encode(&c.view, &out, &size, 75, nullptr, 0, nullptr), 1);
    Bytes jpeg = TakeCoreBuffer(out, size);
    int32_t w, h, components = 0, bits, transform;
    ASSERT_EQ(module.LoadInfo(jpeg.data(), uint32_t(jpeg.size()), &w, &h, &components, &bits, &transform,
                              nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(components, c.components);
    WriteFileBytes(m_Dir.File("enc.jpg"), jpeg);
    EXPECT_EQ(Djpeg("enc.jpg", 1).width, width);
    if (c.components == 4) {
      // Stored inverted, as libjpeg's Adobe marker says: decoding gives the ink back.
      ICodec_ScanlineDecoder* decoder =
          module.CreateDecoder(jpeg.data(), uint32_t(jpeg.size()), w, h, 4, transform);
      ASSERT_NE(decoder, nullptr);
      const uint8_t* row = decoder->ReadScanline(5);
      ASSERT_NE(row, nullptr);
      // Full cyan was 255 going in, so the stored sample should be near 0; the unused black should
      // be near 255. The tolerance of 3 allows for lossy coding.
      EXPECT_NEAR(255 - row[0], 255, 3);
      EXPECT_NEAR(255 - row[3], 0, 3);
      delete decoder;
    }
  }
  Bytes bits(size_t(width * height / 8));
  CCodec_BitmapView oneBit{width, height, 0x001, width / 8, bits.data(), nullptr};
  uint8_t* out = nullptr;
  uint32_t size = 0;
  // A refusal returns 0 and leaves the output pointer null, so there is no buffer to release.
  EXPECT_EQ(module.Encode(&oneBit, &out, &size, 75, nullptr, 0, nullptr), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
