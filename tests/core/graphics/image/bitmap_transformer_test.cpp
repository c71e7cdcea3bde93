// The image transformer: exact quarter turns, uniform areas, banded draws against one pass, row
// formats, and a 30-degree turn against mutool draw of the same image in a PDF.
#include "core/graphics/image/bitmap_transformer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/graphics/dib.h"
#include "testing/test_files.h"
#include "tests/core/graphics/render_comparison.h"
#include "transformer_test_tools.h"

namespace {

// A bitmap whose pixels differ from their neighbours in every channel.
std::unique_ptr<CQV_DIBitmap> Pattern(int32_t w, int32_t h, uint32_t format) {
  auto bitmap = std::make_unique<CQV_DIBitmap>();
  EXPECT_TRUE(bitmap->Create(w, h, format));
  // Whole bytes per pixel: 3 or 4 for the formats used here. A format below 8 bits would give 0
  // and leave the rows unfilled.
  const int32_t bytes = bitmap->m_bpp / 8;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bitmap->GetWritableScanline(y);
    // Modulo 256 a step right adds 3 (37 * 7 = 259), a step down 195 and the next channel 157.
    // None is 0, so a sample taken one pixel off is noticed.
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < bytes; ++c) row[x * bytes + c] = uint8_t((x * 37 + y * 101 + c * 59) * 7 + 3);
  }
  return bitmap;
}

// The value is a byte, not a pixel, and fills the whole pitch with the padding. In a 1-bit format
// 0xFF therefore sets every pixel.
std::unique_ptr<CQV_DIBitmap> Uniform(int32_t w, int32_t h, uint32_t format, uint8_t value) {
  auto bitmap = std::make_unique<CQV_DIBitmap>();
  EXPECT_TRUE(bitmap->Create(w, h, format));
  for (int32_t y = 0; y < h; ++y) CoreMemSet(bitmap->GetWritableScanline(y), value, bitmap->m_Pitch);
  return bitmap;
}

}  // namespace

TEST(BitmapTransformer, QuarterTurnsAndTheUprightImageArePixelExact) {
  constexpr int32_t w = 7, h = 5;
  // The two functions turn a destination pixel back into its source pixel. At 90 degrees
  // destination (0, 0) shows source (0, 4), since h - 1 - 0 = 4. They capture nothing, as plain
  // function pointers require, and can use w and h because both are constexpr.
  struct Turn {
    int32_t degrees;
    int32_t destWidth, destHeight;
    // The source pixel shown at destination (X, Y).
    int32_t (*sx)(int32_t X, int32_t Y);
    int32_t (*sy)(int32_t X, int32_t Y);
  } turns[] = {
      {0, w, h, [](int32_t X, int32_t) { return X; }, [](int32_t, int32_t Y) { return Y; }},
      {90, h, w, [](int32_t, int32_t Y) { return Y; }, [](int32_t X, int32_t) { return h - 1 - X; }},
      {180, w, h, [](int32_t X, int32_t) { return w - 1 - X; }, [](int32_t, int32_t Y) { return h - 1 - Y; }},
      {270, h, w, [](int32_t, int32_t Y) { return w - 1 - Y; }, [](int32_t X, int32_t) { return X; }},
  };
  for (uint32_t format : {0x018u, 0x020u}) {
    auto source = Pattern(w, h, format);
    const int32_t bytes = source->m_bpp / 8;
    // The bitmap is sampled in place; the other source goes through the stretch first.
    const WideStrideSource stretched(source.get());
    // Both must be cast to the common base, or the list would have no single element type.
    for (const CQV_DIBSource* from :
         {static_cast<const CQV_DIBSource*>(source.get()), static_cast<const CQV_DIBSource*>(&stretched)}) {
      for (uint32_t flags : {0x04u, 0x00u, 0x80u, 0x84u}) {
        for (const Turn& turn : turns) {
          SCOPED_TRACE(testing::Message() << "format " << format << " flags " << flags << " turn "
                                          << turn.degrees << (from == source.get() ? "" : " stretched"));
          CQV_BitmapTransformer transformer;
          AddingComposer out;
          const DrawResult r = Draw(transformer, &out, from, TurnedImageMatrix(w, h, turn.degrees, 1, 10, 20),
                                    flags, nullptr, false);
          // Start gives 1 when there is something to draw, and the last Continue gives 2 when the
          // drawing is finished.
          ASSERT_EQ(r.start, 1);
          EXPECT_EQ(r.last, 2);
          ASSERT_EQ(out.m_Format, 0x220u);
          ASSERT_EQ(out.m_Width, turn.destWidth);
          ASSERT_EQ(out.m_Height, turn.destHeight);
          for (int32_t Y = 0; Y < out.m_Height; ++Y) {
            for (int32_t X = 0; X < out.m_Width; ++X) {
              // Steps by the source's own pixel size, 3 or 4 bytes; only the three colour channels
              // are compared.
              const uint8_t* pixel = source->GetScanline(turn.sy(X, Y)) + turn.sx(X, Y) * bytes;
              for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(out.Byte(X, Y, c), pixel[c]) << X << "," << Y << " c" << c;
              // A quarter turn fills its box completely, so each pixel must be opaque, without
              // soft edges.
              ASSERT_EQ(out.Byte(X, Y, 3), 255);
            }
          }
          EXPECT_EQ(out.DoubleWrites(), 0);
        }
      }
    }
  }
}

