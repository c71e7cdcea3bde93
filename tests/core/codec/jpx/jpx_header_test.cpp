// What the decoder reads from headers beyond the samples: limits that refuse huge claims before
// allocating, resolution boxes, ICC profile headers and the progress callback. Crafted inputs are
// made here byte by byte; JP2 files start from opj_compress output.
#include <algorithm>
#include <map>

#include "core/codec/jpx_module.h"
#include "tests/core/codec/jpx/jpx_test_tools.h"

namespace {

// Markers and boxes are big-endian, so the high byte goes first. The casts keep only the low 16
// bits: 0x12FF51 would be written as FF 51.
void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes* b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
// Copies exactly four characters and no terminator, so shorter codes must be padded by the caller,
// as in "res " or "XYZ ".
void PutTag(Bytes* b, const char* four) {
  b->insert(b->end(), four, four + 4);
}

// SOC, SIZ (one tile grid, 8-bit components), COD (5/3, one layer), QCD, one tile-part of a few
// bytes and EOC.
Bytes CraftedStream(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight,
                    uint32_t components, uint32_t levels, uint32_t codeBlockExp, uint32_t precinctExp = 0) {
  Bytes b;
  Put16(&b, 0xFF4F);
  Put16(&b, 0xFF51);
  // The segment length counts itself but not the marker: 2 for the length, 2 for the capabilities,
  // 32 for the eight sizes below, 2 for the component count, then 3 per component. Three
  // components give 47.
  Put16(&b, 38 + 3 * components);
  Put16(&b, 0);
  // The zeros are the image origin and the tile grid origin, so width and height are also the
  // image's right and bottom edges.
  for (uint32_t v : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u}) Put32(&b, v);
  Put16(&b, components);
  // Depth is stored minus one, so 7 means 8 bits unsigned. The two ones mean no subsampling.
  for (uint32_t c = 0; c < components; ++c) b.insert(b.end(), {7, 1, 1});
  Put16(&b, 0xFF52);
  // The fixed part is the 2 length bytes and the 10 bytes below. Explicit precincts add one byte
  // per resolution, and there is one more resolution than levels: 5 levels give 12 + 6 = 18.
  Put16(&b, 12 + (precinctExp ? levels + 1 : 0));
  // The first byte announces explicit precinct sizes and must agree with the length above.
  // Code-block exponents are stored minus 2, so 6 (64 samples) becomes 4 and 2 (4 samples) becomes
  // 0; codeBlockExp must be at least 2.
  b.insert(b.end(), {static_cast<uint8_t>(precinctExp ? 1 : 0), 0, 0, 1, 0, static_cast<uint8_t>(levels),
                     static_cast<uint8_t>(codeBlockExp - 2), static_cast<uint8_t>(codeBlockExp - 2), 0, 1});
  // Multiplying by 17 puts the same exponent in both nibbles, width and height: 6 becomes 0x66,
  // precincts of 64 x 64. It holds up to 15.
  for (uint32_t r = 0; precinctExp && r <= levels; ++r) b.push_back(static_cast<uint8_t>(precinctExp * 17));
  Put16(&b, 0xFF5C);
  // One exponent byte per subband: three for each level and one for the lowest band. With 5 levels
  // that is 16 bytes, and with the 2 length bytes and the style byte the length is 19.
  Put16(&b, 3 + 3 * levels + 1);
  // No quantisation with two guard bits, which suits the reversible 5/3 transform. Each subband
  // byte below then holds just an exponent, 9, in its upper five bits.
  b.push_back(0x40);
  for (uint32_t i = 0; i < 3 * levels + 1; ++i) b.push_back(9 << 3);
  Put16(&b, 0xFF90);
  Put16(&b, 10);
  Put16(&b, 0);
  // A tile-part length of 0 means the tile-part runs up to EOC, so nothing here has to be patched
  // once the data is written.
  Put32(&b, 0);
  b.insert(b.end(), {0, 1});
  Put16(&b, 0xFF93);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0, 0});
  Put16(&b, 0xFFD9);
  return b;
}

// Keeps the biggest single request, not a total, because the limits test asks whether any one
// allocation was sized from a false header claim.
struct CountingMemory {
  uint64_t largest = 0;
};
// The size is recorded before the allocation is tried, so a huge request that fails still shows up
// in largest.
void* CountingAlloc(uint64_t size, void* user) {
  auto* m = static_cast<CountingMemory*>(user);
  m->largest = std::max(m->largest, size);
  return CoreMemAlloc(size, 1);
}

