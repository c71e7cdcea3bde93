// Which samples go where through the JPX module: palettes with channel definitions, definitions
// naming more channels than there are, sub-sampled YCbCr and grey ICC profiles, each against
// opj_decompress or an ICC engine of its own.
#include <algorithm>

#include "core/codec/jpx_module.h"
#include "tests/core/codec/jpx/jpx_test_tools.h"

namespace {

// Decodes through the module into 8-bit samples, one byte per output component in file order
// (no blue-green-red swap): the pixels and the component count.
std::vector<uint8_t> ModuleDecode(const Bytes& file, uint32_t* components, uint32_t* width = nullptr) {
  CCodec_JpxModule module;
  CCodec_JpxContext* c = module.CreateDecoder(file.data(), static_cast<uint32_t>(file.size()), 0);
  if (!c) return {};
  uint32_t w = 0, h = 0, channels = 0, colours = 0;
  std::vector<uint8_t> out;
  if (module.GetImageInfo(c, &w, &h, &channels, &colours, nullptr)) {
    out.assign(size_t(w) * h * colours, 0);
    if (module.Decode(c, out.data(), static_cast<int32_t>(w * colours), 1, nullptr) != 1) out.clear();
  }
  module.DestroyDecoder(c);
  *components = colours;
  if (width) *width = w;
  return out;
}

// The samples of a binary PPM or PGM written by opj_decompress.
std::vector<uint8_t> PnmSamples(const std::string& path) {
  const Bytes b = ReadFileBytes(path);
  size_t at = 0;
  int fields = 0;
  while (at < b.size() && fields < 4) {
    if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n') ++at;
    } else if (std::isspace(b[at])) {
      ++at;
    } else {
      while (at < b.size() && !std::isspace(b[at])) ++at;
      ++fields;
    }
  }
  return std::vector<uint8_t>(b.begin() + static_cast<long>(std::min(at + 1, b.size())), b.end());
}

// opj_decompress's pixels of a file, through the PPM it writes; empty when it fails.
std::vector<uint8_t> OpjPixels(const TestTempDir& dir, const std::string& file) {
  if (!RunTool("opj_decompress -i " + file + " -o " + dir.File("ref.ppm"))) return {};
  return PnmSamples(dir.File("ref.ppm"));
}

// One component indexes a three-column palette and cdef says the channels are blue, red, green:
// the colours come out in that order, as opj_decompress gives them.
TEST(JpxModuleChannels, APaletteFollowsTheChannelDefinitions) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 40, 30, 1);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k")));
  ASSERT_TRUE(JpxAssemble("palette", dir.File("in.j2k"), dir.File("pal.jp2")));
  const std::vector<uint8_t> want = OpjPixels(dir, dir.File("pal.jp2"));
  ASSERT_FALSE(want.empty());
  uint32_t components = 0;
  const std::vector<uint8_t> got = ModuleDecode(ReadFileBytes(dir.File("pal.jp2")), &components);
  EXPECT_EQ(components, 3u);
  EXPECT_EQ(got, want);
}

// A channel definition box listing an opacity channel the code stream does not have: the three
// colour channels are all there is, in their colours.
TEST(JpxModuleChannels, DefinitionsBeyondTheComponentsAddNoChannel) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.ppm"), 24, 18, 3);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + dir.File("in.ppm") + " -o " + dir.File("in.j2k")));
  const std::vector<uint8_t> want = OpjPixels(dir, dir.File("in.j2k"));
  ASSERT_FALSE(want.empty());
  ASSERT_TRUE(JpxAssemble("jp2 16", dir.File("in.j2k"), dir.File("in.jp2")));
  Bytes file = ReadFileBytes(dir.File("in.jp2"));
  // cdef: channel 0 red, 1 green, 2 blue, 3 opacity of the whole image; spliced into jp2h.
  const uint8_t cdef[] = {0, 0, 0, 34, 'c', 'd', 'e', 'f', 0, 4, 0, 0, 0, 0, 0, 1, 0,
                          1, 0, 0, 0,  2,   0,   2,   0,   0, 0, 3, 0, 3, 0, 1, 0, 0};
  const size_t jp2h = 32;  // after the signature and file-type boxes assemble_streams.py writes
  ASSERT_EQ(std::string(file.begin() + jp2h + 4, file.begin() + jp2h + 8), "jp2h");
  const uint32_t length = (uint32_t(file[jp2h + 2]) << 8 | file[jp2h + 3]) + sizeof(cdef);
  file[jp2h + 2] = static_cast<uint8_t>(length >> 8);
  file[jp2h + 3] = static_cast<uint8_t>(length);
  file.insert(file.begin() + static_cast<long>(jp2h + length - sizeof(cdef)), cdef, cdef + sizeof(cdef));
  JpxMemorySource source = {&file};
  JpxDecoder* d = nullptr;
  ASSERT_EQ(JpxOpen(&d, JpxTestAlloc, nullptr, JpxTestFree, nullptr, JpxTestRead, &source), 0);
  const JpxChannel* list = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(JpxGetChannels(d, &list, &count), 0);
  EXPECT_EQ(count, 3u);
  for (uint32_t i = 0; i < count && i < 3; ++i) {
    EXPECT_EQ(list[i].m_Type, 0u);
    EXPECT_EQ(list[i].m_Association, i + 1);
  }
  JpxClose(d);
  uint32_t components = 0;
  EXPECT_EQ(ModuleDecode(file, &components), want);
  EXPECT_EQ(components, 3u);
}