TEST(BitmapTransformer, UniformImageResamplesToItselfUnderEveryKernel) {
  // Weights that do not add up to one, or rounding that loses a level, would shift a flat colour;
  // 255 also shows a sum that runs over the byte.
  for (uint8_t value : {uint8_t(255), uint8_t(200), uint8_t(10)}) {
    auto source = Uniform(40, 30, 0x018, value);
    for (uint32_t flags : {0x00u, 0x80u, 0x84u, 0x04u}) {
      for (double degrees : {30.0, -17.0, 135.0}) {
        SCOPED_TRACE(testing::Message() << int(value) << " flags " << flags << " at " << degrees);
        CQV_BitmapTransformer transformer;
        AddingComposer out;
        const DrawResult r = Draw(transformer, &out, source.get(),
                                  TurnedImageMatrix(40, 30, degrees, 1.5, 100, 50), flags, nullptr, false);
        ASSERT_EQ(r.last, 2);
        int32_t inside = 0;
        for (int32_t Y = 0; Y < out.m_Height; ++Y) {
          for (int32_t X = 0; X < out.m_Width; ++X) {
            // Alpha 0 marks the corners of the box that the turned image does not reach.
            if (out.Byte(X, Y, 3) == 0) continue;
            ++inside;
            for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(out.Byte(X, Y, c), value) << X << "," << Y;
          }
        }
        // 60 x 45 device pixels of image.
        EXPECT_NEAR(inside, 2700, 150);
      }
    }
  }
}