// Opens a decoder over bytes it owns and closes it at the end of the scope. The decoder is given
// the addresses of source and memory, and source points at data, so the object must stay where it
// was built. Copying it would also leave two owners of one decoder.
struct OpenedDecoder {
  Bytes data;
  JpxMemorySource source{&data};
  CountingMemory memory;
  JpxDecoder* decoder = nullptr;
  int32_t open = 0;
  explicit OpenedDecoder(Bytes bytes) : data(std::move(bytes)) {
    open = JpxOpen(&decoder, CountingAlloc, &memory, JpxTestFree, nullptr, JpxTestRead, &source);
  }
  // The pointer can still be null after a refused open. The destructor body runs before the
  // members are destroyed, so data, source and memory still exist while the decoder closes.
  ~OpenedDecoder() {
    if (decoder) JpxClose(decoder);
  }
};

TEST(JpxLimits, HeadersClaimingHugeSizesAreRefusedBeforeAnythingLargeIsAllocated) {
  // The names follow from the sizes. 30000 x 30000 / 16 gives 56.25 million code-blocks. With 64 x
  // 64 precincts, 8192 samples a side gives 128 x 128 = 16384 precincts at full size, then 4096,
  // 1024, 256, 64 and 16 at the smaller resolutions, 21840 in all, from a stream of 110 bytes.
  const struct {
    const char* what;
    uint32_t width, height, tileWidth, tileHeight, components, levels, codeBlockExp, precinctExp;
    int32_t openResult, decodeResult;
  } kCases[] = {
      {"billions of 1x1 tiles", 0x7FFFFFFF, 0x7FFFFFFF, 1, 1, 1, 0, 6, 0, JpxErrTile, 0},
      {"one tile of 2^62 samples", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1, 5, 6, 0, 0,
       JpxErrLimit},
      {"five components of 2^30 samples", 32768, 32768, 32768, 32768, 5, 5, 6, 0, 0, JpxErrLimit},
      {"56 million 4x4 code-blocks", 30000, 30000, 30000, 30000, 1, 5, 2, 0, 0, JpxErrLimit},
      {"22 thousand precincts in 100 bytes", 8192, 8192, 8192, 8192, 1, 5, 6, 6, 0, JpxErrLimit},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    OpenedDecoder d(CraftedStream(k.width, k.height, k.tileWidth, k.tileHeight, k.components, k.levels,
                                  k.codeBlockExp, k.precinctExp));
    EXPECT_EQ(d.open, k.openResult);
    // A stream refused at open has no image to decode, so the decodeResult of the first row is not
    // looked at.
    if (d.open == 0) {
      EXPECT_EQ(JpxDecodeImage(d.decoder), k.decodeResult);
    }
    // Checked after both open and decode: whichever of them refuses, no single request may have
    // reached 1 MiB.
    EXPECT_LT(d.memory.largest, uint64_t(1) << 20);
  }
}

// The counterpart of the refusals above: 2^24 samples claimed by a 104-byte stream must still be
// accepted, so a limit cannot simply compare the image size with the input size.
TEST(JpxLimits, ALargeButHonestClaimStillDecodes) {
  // 4096 x 4096 samples of nothing but an empty first packet: the rest is missing, so zero.
  OpenedDecoder d(CraftedStream(4096, 4096, 4096, 4096, 1, 5, 6));
  ASSERT_EQ(d.open, 0);
  EXPECT_EQ(JpxDecodeImage(d.decoder), 0);
}

// opj_compress's JP2 with its jp2h rebuilt: the colour box replaced (when given) and boxes added.
Bytes RebuildJp2Header(const Bytes& jp2, const Bytes& colr, const Bytes& added) {
  Bytes out;
  size_t at = 0;
  while (at + 8 <= jp2.size()) {
    const uint32_t length =
        uint32_t(jp2[at]) << 24 | uint32_t(jp2[at + 1]) << 16 | jp2[at + 2] << 8 | jp2[at + 3];
    const std::string type(jp2.begin() + long(at + 4), jp2.begin() + long(at + 8));
    // A box length of 0 means the box extends to the end of the file. The length otherwise
    // includes the 8 header bytes, so adding it to the start gives the next box.
    const size_t end = length ? at + length : jp2.size();
    if (type != "jp2h") {
      out.insert(out.end(), jp2.begin() + long(at), jp2.begin() + long(end));
    } else {
      Bytes inner;
      for (size_t q = at + 8; q + 8 <= end;) {
        const uint32_t n = uint32_t(jp2[q]) << 24 | uint32_t(jp2[q + 1]) << 16 | jp2[q + 2] << 8 | jp2[q + 3];
        const bool isColr = std::string(jp2.begin() + long(q + 4), jp2.begin() + long(q + 8)) == "colr";
        // An empty colr keeps the file's own colour box. Otherwise the new one takes its place in
        // the same position, and the other inner boxes are copied unchanged.
        if (!isColr || colr.empty())
          inner.insert(inner.end(), jp2.begin() + long(q), jp2.begin() + long(q + n));
        if (isColr && !colr.empty()) inner.insert(inner.end(), colr.begin(), colr.end());
        q += n;
      }
      inner.insert(inner.end(), added.begin(), added.end());
      // The inner boxes may have grown or shrunk, so the outer length is computed afresh, with 8
      // for its own header. A stale length would make a reader look for the next box in the wrong
      // place.
      Put32(&out, static_cast<uint32_t>(inner.size() + 8));
      PutTag(&out, "jp2h");
      out.insert(out.end(), inner.begin(), inner.end());
    }
    at = end;
  }
  return out;
}

