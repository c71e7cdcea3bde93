// The decoder's numbered parameters, sample packing and byte order, and enlargement, checked
// against what opj_compress was told and what opj_decompress decodes.
#include "core/codec/jpx/jpx_decoder.h"
#include "tests/core/codec/jpx/jpx_test_tools.h"

namespace {

struct Opened {
  Bytes data;
  JpxMemorySource source{&data};
  JpxDecoder* d = nullptr;
  explicit Opened(const std::string& path) : data(ReadFileBytes(path)) {
    EXPECT_EQ(JpxOpen(&d, JpxTestAlloc, nullptr, JpxTestFree, nullptr, JpxTestRead, &source), 0);
  }
  ~Opened() {
    if (d) JpxClose(d);
  }
  uint64_t Get(int32_t id, int16_t channel = 0) {
    uint64_t v = 12345;
    EXPECT_EQ(JpxGetParam(d, id, &v, 0, channel), 0) << "id " << id;
    return v;
  }
};

TEST(JpxParams, HeaderFieldsReadBackAsTheEncoderWroteThem) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.ppm"), 90, 70, 3);
  ASSERT_TRUE(RunTool("opj_compress -i " + dir.File("in.ppm") + " -o " + dir.File("in.j2k") +
                      " -I -SOP -EPH -p RPCL -b 16,32 -M 9 -n 4 -d 7,5 -t 40,30 -T 3,2"));
  Opened o(dir.File("in.j2k"));
  ASSERT_NE(o.d, nullptr);
  const struct {
    int32_t id;
    uint64_t value;
  } kReads[] = {
      {JpxParamImageX1, 97},        {JpxParamImageY1, 75},
      {JpxParamImageX0, 7},         {JpxParamImageY0, 5},
      {JpxParamTileX0, 3},          {JpxParamTileY0, 2},
      {JpxParamPacketMarkers, 3},   {JpxParamProgression, 2},
      {JpxParamReversible, 0},      {JpxParamLevels, 3},
      {JpxParamCodeBlockWidth, 16}, {JpxParamCodeBlockHeight, 32},
      {JpxParamCodeBlockStyle, 9},  {JpxParamQuantizationStyle, 2},
      {JpxParamGuardBits, 2},       {JpxParamByteOrder, 0},
      {JpxParamTileCount, 9},
  };
  for (const auto& k : kReads) EXPECT_EQ(o.Get(k.id), k.value) << "id " << k.id;
  // Read-only ids refuse a value; the scale and cache ids cannot be read; others are not here.
  for (int32_t id : {10, 11, 12, 13, 14, 15, 60, 61, 62, 70, 71, 72, 73, 74, 75, 76})
    EXPECT_EQ(JpxSetParam(o.d, id, 1), JpxErrReadOnly) << id;
  uint64_t v = 0;
  for (int32_t id : {23, 24, 25, 99}) EXPECT_EQ(JpxGetParam(o.d, id, &v, 0, 0), JpxErrUnknownParam) << id;
  EXPECT_EQ(JpxSetParam(o.d, JpxParamTileCount, 1), JpxErrUnknownParam);
  for (int32_t id : {40, 43, 65, 67}) {
    EXPECT_EQ(JpxSetParam(o.d, id, 1), JpxErrUnsupportedParam) << id;
    EXPECT_EQ(JpxGetParam(o.d, id, &v, 0, 0), JpxErrUnsupportedParam) << id;
  }
  EXPECT_EQ(JpxSetParam(o.d, 63, 1), JpxErrUnknownParam);
  EXPECT_EQ(JpxGetParam(o.d, 63, &v, 0, 0), JpxErrUnsupportedParam);
  EXPECT_EQ(JpxSetParam(o.d, JpxParamByteOrder, 2), JpxErrBadValue);
  EXPECT_EQ(JpxSetParam(o.d, JpxParamCacheInput, 1), 0);
  // Enlargement: up to 32 and powers of two; 0 leaves nothing to decode.
  EXPECT_EQ(JpxSetParam(o.d, JpxParamUpScale, 64), JpxErrScale);
  EXPECT_EQ(JpxSetParam(o.d, JpxParamUpScale, 12), JpxErrBadValue);
  EXPECT_EQ(JpxSetParam(o.d, JpxParamUpScale, 4), 0);
  EXPECT_EQ(o.Get(JpxParamOutputWidth), 90u * 4);
  EXPECT_EQ(JpxSetParam(o.d, JpxParamUpScale, 0), 0);
  EXPECT_EQ(JpxDecodeImage(o.d), JpxErrEmptyRegion);
}