TEST(BitmapTransformer, BandedDrawGivesTheSamePixelsAsOnePassAndDrawsEachPixelOnce) {
  auto rows = Pattern(48, 64, 0x018);
  const WideStrideSource source(rows.get());
  // The clip cuts through the image, so the bands must also agree when only part of it is drawn.
  const CQV_Rect clip(95, 40, 150, 160);
  // 0 and 180 degrees: stretched rows run along destination rows (zero slope); 90: along columns.
  for (double degrees : {0.0, 30.0, -30.0, 90.0, 180.0, 200.0}) {
    for (uint32_t flags : {0x00u, 0x04u, 0x80u}) {
      for (const CQV_Rect* c : {static_cast<const CQV_Rect*>(nullptr), &clip}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees, flags " << flags << (c ? " clipped" : ""));
        const CQV_Matrix matrix = TurnedImageMatrix(48, 64, degrees, 1.25, 120, 100);
        // Each draw gets its own transformer and composer, so nothing of one pass can reach
        // another.
        CQV_BitmapTransformer whole, banded, finished;
        AddingComposer wholeOut, bandedOut, finishedOut;
        const DrawResult w = Draw(whole, &wholeOut, &source, matrix, flags, c, false);
        const DrawResult b = Draw(banded, &bandedOut, &source, matrix, flags, c, true);
        // Started banded, finished without a pause monitor.
        const DrawResult f = Draw(finished, &finishedOut, &source, matrix, flags, c, true, 7);
        ASSERT_EQ(w.last, 2);
        ASSERT_EQ(b.last, 2);
        ASSERT_EQ(f.last, 2);
        EXPECT_EQ(w.calls, 1);
        // Enough calls to show that the work really was cut into bands and not done in one go.
        EXPECT_GT(b.calls, 20);
        // Seven paused calls and one that runs to the end.
        EXPECT_EQ(f.calls, 8);
        // A row repeated where two bands meet would be written twice, even if its pixels were
        // right.
        EXPECT_EQ(bandedOut.DoubleWrites(), 0);
        EXPECT_EQ(finishedOut.DoubleWrites(), 0);
        EXPECT_EQ(bandedOut.m_Sums, wholeOut.m_Sums);
        EXPECT_EQ(finishedOut.m_Sums, wholeOut.m_Sums);
        // The single pass hands over each row of the box once, with those that hold only empty
        // pixels.
        EXPECT_EQ(wholeOut.m_Rows, wholeOut.m_Height);
      }
    }
  }
}

TEST(BitmapTransformer, RowFormatsFollowTheSource) {
  const CQV_Matrix matrix = TurnedImageMatrix(12, 10, 30, 1, 20, 5);
  // Source format, the format of the rows that reach the composer, and whether those rows carry an
  // alpha that is checked further down.
  struct Case {
    uint32_t source, rows;
    bool alphaRow;
  } cases[] = {{0x420, 0x620, true},  {0x101, 0x108, false}, {0x220, 0x220, false},
               {0x008, 0x220, false}, {0x218, 0x218, true},  {0x001, 0x220, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "source " << k.source);
    auto source = Uniform(12, 10, k.source, 0xFF);
    // Format 0x220 keeps alpha in the pixel itself, which Uniform has filled already. Other
    // sources with alpha get a separate mask, one byte for each of the 12 pixels in a row.
    if (source->HasAlpha() && k.source != 0x220) {
      ASSERT_TRUE(source->BuildAlphaMask());
      for (int32_t y = 0; y < 10; ++y) CoreMemSet(source->m_pAlphaMask->GetWritableScanline(y), 0x80, 12);
    }
    CQV_BitmapTransformer transformer;
    AddingComposer out;
    ASSERT_EQ(Draw(transformer, &out, source.get(), matrix, 0, nullptr, false).last, 2);
    EXPECT_EQ(out.m_Format, k.rows);
    int32_t inside = 0, outside = 0;
    // Counts by whether a pixel was written, not by its alpha, so it works for rows without alpha
    // too.
    for (int32_t Y = 0; Y < out.m_Height; ++Y)
      for (int32_t X = 0; X < out.m_Width; ++X)
        (out.m_Writes[size_t(Y) * out.m_Width + X] ? inside : outside)++;
    // The image has 12 * 10 = 120 pixels at scale 1, and turning it keeps the area.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 20);  // the corners of the turned rectangle's box
    if (k.alphaRow) {
      // The stretch engine's alpha weighting may lose a level of the source's 0x80.
      const int32_t expected = k.source == 0x420 ? 255 : 0x80;
      // Source 0x420 must come out fully opaque with no tolerance; 0x218 must keep its mask's
      // 0x80, give or take one level.
      const int32_t slack = k.source == 0x420 ? 0 : 1;
      for (int32_t Y = 0; Y < out.m_Height; ++Y) {
        for (int32_t X = 0; X < out.m_Width; ++X) {
          if (!out.m_Writes[size_t(Y) * out.m_Width + X]) {
            // Pixels the image does not reach must be left transparent, not merely unwritten.
            ASSERT_EQ(out.Alpha(X, Y), 0);
          } else {
            ASSERT_NEAR(out.Alpha(X, Y), expected, slack);
          }
        }
      }
    }
  }
}