// A proper sub-box is 18 bytes: 8 of header, four 16-bit numbers and two exponents. A larger
// subLength is filled with zeros, so the sub-box and the outer box still agree with the bytes
// present and only the size itself is wrong.
Bytes ResolutionBox(const char* subType, uint32_t subLength, uint16_t vNum, uint16_t vDen, int8_t vExp,
                    uint16_t hNum, uint16_t hDen, int8_t hExp) {
  Bytes sub;
  Put32(&sub, subLength);
  PutTag(&sub, subType);
  // The file order is vertical before horizontal, numerators with their denominators first and
  // both exponents last. Each value is num / den * 10^exp, so 59055, 1 and -1 give 5905.5.
  for (uint16_t v : {vNum, vDen, hNum, hDen}) Put16(&sub, v);
  sub.push_back(static_cast<uint8_t>(vExp));
  sub.push_back(static_cast<uint8_t>(hExp));
  while (sub.size() < subLength) sub.push_back(0);
  Bytes box;
  Put32(&box, static_cast<uint32_t>(sub.size() + 8));
  PutTag(&box, "res ");
  box.insert(box.end(), sub.begin(), sub.end());
  return box;
}

// Leaves in.pgm or in.ppm behind in dir: the colour tests compress the same picture again as a
// bare code stream to get reference samples.
Bytes SmallJp2(const TestTempDir& dir, int channels) {
  const std::string in = dir.File(channels == 1 ? "in.pgm" : "in.ppm");
  WriteTestPnm(in, 24, 18, channels);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(RunTool("opj_compress -n 3 -i " + in + " -o " + dir.File("in.jp2")));
  return ReadFileBytes(dir.File("in.jp2"));
}

TEST(JpxResolution, CaptureResolutionIsReadInEachUnit) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  const Bytes jp2 = SmallJp2(dir, 1);
  // 11811 per metre vertically (300 per inch), 59055 * 10^-1 horizontally (150 per inch).
  OpenedDecoder d(RebuildJp2Header(jp2, {}, ResolutionBox("resc", 18, 11811, 1, 0, 59055, 1, -1)));
  ASSERT_EQ(d.open, 0);
  // Unit 2 is per metre, where 5905.5 rounds up to 5906. Unit 1 is a hundred times that, and unit
  // 0 is per inch: 11811 * 0.0254 = 299.9994, which rounds to 300. Horizontally, 590550 shows that
  // the scaling comes before the rounding, since 5906 * 100 would be 590600.
  const struct {
    uint32_t unit;
    int32_t selector, result;
    uint32_t vertical, horizontal;
  } kCases[] = {
      {0, 0, 0, 300, 150},      {1, 0, 0, 1181100, 590550},
      {2, 0, 0, 11811, 5906},   {0, 1, 0, 0, 0},  // no display resolution in the file
      {3, 0, JpxErrUnit, 0, 0}, {0, 2, JpxErrSelector, 0, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(testing::Message() << "unit " << k.unit << " selector " << k.selector);
    // Starting from 7 shows that a resolution the file lacks is reported as a written 0, not left
    // untouched.
    uint32_t v = 7, h = 7;
    EXPECT_EQ(JpxGetResolution(d.decoder, &v, &h, nullptr, k.unit, k.selector), k.result);
    if (k.result == 0) {
      EXPECT_EQ(v, k.vertical);
      EXPECT_EQ(h, k.horizontal);
    }
  }
  JpxResolution raw{};
  uint32_t v = 0, h = 0;
  // The raw structure holds the numbers as the box has them, before any unit is applied.
  ASSERT_EQ(JpxGetResolution(d.decoder, &v, &h, &raw, 2, 0), 0);
  EXPECT_EQ(raw.m_HNum, 59055);
  EXPECT_EQ(raw.m_HExp, -1);
  // The module reports it per inch, x first.
  CCodec_JpxModule module;
  CCodec_JpxContext* c = module.CreateDecoder(d.data.data(), static_cast<uint32_t>(d.data.size()), 0);
  ASSERT_NE(c, nullptr);
  float resolution[2] = {0, 0};
  EXPECT_EQ(module.GetImageInfo(c, nullptr, nullptr, nullptr, nullptr, resolution), 1);
  EXPECT_EQ(resolution[0], 150.0f);
  EXPECT_EQ(resolution[1], 300.0f);
  module.DestroyDecoder(c);
}

