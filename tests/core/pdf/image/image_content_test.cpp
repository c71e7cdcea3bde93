// New image content from bitmaps and JPEG bytes, placed on a page, saved, and held against
// qpdf --check, pdfimages -list and pdftoppm; and the copies and releases of images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/graphics/dib.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/render_caches.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/memory_stream.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/image/image_test_support.h"

namespace {

// Images are filled through SetBitmap or SetJpegData on a fresh one-page document, and the results
// are then looked at from outside the library. HalvesBitmap makes the input, PlaceAndSave hangs
// the image's stream on the page and writes a file, and the path it returns goes to the
// command-line tools. An image needs its content before PlaceAndSave, which gives up when there is
// no stream. Colours are sampled from the two halves of the page and compared by Near, with a
// tolerance for lossy coding. The refusal, clone and cache tests stay in memory and compare
// pointers, dictionaries and counters.
constexpr int kSide = 16;  // bitmaps are kSide square: a left and a right half
// The MediaBox in OnePagePdf and the matrix in PlaceAndSave repeat this 64 as text, so all three
// must change together. A 16-sample bitmap is enlarged four times: samples 0 to 7 cover pixels 0
// to 31.
constexpr int kPage = 64;  // the page, in points and (at 72 dpi) in pixels

// The page has neither Resources nor Contents; PlaceAndSave sets both.
Bytes OnePagePdf() {
  std::map<int, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 64] >>"}};
  const std::string text = BuildTestPdf(objects, "/Root 1 0 R", "%PDF-1.7\n");
  return Bytes(text.begin(), text.end());
}

// A bitmap whose left half holds one value and right half another: bits at 1 bit a pixel,
// indexes or grey at 8, colour words at 24 and 32.
CQV_DIBitmap* HalvesBitmap(uint32_t format, uint32_t left, uint32_t right,
                           const std::vector<uint32_t>& palette = {}, int width = kSide, int height = kSide) {
  // The caller owns the returned bitmap and has to delete it; nullptr means Create refused the
  // size or format.
  CQV_DIBitmap* bitmap = new CQV_DIBitmap;
  if (!bitmap->Create(width, height, format)) {
    delete bitmap;
    return nullptr;
  }
  // Without a palette the bitmap keeps its default one. The grey ramp cases rely on that: index 60
  // has to render as 0x3C3C3C.
  if (!palette.empty()) bitmap->SetPalette(palette.data(), int32_t(palette.size()));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap->GetWritableScanline(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t value = x < width / 2 ? left : right;
      switch (bitmap->m_bpp) {
        case 1:
          // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Zero values write
          // nothing, so the right picture depends on Create handing out cleared rows.
          if (value) row[x / 8] |= uint8_t(0x80 >> (x % 8));
          break;
        case 8:
          row[x] = uint8_t(value);
          break;
        default: {
          // Three bytes a pixel at 24 bits, four at 32. The low byte goes first, so 0xFF0000 is
          // stored as 00 00 FF, which is blue, green, red; the top byte, alpha in kDibArgb, is
          // written only when there is a fourth byte.
          const int step = bitmap->m_bpp / 8;
          row[x * step] = uint8_t(value);
          row[x * step + 1] = uint8_t(value >> 8);
          row[x * step + 2] = uint8_t(value >> 16);
          if (step == 4) row[x * step + 3] = uint8_t(value >> 24);
        }
      }
    }
  }
  return bitmap;
}

