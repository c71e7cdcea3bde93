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
    {"sop_eph", 3, 60, 40, "-SOP -EPH -r 30,5,1", false},
    {"roi", 1, 64, 64, "-ROI c=0,U=5", false},
    {"poc", 3, 64, 64, "-n 3 -POC T0=0,0,2,3,1,LRCP/T0=0,0,1,4,3,RLCP", false},
    {"image_offset", 1, 57, 43, "-d 5,3 -t 20,20 -T 2,1 -n 2", false},
    {"subsampled", 3, 64, 48, "-s 2,2 -n 3", false},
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
  const Bytes data = ReadFileBytes(j2k);
  const int tolerance = k.lossy ? 1 : 0;
  const uint32_t whole[4] = {0, 0, 0, 0};
  for (int reduce = 0; reduce <= 3; ++reduce) {
    std::vector<JpxPlane> theirs = OpenJpegPlanes(dir.File(""), j2k, k.channels, reduce);
    if (theirs.empty()) break;  // more reduction than the stream has levels
    std::vector<JpxPlane> ours;
    ASSERT_EQ(JpxDecodeForTest(data, static_cast<uint32_t>(reduce), whole, &ours), 0) << "reduce " << reduce;
    SCOPED_TRACE("reduce " + std::to_string(reduce));
    ExpectPlanesMatch(ours, theirs, tolerance);
    if (reduce == 0 && std::string(k.options).find("-s") == std::string::npos) {
      const uint32_t region[4] = {7, static_cast<uint32_t>(theirs[0].width - 5), 9,
                                  static_cast<uint32_t>(theirs[0].height - 3)};
      ASSERT_EQ(JpxDecodeForTest(data, 0, region, &ours), 0);
      SCOPED_TRACE("region");
      ExpectPlanesMatch(ours, theirs, tolerance, 7, 9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OpjCompressStreams, JpxMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
