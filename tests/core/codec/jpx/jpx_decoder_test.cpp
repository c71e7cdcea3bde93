// Our JPEG 2000 decoder against OpenJPEG on a matrix of code streams made by opj_compress.
#include "core/codec/jpx/jpx_decoder.h"

#include "tests/core/codec/jpx/jpx_test_tools.h"

namespace {

struct StreamCase {
  const char* name;
  int channels;
  int width, height;
  const char* options;  // opj_compress options
  bool lossy;
  // assemble_streams.py's rewrite of the opj_compress stream, or null; opj_decompress then decodes
  // the rewritten stream, unless it cannot read that kind and the original is the reference.
  const char* assemble = nullptr;
  bool referenceIsOriginal = false;
};

const StreamCase kCases[] = {
    {"lrcp_53_grey", 1, 67, 45, "-n 4", false},
    {"rgb_53_mct", 3, 64, 48, "-n 3", false},
    {"rgb_97", 3, 61, 50, "-I -n 4", true},
    {"rlcp_layers", 3, 64, 40, "-p RLCP -r 40,10,1", false},
    {"rpcl_precincts", 3, 70, 52, "-p RPCL -c [32,32],[16,16] -b 8,8", false},
    {"pcrl_precincts", 1, 70, 52, "-p PCRL -c [16,16],[16,16],[8,8] -b 4,4", false},
    {"cprl_97", 3, 70, 52, "-p CPRL -I -c [32,32],[16,16]", true},
    {"bypass", 1, 64, 64, "-M 1 -r 20,5,1", false},
    {"reset_termall", 1, 64, 64, "-M 6", false},
    {"vertical_causal", 1, 64, 64, "-M 8", false},
    {"segmentation_symbols", 1, 64, 64, "-M 32", false},
    {"all_styles", 3, 64, 64, "-M 63 -r 10,1", false},
    {"all_styles_97", 3, 64, 64, "-M 63 -I", true},
    {"tiles_tileparts", 3, 100, 70, "-t 32,32 -TP R", false},
    {"tlm_plt", 3, 100, 70, "-t 40,32 -n 3 -TLM -PLT", false},
    {"tlm_tileparts", 3, 100, 70, "-t 32,32 -TP R -n 3 -TLM", false},
    // The PPM rewrite leaves the TLM's lengths behind: the index no longer fits and is not used.
    {"tlm_stale_ppm", 3, 64, 48, "-SOP -EPH -n 3 -t 32,32 -TP R -r 20,5,1 -p RPCL -TLM", false, "ppm 23"},
    {"sop_eph", 3, 60, 40, "-SOP -EPH -r 30,5,1", false},
    {"roi", 1, 64, 64, "-ROI c=0,U=5", false},
    {"poc", 3, 64, 64, "-n 3 -POC T0=0,0,2,3,1,LRCP/T0=0,0,1,4,3,RLCP", false},
    {"image_offset", 1, 57, 43, "-d 5,3 -t 20,20 -T 2,1 -n 2", false},
    {"subsampled", 3, 64, 48, "-s 2,2 -n 3", false},
    {"offset_small_precincts", 3, 61, 50, "-d 5,3 -n 3 -c [16,16],[8,8],[8,8] -b 4,4", false},
    {"offset_precincts_rpcl", 3, 90, 70, "-d 37,13 -n 4 -c [32,32],[16,16],[8,8],[8,8] -p RPCL", false},
    {"ppm_segments", 3, 64, 48, "-SOP -EPH -n 4", false, "ppm 17"},
    {"ppm_tileparts", 3, 64, 48, "-SOP -EPH -n 3 -t 32,32 -TP R -r 20,5,1 -p RPCL", false, "ppm 23"},
    {"ppt_segments", 3, 64, 48, "-SOP -EPH -n 4 -r 20,5,1", false, "ppt 13"},
    {"ppt_tileparts", 3, 64, 48, "-SOP -EPH -n 3 -t 32,32 -TP R -r 20,5,1 -p RPCL", false, "ppt 11"},
    {"reserved_markers", 3, 64, 48, "-n 3 -t 32,32", false, "reserved", true},
    {"levels_32", 3, 64, 64, "-SOP -EPH -n 7", false, "deepen 32"},
    // OpenJPEG's position steps overflow with 32 levels; the 6-level original has the same pixels.
    {"levels_32_rpcl", 3, 64, 64, "-SOP -EPH -n 7 -p RPCL", false, "deepen 32", true},
};

class JpxMatrix : public ::testing::TestWithParam<StreamCase> {};

void ExpectPlanesMatch(const std::vector<JpxPlane>& ours, const std::vector<JpxPlane>& theirs, int tolerance,
                       int x0 = 0, int y0 = 0) {
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t c = 0; c < ours.size(); ++c) {
    const JpxPlane& a = ours[c];
    const JpxPlane& b = theirs[c];
    int worst = 0, bad = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        ASSERT_LT(y + y0, b.height);
        ASSERT_LT(x + x0, b.width);
        const int diff = std::abs(a.samples[y * a.width + x] - b.samples[(y + y0) * b.width + x + x0]);
        if (diff > worst) worst = diff;
        if (diff > tolerance) ++bad;
      }
    EXPECT_LE(worst, tolerance) << "component " << c << ": " << bad << " samples differ";
  }
}

std::vector<JpxPlane> OpenJpegPlanes(const std::string& dir, const std::string& j2k, int channels,
                                     int reduce) {
  std::vector<JpxPlane> planes;
  const std::string out = dir + "/ref_r" + std::to_string(reduce) + ".pgx";
  if (!RunTool("opj_decompress -threads 1 -i " + j2k + " -o " + out + " -r " + std::to_string(reduce)))
    return planes;
  for (int c = 0; c < channels; ++c) {
    JpxPlane p;
    const std::string name = dir + "/ref_r" + std::to_string(reduce) + "_" + std::to_string(c) + ".pgx";
    if (!ReadPgx(name, &p) && !(channels == 1 && ReadPgx(out, &p))) return {};
    planes.push_back(p);
  }
  return planes;
}