// Places the image's stream as /Im1 over the whole page, saves, and gives the saved file.
std::string PlaceAndSave(RIRE_Document* document, RIRE_Image* image, const std::string& path,
                         const char* fill = "") {
  // An empty result stands for every failure here, a missing stream as well as a failed save, and
  // callers assert on it before running the tools.
  RIRE_Stream* stream = image->GetStream();
  if (!stream) return "";
  // The page can name the image only by object number, and PDF requires streams to be indirect
  // objects, so the stream gets its number before the resource dictionary is built.
  const uint32_t number = document->AddNumberedObject(stream);
  RIRE_Dictionary* page = document->GetPage(0);
  RIRE_Dictionary* resources = RIRE_Dictionary::Create();
  RIRE_Dictionary* xobjects = RIRE_Dictionary::Create();
  xobjects->SetReference("Im1", document, number);
  resources->SetAt("XObject", xobjects);
  page->SetAt("Resources", resources);
  // An image fills the unit square, so the matrix stretches it to 64 by 64 points. The optional
  // fill operator goes inside q and Q and matters for stencils, which are painted in the current
  // fill colour.
  const std::string content = std::string("q ") + fill + " 64 0 0 64 0 0 cm /Im1 Do Q";
  RIRE_Stream* contents = RIRE_Stream::Create(nullptr, 0, RIRE_Dictionary::Create());
  contents->SetMemoryCopy(reinterpret_cast<const uint8_t*>(content.data()), content.size(), nullptr);
  page->SetReference("Contents", document, document->AddNumberedObject(contents));
  RIRE_Creator creator(document);
  // Each byte becomes one UTF-16 unit, so the path has to be plain ASCII.
  const std::u16string wide(path.begin(), path.end());
  return creator.Create(reinterpret_cast<const WCHAR*>(wide.c_str())) > 0 ? path : "";
}

// pdfimages' rows as "type color comp bpc enc" with the size.
std::vector<std::string> ListedImages(const std::string& pdf, std::vector<std::string>* sizes = nullptr) {
  // The exit status is not looked at: a failed command yields no rows, and the comparison with the
  // expected list fails instead.
  int status = -1;
  const Bytes listing = RunCommand("pdfimages -list '" + pdf + "'", &status);
  std::istringstream lines(std::string(listing.begin(), listing.end()));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string page, number, type, width, height, color, comp, bpc, enc;
    // The column titles fail the digits test and the dashed rule has too few words, so both are
    // skipped. A row starting "1 0 image 16 16 rgb 3 8 image" becomes "image rgb 3 8 image" with
    // the size "16x16".
    if (!(words >> page >> number >> type >> width >> height >> color >> comp >> bpc >> enc) ||
        page.find_first_not_of("0123456789") != std::string::npos)
      continue;
    rows.push_back(type + " " + color + " " + comp + " " + bpc + " " + enc);
    if (sizes) sizes->push_back(width + "x" + height);
  }
  return rows;
}

