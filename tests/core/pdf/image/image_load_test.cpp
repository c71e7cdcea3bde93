// Loading rules, palettes, colour keys, masks, truncated data, resampled rows and the page
// caches' image records, on small PDFs written from object texts.
#include <gtest/gtest.h>

#include <map>

#include "core/codec/jbig2/jbig2_encoder.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/image/image.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/image/image_test_support.h"

namespace {

// Small PDFs are put together from text, and their image objects are loaded by number and compared
// sample by sample with values worked out by hand or by pdfimages. Sample bytes become hex text
// ending in the ">" that ASCIIHexDecode needs, ImageText wraps them in an image object, and PdfOf
// adds the catalog and page around it. Most tests then call LoadFromStream on a RIRE_DIBSource, go
// on with ContinueLoad if it reports more work, and read rows once it is done. The matte and cache
// tests go through RIRE_Image instead.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text + ">";
}

// An image object text (object 10) whose data are the bytes, hex-encoded.
std::string ImageText(const std::string& entries, const std::vector<uint8_t>& data) {
  // Length counts the hex text and its end mark, not the samples: {1, 2} becomes "0102>" with
  // Length 5. The entries must not name a filter of their own, since one is added here.
  const std::string hex = Hex(data);
  return "<< /Type /XObject /Subtype /Image " + entries + " /Filter /ASCIIHexDecode /Length " +
         std::to_string(hex.size()) + " >>\nstream\n" + hex + "\nendstream";
}

Bytes PdfOf(std::map<int, std::string> objects) {
  // Objects 1 to 3 are filled in only where the test gave none, so a test can bring its own page.
  // The map is taken by value and the caller's copy stays as it was.
  if (!objects.count(1)) objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  if (!objects.count(2)) objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  if (!objects.count(3)) objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
  const std::string text = BuildTestPdf(objects, "/Root 1 0 R", "%PDF-1.7\n");
  return Bytes(text.begin(), text.end());
}

using ImageLoad = ImageEngineTest;

