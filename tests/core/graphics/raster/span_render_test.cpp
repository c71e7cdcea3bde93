// A test drawing (fills under both rules, a round-joined stroke, a dashed stroke, a path clip)
// rendered through the span renderers, held against mutool draw -A 8 of the same drawing as a
// PDF: interiors must match exactly, and few edge pixels may differ by more than 8. mutool's
// anti-aliasing samples a 17 x 15 grid, so along slanted edges it sits up to 16 levels away from
// the exact area (which coverage_test holds our coverage to); at the star's crossings the two
// rasterizers apply the even-odd rule differently. Set RASTER_DIFF=1 to list the far pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/graphics/clip_region.h"
#include "core/graphics/raster/span_renderer.h"
#include "core/graphics/raster/stroke_converter.h"
#include "tests/core/graphics/graphics_test_tools.h"
#include "tests/core/graphics/raster/raster_test_tools.h"

namespace {

// The page size in pixels and in PDF points. The PDF matrix, the MediaBox and the expected PPM
// header spell out 64 themselves, so they must change along with it.
constexpr int32_t kSize = 64;

// Takes the contour as flat x, y pairs: the first pair becomes a move, the later ones lines.
// Without EndPolygon the figure stays open, which the two strokes rely on.
void Storage(CQV_VertexStorage& s, const Contour& c, bool closed) {
  for (size_t i = 0; i + 1 < c.size(); i += 2)
    s.AddVertex(c[i], c[i + 1], i ? kPathCmdLineTo : kPathCmdMoveTo);
  if (closed) s.EndPolygon();
}

// Works for plain storage and for stroke converters alike, since the rasterizer pulls vertices
// from whichever source it is given. It returns void because ASSERT_TRUE requires that.
template <class Source>
void Paint(CQV_DIBitmap& device, const CQV_ClipRegion* clip, Source& source, int32_t rule, uint32_t color) {
  CQV_PathRasterizer rasterizer;
  rasterizer.SetClipBox(0, 0, kSize, kSize);
  rasterizer.SetFillRule(rule);
  rasterizer.AddPath(source, 0, nullptr);
  CQV_SpanRenderer renderer;
  ASSERT_TRUE(renderer.Init(&device, nullptr, clip, color, false, false, 0, nullptr));
  CQV_Scanline scanline;
  EXPECT_TRUE(rasterizer.RenderScanlines(scanline, renderer, false));
}

const Contour kTriangle = {4, 4, 40, 8, 12, 36};
// The outline crosses itself and winds twice round the middle pentagon, so the even-odd rule
// leaves a hole there that the non-zero rule would fill.
const Contour kStar = {48, 4, 56.8f, 30.9f, 34, 14.4f, 62, 14.4f, 39.2f, 30.9f};
const Contour kZigzag = {6, 58, 18, 42, 30, 58, 42, 42};
// The line is about 60.17 long, so the 6 on, 4 off pattern gives six full dashes and a sliver of a
// seventh starting at 60.
const Contour kDashLine = {4, 40, 60, 62};
const Contour kClip = {40, 36, 62, 40, 58, 62, 36, 56};

// Walks the pairs just as Storage does, so both renderers get the same points.
std::string PathOps(const Contour& c, bool closed) {
  std::ostringstream out;
  for (size_t i = 0; i + 1 < c.size(); i += 2) out << c[i] << " " << c[i + 1] << (i ? " l " : " m ");
  if (closed) out << "h ";
  return out.str();
}

// The same drawing as PDF content, in device pixels (y down) through the initial matrix.
std::string PdfContent() {
  std::ostringstream c;
  // Maps y to 64 - y: the triangle's corner at (4, 4) lands at (4, 60) in PDF space, four units
  // below the page's top.
  c << "1 0 0 -1 0 64 cm\n";
  c << "1 0 0 rg " << PathOps(kTriangle, true) << "f\n";
  c << "0 0 1 rg " << PathOps(kStar, true) << "f*\n";
  // Must agree with Draw: width 4 is a half width of 2, and green 0.6 is 153, or 0x99.
  c << "0 0.6 0 RG 4 w 1 j 0 J " << PathOps(kZigzag, false) << "S\n";
  c << "0 0 0 RG 2 w 0 j 0 J [6 4] 0 d " << PathOps(kDashLine, false) << "S\n";
  // The rectangle is given as origin and size, so it reaches 64 and contains the whole clip
  // contour. What gets painted is therefore the clip's own shape.
  c << "q " << PathOps(kClip, true) << "W n 1 0.8 0 rg 30 30 34 34 re f Q\n";
  return c.str();
}

std::string MakePdf(const std::string& content) {
  std::ostringstream pdf;
  std::vector<size_t> offsets;
  pdf << "%PDF-1.4\n";
  auto obj = [&](const std::string& body) {
    // The offset is taken before the object's header is written, and the list's new size is the
    // object's number. The calls below must therefore stay in the order their references assume,
    // from 1 to 4.
    offsets.push_back(size_t(pdf.tellp()));
    pdf << offsets.size() << " 0 obj\n" << body << "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 64] /Contents 4 0 R >>");
  // Length counts the content alone, not the newline before endstream.
  obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const size_t xref = size_t(pdf.tellp());
  pdf << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes, hence the zero-padded offset and the space
    // before the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf << line;
  }
  pdf << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  return pdf.str();
}