TEST(BitmapTransformer, ClipMissingTheImageDrawsNothing) {
  auto source = Pattern(10, 10, 0x018);
  const CQV_Matrix matrix = TurnedImageMatrix(10, 10, 30, 1, 20, 20);
  const CQV_Rect far(500, 500, 600, 600);
  CQV_BitmapTransformer transformer;
  AddingComposer out;
  // Here Start itself gives 2: there is nothing to draw. A Continue after that gives 0, and the
  // composer has not even been given a size.
  EXPECT_EQ(transformer.Start(&out, source.get(), &matrix, 0, &far), 2);
  EXPECT_EQ(transformer.Continue(nullptr), 0);
  EXPECT_EQ(out.m_Rows, 0);
  EXPECT_EQ(out.m_Width, 0);
  // An image without area covers nothing either.
  const CQV_Matrix flat(10, 10, 20, 20, 0, 0);
  // The matrix flattens the image to a line: 10 * 20 - 10 * 20 = 0.
  CQV_BitmapTransformer flatTransformer;
  EXPECT_EQ(flatTransformer.Start(&out, source.get(), &flat, 0, nullptr), 2);
  EXPECT_EQ(flatTransformer.Continue(nullptr), 0);
}

// mutool renders the same image with the same matrix; mupdf samples once and bilinearly where
// we stretch and then sample, so values differ a little inside (at most 6 levels) and along the
// edges, where at most one pixel in fifty may differ by more than 8.
TEST(BitmapTransformer, ThirtyDegreeBilinearTurnMatchesMutool) {
  if (!MutoolAvailable()) FAIL() << "mutool is missing: install mupdf-tools";
  constexpr int32_t w = 24, h = 18, pageW = 120, pageH = 110;
  auto source = std::make_unique<CQV_DIBitmap>();
  ASSERT_TRUE(source->Create(w, h, 0x018));
  Bytes rgb;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // No channel reaches 255: red ends at 224, green and blue at 200. The test for covered
      // pixels below depends on this, since it takes pure white for empty page.
      const uint8_t r = uint8_t(40 + x * 8), g = uint8_t(30 + y * 10), b = uint8_t(200 - x * 3 - y * 2);
      uint8_t* pixel = source->GetWritableScanline(y) + x * 3;
      // The bitmap stores blue first, the raw file for the PDF red first.
      pixel[0] = b, pixel[1] = g, pixel[2] = r;
      rgb.insert(rgb.end(), {r, g, b});
    }
  }
  const CQV_Matrix m = TurnedImageMatrix(w, h, 30, 3, 30, 8);
  TestTempDir dir("ktw_transform");
  WriteFileBytes(dir.File("image.rgb"), rgb);
  char command[1024];
  // PDF pages count y upwards and ours downwards. A point at y lands at pageH - y, so b and d
  // change sign and f becomes pageH - f, while a, c and e stay.
  std::snprintf(
      command, sizeof(command),
      "/usr/bin/python3 %s/tests/core/graphics/image/rotated_image_pdf.py %s %d %d %d %d %s %.6f %.6f "
      "%.6f %.6f %.6f %.6f",
      KTW_SOURCE_DIR, dir.File("turn.pdf").c_str(), pageW, pageH, w, h, dir.File("image.rgb").c_str(),
      double(m.a), double(-m.b), double(m.c), double(-m.d), double(m.e), double(pageH - m.f));
  ASSERT_EQ(std::system(command), 0) << command;
  const Bytes page = MutoolPage(dir.File("turn.pdf"), dir.File("turn.pnm"), pageW, pageH);
  ASSERT_FALSE(page.empty()) << "mutool draw failed on " << dir.File("turn.pdf");
  const uint8_t* peer = page.data();

  CQV_BitmapTransformer transformer;
  AddingComposer out;
  const CQV_Rect pageRect(0, 0, pageW, pageH);
  ASSERT_EQ(transformer.Start(&out, source.get(), &m, 0, &pageRect), 1);
  ASSERT_EQ(transformer.Continue(nullptr), 2);
  // Composer coordinates start at the corner of the image's box, so box.left and box.top move them
  // onto the page. This holds as long as the box lies inside the page and the clip cuts nothing
  // off.
  const CQV_Rect box = m.UnitSquareBounds().NearestIntRect();
  // Ours over white, as mutool paints the page.
  std::vector<int32_t> ours(size_t(pageW) * pageH * 3, 255);
  std::vector<bool> covered(size_t(pageW) * pageH, false);
  for (int32_t Y = 0; Y < out.m_Height; ++Y) {
    for (int32_t X = 0; X < out.m_Width; ++X) {
      const int32_t alpha = out.Byte(X, Y, 3);
      const size_t at = size_t(box.top + Y) * pageW + box.left + X;
      // Only fully opaque pixels count as covered; half-covered ones are left to the edge
      // comparison.
      covered[at] = alpha == 255;
      // Blends over white and swaps blue and red to match mutool's order. A value of 100 at alpha
      // 128 becomes (100 * 128 + 255 * 127) / 255 = 177.
      for (int32_t c = 0; c < 3; ++c)
        ours[at * 3 + c] = (out.Byte(X, Y, 2 - c) * alpha + 255 * (255 - alpha)) / 255;
    }
  }
  auto peerCovered = [&](int32_t x, int32_t y) {
    const uint8_t* p = peer + (size_t(y) * pageW + x) * 3;
    return !(p[0] == 255 && p[1] == 255 && p[2] == 255);
  };
  // The first test picks pixels that both renderers cover, the second those that at least one of
  // them covers.
  const RenderComparison result = CompareRenders(
      pageW, pageH, [&](int32_t x, int32_t y, int32_t c) { return ours[(size_t(y) * pageW + x) * 3 + c]; },
      peer, [&](int32_t x, int32_t y) { return covered[size_t(y) * pageW + x] && peerCovered(x, y); },
      [&](int32_t x, int32_t y) { return covered[size_t(y) * pageW + x] || peerCovered(x, y); });
  result.Print("30-degree turn");
  const int32_t interior = result.interior, interiorMax = result.interiorMax, edge = result.edge,
                edgeOver = result.edgeOver;
  // Guards against a comparison of almost nothing: at scale 3 the image covers 72 * 54 = 3888
  // pixels.
  EXPECT_GT(interior, 2500);
  // Measured: largest interior difference 5, 3 of 687 edge pixels beyond 8.
  EXPECT_LE(interiorMax, 6);
  // Whole-number division: 687 edge pixels allow 13 outliers.
  EXPECT_LE(edgeOver, edge / 50);
}