TEST_P(JpxMatrix, DecodesLikeOpenJpegWholeReducedAndByRegion) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  const StreamCase& k = GetParam();
  TestTempDir dir;
  const std::string pnm = dir.File(k.channels == 1 ? "in.pgm" : "in.ppm");
  const std::string j2k = dir.File("in.j2k");
  WriteTestPnm(pnm, k.width, k.height, k.channels);
  ASSERT_TRUE(RunTool(std::string("opj_compress -i ") + pnm + " -o " + j2k + " " + k.options)) << k.options;
  std::string reference = j2k;
  std::string ours = j2k;
  if (k.assemble) {
    ours = dir.File("assembled.j2k");
    ASSERT_TRUE(JpxAssemble(k.assemble, j2k, ours)) << k.assemble;
    if (!k.referenceIsOriginal) reference = ours;
  }
  const Bytes data = ReadFileBytes(ours);
  const int tolerance = k.lossy ? 1 : 0;
  const uint32_t whole[4] = {0, 0, 0, 0};
  // Every reduction opj_decompress accepts: it refuses one beyond the stream's levels.
  for (int reduce = 0; reduce <= 32; ++reduce) {
    std::vector<JpxPlane> theirs = OpenJpegPlanes(dir.File(""), reference, k.channels, reduce);
    if (theirs.empty()) break;  // more reduction than the stream has levels
    std::vector<JpxPlane> ours;
    ASSERT_EQ(JpxDecodeForTest(data, static_cast<uint32_t>(reduce), whole, &ours), 0) << "reduce " << reduce;
    SCOPED_TRACE("reduce " + std::to_string(reduce));
    ExpectPlanesMatch(ours, theirs, tolerance);
    if (theirs[0].width > 14 && theirs[0].height > 14 &&
        std::string(k.options).find("-s") == std::string::npos) {
      const uint32_t region[4] = {7, static_cast<uint32_t>(theirs[0].width - 5), 9,
                                  static_cast<uint32_t>(theirs[0].height - 3)};
      ASSERT_EQ(JpxDecodeForTest(data, static_cast<uint32_t>(reduce), region, &ours), 0);
      SCOPED_TRACE("region");
      ExpectPlanesMatch(ours, theirs, tolerance, 7, 9);
    }
  }
}

// A one-level image asked for a reduction by 8 drops its one level and averages 4 x 4 blocks of
// what is left: each output sample is the running mean over the block's rows of each row's mean.
TEST(JpxReduce, BeyondTheLevelsTheRestIsAveragedNotCropped) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 64, 64, 1);
  ASSERT_TRUE(RunTool("opj_compress -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k") + " -n 2"));
  const std::vector<JpxPlane> level = OpenJpegPlanes(dir.File(""), dir.File("in.j2k"), 1, 1);
  ASSERT_EQ(level.size(), 1u);
  ASSERT_EQ(level[0].width, 32);
  std::vector<JpxPlane> ours;
  const uint32_t whole[4] = {0, 0, 0, 0};
  ASSERT_EQ(JpxDecodeForTest(ReadFileBytes(dir.File("in.j2k")), 3, whole, &ours), 0);
  ASSERT_EQ(ours.size(), 1u);
  ASSERT_EQ(ours[0].width, 8);
  ASSERT_EQ(ours[0].height, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int mean = 0;
      for (int i = 0; i < 4; ++i) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) sum += level[0].samples[(y * 4 + i) * 32 + x * 4 + k];
        mean = (sum / 4 + mean * i) / (i + 1);
      }
      EXPECT_EQ(ours[0].samples[y * 8 + x], mean) << x << "," << y;
    }
}

// A 2048 x 1556 frame of three 12-bit components, the digital-cinema 2K size: its work is its
// samples, well inside any limit.
TEST(JpxLimits, ADigitalCinemaFrameDecodes) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.ppm"), 2048, 1556, 3, 4095);
  ASSERT_TRUE(RunTool("opj_compress -i " + dir.File("in.ppm") + " -o " + dir.File("in.j2k") + " -I -r 40"));
  const std::vector<JpxPlane> theirs = OpenJpegPlanes(dir.File(""), dir.File("in.j2k"), 3, 2);
  ASSERT_EQ(theirs.size(), 3u);
  std::vector<JpxPlane> ours;
  const uint32_t whole[4] = {0, 0, 0, 0};
  ASSERT_EQ(JpxDecodeForTest(ReadFileBytes(dir.File("in.j2k")), 2, whole, &ours), 0);
  ExpectPlanesMatch(ours, theirs, 1);
}

// High-throughput code-blocks (a CAP marker, code-block style 0x40) are coded another way: the
// stream is refused as unsupported rather than decoded into noise.
TEST(JpxUnsupported, HighThroughputCodeBlocksAreRefused) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools (opj_compress, opj_decompress)";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 32, 32, 1);
  ASSERT_TRUE(RunTool("opj_compress -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k") + " -n 2"));
  ASSERT_TRUE(JpxAssemble("ht", dir.File("in.j2k"), dir.File("ht.j2k")));
  std::vector<JpxPlane> ours;
  const uint32_t whole[4] = {0, 0, 0, 0};
  EXPECT_EQ(JpxDecodeForTest(ReadFileBytes(dir.File("ht.j2k")), 0, whole, &ours), JpxErrUnsupported);
}

INSTANTIATE_TEST_SUITE_P(OpjCompressStreams, JpxMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
