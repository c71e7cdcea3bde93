// The ribbon's pictures decoded from PNG, held against netpbm's reading of the same files.
#include "addin/rights/png_bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/graphics/dib.h"

#ifndef KTW_RIBBON_IMAGE_DIR
#define KTW_RIBBON_IMAGE_DIR ""
#endif

namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The samples of a P4/P5/P6 file as 8-bit values (16-bit samples keep their high byte; a bit
// map's set bits are black). pngtopnm writes a bit map for an alpha that is only 0 or 255.
std::vector<int> PnmSamples(const std::string& bytes, int* channels) {
  *channels = 0;
  if (bytes.empty()) return {};  // pngtopnm -alpha of an image without alpha
  std::istringstream in(bytes);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height;
  if (magic != "P4") in >> maxval;
  in.get();
  *channels = magic == "P6" ? 3 : 1;
  std::string data = bytes.substr(static_cast<size_t>(in.tellg()));
  std::vector<int> samples;
  if (magic == "P4") {
    const size_t rowBytes = (size_t(width) + 7) / 8;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        samples.push_back((static_cast<unsigned char>(data[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1 ? 0
                                                                                                      : 255);
    return samples;
  }
  const size_t step = maxval > 255 ? 2 : 1;
  for (size_t i = 0; i + step <= data.size(); i += step)
    samples.push_back(static_cast<unsigned char>(data[i]));
  return samples;
}

TEST(PngResourceBitmap, EveryRibbonImageDecodesAsPngtopnmReadsIt) {
  ASSERT_FALSE(Shell("command -v pngtopnm").empty()) << "pngtopnm is missing: apt-get install netpbm";
  // The ten images with their sizes (large buttons 32, gallery items 40), then three of them in the
  // opaque PNG kinds a ribbon image has no use for (RGB, grey, a 4-bit palette).
  const struct {
    const char* id;
    int size;
  } images[] = {{"636", 32},
                {"637", 32},
                {"284", 32},
                {"920", 32},
                {"937", 32},
                {"926", 32},
                {"929", 40},
                {"927", 40},
                {"935", 32},
                {"936", 32},
                {"variants/920-rgb", 32},
                {"variants/937-grey", 32},
                {"variants/935-palette4", 32}};
  for (const auto& image : images) {
    const char* id = image.id;
    SCOPED_TRACE(id);
    fs::path png = fs::path(KTW_RIBBON_IMAGE_DIR) / (std::string(id) + ".png");
    std::ifstream in(png, std::ios::binary);
    ASSERT_TRUE(in) << png;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<CQV_DIBitmap> bitmap(
        DecodePngBitmap(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(bitmap);
    int channels = 0, alphaChannels = 0;
    // Forward slashes: the command goes to the host's shell under Wine too.
    std::vector<int> colour =
        PnmSamples(Shell("pngtopnm '" + png.generic_string() + "' 2>/dev/null"), &channels);
    ASSERT_GT(channels, 0) << "pngtopnm read nothing from " << png;
    std::vector<int> alpha =
        PnmSamples(Shell("pngtopnm -alpha '" + png.generic_string() + "' 2>/dev/null"), &alphaChannels);
    const int width = bitmap->m_Width;
    const int height = bitmap->m_Height;
    EXPECT_EQ(width, image.size);
    EXPECT_EQ(height, image.size);
    ASSERT_EQ(colour.size(), size_t(width) * height * channels);
    const uint32_t format = bitmap->GetFormat();
    size_t mismatches = 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = bitmap->GetScanline(y);
      for (int x = 0; x < width; ++x) {
        const size_t p = size_t(y) * width + x;
        const int a = alpha.size() == size_t(width) * height ? alpha[p] : 255;
        int expected[3];
        for (int k = 0; k < 3; ++k) expected[k] = colour[p * channels + (channels == 3 ? k : 0)];
        if (format == kDib8bppRgb) {
          mismatches += row[x] != expected[0];
        } else if (format == kDibRgb) {
          for (int k = 0; k < 3; ++k) mismatches += row[3 * x + 2 - k] != expected[k];
          mismatches += a != 255;
        } else {
          ASSERT_EQ(format, uint32_t(kDibArgb));
          for (int k = 0; k < 3; ++k) mismatches += row[4 * x + 2 - k] != expected[k] * a / 255;
          mismatches += row[4 * x + 3] != a;
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST(PngResourceBitmap, BrokenDataGivesNoBitmap) {
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_EQ(DecodePngBitmap(junk, sizeof junk), nullptr);
  EXPECT_EQ(DecodePngBitmap(nullptr, 0), nullptr);
  EXPECT_EQ(LoadPngResourceBitmap(12345), nullptr);
}

}  // namespace