TEST_F(ImageLoad, SizeAndDepthRulesDecideWhetherAnImageLoads) {
  struct Case {
    const char* entries;
    // The widest accepted image gets all of its 131071 bytes. The refused ones get a few, as their
    // entries alone have to decide.
    size_t dataSize;
    // Width 131071 loads and 131072 does not, so the limit is exclusive. A depth of 3 bits and an
    // unknown colour space are refused as well.
    bool loads;
    // One bit a pixel without a colour space loads as a mask even though ImageMask is absent; the
    // same omission at 8 bits makes the load fail.
    bool mask;
  } cases[] = {
      {"/Width 131071 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", 131071, true, false},
      {"/Width 131072 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", 16, false, false},
      {"/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", 16, false, false},
      {"/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3", 16, false, false},
      {"/Width 8 /Height 1 /BitsPerComponent 1", 1, true, true},
      {"/Width 8 /Height 1 /BitsPerComponent 8", 8, false, false},
      {"/Width 8 /Height 1 /ColorSpace /NoSuchSpace /BitsPerComponent 8", 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    OpenedPdf pdf(PdfOf({{10, ImageText(c.entries, std::vector<uint8_t>(c.dataSize, 0x5A))}}));
    RIRE_DIBSource source;
    EXPECT_EQ(source.LoadFromStream(pdf.Document(), pdf.Stream(10), 0, nullptr, nullptr) == kImageLoadDone,
              c.loads);
    // The mask flag is compared only after a successful load, as a refused source has no result to
    // describe.
    if (c.loads) {
      EXPECT_EQ(source.IsImageMask(), c.mask);
    }
  }
}

TEST_F(ImageLoad, PalettesFollowTheDecodeRangesAndComponentOrder) {
  struct Case {
    const char* entries;
    // Entries are 0xAARRGGBB. Two-bit grey has steps of 255 / 3 = 85, giving 00, 55, AA and FF.
    // Decode [1 0] turns one-bit grey round, so index 0 is white.
    std::vector<uint32_t> firstEntries;  // empty: no palette
  } cases[] = {
      {"/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", {0xFFFFFFFF, 0xFF000000}},
      {"/ColorSpace /DeviceGray /BitsPerComponent 1", {}},
      {"/ColorSpace /DeviceGray /BitsPerComponent 8", {}},
      {"/ColorSpace [/Indexed /DeviceRGB 15 <FF0000 00FF00 0000FF>] /BitsPerComponent 4",
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
      {"/ColorSpace /DeviceGray /BitsPerComponent 2", {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    // Two bytes are enough for two pixels at each depth in the table, up to 8 bits.
    OpenedPdf pdf(PdfOf({{10, ImageText(std::string("/Width 2 /Height 1 ") + c.entries, {0, 0})}}));
    RIRE_DIBSource source;
    ASSERT_EQ(source.LoadFromStream(pdf.Document(), pdf.Stream(10), 0, nullptr, nullptr), kImageLoadDone);
    // Plain grey at 1 and 8 bits has to leave the palette null, so users of a source must take
    // null as the ordinary grey ramp and not as an error.
    if (c.firstEntries.empty()) {
      EXPECT_EQ(source.m_pPalette, nullptr);
      continue;
    }
    ASSERT_NE(source.m_pPalette, nullptr);
    // Just the listed entries are compared: the Indexed case declares indexes up to 15 but
    // supplies three colours, and those three are checked.
    for (size_t i = 0; i < c.firstEntries.size(); ++i)
      EXPECT_EQ(source.m_pPalette[i], c.firstEntries[i]) << i;
  }
}

TEST_F(ImageLoad, FourBitTwoComponentIndexesPutComponentZeroInTheLowBits) {
  // A two-component space: DeviceN over DeviceRGB with a function that is never called for
  // the index layout checked here.
  OpenedPdf pdf(
      PdfOf({{10, ImageText("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace [/DeviceN [/A /B] "
                            "/DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>]",
                            {0x12, 0xF0})}}));
  RIRE_DIBSource source;
  ASSERT_EQ(source.LoadFromStream(pdf.Document(), pdf.Stream(10), 0, nullptr, nullptr), kImageLoadDone);
  const uint8_t* row = source.ReadRow(0);
  ASSERT_NE(row, nullptr);
  // The data byte 0x12 holds component 0 = 1 in its high half and component 1 = 2 in its low half,
  // and the row has them swapped. The second pixel, 15 and 0, goes from 0xF0 to 0x0F in the same
  // way.
  EXPECT_EQ(row[0], 0x21);
  EXPECT_EQ(row[1], 0x0F);
}

TEST_F(ImageLoad, ColourKeysGiveAlphaAndTheirRanges) {
  OpenedPdf pdf(
      PdfOf({{10, ImageText("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [5 9]",
                            {4, 5, 9})},
             {11, ImageText("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [5 9] "
                            "/SMask 12 0 R",
                            {4, 5, 9})},
             {12, ImageText("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {1, 2, 3})}}));
  RIRE_DIBSource keyed;
  ASSERT_EQ(keyed.LoadFromStream(pdf.Document(), pdf.Stream(10), 0, nullptr, nullptr), kImageLoadDone);
  // A colour key turns even grey samples into four-byte pixels, so that each has room for alpha.
  EXPECT_EQ(keyed.GetFormat(), kDibArgb);
  const uint8_t* row = keyed.ReadRow(0);
  // Alpha is the fourth byte of each pixel, at 3, 7 and 11. Sample 4 lies outside the range 5 to 9
  // and stays opaque; 5 and 9 are both transparent, so the range includes its ends.
  EXPECT_EQ(row[3], 0xFF);
  EXPECT_EQ(row[7], 0);
  EXPECT_EQ(row[11], 0);
  // The caller receives the array of range ends and has to free it with CoreMemFree. One component
  // gives two numbers, a low and a high end.
  int32_t* ranges = nullptr;
  int32_t count = 0;
  ASSERT_TRUE(keyed.ColorKeyRanges(&ranges, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ranges[0], 5);
  EXPECT_EQ(ranges[1], 9);
  CoreMemFree(ranges);

  RIRE_DIBSource softMasked;
  ASSERT_EQ(softMasked.LoadFromStream(pdf.Document(), pdf.Stream(11), 1, nullptr, nullptr), kImageLoadDone);
  EXPECT_FALSE(softMasked.HasColorKey()) << "a soft mask wins over a Mask array";
  ASSERT_NE(softMasked.GetMask(), nullptr);
  // The third sample is 3 in object 12 but 9 in the image itself, so this value shows that the
  // soft mask was read.
  EXPECT_EQ(softMasked.GetMask()->ReadRow(0)[2], 3);
}

TEST_F(ImageLoad, SoftMaskMatteIsConvertedThroughTheImageColourSpace) {
  OpenedPdf pdf(PdfOf(
      {{10,
        ImageText("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R", {1, 2, 3})},
       {11,
        ImageText("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [1 1 1]", {7})}}));
  RIRE_Image image(pdf.Document());
  image.LoadStream(pdf.Stream(10), 0);
  // False means that no work is left to continue; both sources are then found in the image's
  // members.
  EXPECT_FALSE(image.BeginImageSource(nullptr, nullptr, 0, 0, 0));
  ASSERT_NE(image.m_pLoadedSource, nullptr);
  ASSERT_NE(image.m_pMaskSource, nullptr);
  // Matte [1 1 1] is full red, green and blue in the image's DeviceRGB, so each channel becomes
  // 255 and the top byte stays 0.
  EXPECT_EQ(image.m_MatteColor, 0x00FFFFFFu);
  RIRE_DIBSource* mask = nullptr;
  // Starting from 0 makes sure that the white checked below was written by the call.
  uint32_t matte = 0;
  std::unique_ptr<RIRE_DIBSource> source(image.CreateImageSource(&mask, &matte, 0, 0, 0));
  ASSERT_NE(source, nullptr);
  // The mask comes back through a plain pointer that the test must free. It is wrapped before the
  // next assertion, which would otherwise leak it by returning early.
  std::unique_ptr<RIRE_DIBSource> ownedMask(mask);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->ReadRow(0)[0], 7);
  EXPECT_EQ(matte, 0x00FFFFFFu);
}

TEST_F(ImageLoad, TruncatedDataGivesRowsOfFFAndNeverReadsPastTheBuffer) {
  const std::string dir = ImageFixtureDir();
  OpenedPdf pdf(ReadFileBytes(dir + "truncated.pdf"));
  // Object 4: three whole rows of 13 grey samples and five bytes, read from the data itself: the
  // rows past them come back as 0xFF. Object 5: a Flate stream of two RGB rows, read through the
  // row decoder, whose rows past the end are the decoder's business; they must only be safe.
  const struct {
    uint32_t object;
    int wholeRows;
    bool filledAfter;
  } cases[] = {{4, 3, true}, {5, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    RIRE_DIBSource source;
    ASSERT_EQ(source.LoadFromStream(pdf.Document(), pdf.Stream(c.object), 0, nullptr, nullptr),
              kImageLoadDone);
    for (int y = 0; y < source.m_Height; ++y) {
      const uint8_t* row = source.ReadRow(y);
      ASSERT_NE(row, nullptr);
      bool allFF = true;
      // The whole pitch is examined and not just the pixels, so padding bytes have to be filled in
      // missing rows too.
      for (uint32_t i = 0; i < source.m_Pitch; ++i) allFF = allFF && row[i] == 0xFF;
      if (y < c.wholeRows || c.filledAfter) {
        // Row 3 of object 4 still has five bytes of data but is expected to be all 0xFF: a partial
        // row counts as missing. The rows that are there must hold at least one other value.
        EXPECT_EQ(allFF, y >= c.wholeRows) << "row " << y;
      }
    }
  }
}

TEST_F(ImageLoad, ScaledRowsRepeatAndMirrorSourcePixels) {
  OpenedPdf pdf(
      PdfOf({{10, ImageText("/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                            {10, 20, 30, 40, 50, 60, 70, 80, 90})},
             {11, ImageText("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {1, 2, 3})}}));
  RIRE_DIBSource rgb;
  ASSERT_EQ(rgb.LoadFromStream(pdf.Document(), pdf.Stream(10), 0, nullptr, nullptr), kImageLoadDone);
  uint8_t out[18];
  // Three pixels spread over six columns, so each appears twice. The samples 10, 20, 30 come out
  // as 30, 20, 10 because rows hold blue first.
  rgb.ReadScaledRow(0, out, 24, 6, 0, 0, 6);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 18),
            (std::vector<uint8_t>{30, 20, 10, 30, 20, 10, 60, 50, 40, 60, 50, 40, 90, 80, 70, 90, 80, 70}));
  // The 1 mirrors the row. The pixels change places, but the bytes inside each keep their blue,
  // green, red order.
  rgb.ReadScaledRow(0, out, 24, 3, 1, 0, 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9), (std::vector<uint8_t>{90, 80, 70, 60, 50, 40, 30, 20, 10}));
  RIRE_DIBSource gray;
  ASSERT_EQ(gray.LoadFromStream(pdf.Document(), pdf.Stream(11), 0, nullptr, nullptr), kImageLoadDone);
  // The buffer still holds bytes from the calls before, so the comparison stops at the six written
  // here.
  gray.ReadScaledRow(0, out, 8, 6, 1, 0, 6);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{3, 3, 2, 2, 1, 1}));
}

TEST_F(ImageLoad, StencilMaskWithDefaultDecodeReadsInverted) {
  OpenedPdf pdf(PdfOf({{10, ImageText("/Width 8 /Height 1 /ImageMask true /BitsPerComponent 1", {0x0F})},
                       {11, ImageText("/Width 8 /Height 1 /ImageMask true /Decode [1 0]", {0x0F})}}));
  RIRE_DIBSource plain, inverted;
  ASSERT_EQ(plain.LoadFromStream(pdf.Document(), pdf.Stream(10), 0, nullptr, nullptr), kImageLoadDone);
  ASSERT_EQ(inverted.LoadFromStream(pdf.Document(), pdf.Stream(11), 0, nullptr, nullptr), kImageLoadDone);
  EXPECT_EQ(plain.GetFormat(), kDib1bppMask);
  // In a PDF stencil a 0 sample paints by default, while in this bitmap format a set bit paints,
  // so 0x0F has to be read as 0xF0. Decode [1 0] reverses the meaning in the file, and the bits
  // pass unchanged.
  EXPECT_EQ(plain.ReadRow(0)[0], 0xF0);
  EXPECT_EQ(inverted.ReadRow(0)[0], 0x0F);
}

TEST_F(ImageLoad, Jbig2ImagesDecodeThroughTheJbig2ModuleLikePdfimages) {
  if (!RequireTool("pdfimages", "poppler-utils") || !RequireTool("pngtopam", "netpbm")) return;
  // 37 pixels need five bytes, and the pitch rounds that up to a multiple of four, 8.
  const int width = 37, height = 11, pitch = 8;
  std::vector<uint8_t> bits(pitch * height, 0);
  // An irregular pattern makes shifted or swapped rows show up: in row 0, x = 1 gives 1 and is
  // set, while x = 2 gives 4 and stays clear.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x * x + y * 3) % 7 < 3) bits[y * pitch + x / 8] |= 0x80 >> (x % 8);
  ICodec_Jbig2Encoder* encoder = CreateJbig2Encoder(nullptr);
  ASSERT_NE(encoder, nullptr);
  // The encoder allocates both buffers, and the test frees them with CoreMemFree once the hex copy
  // of the data exists.
  uint8_t *data = nullptr, *globals = nullptr;
  uint32_t dataSize = 0, globalsSize = 0;
  ASSERT_TRUE(encoder->Encode(bits.data(), width, height, pitch, 72, 72, 1, 1, &data, &dataSize, &globals,
                              &globalsSize));
  delete encoder;
  const std::string hex = Hex(std::vector<uint8_t>(data, data + dataSize));
  CoreMemFree(data);
  CoreMemFree(globals);
  // Object 3 replaces the default page because pdfimages finds images by running the page's
  // content, so the image has to be both named and drawn. The filters apply in order: hex first,
  // then JBIG2.
  const Bytes bytes = PdfOf(
      {{3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Resources << /XObject << /I 10 0 R >> >> "
        "/Contents 11 0 R >>"},
       {10,
        "<< /Type /XObject /Subtype /Image /Width 37 /Height 11 /ColorSpace /DeviceGray /BitsPerComponent 1 "
        "/Filter [/ASCIIHexDecode /JBIG2Decode] /Length " +
            std::to_string(hex.size()) + " >>\nstream\n" + hex + "\nendstream"},
       {11, "<< /Length 22 >>\nstream\nq 37 0 0 11 0 0 cm /I Do Q\nendstream"}});
  TestTempDir out;
  WriteFileBytes(out.File("jbig2.pdf"), bytes);
  int status = -1;
  RunCommand("pdfimages -png '" + out.File("jbig2.pdf") + "' '" + out.File("img") + "'", &status);
  ASSERT_EQ(status, 0);
  const OraclePixels oracle = ReadPng(out.File("img-000.png"));
  ASSERT_EQ(oracle.width, width);
  // The same bytes that went to pdfimages are opened here, so both decoders work on identical
  // input.
  OpenedPdf pdf(bytes);
  RIRE_DIBSource source;
  int32_t result = source.LoadFromStream(pdf.Document(), pdf.Stream(10), 0, nullptr, nullptr);
  ASSERT_EQ(result, kImageLoadMore) << "JBIG2 decodes the whole image in ContinueLoad";
  while (result == kImageLoadMore) result = source.ContinueLoad(nullptr);
  ASSERT_EQ(result, kImageLoadDone);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source.ReadRow(y);
    for (int x = 0; x < width; ++x) {
      uint8_t ours[4];
      // OurPixel unpacks one pixel of the row; the first channel is enough for a grey image, and
      // comparing it with the tool's output also settles whether a set bit means black or white.
      OurPixel(source, row, x, ours);
      ASSERT_EQ(ours[0], oracle.At(x, y)[0]) << x << "," << y;
    }
  }
}

TEST_F(ImageLoad, PageCachesShareOneImageRecordAndDropItWhenTheLastHolderReleases) {
  OpenedPdf pdf(
      PdfOf({{10, ImageText("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {1, 2})}}));
  RIRE_PageCaches* caches = pdf.Document()->GetPageCaches();
  ASSERT_NE(caches, nullptr);
  RIRE_Stream* stream = pdf.Stream(10);
  RIRE_Image* image = static_cast<RIRE_Image*>(caches->AcquireImage(stream));
  ASSERT_NE(image, nullptr);
  // A second request for the same stream returns the same image and takes one more hold.
  EXPECT_EQ(caches->AcquireImage(stream), image);
  EXPECT_EQ(image->GetStream(), stream);
  EXPECT_EQ(image->GetWidth(), 2);
  ASSERT_NE(caches->LookupImageEntry(stream), nullptr);
  // Two holders give a count of 3, because the record itself counts as one from its creation.
  EXPECT_EQ(caches->LookupImageEntry(stream)->m_Count, 3u);
  caches->ReleaseImage(stream);
  caches->ReleaseImage(stream);
  ASSERT_NE(caches->LookupImageEntry(stream), nullptr);
  EXPECT_EQ(caches->LookupImageEntry(stream)->m_Count, 1u);
  // This third release gives up the record's own share. From here on the image pointer is dead and
  // must not be used; the code goes on with a newly acquired one.
  caches->ReleaseImage(stream);
  EXPECT_EQ(caches->LookupImageEntry(stream), nullptr) << "the count reached zero and the record went";
  RIRE_Image* again = static_cast<RIRE_Image*>(caches->AcquireImage(stream));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(caches->LookupImageEntry(stream)->m_Count, 2u);
  caches->ReleaseImage(stream);
  // After the release the count is back to 1, the record's own share, and Clear removes such an
  // entry that no holder uses.
  caches->Clear(0);
  EXPECT_EQ(caches->LookupImageEntry(stream), nullptr);
}

}  // namespace