// A 12-bit component comes in two bytes, in the byte order asked for.
TEST(JpxPacking, TwelveBitSamplesComeInTwoBytesOfEitherOrder) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 33, 21, 1, 4095);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k")));
  ASSERT_TRUE(RunTool("opj_decompress -i " + dir.File("in.j2k") + " -o " + dir.File("ref.pgx")));
  JpxPlane ref;
  ASSERT_TRUE(ReadPgx(dir.File("ref_0.pgx"), &ref) || ReadPgx(dir.File("ref.pgx"), &ref));
  for (uint64_t order : {0, 1}) {
    SCOPED_TRACE(order ? "big-endian" : "little-endian");
    Opened o(dir.File("in.j2k"));
    ASSERT_EQ(JpxSetParam(o.d, JpxParamByteOrder, order), 0);
    struct Rows {
      std::vector<uint8_t> bytes;
    } rows;
    auto row = [](const void* samples, uint16_t, uint32_t r, uint32_t column, uint32_t count, void* user) {
      auto* out = static_cast<Rows*>(user);
      memcpy(&out->bytes[(size_t(r) * 33 + column) * 2], samples, size_t(count) * 2);
      return int32_t(0);
    };
    rows.bytes.assign(33 * 21 * 2, 0);
    JpxRowCallback callback = row;
    ASSERT_EQ(JpxSetParam(o.d, JpxParamRowCallback, reinterpret_cast<uintptr_t>(callback)), 0);
    ASSERT_EQ(JpxSetParam(o.d, JpxParamRowCallbackData, reinterpret_cast<uintptr_t>(&rows)), 0);
    ASSERT_EQ(JpxDecodeImage(o.d), 0);
    for (size_t i = 0; i < ref.samples.size(); ++i) {
      const uint8_t* p = &rows.bytes[i * 2];
      ASSERT_EQ(order ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]), ref.samples[i]) << i;
    }
  }
}

// Enlarged by 2, each row and column of opj_decompress's samples is followed by the mean of it and
// the next (rounded down), and the last ones by themselves.
TEST(JpxEnlarge, RowsAndColumnsAreInterpolatedAndTheLastRepeated) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 13, 9, 1);
  ASSERT_TRUE(RunTool("opj_compress -n 2 -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k")));
  ASSERT_TRUE(RunTool("opj_decompress -i " + dir.File("in.j2k") + " -o " + dir.File("ref.pgx")));
  JpxPlane ref;
  ASSERT_TRUE(ReadPgx(dir.File("ref_0.pgx"), &ref) || ReadPgx(dir.File("ref.pgx"), &ref));
  Opened o(dir.File("in.j2k"));
  ASSERT_EQ(JpxSetParam(o.d, JpxParamUpScale, 2), 0);
  ASSERT_EQ(o.Get(JpxParamOutputHeight), 18u);
  JpxCollected collected;
  collected.planes.resize(1);
  collected.bytes = {1};
  collected.planes[0].width = 26;
  collected.planes[0].height = 18;
  collected.planes[0].samples.assign(26 * 18, -1);
  ASSERT_EQ(JpxSetParam(o.d, JpxParamRowCallback, reinterpret_cast<uintptr_t>(&JpxTestRow)), 0);
  ASSERT_EQ(JpxSetParam(o.d, JpxParamRowCallbackData, reinterpret_cast<uintptr_t>(&collected)), 0);
  ASSERT_EQ(JpxDecodeImage(o.d), 0);
  auto at = [&](int x, int y) { return ref.samples[y * 13 + x]; };
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 26; ++x) {
      const int y0 = y / 2, x0 = x / 2, y1 = y0 + 1 < 9 ? y0 + 1 : y0, x1 = x0 + 1 < 13 ? x0 + 1 : x0;
      auto column = [&](int cx) { return y % 2 ? at(cx, y0) + (at(cx, y1) - at(cx, y0)) / 2 : at(cx, y0); };
      const int a = column(x0), b = column(x1);
      EXPECT_EQ(collected.planes[0].samples[y * 26 + x], x % 2 ? a + (b - a) / 2 : a) << x << "," << y;
    }
  // A region of the enlarged image is the same samples.
  JpxCollected part = collected;
  part.planes[0].width = 9;
  part.planes[0].height = 7;
  part.planes[0].samples.assign(9 * 7, -1);
  ASSERT_EQ(JpxSetParam(o.d, JpxParamRowCallbackData, reinterpret_cast<uintptr_t>(&part)), 0);
  const uint32_t region[4] = {5, 14, 3, 10};
  ASSERT_EQ(JpxDecodeRegion(o.d, region), 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(part.planes[0].samples[y * 9 + x], collected.planes[0].samples[(y + 3) * 26 + x + 5]);
}

}  // namespace