// Each case breaks one thing: the first has the right type with 20 bytes instead of 18, the second
// the right size with an unknown type.
TEST(JpxResolution, AResolutionSubBoxOfTheWrongSizeOrTypeIsRefused) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  const Bytes jp2 = SmallJp2(dir, 1);
  EXPECT_EQ(OpenedDecoder(RebuildJp2Header(jp2, {}, ResolutionBox("resc", 20, 1, 1, 0, 1, 1, 0))).open,
            JpxErrResBox);
  EXPECT_EQ(OpenedDecoder(RebuildJp2Header(jp2, {}, ResolutionBox("resx", 18, 1, 1, 0, 1, 1, 0))).open,
            JpxErrResBox);
}

// A profile header of 128 bytes and a tag table.
Bytes IccHeader(const char* deviceClass, const char* space, const char* pcs, const char* signature,
                std::vector<const char*> tags, uint32_t sizeField = 0) {
  // The fields set below sit at fixed header offsets: class at 12, colour space at 16, connection
  // space at 20 and signature at 36. The rest stays zero.
  Bytes p(128, 0);
  memcpy(&p[12], deviceClass, 4);
  memcpy(&p[16], space, 4);
  memcpy(&p[20], pcs, 4);
  memcpy(&p[36], signature, 4);
  // The tag count follows the header at byte 128, then come 12 bytes per tag. Offset and size are
  // zero, so the tags exist by name but have no data.
  Put32(&p, static_cast<uint32_t>(tags.size()));
  for (const char* t : tags) {
    PutTag(&p, t);
    Put32(&p, 0);
    Put32(&p, 0);
  }
  // Computed last because the tags lengthen the profile: six of them make 128 + 4 + 72 = 204
  // bytes. A nonzero sizeField replaces the true size, to claim more bytes than there are.
  const uint32_t size = sizeField ? sizeField : static_cast<uint32_t>(p.size());
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
  return p;
}