// sYCC with 4:2:0 chroma: every chroma sample covers two by two pixels before the colour
// transform, so the image keeps its colours, as opj_decompress makes them (which rounds its own
// way, so within two steps).
TEST(JpxModuleChannels, SubsampledChromaIsEnlargedBeforeTheColourTransform) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  TestTempDir dir;
  Bytes raw;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) raw.push_back(static_cast<uint8_t>(40 + (x * 3 + y * 2) % 160));
  for (int k = 0; k < 2; ++k)
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x)
        raw.push_back(static_cast<uint8_t>(128 + ((x * (k + 2) + y * 3) % 50) - 25));
  WriteFileBytes(dir.File("in.raw"), raw);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -F 64,48,3,8,u@1x1:2x2:2x2 -i " + dir.File("in.raw") + " -o " +
                      dir.File("in.j2k")));
  ASSERT_TRUE(JpxAssemble("jp2 18", dir.File("in.j2k"), dir.File("in.jp2")));
  const std::vector<uint8_t> want = OpjPixels(dir, dir.File("in.jp2"));
  ASSERT_FALSE(want.empty());
  uint32_t components = 0;
  const std::vector<uint8_t> got = ModuleDecode(ReadFileBytes(dir.File("in.jp2")), &components);
  ASSERT_EQ(components, 3u);
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
  EXPECT_LE(worst, 2);
}

// A grey image with an ICC profile of its own comes out through the profile, as Little CMS (by
// way of Pillow's ImageCms) turns its greys into sRGB.
TEST(JpxModuleChannels, AGreyImageGoesThroughItsIccProfile) {
  ASSERT_TRUE(JpxToolsPresent()) << "install libopenjp2-tools";
  const std::string gray = "/usr/share/color/icc/Gray.icc";
  const Bytes profile = ReadFileBytes(gray);
  ASSERT_FALSE(profile.empty()) << "install icc-profiles-free";
  TestTempDir dir;
  WriteTestPnm(dir.File("in.pgm"), 32, 16, 1);
  ASSERT_TRUE(RunTool("opj_compress -n 3 -i " + dir.File("in.pgm") + " -o " + dir.File("in.j2k")));
  ASSERT_TRUE(RunTool("opj_decompress -i " + dir.File("in.j2k") + " -o " + dir.File("ref.pgm")));
  ASSERT_TRUE(RunTool(std::string(Python()) + " -c \"from PIL import Image, ImageCms; im = Image.open('" +
                      dir.File("ref.pgm") + "'); ImageCms.profileToProfile(im, '" + gray +
                      "', ImageCms.createProfile('sRGB'), outputMode='RGB').convert('L').save('" +
                      dir.File("want.pgm") + "')\""))
      << "install python3-pil";
  ASSERT_TRUE(JpxAssemble("jp2 17", dir.File("in.j2k"), dir.File("in.jp2")));
  Bytes file = ReadFileBytes(dir.File("in.jp2"));
  // The enumerated colr box becomes an ICC one: METH 2 and the profile.
  const std::string text(file.begin(), file.end());
  const size_t colr = text.find("colr") - 4;
  Bytes box = {0, 0, 0, 0, 'c', 'o', 'l', 'r', 2, 0, 0};
  box.insert(box.end(), profile.begin(), profile.end());
  const uint32_t n = static_cast<uint32_t>(box.size());
  box[0] = static_cast<uint8_t>(n >> 24);
  box[1] = static_cast<uint8_t>(n >> 16);
  box[2] = static_cast<uint8_t>(n >> 8);
  box[3] = static_cast<uint8_t>(n);
  file.erase(file.begin() + static_cast<long>(colr), file.begin() + static_cast<long>(colr + 15));
  file.insert(file.begin() + static_cast<long>(colr), box.begin(), box.end());
  const uint32_t jp2h = (uint32_t(file[34]) << 8 | file[35]) + n - 15;
  file[32] = static_cast<uint8_t>(jp2h >> 24);
  file[33] = static_cast<uint8_t>(jp2h >> 16);
  file[34] = static_cast<uint8_t>(jp2h >> 8);
  file[35] = static_cast<uint8_t>(jp2h);
  uint32_t components = 0;
  const std::vector<uint8_t> got = ModuleDecode(file, &components);
  EXPECT_EQ(components, 1u);
  const std::vector<uint8_t> want = PnmSamples(dir.File("want.pgm"));
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
  EXPECT_LE(worst, 1);
  EXPECT_NE(got, PnmSamples(dir.File("ref.pgm")));  // the profile does change the greys
}

}  // namespace