OraclePixels RenderPage(const std::string& pdf) {
  int status = -1;
  // With -singlefile the tool adds just ".png" to the output root, and the root is the PDF's own
  // path, so 0.pdf is rendered to 0.pdf.png. At 72 dpi one point is one pixel.
  RunCommand("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + pdf + "'", &status);
  return ReadPng(pdf + ".png");
}

std::string QpdfCheck(const std::string& pdf) {
  int status = -1;
  // The error stream is merged in so that a failing check shows qpdf's own messages. Its exit
  // status is also nonzero for mere warnings, so those fail a test too.
  const Bytes out = RunCommand("qpdf --check '" + pdf + "' 2>&1", &status);
  return status == 0 ? "" : std::string(out.begin(), out.end());
}

// Red, green and blue of a rendered pixel as 0xRRGGBB.
uint32_t RenderedColor(const OraclePixels& pixels, int x, int y) {
  // A picture smaller than expected gives a marker colour. Near looks at the low 24 bits, AD BE
  // EF, which are far from every colour the tests expect.
  if (x >= pixels.width || y >= pixels.height) return 0xDEADBEEF;
  const uint8_t* p = pixels.At(x, y);
  // Pictures without three channels are read as grey, with the one value spread over all three:
  // 0x3C becomes 0x3C3C3C.
  return pixels.channels == 3 ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : p[0] * 0x010101u;
}

bool Near(uint32_t got, uint32_t want, int tolerance) {
  // Channels are compared one at a time, so an error in one cannot be hidden by another: 0xFF817E
  // is within 2 of 0xFF7F7F, with differences of 0, 2 and 1. Bits above the low 24 are ignored.
  for (int shift : {16, 8, 0}) {
    const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

bool HaveOracles() {
  return RequireTool("qpdf", "qpdf") && RequireTool("pdfimages", "poppler-utils") &&
         RequireTool("pdftoppm", "poppler-utils") && RequireTool("pngtopam", "netpbm");
}

std::string Hex(uint32_t value) {
  char text[16];
  // Padding to six digits keeps blue readable as 0000FF; a value with a top byte prints eight
  // digits, which still fit.
  std::snprintf(text, sizeof text, "%06X", value);
  return text;
}

using ImageContent = ImageEngineTest;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// Every case gets its own document and file, so object numbers and images from one case cannot
// leak into the next.
TEST_F(ImageContent, BitmapsListAndRenderAsStoredForEveryDepthAndCoding) {
  ASSERT_TRUE(HaveOracles());
  // The encode parameters take the matte by pointer, with null for no matte, so the table needs
  // variables whose addresses it can hold.
  const uint32_t matteBlack = kBlack, matteWhite = kWhite;
  struct Case {
    const char* name;
    uint32_t format;
    int32_t compression;
    std::vector<uint32_t> palette;
    // The meaning follows the format: a colour word, a palette index, a grey level or a single
    // bit. In stencils a 1 is painted with the fill colour and a 0 leaves the white page.
    uint32_t left, right;
    uint32_t maskFormat;  // 0: no mask bitmap
    // Mask values work as opacity: 255, or 1 in a one-bit mask, shows the image, and 0 lets the
    // white page through.
    uint32_t maskLeft, maskRight;
    const uint32_t* matte;
    bool throughFile;
    // The base image is listed first and its soft mask second. Bitmaps with a palette, even the
    // default grey one, list as "index", except that a coloured palette coded as JPEG has to turn
    // into rgb.
    std::vector<std::string> listing;
    // Translucent cases are worked out over the white page: red with alpha 0x80 keeps 255 in red,
    // while green and blue become 255 * (255 - 128) / 255 = 127, hence 0xFF7F7F. The matte cases
    // expect the same, so the matte must not show in the result.
    uint32_t expectLeft, expectRight;  // rendered 0xRRGGBB
    // Zero demands exact colours from lossless coding; 2 allows for rounding in the alpha blend
    // and 16 for JPEG loss.
    int tolerance;
  } cases[] = {
      // clang-format off
      // name, format, compression, palette, left, right, mask format, mask left, mask right, matte,
      // through a file, pdfimages rows, rendered left and right, tolerance
      {"rgb raw", kDibRgb, 0, {}, 0xFF0000, 0x0000FF, 0, 0, 0, nullptr, false,
       {"image rgb 3 8 image"}, 0xFF0000, 0x0000FF, 0},
      {"rgb raw through a file", kDibRgb, 0, {}, 0xFF0000, 0x0000FF, 0, 0, 0, nullptr, true,
       {"image rgb 3 8 image"}, 0xFF0000, 0x0000FF, 0},
      {"rgb jpeg", kDibRgb, kImageCompressLossy, {}, 0xFF0000, 0x0000FF, 0, 0, 0, nullptr, false,
       {"image rgb 3 8 jpeg"}, 0xFF0000, 0x0000FF, 16},
      {"rgb jpeg through a file", kDibRgb32, kImageCompressLossy, {}, 0xFF0000, 0x0000FF, 0, 0, 0, nullptr, true,
       {"image rgb 3 8 jpeg"}, 0xFF0000, 0x0000FF, 16},
      {"rgb lossless is flate", kDibRgb, kImageCompressLossless, {}, 0x00FF00, 0x123456, 0, 0, 0, nullptr, false,
       {"image rgb 3 8 image"}, 0x00FF00, 0x123456, 0},
      {"alpha raw", kDibArgb, 0, {}, 0xFFFF0000, 0x80FF0000, 0, 0, 0, nullptr, false,
       {"image rgb 3 8 image", "smask gray 1 8 image"}, 0xFF0000, 0xFF7F7F, 2},
      {"alpha jpeg over a black matte", kDibArgb, kImageCompressLossy, {}, 0xFFFF0000, 0x80FF0000, 0, 0, 0,
       &matteBlack, false, {"image rgb 3 8 jpeg", "smask gray 1 8 image"}, 0xFF0000, 0xFF7F7F, 16},
      {"alpha jpeg over a white matte", kDibArgb, kImageCompressLossy, {}, 0xFFFF0000, 0x80FF0000, 0, 0, 0,
       &matteWhite, false, {"image rgb 3 8 jpeg", "smask gray 1 8 image"}, 0xFF0000, 0xFF7F7F, 16},
      {"alpha with jpeg mask", kDibArgb, kImageCompressLossy | kImageCompressMaskJpeg, {}, 0xFF0000FF, 0x000000FF,
       0, 0, 0, nullptr, false, {"image rgb 3 8 jpeg", "smask gray 1 8 jpeg"}, 0x0000FF, 0xFFFFFF, 16},
      {"grey ramp raw", kDib8bppRgb, 0, {}, 60, 200, 0, 0, 0, nullptr, false,
       {"image index 1 8 image"}, 0x3C3C3C, 0xC8C8C8, 0},
      {"grey ramp jpeg", kDib8bppRgb, kImageCompressLossy, {}, 60, 200, 0, 0, 0, nullptr, false,
       {"image index 1 8 jpeg"}, 0x3C3C3C, 0xC8C8C8, 16},
      {"palette raw", kDib8bppRgb, 0, {0xFF00FF00, 0xFFFF00FF}, 0, 1, 0, 0, 0, nullptr, false,
       {"image index 1 8 image"}, 0x00FF00, 0xFF00FF, 0},
      {"palette jpeg goes as rgb", kDib8bppRgb, kImageCompressLossy, {0xFF00FF00, 0xFFFF00FF}, 0, 1, 0, 0, 0,
       nullptr, false, {"image rgb 3 8 jpeg"}, 0x00FF00, 0xFF00FF, 16},
      {"palette jpeg keeps its mask", kDib8bppRgb, kImageCompressLossy, {0xFF00FF00, 0xFFFF00FF}, 0, 0,
       kDib8bppMask, 255, 0, nullptr, false, {"image rgb 3 8 jpeg", "smask gray 1 8 image"}, 0x00FF00, 0xFFFFFF, 16},
      {"grey mask raw", kDib8bppMask, 0, {}, 30, 220, 0, 0, 0, nullptr, false,
       {"image gray 1 8 image"}, 0x1E1E1E, 0xDCDCDC, 0},
      {"one bit raw", kDib1bppRgb, 0, {kBlack, kWhite}, 0, 1, 0, 0, 0, nullptr, false,
       {"image index 1 1 image"}, 0x000000, 0xFFFFFF, 0},
      {"one bit jbig2 lossless", kDib1bppRgb, kImageCompressLossless, {kBlack, kWhite}, 0, 1, 0, 0, 0, nullptr, false,
       {"image index 1 1 jbig2"}, 0x000000, 0xFFFFFF, 0},
      {"one bit jbig2 with a falling palette", kDib1bppRgb, kImageCompressLossless, {kRed, kBlue}, 0, 1, 0, 0, 0,
       nullptr, false, {"image index 1 1 jbig2"}, 0xFF0000, 0x0000FF, 0},
      {"one bit jbig2 lossy", kDib1bppRgb, kImageCompressLossy, {kWhite, kBlack}, 0, 1, 0, 0, 0, nullptr, false,
       {"image index 1 1 jbig2"}, 0xFFFFFF, 0x000000, 0},
      {"stencil raw", kDib1bppMask, 0, {}, 1, 0, 0, 0, 0, nullptr, false,
       {"stencil - 1 1 image"}, 0x0000FF, 0xFFFFFF, 0},
      {"stencil jbig2", kDib1bppMask, kImageCompressLossless, {}, 1, 0, 0, 0, 0, nullptr, false,
       {"stencil - 1 1 jbig2"}, 0x0000FF, 0xFFFFFF, 0},
      {"rgb with a one-bit mask", kDibRgb, 0, {}, 0x0000FF, 0x0000FF, kDib1bppMask, 1, 0, nullptr, false,
       {"image rgb 3 8 image", "smask gray 1 1 jbig2"}, 0x0000FF, 0xFFFFFF, 0},
      {"rgb with a grey mask", kDibRgb, 0, {}, 0x0000FF, 0x0000FF, kDib8bppMask, 255, 0, nullptr, false,
       {"image rgb 3 8 image", "smask gray 1 8 image"}, 0x0000FF, 0xFFFFFF, 0},
      // clang-format on
  };
  TestTempDir dir("ktw_image_content");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPdf pdf(OnePagePdf());
    ASSERT_TRUE(pdf.Document());
    CQV_DIBitmap* bitmap = HalvesBitmap(c.format, c.left, c.right, c.palette);
    // A mask that could not be made is not asserted here; such a case fails at the listing, where
    // the smask row is missing.
    CQV_DIBitmap* mask = c.maskFormat ? HalvesBitmap(c.maskFormat, c.maskLeft, c.maskRight) : nullptr;
    ASSERT_TRUE(bitmap);
    CQV_MemoryStream* file = c.throughFile ? CQV_MemoryStream::Create(true, nullptr) : nullptr;
    RIRE_ImageEncodeParams params = {c.matte, 90};
    RIRE_Image image(pdf.Document());
    EXPECT_EQ(image.SetBitmap(bitmap, c.compression, file, file, mask, &params, nullptr, 0), 1);
    EXPECT_EQ(image.GetWidth(), kSide);
    // The flags of a format lie above its low eight bits. They are compared as a whole, so a
    // format with other flags does not count as a mask.
    EXPECT_EQ(image.IsMask(), (c.format >> 8) == kDibFlagMask);
    const std::string path =
        PlaceAndSave(pdf.Document(), &image, dir.File(std::to_string(index++) + ".pdf"), "0 0 1 rg");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfCheck(path), "");
    EXPECT_EQ(ListedImages(path), c.listing);
    const OraclePixels pixels = RenderPage(path);
    // Pixels (16, 32) and (48, 32) are the centres of the two halves, well away from the edge at x
    // = 32 where JPEG and scaling may blend the colours.
    const uint32_t left = RenderedColor(pixels, kPage / 4, kPage / 2);
    const uint32_t right = RenderedColor(pixels, kPage * 3 / 4, kPage / 2);
    EXPECT_TRUE(Near(left, c.expectLeft, c.tolerance)) << Hex(left);
    EXPECT_TRUE(Near(right, c.expectRight, c.tolerance)) << Hex(right);
    delete bitmap;
    delete mask;
    if (file) file->Release();
  }
}

TEST_F(ImageContent, JpegBytesAreKeptAndDescribedByTheirHeader) {
  ASSERT_TRUE(HaveOracles());
  TestTempDir dir("ktw_image_jpeg");
  int status = -1;
  // One picture, red with a blue right half, is saved in three colour modes. The directory is
  // pasted into a Python string inside a shell string, so it must hold no quotes or other
  // characters special to either.
  RunCommand(std::string(Python()) +
                 " -c \"from PIL import Image; im = Image.new('RGB', (16, 16), (255, 0, 0)); "
                 "im.paste((0, 0, 255), (8, 0, 16, 16)); d = '" +
                 dir.Path() +
                 "/'; im.save(d + 'rgb.jpg', quality=95); im.convert('L').save(d + 'grey.jpg', quality=95); "
                 "im.convert('CMYK').save(d + 'cmyk.jpg', quality=95)\"",
             &status);
  ASSERT_EQ(status, 0) << "making the JPEG files needs python3-pil";
  struct Case {
    const char* file;
    const char* listing;
    // The grey values are the luma weights applied to pure colours: 0.299 * 255 is about 76, or
    // 0x4C, for red, and 0.114 * 255 is about 29, or 0x1D, for blue.
    uint32_t left, right;
    // The 8 for CMYK is a minimum and a maximum for each of four components.
    int decodeCount;  // entries of Decode, 0 for none
    // Checked as the mere presence of a DecodeParms dictionary: grey and CMYK must have one, and
    // RGB must not.
    bool noColorTransform;
  } cases[] = {
      {"rgb.jpg", "image rgb 3 8 jpeg", 0xFF0000, 0x0000FF, 0, false},
      {"grey.jpg", "image gray 1 8 jpeg", 0x4C4C4C, 0x1D1D1D, 0, true},
      // Red and blue as pdftoppm turns CMYK into RGB.
      {"cmyk.jpg", "image cmyk 4 8 jpeg", 0xEC1B24, 0x2E3191, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(dir.File(c.file), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OpenedPdf pdf(OnePagePdf());
    RIRE_Image image(pdf.Document());
    ASSERT_TRUE(image.SetJpegData(jpeg.data(), uint32_t(jpeg.size())));
    RIRE_Stream* stream = image.GetStream();
    ASSERT_TRUE(stream);
    // The stored stream must equal the input byte for byte, which rules out decoding and encoding
    // it again.
    EXPECT_EQ(Bytes(stream->GetMemoryData(), stream->GetMemoryData() + stream->GetRawSize()), jpeg);
    RIRE_Dictionary* dict = stream->GetDict();
    EXPECT_EQ(dict->GetString("Filter"), CQV_ByteString("DCTDecode"));
    EXPECT_EQ(dict->GetArray("Decode") ? dict->GetArray("Decode")->GetCount() : 0, c.decodeCount);
    EXPECT_EQ(dict->GetDict("DecodeParms") != nullptr, c.noColorTransform);
    EXPECT_FALSE(image.IsMask());
    EXPECT_EQ(image.GetWidth(), kSide);
    const std::string path = PlaceAndSave(pdf.Document(), &image, dir.File(std::string(c.file) + ".pdf"));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfCheck(path), "");
    EXPECT_EQ(ListedImages(path), std::vector<std::string>{c.listing});
    const OraclePixels pixels = RenderPage(path);
    const uint32_t left = RenderedColor(pixels, kPage / 4, kPage / 2);
    const uint32_t right = RenderedColor(pixels, kPage * 3 / 4, kPage / 2);
    EXPECT_TRUE(Near(left, c.left, 24)) << Hex(left);
    EXPECT_TRUE(Near(right, c.right, 24)) << Hex(right);
  }
}

TEST_F(ImageContent, RefusedInputLeavesTheImageAsItWas) {
  OpenedPdf pdf(OnePagePdf());
  RIRE_Image empty(pdf.Document());
  const uint8_t notJpeg[] = "no JPEG here";
  // The size includes the closing zero, 13 bytes in all, so the refusal is due to the content and
  // not to an empty buffer.
  EXPECT_FALSE(empty.SetJpegData(notJpeg, sizeof notJpeg));
  EXPECT_EQ(empty.GetStream(), nullptr);

  CQV_DIBitmap* good = HalvesBitmap(kDibRgb, 0xFF0000, 0x0000FF);
  CQV_DIBitmap* cmyk = HalvesBitmap(kDibCmyk, 0, 0);
  CQV_DIBitmap* zeroWidth = HalvesBitmap(kDibRgb, 0, 0);
  // The width is cleared after a normal Create, so SetBitmap meets a bitmap that has a buffer but
  // no columns.
  zeroWidth->m_Width = 0;
  // This one lives on the stack and is not deleted below with the others.
  CQV_DIBitmap unallocated;
  RIRE_Image image(pdf.Document());
  ASSERT_EQ(image.SetBitmap(good, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
  // The dictionary is compared by address after each refusal, so even replacing it with an equal
  // one would be noticed.
  RIRE_Dictionary* dict = image.GetStream()->GetDict();
  const CQV_DIBitmap* refusals[] = {nullptr, cmyk, zeroWidth, &unallocated};
  for (const CQV_DIBitmap* refused : refusals) {
    EXPECT_EQ(image.SetBitmap(refused, kImageCompressLossy, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(image.GetStream()->GetDict(), dict);
    EXPECT_EQ(image.GetWidth(), kSide);
  }
  delete good;
  delete cmyk;
  delete zeroWidth;
}

TEST_F(ImageContent, AFailedJpegEncodeStoresFlateSamplesNotAnEmptyStream) {
  ASSERT_TRUE(HaveOracles());
  // Wider than any JPEG can be, so the encoder refuses it.
  const int width = 65501;
  CQV_DIBitmap* bitmap = HalvesBitmap(kDibRgb, 0xFF0000, 0x0000FF, {}, width, 2);
  ASSERT_TRUE(bitmap);
  OpenedPdf pdf(OnePagePdf());
  RIRE_Image image(pdf.Document());
  ASSERT_EQ(image.SetBitmap(bitmap, kImageCompressLossy, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
  // The bitmap can go before the save because the image holds its own encoded samples by then.
  delete bitmap;
  RIRE_Dictionary* dict = image.GetStream()->GetDict();
  // Lossy coding was asked for, so this filter shows that the fallback ran and that the dictionary
  // describes the data really stored.
  EXPECT_EQ(dict->GetString("Filter"), CQV_ByteString("FlateDecode"));
  EXPECT_GT(image.GetStream()->GetRawSize(), 0u);
  TestTempDir dir("ktw_image_fallback");
  const std::string path = PlaceAndSave(pdf.Document(), &image, dir.File("wide.pdf"));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(QpdfCheck(path), "");
  std::vector<std::string> sizes;
  EXPECT_EQ(ListedImages(path, &sizes), std::vector<std::string>{"image rgb 3 8 image"});
  EXPECT_EQ(sizes, std::vector<std::string>{std::to_string(width) + "x2"});
  // The samples themselves, as pdfimages decodes them.
  int status = -1;
  // The image is extracted rather than rendered: on a 64-pixel page each pixel would stand for
  // about a thousand columns. The tool appends "-000.png" to the root it is given.
  RunCommand("pdfimages -png '" + path + "' '" + dir.File("wide") + "'", &status);
  const OraclePixels pixels = ReadPng(dir.File("wide-000.png"));
  ASSERT_EQ(pixels.width, width);
  // Opposite corners are read, (0, 1) and (65500, 0), which covers both rows and both ends of a
  // row.
  EXPECT_EQ(RenderedColor(pixels, 0, 1), 0xFF0000u);
  EXPECT_EQ(RenderedColor(pixels, width - 1, 0), 0x0000FFu);
}

TEST_F(ImageContent, ClonesShareIndirectImagesAndCopyDirectOnes) {
  // Declared first, so it is destroyed last, after the images and holders that refer to its
  // document.
  OpenedPdf pdf(OnePagePdf());
  RIRE_Document* document = pdf.Document();
  RIRE_Image empty(document);
  EXPECT_EQ(empty.Clone(), nullptr);
  RIRE_ImageObject holder;
  holder.SetImage(new RIRE_Image(document), 1);
  RIRE_ImageObject copyOfEmpty;
  copyOfEmpty.CopyData(&holder);
  EXPECT_EQ(copyOfEmpty.GetImage(), nullptr);

  // A direct stream: every copy is a private deep copy that goes with its holder.
  CQV_DIBitmap* bitmap = HalvesBitmap(kDibRgb, 0xFF0000, 0x0000FF);
  RIRE_Image* direct = new RIRE_Image(document);
  ASSERT_EQ(direct->SetBitmap(bitmap, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
  RIRE_Image* copy = direct->Clone();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->GetStream(), direct->GetStream());
  EXPECT_TRUE(copy->GetStream()->GetDict()->IsEqual(direct->GetStream()->GetDict()));
  EXPECT_EQ(copy->GetWidth(), kSide);
  RIRE_Image::ReleaseOwnedImage(copy);  // freed: the leak check would see it otherwise
  RIRE_ImageObject owner;
  // With 1 the holder takes the image over, so the test does not delete it; it can still be read
  // through direct while owner lives.
  owner.SetImage(direct, 1);
  RIRE_PageObject* ownerCopy = owner.Clone();
  ASSERT_TRUE(ownerCopy);
  RIRE_Image* copied = static_cast<RIRE_ImageObject*>(ownerCopy)->GetImage();
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->GetStream(), direct->GetStream());
  delete ownerCopy;

  // An indirect stream: the copy is the document's one shared image of it.
  RIRE_Image indirect(document);
  ASSERT_EQ(indirect.SetBitmap(bitmap, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
  // Numbering the stream makes it indirect, and that alone switches Clone from a deep copy to the
  // shared image.
  document->AddNumberedObject(indirect.GetStream());
  RIRE_Image* shared = indirect.Clone();
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared, document->GetPageCaches()->AcquireImage(indirect.GetStream()));
  RIRE_Image::ReleaseOwnedImage(shared);  // not ours: stays
  EXPECT_EQ(shared->GetStream(), indirect.GetStream());
  // Two releases, one for the hold taken by Clone and one for the AcquireImage in the comparison
  // above.
  document->GetPageCaches()->ReleaseImage(indirect.GetStream());
  document->GetPageCaches()->ReleaseImage(indirect.GetStream());
  delete bitmap;
}

TEST_F(ImageContent, RefreshRenderCacheReplacesThePagesCachedBitmap) {
  RIRE_RenderCacheServices services = {};
  // The cache handles bitmaps as untyped pointers, so each callback casts back to CQV_DIBitmap
  // before copying, deleting or measuring.
  services.m_CopyBitmap = [](void* bitmap) -> void* { return static_cast<CQV_DIBitmap*>(bitmap)->Clone(); };
  services.m_DestroyBitmap = [](void* bitmap) { delete static_cast<CQV_DIBitmap*>(bitmap); };
  services.m_BitmapMemorySize = [](void* bitmap) {
    const CQV_DIBitmap* dib = static_cast<CQV_DIBitmap*>(bitmap);
    return dib->m_Pitch * uint32_t(dib->m_Height);
  };
  OpenedPdf pdf(OnePagePdf());
  RIRE_PageImageCache* cache = RIRE_PageImageCache::Create(nullptr, pdf.Document(), &services);
  ASSERT_TRUE(cache);
  CQV_DIBitmap* first = HalvesBitmap(kDibRgb, 0xFF0000, 0x0000FF);
  CQV_DIBitmap* second = HalvesBitmap(kDibRgb, 0, 0, {}, 2 * kSide, kSide);
  RIRE_Image image(pdf.Document());
  ASSERT_EQ(image.SetBitmap(first, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
  image.RefreshRenderCache(nullptr, first);  // no cache: nothing to do
  image.RefreshRenderCache(cache, first);
  EXPECT_NE(cache->m_Images.FindValue(image.GetStream()), nullptr);
  // The bitmap is 16 pixels of 3 bytes wide, so its pitch is 48 and the change is 48 * 16 = 768
  // bytes.
  EXPECT_EQ(cache->m_SizeChange, int32_t(first->m_Pitch) * kSide);
  image.RefreshRenderCache(cache, second);
  // The second bitmap has a pitch of 96, so replacing the first adds (96 - 48) * 16 = 768 bytes. A
  // running total would be 1536, so the counter holds the change of the latest refresh alone.
  EXPECT_EQ(cache->m_SizeChange, int32_t(second->m_Pitch - first->m_Pitch) * kSide);
  RIRE_PageImageCache::Destroy(cache);
  delete first;
  delete second;
}

}  // namespace