TEST(JpxIcc, ProbeTellsUsableAndRestrictedProfilesAndRefusesBadHeaders) {
  const std::vector<const char*> matrix = {"rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ", "bXYZ"};
  const struct {
    const char* what;
    Bytes profile;
    int32_t result, usable, restricted;
    // Restricted is expected only for an input profile connecting to XYZ with its full set of
    // curve and matrix tags. A valid header the decoder cannot use still returns 0, with usable 0
    // and its channel count.
    uint32_t channels;
  } kCases[] = {
      {"input matrix RGB", IccHeader("scnr", "RGB ", "XYZ ", "acsp", matrix), 0, 1, 1, 3},
      {"input grey curve", IccHeader("scnr", "GRAY", "XYZ ", "acsp", {"kTRC"}), 0, 1, 1, 1},
      {"display RGB", IccHeader("mntr", "RGB ", "XYZ ", "acsp", matrix), 0, 1, 0, 3},
      {"input RGB to Lab", IccHeader("scnr", "RGB ", "Lab ", "acsp", matrix), 0, 1, 0, 3},
      {"input RGB missing a tag", IccHeader("scnr", "RGB ", "XYZ ", "acsp", {"rTRC", "gTRC"}), 0, 1, 0, 3},
      {"printer CMYK", IccHeader("prtr", "CMYK", "Lab ", "acsp", {}), 0, 0, 0, 4},
      {"HSV", IccHeader("mntr", "HSV ", "XYZ ", "acsp", {}), 0, 0, 0, 3},
      {"six colours", IccHeader("prtr", "6CLR", "Lab ", "acsp", {}), 0, 0, 0, 6},
      {"unknown space", IccHeader("mntr", "ZZZZ", "XYZ ", "acsp", {}), JpxErrIcc, 0, 0, 0},
      {"unknown connection space", IccHeader("mntr", "RGB ", "ABCD", "acsp", {}), JpxErrIcc, 0, 0, 0},
      {"no acsp signature", IccHeader("mntr", "RGB ", "XYZ ", "xxxx", {}), JpxErrIcc, 0, 0, 0},
      {"size beyond the bytes", IccHeader("mntr", "RGB ", "XYZ ", "acsp", {}, 4000), JpxErrIcc, 0, 0, 0},
      {"tag count beyond the bytes",
       [] {
         Bytes p = IccHeader("scnr", "RGB ", "XYZ ", "acsp", {"kTRC"});
         // Byte 131 is the low byte of the tag count. 200 tags would need 2400 bytes of table,
         // while this profile is 144 bytes long.
         p[131] = 200;
         return p;
       }(),
       JpxErrIcc, 0, 0, 0},
      {"short header", Bytes(100, 0), JpxErrIcc, 0, 0, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    int32_t usable = -1, restricted = -1;
    uint32_t channels = 0;
    EXPECT_EQ(JpxProbeIccProfile(k.profile.data(), static_cast<uint32_t>(k.profile.size()), &usable,
                                 &restricted, &channels),
              k.result);
    // After a refusal the outputs are not compared, so the zeros in those rows are only fillers.
    if (k.result) continue;
    EXPECT_EQ(usable, k.usable);
    EXPECT_EQ(restricted, k.restricted);
    EXPECT_EQ(channels, k.channels);
  }
}

Bytes IccColourBox(const Bytes& profile) {
  Bytes box;
  // 8 bytes of box header and 3 of fields: method 2 for an ICC profile, then precedence and
  // approximation, both 0.
  Put32(&box, static_cast<uint32_t>(profile.size() + 11));
  PutTag(&box, "colr");
  box.insert(box.end(), {2, 0, 0});
  box.insert(box.end(), profile.begin(), profile.end());
  return box;
}

TEST(JpxModuleColour, AnIccProfileChoosesTheColourSpaceAndAnRgbOneGoesThroughTheTransform) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  const Bytes srgb = ReadFileBytes("/usr/share/color/icc/sRGB.icc");
  ASSERT_FALSE(srgb.empty()) << "install icc-profiles-free";
  TestTempDir dir;
  const Bytes jp2 = SmallJp2(dir, 3);
  // The same picture as a bare code stream carries no colour box, so its decoded planes are the
  // samples before any profile is applied. Both compressions are lossless, which makes them
  // comparable.
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + dir.File("in.ppm") + " -o " + dir.File("in.j2k")));
  std::vector<JpxPlane> ref(3);
  ASSERT_TRUE(RunTool("opj_decompress -i " + dir.File("in.j2k") + " -o " + dir.File("ref.pgx")));
  for (int c = 0; c < 3; ++c) ASSERT_TRUE(ReadPgx(dir.File("ref_" + std::to_string(c) + ".pgx"), &ref[c]));
  CCodec_JpxModule module;
  {
    // sRGB to sRGB: the samples stay within a step or two, in blue-green-red order.
    const Bytes file = RebuildJp2Header(jp2, IccColourBox(srgb), {});
    CCodec_JpxContext* c = module.CreateDecoder(file.data(), static_cast<uint32_t>(file.size()), 0);
    ASSERT_NE(c, nullptr);
    uint32_t colours = 0;
    EXPECT_EQ(module.GetImageInfo(c, nullptr, nullptr, nullptr, &colours, nullptr), 1);
    EXPECT_EQ(colours, 3u);
    std::vector<uint8_t> out(24 * 18 * 3);
    // Names the output byte for each component: red goes to byte 2, green to 1 and blue to 0. The
    // comparison below undoes this with 2 - k.
    const uint8_t bgr[3] = {2, 1, 0};
    EXPECT_EQ(module.Decode(c, out.data(), 24 * 3, 1, bgr), 1);
    module.DestroyDecoder(c);
    int worst = 0;
    for (size_t i = 0; i < 24 * 18; ++i)
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(out[i * 3 + 2 - k] - ref[k].samples[i]));
    EXPECT_LE(worst, 2);
  }
  // These profiles have no tags, so the outcome rests on the header. CMYK needs four channels
  // where the image has three, and HSV is a space the probe calls unusable.
  const struct {
    const char* what;
    const char* space;
    bool opens;
    uint32_t colours;
  } kSpaces[] = {
      {"Lab", "Lab ", true, 3}, {"CMYK on three channels", "CMYK", false, 0}, {"HSV", "HSV ", false, 0}};
  for (const auto& k : kSpaces) {
    SCOPED_TRACE(k.what);
    const Bytes file =
        RebuildJp2Header(jp2, IccColourBox(IccHeader("mntr", k.space, "XYZ ", "acsp", {})), {});
    CCodec_JpxContext* c = module.CreateDecoder(file.data(), static_cast<uint32_t>(file.size()), 0);
    EXPECT_EQ(c != nullptr, k.opens);
    // Stays 0 when no context is created, which is what the refused rows expect.
    uint32_t colours = 0;
    if (c) {
      EXPECT_EQ(module.GetImageInfo(c, nullptr, nullptr, nullptr, &colours, nullptr), 1);
    }
    EXPECT_EQ(colours, k.colours);
    module.DestroyDecoder(c);
  }
}