namespace {

// Two TLM segments of one Ztlm contradict each other: the stream is refused as malformed. So is
// a TLM segment too short for its Ztlm and Stlm.
TEST(JpxTlm, ARepeatedOrShortTlmSegmentIsRefused) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 64, 64, 1);
  ASSERT_TRUE(RunTool("opj_compress -TLM -t 32,32 -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k")));
  const Bytes data = ReadFileBytes(dir.File("in.j2k"));
  size_t at = 2;  // after SOC: the segments of the main header
  while (at + 4 <= data.size() && !(data[at] == 0xFF && data[at + 1] == 0x55))
    at += 2 + (data[at + 2] << 8 | data[at + 3]);
  ASSERT_LT(at + 4, data.size()) << "opj_compress wrote no TLM";
  const size_t length = 2 + (data[at + 2] << 8 | data[at + 3]);
  std::vector<JpxPlane> planes;
  const uint32_t whole[4] = {0, 0, 0, 0};
  EXPECT_EQ(JpxDecodeForTest(data, 0, whole, &planes), 0);
  Bytes twice = data;
  twice.insert(twice.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at),
               data.begin() + static_cast<long>(at + length));
  EXPECT_EQ(JpxDecodeForTest(twice, 0, whole, &planes), JpxErrCodestream);
  Bytes shortened = data;
  const uint8_t tiny[] = {0xFF, 0x55, 0, 3, 0};
  shortened.insert(shortened.begin() + static_cast<long>(at), tiny, tiny + sizeof(tiny));
  EXPECT_EQ(JpxDecodeForTest(shortened, 0, whole, &planes), JpxErrCodestream);
}

}  // namespace

namespace {

// Decodes a region (x0, x1, y0, y1; all 0 for the whole image) of an 8-bit stream of the given
// size and channel count on an open handle; samples not delivered stay INT32_MIN.
int32_t DecodeOnHandle(JpxDecoder* d, const uint32_t region[4], int32_t width, int32_t height, int channels,
                       std::vector<JpxPlane>* planes) {
  JpxCollected collected;
  collected.bytes.assign(channels, 1);
  collected.planes.resize(channels);
  const bool whole = region[0] == region[1];
  for (JpxPlane& p : collected.planes) {
    p.width = whole ? width : static_cast<int32_t>(region[1] - region[0]);
    p.height = whole ? height : static_cast<int32_t>(region[3] - region[2]);
    p.samples.assign(size_t(p.width) * p.height, INT32_MIN);
  }
  JpxSetParam(d, JpxParamRowCallback, reinterpret_cast<uintptr_t>(&JpxTestRow));
  JpxSetParam(d, JpxParamRowCallbackData, reinterpret_cast<uintptr_t>(&collected));
  const int32_t rc = JpxDecodeRegion(d, region);
  *planes = collected.planes;
  return rc;
}

// Tile-part headers are read when a decode first needs their tile: through the TLM index when
// there is one that agrees with the stream, else along the SOT chain. So a tile-part this
// decoder refuses (high-throughput blocks) spoils only the decodes that need its tile, each of
// them alike.
TEST(JpxTlm, TilePartsAreReadWhenTheirTileIsFirstNeededThroughTheIndexWhenThereIsOne) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 64, 64, 1);
  ASSERT_TRUE(RunTool("opj_compress -t 32,32 -n 2 -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k")));
  ASSERT_TRUE(RunTool("opj_decompress -threads 1 -i " + dir.File("in.j2k") + " -o " + dir.File("ref.pgx")));
  JpxPlane ref;
  ASSERT_TRUE(ReadPgx(dir.File("ref_0.pgx"), &ref) || ReadPgx(dir.File("ref.pgx"), &ref));
  const uint32_t whole[4] = {0, 0, 0, 0};
  const uint32_t lastTile[4] = {32, 64, 32, 64};
  struct Case {
    const char* mode;
    int32_t wholeResult;
    uint32_t missingTiles;  // bit i: tile i is not delivered in the whole image
  };
  const Case cases[] = {
      {"ht", JpxErrUnsupported, 0},
      {"ht-tlm", JpxErrUnsupported, 0},
      {"nosot", 0, 7u << 1},  // the spoilt SOT ends the chain
      // The index is refused, as not describing the stream or naming a tile the image lacks;
      // the SOT chain serves.
      {"nosot-tlm", 0, 7u << 1},
      {"badtile-tlm", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string path = dir.File(std::string(c.mode) + ".j2k");
    ASSERT_TRUE(JpxAssemble(std::string("tiles ") + c.mode, dir.File("in.j2k"), path));
    Opened o(path);
    ASSERT_NE(o.d, nullptr);
    std::vector<JpxPlane> planes;
    for (int round = 0; round < 2; ++round) {
      const bool lastShown = !(c.missingTiles >> 3 & 1);
      ASSERT_EQ(DecodeOnHandle(o.d, lastTile, 64, 64, 1, &planes), 0);
      const JpxPlane& plane = planes[0];
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          ASSERT_EQ(plane.samples[y * 32 + x], lastShown ? ref.samples[(y + 32) * 64 + x + 32] : INT32_MIN);
      ASSERT_EQ(DecodeOnHandle(o.d, whole, 64, 64, 1, &planes), c.wholeResult);
      if (c.wholeResult) continue;
      const JpxPlane& all = planes[0];
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const bool shown = !(c.missingTiles >> (y / 32 * 2 + x / 32) & 1);
          ASSERT_EQ(all.samples[y * 64 + x], shown ? ref.samples[y * 64 + x] : INT32_MIN) << x << "," << y;
        }
    }
  }
}

}  // namespace