// 32-bit rows are interpolated two channels a word; 24-bit rows channel by channel. The same
// pixels in both layouts must come out byte for byte the same.
TEST(BitmapTransformer, WordWiseBilinearEqualsChannelByChannel) {
  auto wide = Pattern(33, 27, 0x020);
  auto narrow = std::make_unique<CQV_DIBitmap>();
  ASSERT_TRUE(narrow->Create(33, 27, 0x018));
  // Copies the three colour bytes and drops the fourth, so both bitmaps hold the same colours.
  for (int32_t y = 0; y < 27; ++y)
    for (int32_t x = 0; x < 33; ++x)
      std::memcpy(narrow->GetWritableScanline(y) + x * 3, wide->GetScanline(y) + x * 4, 3);
  for (double degrees : {30.0, -63.0, 151.0}) {
    SCOPED_TRACE(degrees);
    const CQV_Matrix matrix = TurnedImageMatrix(33, 27, degrees, 1, 40, 30);
    CQV_BitmapTransformer a, b;
    AddingComposer wordWise, channelWise;
    ASSERT_EQ(Draw(a, &wordWise, wide.get(), matrix, 0, nullptr, false).last, 2);
    ASSERT_EQ(Draw(b, &channelWise, narrow.get(), matrix, 0, nullptr, false).last, 2);
    // The sums can be compared directly because both sources give rows in format 0x220.
    EXPECT_EQ(wordWise.m_Sums, channelWise.m_Sums);
  }
}