TEST(JpxModuleColour, SyccRowsBecomeRgbEveryRowWithItsOwnChroma) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  const Bytes jp2 = SmallJp2(dir, 3);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + dir.File("in.ppm") + " -o " + dir.File("in.j2k")));
  // The picture's plain samples are reinterpreted as Y, Cb and Cr: only the colour box changes, so
  // these planes are exactly what the module has to convert.
  std::vector<JpxPlane> ycc(3);
  ASSERT_TRUE(RunTool("opj_decompress -i " + dir.File("in.j2k") + " -o " + dir.File("ref.pgx")));
  for (int c = 0; c < 3; ++c) ASSERT_TRUE(ReadPgx(dir.File("ref_" + std::to_string(c) + ".pgx"), &ycc[c]));
  Bytes colr;
  // 8 bytes of header, 3 of fields and the 4-byte colour space number. Method 1 means an
  // enumerated space.
  Put32(&colr, 15);
  PutTag(&colr, "colr");
  colr.insert(colr.end(), {1, 0, 0});
  Put32(&colr, 18);  // sYCC
  const Bytes file = RebuildJp2Header(jp2, colr, {});
  CCodec_JpxModule module;
  CCodec_JpxContext* c = module.CreateDecoder(file.data(), static_cast<uint32_t>(file.size()), 0);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> out(24 * 18 * 3);
  EXPECT_EQ(module.Decode(c, out.data(), 24 * 3, 1, nullptr), 1);
  module.DestroyDecoder(c);
  int worst = 0;
  for (size_t i = 0; i < 24 * 18; ++i) {
    const double y = ycc[0].samples[i], cb = ycc[1].samples[i] - 128.0, cr = ycc[2].samples[i] - 128.0;
    const double rgb[3] = {y + 1.402 * cr, y - 0.34413 * cb - 0.71414 * cr, y + 1.772 * cb};
    for (int k = 0; k < 3; ++k) {
      // Adding a half before the cast rounds to nearest, and clamping first keeps the cast within
      // a byte. With Y = 100, Cb = 128 and Cr = 138, red is 114.02 and becomes 114.
      const int want = static_cast<int>(std::clamp(rgb[k] + 0.5, 0.0, 255.0));
      // Without an offset table the output is in red-green-blue order, so k indexes it directly.
      worst = std::max(worst, std::abs(out[i * 3 + k] - want));
    }
  }
  EXPECT_LE(worst, 1);
}

TEST(JpxModuleColour, ABilevelImageComesOutAsBlackAndWhiteBytes) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  // opj_compress keeps one bit per sample only for raw input.
  Bytes raw;
  // One byte per sample, 0 or 1, for 16 x 8 samples. The period does not divide the row width, so
  // the rows differ: samples 0 and 7 are set and 1 to 6 are clear.
  for (int i = 0; i < 128; ++i) raw.push_back((i * 7 / 5) % 3 == 0);
  WriteFileBytes(dir.File("in.raw"), raw);
  ASSERT_TRUE(
      RunTool("opj_compress -i " + dir.File("in.raw") + " -o " + dir.File("in.j2k") + " -n 2 -F 16,8,1,1,u"));
  const Bytes data = ReadFileBytes(dir.File("in.j2k"));
  CCodec_JpxModule module;
  CCodec_JpxContext* c = module.CreateDecoder(data.data(), static_cast<uint32_t>(data.size()), 0);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> out(128);
  EXPECT_EQ(module.Decode(c, out.data(), 16, 1, nullptr), 1);
  module.DestroyDecoder(c);
  // Depth 1 is stretched to the full byte range: 1 becomes 255, not 1.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(out[size_t(i)], (i * 7 / 5) % 3 == 0 ? 255 : 0) << i;
}

struct Progress {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  size_t stopAt = 1000;
};
// Records the call first and then decides, so stopAt is the number of calls let through: with 4,
// the fifth call returns nonzero and is itself in the list.
int32_t OnProgress(void* user, JpxDecoder*, uint32_t tile, uint32_t component) {
  auto* p = static_cast<Progress*>(user);
  p->calls.emplace_back(tile, component);
  return p->calls.size() > p->stopAt;
}