namespace {

// Without parameter 16 a 9/7 image whose bit-planes fit 16 bits goes through the 16-bit number
// path: fixed-point lifting with 11 - G - precision fractional bits (one for 8-bit samples and
// two guard bits), so its samples come within a few levels of OpenJPEG's (about one on average)
// rather than within one as the 32-bit path's do; the component transform runs on the same
// fixed-point numbers.
TEST(JpxNumberPath, ANineSevenImageTakesTheSixteenBitPathUnlessParameterSixteenIsSet) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.ppm"), 61, 50, 3);
  ASSERT_TRUE(RunTool("opj_compress -I -n 4 -i " + dir.File("in.ppm") + " -o " + dir.File("in.j2k")));
  ASSERT_TRUE(RunTool("opj_decompress -threads 1 -i " + dir.File("in.j2k") + " -o " + dir.File("ref.pgx")));
  std::vector<JpxPlane> ref(3);
  for (int c = 0; c < 3; ++c) ASSERT_TRUE(ReadPgx(dir.File("ref_" + std::to_string(c) + ".pgx"), &ref[c]));
  for (const bool force32 : {false, true}) {
    SCOPED_TRACE(force32 ? "parameter 16 set" : "parameter 16 clear");
    Opened o(dir.File("in.j2k"));
    EXPECT_EQ(o.Get(JpxParamForce32Bit), 0u);  // clear on a new handle
    ASSERT_EQ(JpxSetParam(o.d, JpxParamForce32Bit, force32), 0);
    EXPECT_EQ(o.Get(JpxParamForce32Bit), force32 ? 1u : 0u);
    std::vector<JpxPlane> planes;
    const uint32_t whole[4] = {0, 0, 0, 0};
    ASSERT_EQ(DecodeOnHandle(o.d, whole, 61, 50, 3, &planes), 0);
    int worst = 0;
    int64_t total = 0;
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 61 * 50; ++i) {
        const int diff = std::abs(planes[c].samples[i] - ref[c].samples[i]);
        worst = std::max(worst, diff);
        total += diff;
      }
    const double mean = double(total) / (3 * 61 * 50);
    if (force32) {
      EXPECT_LE(worst, 1);
    } else {
      EXPECT_GT(worst, 1);  // the other path
      EXPECT_LE(worst, 8);
      EXPECT_LT(mean, 1.5);
    }
  }
}

}  // namespace
