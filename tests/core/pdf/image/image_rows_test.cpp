// Rows of image XObjects held against pdfimages' extraction of the same images, and the load
// and row rules that no outside tool shows (refusals, palettes, colour keys, truncated data).
#include <gtest/gtest.h>

#include <map>

#include "core/pdf/colour/color_space.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/image/image_test_support.h"

namespace {

// Loads the listed image (for a soft or stencil mask, the parent's mask source).
std::unique_ptr<RIRE_DIBSource> LoadListed(const OpenedPdf& pdf, const ListedImage& listed) {
  std::unique_ptr<RIRE_DIBSource> source(new RIRE_DIBSource);
  RIRE_DIBSource* mask = nullptr;
  const bool wantsMask = listed.type == "smask" || listed.type == "mask";
  if (!source->StartLoadFromStream(pdf.Document(), pdf.Stream(listed.object), wantsMask ? &mask : nullptr,
                                   nullptr, nullptr, nullptr))
    return nullptr;
  if (wantsMask) source.reset(mask);
  return source;
}

// Raw CMYK samples of a TIFF that pdfimages wrote, read through PIL.
Bytes TiffSamples(const std::string& tiff) {
  int status = -1;
  return RunCommand(std::string(Python()) +
                        " -c \"import sys; from PIL import Image; "
                        "sys.stdout.buffer.write(Image.open(sys.argv[1]).tobytes())\" '" +
                        tiff + "'",
                    &status);
}

class ImageRowsMatchPdfimages : public ImageEngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ImageRowsMatchPdfimages, ReadRowEqualsPdfimagesPngForEveryImage) {
  if (!RequireTool("pdfimages", "poppler-utils") || !RequireTool("pngtopam", "netpbm")) return;
  const std::string pdfPath = ImageFixtureDir() + GetParam();
  TestTempDir out;
  int status = -1;
  RunCommand("pdfimages -png '" + pdfPath + "' '" + out.File("img") + "'", &status);
  ASSERT_EQ(status, 0);
  // pdfimages turns CMYK into RGB its own way, which the colour layer need not share; its TIFF
  // output keeps the samples, which the image's colour space then converts.
  RunCommand("pdfimages -tiff '" + pdfPath + "' '" + out.File("raw") + "'", &status);
  ASSERT_EQ(status, 0);
  const std::vector<ListedImage> listed = ListImages(pdfPath);
  ASSERT_GE(listed.size(), 2u);
  OpenedPdf pdf(ReadFileBytes(pdfPath));
  ASSERT_NE(pdf.Document(), nullptr);
  for (const ListedImage& image : listed) {
    SCOPED_TRACE("image " + std::to_string(image.number) + " (" + image.type + ", object " +
                 std::to_string(image.object) + ")");
    char name[32];
    snprintf(name, sizeof name, "img-%03d.png", image.number);
    const OraclePixels oracle = ReadPng(out.File(name));
    std::unique_ptr<RIRE_DIBSource> source = LoadListed(pdf, image);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->m_Width, oracle.width);
    ASSERT_EQ(source->m_Height, oracle.height);
    RIRE_ColorSpace* space = source->GetColorSpace();
    const bool cmyk =
        space && space->GetFamily() == kColorSpaceDeviceCMYK && source->GetBitsPerComponent() == 8;
    OraclePixels expected = oracle;
    if (cmyk) {
      snprintf(name, sizeof name, "raw-%03d.tif", image.number);
      const Bytes samples = TiffSamples(out.File(name));
      ASSERT_EQ(samples.size(), size_t(oracle.width) * oracle.height * 4);
      expected.channels = 3;
      expected.values.assign(size_t(oracle.width) * oracle.height * 3, 0);
      for (size_t i = 0; i < size_t(oracle.width) * oracle.height; ++i) {
        uint8_t bgr[3];
        space->ConvertRow(bgr, &samples[i * 4], 1, 1, 1, false);
        expected.values[i * 3] = bgr[2];
        expected.values[i * 3 + 1] = bgr[1];
        expected.values[i * 3 + 2] = bgr[0];
      }
    }
    // pdfimages writes a stencil's samples without its Decode; ReadRow gives painted pixels as 1.
    if (source->IsImageMask() && !source->IsDefaultDecode())
      for (uint8_t& value : expected.values) value = uint8_t(255 - value);
    // Samples that pass through decode ranges or more than 8 bits are converted as floats and
    // truncated, where poppler rounds in fixed point: one level apart at most.
    const int tolerance = !source->IsDefaultDecode() ||
                                  (source->GetBitsPerComponent() == 16 && source->GetComponentCount() != 3)
                              ? 1
                              : 0;
    int32_t* ranges = nullptr;
    int32_t rangeCount = 0;
    source->ColorKeyRanges(&ranges, &rangeCount);
    int worst = 0;
    for (int y = 0; y < oracle.height; ++y) {
      const uint8_t* row = source->ReadRow(y);
      ASSERT_NE(row, nullptr);
      for (int x = 0; x < oracle.width; ++x) {
        uint8_t ours[4];
        OurPixel(*source, row, x, ours);
        const uint8_t* theirs = expected.At(x, y);
        bool insideKey = rangeCount > 0;
        for (int c = 0; c < 3; ++c) {
          const int value = theirs[expected.channels == 3 ? c : 0];
          worst = std::max(worst, std::abs(value - int(ours[c])));
          if (c < rangeCount / 2)
            insideKey = insideKey && value >= ranges[2 * c] && value <= ranges[2 * c + 1];
        }
        if (rangeCount) {
          ASSERT_EQ(ours[3], insideKey ? 0 : 255) << "alpha at " << x << "," << y;
        }
      }
    }
    CoreMemFree(ranges);
    EXPECT_LE(worst, tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ImageRowsMatchPdfimages,
                         ::testing::Values("writer.pdf", "img2pdf.pdf", "jpx.pdf", "libreoffice.pdf"),
                         [](const auto& info) {
                           return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

}  // namespace