TEST(JpxProgress, TheCallbackSeesEveryTileComponentAndCanStopTheDecoding) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.ppm"), 40, 30, 3);
  // Tiles of 20 x 16 over 40 x 30 samples make a 2 x 2 grid whose lower row is only 14 high.
  ASSERT_TRUE(
      RunTool("opj_compress -i " + dir.File("in.ppm") + " -o " + dir.File("in.j2k") + " -t 20,16 -n 2"));
  for (size_t stopAt : {size_t(1000), size_t(4)}) {
    OpenedDecoder d(ReadFileBytes(dir.File("in.j2k")));
    ASSERT_EQ(d.open, 0);
    Progress progress;
    progress.stopAt = stopAt;
    // JpxSetParam takes integers, so both the function and its user pointer are passed as
    // uintptr_t. The progress object must outlive the decoding.
    ASSERT_EQ(JpxSetParam(d.decoder, JpxParamProgressCallback, reinterpret_cast<uintptr_t>(&OnProgress)), 0);
    ASSERT_EQ(JpxSetParam(d.decoder, JpxParamProgressCallbackData, reinterpret_cast<uintptr_t>(&progress)),
              0);
    if (stopAt == 1000) {
      EXPECT_EQ(JpxDecodeImage(d.decoder), 0);
      ASSERT_EQ(progress.calls.size(), 12u);  // 4 tiles x 3 components, in tile order
      for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(progress.calls[i], std::make_pair(uint32_t(i / 3), uint32_t(i % 3)));
    } else {
      EXPECT_EQ(JpxDecodeImage(d.decoder), JpxErrCancelled);
      // Five and no more: the decoder must stop at the refusal and not report another component
      // first.
      EXPECT_EQ(progress.calls.size(), 5u);
    }
  }
}

}  // namespace

namespace {

// Live bytes through the decoder's callbacks, and their peak.
struct LiveMemory {
  // The free callback gets only a pointer, so each block's size is kept here to be taken off live
  // again.
  std::map<void*, uint64_t> blocks;
  uint64_t live = 0, peak = 0;
};
void* LiveAlloc(uint64_t size, void* user) {
  auto* m = static_cast<LiveMemory*>(user);
  void* p = CoreMemAlloc(size, 1);
  // A failed allocation holds nothing and must not raise the live count.
  if (p) {
    m->blocks[p] = size;
    m->live += size;
    m->peak = std::max(m->peak, m->live);
  }
  return p;
}
int32_t LiveFree(void* block, void* user) {
  auto* m = static_cast<LiveMemory*>(user);
  auto it = m->blocks.find(block);
  // A block that was not recorded leaves the count alone but is still handed to CoreMemFree.
  if (it != m->blocks.end()) {
    m->live -= it->second;
    m->blocks.erase(it);
  }
  CoreMemFree(block, 0);
  return 0;
}
// Takes the rows and keeps nothing, so the measured peak is the decoder's own working memory.
// Returning 0 lets the decoding go on.
int32_t DropRow(const void*, uint16_t, uint32_t, uint32_t, uint32_t, void*) {
  return 0;
}

TEST(JpxMemory, AnUntiledImageDecodesHoldingFarLessThanItsSamples) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 2048, 2048, 1);
  // Both transforms are measured: the default reversible 5/3, and the irreversible 9/7 that -I
  // selects.
  for (const char* options : {"-r 20", "-I -r 20"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(
        RunTool("opj_compress -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k") + " " + options));
    const Bytes data = ReadFileBytes(dir.File("in.j2k"));
    JpxMemorySource source = {&data};
    LiveMemory memory;
    JpxDecoder* d = nullptr;
    ASSERT_EQ(JpxOpen(&d, LiveAlloc, &memory, LiveFree, &memory, JpxTestRead, &source), 0);
    ASSERT_EQ(JpxSetParam(d, JpxParamRowCallback, reinterpret_cast<uintptr_t>(&DropRow)), 0);
    EXPECT_EQ(JpxDecodeImage(d), 0);
    JpxClose(d);
    // The samples alone would take 2048 x 2048 x 4 bytes (16 MiB); the input is held twice.
    EXPECT_LT(memory.peak, 2 * data.size() + (uint64_t(4) << 20));
  }
}

}  // namespace