// Paints in the order of PdfContent, which matters where shapes overlap, as the dashed line and
// the zigzag do.
void Draw(CQV_DIBitmap& device) {
  device.Clear(0xFFFFFFFF);
  {
    CQV_VertexStorage s;
    Storage(s, kTriangle, true);
    Paint(device, nullptr, s, CQV_PathRasterizer::kFillNonZero, 0xFFFF0000);
  }
  {
    CQV_VertexStorage s;
    Storage(s, kStar, true);
    Paint(device, nullptr, s, CQV_PathRasterizer::kFillEvenOdd, 0xFF0000FF);
  }
  {
    CQV_VertexStorage s;
    Storage(s, kZigzag, false);
    CQV_StrokeConverter<CQV_VertexStorage> stroke(s);
    stroke.GetGenerator().SetHalfWidth(2);
    stroke.GetGenerator().SetLineJoin(CQV_Stroker::kJoinRound);
    Paint(device, nullptr, stroke, CQV_PathRasterizer::kFillNonZero, 0xFF009900);
  }
  {
    CQV_VertexStorage s;
    Storage(s, kDashLine, false);
    // Dashes are cut before stroking, so each one is outlined as a separate open line with its own
    // ends.
    CQV_DashConverter dash(s);
    dash.GetGenerator().AddDash(6, 4);
    dash.GetGenerator().DashStart(0);
    CQV_StrokeConverter<CQV_DashConverter> stroke(dash);
    stroke.GetGenerator().SetHalfWidth(1);
    stroke.GetGenerator().SetLineJoin(CQV_Stroker::kJoinMiterRevert);
    Paint(device, nullptr, stroke, CQV_PathRasterizer::kFillNonZero, 0xFF000000);
  }
  {
    CQV_CountRef<CQV_DIBitmap> mask;
    ASSERT_TRUE(mask.New());
    ASSERT_TRUE(mask->Create(kSize, kSize, kDib8bppMask));
    CQV_RowTable rows;
    ASSERT_TRUE(rows.Attach(mask->m_pBuffer, kSize, kSize, int32_t(mask->m_Pitch)));
    CQV_MaskSpanRenderer maskRenderer(rows, 255, 255, 0, 0);
    CQV_PathRasterizer rasterizer;
    rasterizer.SetClipBox(0, 0, kSize, kSize);
    AddContours(rasterizer, {kClip});
    CQV_Scanline scanline;
    rasterizer.RenderScanlines(scanline, maskRenderer, false);
    CQV_ClipRegion clip(kSize, kSize);
    clip.IntersectMask(0, 0, mask);
    CQV_VertexStorage s;
    Storage(s, {30, 30, 64, 30, 64, 64, 30, 64}, true);
    Paint(device, &clip, s, CQV_PathRasterizer::kFillNonZero, 0xFFFFCC00);
  }
}

TEST(RasterSpanRender, DrawingMatchesMutool) {
  if (std::system("command -v mutool > /dev/null") != 0) {
    FAIL() << "mutool is missing: install mupdf-tools (apt-get install mupdf-tools)";
  }
  TestTempDir dir;
  {
    // The inner scope closes the file, flushing it to disk before mutool reads it.
    std::ofstream pdf(dir.File("drawing.pdf"), std::ios::binary);
    pdf << MakePdf(PdfContent());
  }
  ASSERT_EQ(RunCommand("mutool draw -q -A 8 -r 72 -o " + dir.File("mutool.ppm") + " " +
                       dir.File("drawing.pdf") + " 2> /dev/null"),
            0);
  const Bytes ppm = ReadFileBytes(dir.File("mutool.ppm"));
  const std::string header = "P6\n64 64\n255\n";
  // Needs 13 + 12288 bytes, which keeps the header comparison and the pixel lookups below within
  // the buffer.
  ASSERT_GE(ppm.size(), header.size() + kSize * kSize * 3);
  ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
  const uint8_t* reference = ppm.data() + header.size();

  CQV_DIBitmap device;
  ASSERT_TRUE(device.Create(kSize, kSize, kDibRgb));
  Draw(device);

  auto ours = [&](int32_t x, int32_t y, int32_t channel) {  // R, G, B
    // Bitmap bytes run B, G, R, so channel 0 (red) is at offset 2.
    return int32_t(device.GetScanline(y)[x * 3 + 2 - channel]);
  };
  int32_t edgePixels = 0, farOff = 0, interior = 0;
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x) {
      // Uniform means that our render has one colour across the 3 x 3 neighbourhood. Border pixels
      // lack a full neighbourhood and count as edges.
      bool uniform = x > 0 && y > 0 && x < kSize - 1 && y < kSize - 1;
      for (int32_t dy = -1; uniform && dy <= 1; ++dy)
        for (int32_t dx = -1; uniform && dx <= 1; ++dx)
          for (int32_t c = 0; c < 3; ++c) uniform = uniform && ours(x + dx, y + dy, c) == ours(x, y, c);
      int32_t diff = 0;
      for (int32_t c = 0; c < 3; ++c)
        diff = std::max(diff, std::abs(ours(x, y, c) - reference[(y * kSize + x) * 3 + c]));
      if (uniform) {
        ++interior;
        EXPECT_EQ(diff, 0) << "interior pixel " << x << "," << y;
      } else {
        ++edgePixels;
        farOff += diff > 8;
        if (diff > 8 && std::getenv("RASTER_DIFF")) std::printf("%d,%d:%d ", x, y, diff);
      }
    }
  // Guards against a pass in which hardly any pixels were held to an exact match.
  EXPECT_GT(interior, kSize * kSize / 2);
  // Allows one edge pixel in ten: with 500 edge pixels, up to 50 may be far off.
  EXPECT_LE(farOff * 10, edgePixels) << farOff << " of " << edgePixels
                                     << " edge pixels differ by more than 8";
}

}  // namespace