// A user's file maps its one component through a one-column palette but names column 200: the
// decoder read past the palette then. Every entry must name a component and a palette column the
// file has, or the file is refused at open.
TEST(JpxPalette, AMappingEntryOutsideTheComponentsOrThePaletteIsRefused) {
  const Bytes original = ReadFileBytes(
      KTW_SOURCE_DIR "/tests/regress/fuzz_jpx_decoder/mapping_names_a_column_past_the_palette.jp2");
  // The edits below reach byte 0x66, and this makes sure it exists. The next check confirms that
  // the mapping box really is where those offsets assume.
  ASSERT_GT(original.size(), 0x66u);
  ASSERT_EQ(std::string(original.begin() + 0x5F, original.begin() + 0x63), "cmap");
  struct Case {
    uint8_t component, type, column;
    bool opens;
  };
  const Case cases[] = {
      {0, 1, 200, false},                    // as found
      {0, 1, 1, false},                      // the first column past the palette's one
      {0, 1, 0, true},    {1, 1, 0, false},  // a component the code stream does not have
      {0, 2, 0, false},                      // a mapping type ISO/IEC 15444-1 does not define
      {0, 0, 0, true},                       // the component used directly
  };
  for (const Case& c : cases) {
    // Every case starts from the untouched file. The mapping entry begins at 0x63 with a 16-bit
    // component, of which only the low byte is set, then the type and the palette column.
    Bytes data = original;
    data[0x64] = c.component;
    data[0x65] = c.type;
    data[0x66] = c.column;
    OpenedDecoder opened(data);
    EXPECT_EQ(opened.open == 0, c.opens) << int(c.component) << " " << int(c.type) << " " << int(c.column);
  }
}

namespace {

// A JP2 file around a code stream: signature, file type, a header whose ihdr claims nc
// components (and an sRGB or grey colr), and the code stream box.
Bytes Jp2Around(const Bytes& stream, uint32_t nc) {
  Bytes b = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  // The file type box is 8 bytes of header, the brand, a version and one compatible brand, 4 bytes
  // each.
  Put32(&b, 20);
  PutTag(&b, "ftyp");
  PutTag(&b, "jp2 ");
  Put32(&b, 0);
  PutTag(&b, "jp2 ");
  // The header box length is the sum of its own 8 bytes, the 22 of ihdr and the 15 of colr, so it
  // must change along with either.
  Put32(&b, 8 + 22 + 15);
  PutTag(&b, "jp2h");
  Put32(&b, 22);
  PutTag(&b, "ihdr");
  // Height and width are fixed at 8, so the stream passed in should be 8 x 8, as the crafted ones
  // in the probe test are.
  Put32(&b, 8);
  Put32(&b, 8);
  Put16(&b, nc);
  b.insert(b.end(), {7, 7, 0, 0});
  Put32(&b, 15);
  PutTag(&b, "colr");
  b.insert(b.end(), {1, 0, 0});
  Put32(&b, nc >= 3 ? 16 : 17);
  Put32(&b, static_cast<uint32_t>(8 + stream.size()));
  PutTag(&b, "jp2c");
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

}  // namespace

// The component count is probed before anything is parsed (a JP2 file's ihdr, else where a bare
// code stream holds Csiz), and SIZ may not claim more components than that.
TEST(JpxProbe, SizMayNotClaimMoreComponentsThanTheProbeFound) {
  const Bytes rgb = CraftedStream(8, 8, 8, 8, 3, 0, 6);
  const Bytes grey = CraftedStream(8, 8, 8, 8, 1, 0, 6);
  Bytes noComponents = rgb;
  // Csiz lies at bytes 40 and 41 of a bare stream: 2 for SOC, 2 for the SIZ marker, 2 for its
  // length, 2 for the capabilities and 32 for the sizes. The truncated case below keeps 41 bytes
  // and so cuts it in half.
  noComponents[40] = noComponents[41] = 0;
  struct Case {
    const char* name;
    Bytes input;
    int32_t open;
  };
  // The probed count is an upper bound, not an exact match: an ihdr claiming 3 over a
  // one-component stream still opens, while 1 over three components does not.
  const Case cases[] = {
      {"ihdr below SIZ", Jp2Around(rgb, 1), JpxErrComponents},
      {"ihdr as SIZ", Jp2Around(rgb, 3), 0},
      {"ihdr above SIZ", Jp2Around(grey, 3), 0},
      {"bare stream", rgb, 0},
      {"bare stream without Csiz", Bytes(rgb.begin(), rgb.begin() + 41), JpxErrEndOfData},
      {"bare stream with Csiz 0", noComponents, JpxErrComponents},
  };
  for (const Case& c : cases) {
    OpenedDecoder o(c.input);
    EXPECT_EQ(o.open, c.open) << c.name;
  }
}
