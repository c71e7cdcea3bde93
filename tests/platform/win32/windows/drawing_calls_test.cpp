// The painting, drawing, text, region and system-colour calls of the Windows side against the real
// GDI (Wine's: with its null graphics driver, memory device contexts draw into DIB sections, whose
// pixels the tests read back).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/system_info.h"
#include "platform/win32/system_parameters.h"
#include "platform/win32/window_system.h"

namespace {

// A top-down 32-bit DIB section selected into a memory device context.
class Canvas {
 public:
  // The handles are null until each step succeeds, and a failed step leaves the later ones null,
  // so a test asks Ready() before it draws.
  Canvas(int width, int height) : m_Width(width), m_Height(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height puts row 0 first in memory, which At() relies on when it multiplies y by
    // the width. With a positive height the rows would read upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so a row is exactly width * 4 bytes.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_Dc = CreateCompatibleDC(nullptr);
    m_Bitmap = CreateDIBSection(m_Dc, &info, DIB_RGB_COLORS, &m_Bits, nullptr, 0);
    // SelectObject hands back the bitmap the context held before, which the destructor needs to
    // undo the selection.
    if (m_Dc && m_Bitmap) m_Previous = SelectObject(m_Dc, m_Bitmap);
  }
  ~Canvas() {
    // The order matters: a bitmap can't be deleted while a context has it selected, so the old one
    // goes back first, then the section is deleted, then the context.
    if (m_Previous) SelectObject(m_Dc, m_Previous);
    if (m_Bitmap) DeleteObject(m_Bitmap);
    if (m_Dc) DeleteDC(m_Dc);
  }
  bool Ready() const { return m_Dc && m_Bitmap && m_Bits && m_Previous; }
  HDC Dc() const { return m_Dc; }
  // The pixel as a COLORREF (the section holds blue, green, red, unused).
  COLORREF At(int x, int y) const {
    // On a canvas 8 wide, At(2, 3) reads at byte (3 * 8 + 2) * 4 = 104. The coordinates aren't
    // checked, so callers must stay inside the canvas.
    const auto* pixel = static_cast<const BYTE*>(m_Bits) + (static_cast<size_t>(y) * m_Width + x) * 4;
    return RGB(pixel[2], pixel[1], pixel[0]);
  }
  // Painting goes through the same context as the tests' own drawing. The brush is needed only for
  // the one call and is deleted here, so callers have nothing to release.
  void Fill(COLORREF color) {
    const RECT all = {0, 0, m_Width, m_Height};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(m_Dc, &all, brush);
    DeleteObject(brush);
  }
  // How many pixels of the rectangle have the colour.
  int Count(const RECT& area, COLORREF color) const {
    // Right and bottom are left out, as in GDI's own rectangles: {0, 0, 8, 8} covers 64 pixels,
    // and an empty rectangle counts 0. The area must lie inside the canvas, because At() reads
    // without a check.
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) count += At(x, y) == color;
    return count;
  }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

 private:
  int m_Width;
  int m_Height;
  HDC m_Dc = nullptr;
  HBITMAP m_Bitmap = nullptr;
  // The memory belongs to the DIB section and goes with m_Bitmap, so it is never freed by itself.
  void* m_Bits = nullptr;
  HGDIOBJ m_Previous = nullptr;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The box starts at -1 so that a call that leaves it unwritten can be told from an empty region,
// whose box is all zeros.
RECT BoxOf(HRGN region) {
  RECT box = {-1, -1, -1, -1};
  GetRgnBox(region, &box);
  return box;
}

// RECT has no comparison of its own. Checking edge by edge also makes a failure name the edge that
// is off.
void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

// Equal edges pass, so a rectangle is within itself. Calling it twice with the roles swapped pins
// a box between two bounds.
void ExpectWithin(const RECT& inner, const RECT& outer) {
  EXPECT_GE(inner.left, outer.left);
  EXPECT_GE(inner.top, outer.top);
  EXPECT_LE(inner.right, outer.right);
  EXPECT_LE(inner.bottom, outer.bottom);
}

TEST(WindowsDrawingCalls, FillRectPaintsTheBrushColourOverTheRectangleOnly) {
  Canvas canvas(8, 8);
  ASSERT_TRUE(canvas.Ready());
  const COLORREF colour = RGB(10, 20, 30);
  HBRUSH brush = CreateSolidBrush(colour);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
  // Moved by 2, 2 this becomes {2, 2, 6, 5}, so 4 * 3 = 12 pixels should take the colour.
  RECT area = {0, 0, 4, 3};
  EXPECT_TRUE(OffsetRect(&area, 2, 2));
  EXPECT_TRUE(FillRect(canvas.Dc(), &area, brush));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The right and bottom edges, 6 and 5, are outside. Pixels outside must still be black,
      // which counts on the new section's bits starting at zero.
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
      EXPECT_EQ(canvas.At(x, y), inside ? colour : kBlack) << x << "," << y;
    }
  // The brush is the real GDI's object: DeleteObject ends it there.
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(GetObjectType(brush), 0u);

  HPEN pen = CreatePen(PS_SOLID, 2, colour);
  ASSERT_NE(pen, nullptr);
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  LOGPEN logPen = {};
  // For a pen GetObjectW answers the number of bytes it stored, so the whole record must have been
  // filled.
  EXPECT_EQ(GetObjectW(pen, sizeof logPen, &logPen), static_cast<int>(sizeof logPen));
  // The width of a LOGPEN is a POINT of which only x is used.
  EXPECT_EQ(logPen.lopnWidth.x, 2);
  EXPECT_EQ(logPen.lopnColor, colour);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), 0u);

  // Without an icon there is nothing to draw, and the call must say so by failing.
  EXPECT_FALSE(DrawIconEx(canvas.Dc(), 0, 0, nullptr, 4, 4, 0, nullptr, DI_NORMAL));
}

TEST(WindowsDrawingCalls, FrameRgnPaintsOnlyTheRegionsBorder) {
  Canvas canvas(10, 10);
  ASSERT_TRUE(canvas.Ready());
  // A new canvas is black like the frame's brush, so it is made white first; otherwise the frame
  // could not be seen.
  canvas.Fill(kWhite);
  HRGN region = CreateRectRgn(1, 1, 9, 9);
  ASSERT_NE(region, nullptr);
  // The brush is a stock object and is not deleted, unlike the region, which the test made.
  EXPECT_TRUE(FrameRgn(canvas.Dc(), region, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2, 2));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inRegion = x >= 1 && x < 9 && y >= 1 && y < 9;
      // The region spans 1 to 9, and a frame 2 thick on each side leaves 3 to 7. That is 64 - 16 =
      // 48 black pixels.
      const bool inInterior = x >= 3 && x < 7 && y >= 3 && y < 7;
      EXPECT_EQ(canvas.At(x, y), inRegion && !inInterior ? kBlack : kWhite) << x << "," << y;
    }
  EXPECT_TRUE(DeleteObject(region));
}

TEST(WindowsDrawingCalls, CombineRgnAnswersTheKindAndBoxOfEachCombination) {
  // Each row gives two rectangles, the mode that joins them, and the kind and bounding box
  // expected of the result.
  struct Case {
    RECT a;
    RECT b;
    int mode;
    int kind;
    RECT box;
  };
  // Two overlapping squares joined by RGN_OR don't form one rectangle, hence COMPLEXREGION.
  // Squares that share the edge x = 10 merge into {0, 0, 20, 10}, hence SIMPLEREGION. RGN_COPY
  // takes the first region and ignores the second, and squares that don't meet give an empty
  // RGN_AND with a zero box.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_OR, COMPLEXREGION, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_AND, SIMPLEREGION, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, RGN_OR, SIMPLEREGION, {0, 0, 20, 10}},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, RGN_AND, NULLREGION, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HRGN a = CreateRectRgn(c.a.left, c.a.top, c.a.right, c.a.bottom);
    HRGN b = CreateRectRgn(c.b.left, c.b.top, c.b.right, c.b.bottom);
    // CombineRgn replaces the contents of an existing region and doesn't make one, so the target
    // must be created first, here empty.
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    ASSERT_TRUE(a && b && result);
    EXPECT_EQ(CombineRgn(result, a, b, c.mode), c.kind);
    EXPECT_EQ(GetRgnBox(result, nullptr), 0) << "a box is needed";
    RECT box = {};
    EXPECT_EQ(GetRgnBox(result, &box), c.kind);
    ExpectRect(box, c.box);
    // The result holds its own copy of the shape, so all three regions are still the test's to
    // delete.
    for (HRGN region : {a, b, result}) EXPECT_TRUE(DeleteObject(region));
  }
}

TEST(WindowsDrawingCalls, ShapedRegionsAreComplexWithinTheirBounds) {
  // The hint's balloon: a rounded body with a pointer below it.
  HRGN body = CreateRoundRectRgn(0, 0, 60, 40, 12, 10);
  ASSERT_NE(body, nullptr);
  // The box is taken now because the body is overwritten by the combination below.
  const RECT bodyBox = BoxOf(body);
  // Rounded corners may leave out the last column and row.
  ExpectWithin(bodyBox, {0, 0, 60, 40});
  // Together with the check above, this lets the right edge be 59 or 60 and the bottom 39 or 40.
  ExpectWithin({0, 0, 59, 39}, bodyBox);
  // The triangle's lowest corner is at y = 55, below the body's bottom of 40, so the joined shape
  // must reach further down than the body alone.
  const POINT pointer[3] = {{48, 30}, {23, 15}, {48, 55}};
  HRGN tip = CreatePolygonRgn(pointer, 3, ALTERNATE);
  ASSERT_NE(tip, nullptr);
  const RECT tipBox = BoxOf(tip);
  ExpectWithin(tipBox, {23, 15, 48, 55});
  EXPECT_GT(tipBox.bottom, bodyBox.bottom);
  // The target may also be one of the sources; the body then holds the union, and the tip is
  // unchanged.
  EXPECT_EQ(CombineRgn(body, body, tip, RGN_OR), COMPLEXREGION);
  const RECT both = BoxOf(body);
  EXPECT_EQ(both.left, 0);
  EXPECT_EQ(both.bottom, tipBox.bottom);
  EXPECT_TRUE(DeleteObject(tip));
  EXPECT_TRUE(DeleteObject(body));
  // One point makes no polygon, and neither does a missing list of points; both answer null, so
  // there is nothing to delete.
  EXPECT_EQ(CreatePolygonRgn(pointer, 1, ALTERNATE), nullptr);
  EXPECT_EQ(CreatePolygonRgn(nullptr, 3, ALTERNATE), nullptr);
}

TEST(WindowsDrawingCalls, SystemFontHasMetricsAndMeasuresTextAsDrawTextDoes) {
  Canvas canvas(8, 8);
  ASSERT_TRUE(canvas.Ready());
  SelectObject(canvas.Dc(), GetStockObject(SYSTEM_FONT));
  TEXTMETRICW metrics = {};
  ASSERT_TRUE(GetTextMetricsW(canvas.Dc(), &metrics));
  EXPECT_GT(metrics.tmHeight, 0);
  EXPECT_GT(metrics.tmAveCharWidth, 0);
  EXPECT_GE(metrics.tmMaxCharWidth, metrics.tmAveCharWidth);
  // The height is the part above the baseline plus the part below it; the measuring checks further
  // down compare text heights with it.
  EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
  EXPECT_LT(metrics.tmFirstChar, metrics.tmLastChar);

  SIZE extent = {};
  ASSERT_TRUE(GetTextExtentPoint32W(canvas.Dc(), u"Hello", 5, &extent));
  EXPECT_GT(extent.cx, 0);
  EXPECT_EQ(extent.cy, metrics.tmHeight);
  SIZE longer = {};
  ASSERT_TRUE(GetTextExtentPoint32W(canvas.Dc(), u"Hello, world", 12, &longer));
  EXPECT_GT(longer.cx, extent.cx);

  // DT_CALCRECT measures without drawing; '&' is a mnemonic unless DT_NOPREFIX; -1 is a
  // terminated text.
  struct Case {
    const char16_t* text;
    int count;
    UINT format;
  };
  // All three rows must measure as wide as the plain "Hello": with a count, with a terminator, and
  // with an '&' that marks the H and takes no width itself.
  const Case cases[] = {
      {u"Hello", 5, DT_SINGLELINE | DT_NOPREFIX},
      {u"Hello", -1, DT_SINGLELINE | DT_NOPREFIX},
      {u"&Hello", -1, DT_SINGLELINE},
  };
  for (const Case& c : cases) {
    RECT rect = {0, 0, 0, 0};
    // The rectangle starts at 0, 0, so its right and bottom edges are the measured width and
    // height. For a single line the call's own answer is that height too.
    EXPECT_EQ(DrawTextW(canvas.Dc(), c.text, c.count, &rect, c.format | DT_CALCRECT), metrics.tmHeight);
    EXPECT_EQ(rect.right, extent.cx);
    EXPECT_EQ(rect.bottom, metrics.tmHeight);
  }
  // The canvas was black from the start and text is drawn on white by default, so any drawing
  // would lower the count from 8 * 8 = 64.
  EXPECT_EQ(canvas.Count({0, 0, 8, 8}, kBlack), 64) << "DT_CALCRECT drew";
}

TEST(WindowsDrawingCalls, TextOutPaintsTextColourOnTheBackgroundModesChoice) {
  Canvas canvas(80, 40);
  ASSERT_TRUE(canvas.Ready());
  HDC dc = canvas.Dc();
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SIZE extent = {};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Hi", 2, &extent));
  // The text starts at 5, 5 on a canvas of 80 by 40. These limits keep its cell inside, below 75
  // and 35, so that Count() doesn't read past the pixels.
  ASSERT_LT(extent.cx, 70);
  ASSERT_LT(extent.cy, 30);
  const COLORREF red = RGB(255, 0, 0);
  const COLORREF blue = RGB(0, 0, 255);
  // The calls answer what was set before: a new DC's black text on white, opaque.
  EXPECT_EQ(SetTextColor(dc, red), kBlack);
  EXPECT_EQ(SetBkColor(dc, blue), kWhite);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), OPAQUE);

  // White is neither the text's nor the background's colour, so a pixel that is still white was
  // not drawn on.
  canvas.Fill(kWhite);
  ASSERT_TRUE(TextOutW(dc, 5, 5, u"Hi", 2));
  const RECT cell = {5, 5, 5 + extent.cx, 5 + extent.cy};
  const int cellPixels = extent.cx * extent.cy;
  const int redPixels = canvas.Count(cell, red);
  const int bluePixels = canvas.Count(cell, blue);
  EXPECT_GT(redPixels, 0);
  EXPECT_GT(bluePixels, 0);
  // Of the 80 * 40 = 3200 pixels, all but the cell's must still be white. One missed pixel inside
  // the cell or one painted outside it breaks the equality.
  EXPECT_EQ(canvas.Count({0, 0, canvas.Width(), canvas.Height()}, kWhite),
            canvas.Width() * canvas.Height() - cellPixels)
      << "the opaque background covers exactly the text's cell";

  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  canvas.Fill(kWhite);
  ASSERT_TRUE(TextOutW(dc, 5, 5, u"Hi", 2));
  EXPECT_EQ(canvas.Count(cell, blue), 0);
  EXPECT_GT(canvas.Count(cell, kWhite), 0) << "the background between the strokes stays";
  // The background mode changes only what lies between the strokes, so the same text must give as
  // many red pixels as before.
  EXPECT_EQ(canvas.Count(cell, red), redPixels);
  // Taking the cell's white pixels from the total leaves those outside it, and that number must be
  // the full area outside.
  EXPECT_EQ(canvas.Count({0, 0, canvas.Width(), canvas.Height()}, kWhite) - canvas.Count(cell, kWhite),
            canvas.Width() * canvas.Height() - cellPixels)
      << "nothing is drawn outside the text's cell";
}

TEST(WindowsDrawingCalls, SystemColourBrushesHaveTheSystemColours) {
  const int indexes[] = {COLOR_SCROLLBAR,  COLOR_BACKGROUND, COLOR_MENU,       COLOR_WINDOW,
                         COLOR_WINDOWTEXT, COLOR_HIGHLIGHT,  COLOR_BTNFACE,    COLOR_BTNSHADOW,
                         COLOR_GRAYTEXT,   COLOR_BTNTEXT,    COLOR_3DDKSHADOW, COLOR_INFOTEXT,
                         COLOR_INFOBK,     COLOR_HOTLIGHT,   COLOR_MENUBAR};
  for (int index : indexes) {
    SCOPED_TRACE(index);
    // These brushes belong to the system, so the test never deletes them.
    HBRUSH brush = GetSysColorBrush(index);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(GetSysColorBrush(index), brush) << "one stock brush a colour";
    LOGBRUSH logBrush = {};
    ASSERT_EQ(GetObjectW(brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
    EXPECT_EQ(logBrush.lbStyle, BS_SOLID);
    EXPECT_EQ(logBrush.lbColor, GetSysColor(index));
  }
  EXPECT_NE(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  // An index that names no system colour gives no brush.
  EXPECT_EQ(GetSysColorBrush(200), nullptr);
}

TEST(WindowsDrawingCalls, SystemMetricsAgreeWithTheScreensDeviceContext) {
  // A null window asks for the context of the whole screen. It is borrowed, so it goes back
  // through ReleaseDC and is not deleted.
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), GetDeviceCaps(screen, HORZRES));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), GetDeviceCaps(screen, VERTRES));
  ReleaseDC(nullptr, screen);
  for (int index : {SM_CXVSCROLL, SM_CYHSCROLL, SM_CYCAPTION, SM_CXBORDER, SM_CXEDGE, SM_CXICON, SM_CYICON})
    EXPECT_GT(GetSystemMetrics(index), 0) << index;
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  // An unknown index answers 0, which is why the metrics above are checked to be greater than 0.
  EXPECT_EQ(GetSystemMetrics(9999), 0);
}

TEST(WindowsDrawingCalls, BeginPaintGivesTheInvalidatedRectangleOnceAndWindowRegionsCopyOut) {
  // No message loop runs here; the test calls BeginPaint and EndPaint itself in place of a window
  // procedure.
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  PAINTSTRUCT paint = {};
  // Showing it invalidated the whole window; that first paint validates it.
  ASSERT_NE(BeginPaint(window, &paint), nullptr);
  EXPECT_TRUE(EndPaint(window, &paint));

  const RECT dirty = {10, 5, 30, 25};
  EXPECT_TRUE(InvalidateRect(window, &dirty, TRUE));
  // The record is cleared before each use, so that values left from the last paint can't pass for
  // new ones.
  paint = {};
  HDC dc = BeginPaint(window, &paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(paint.hdc, dc);
  ExpectRect(paint.rcPaint, dirty);
  EXPECT_TRUE(EndPaint(window, &paint));
  paint = {};
  // The EndPaint before this validated the rectangle, so a paint without a new InvalidateRect must
  // get an empty one.
  ASSERT_NE(BeginPaint(window, &paint), nullptr);
  EXPECT_TRUE(paint.rcPaint.right <= paint.rcPaint.left || paint.rcPaint.bottom <= paint.rcPaint.top)
      << "nothing is left to paint";
  EXPECT_TRUE(EndPaint(window, &paint));

  // GetWindowRgn copies into a region that exists already, so an empty one is made to receive it.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(window, copy), 0) << "no region yet";
  HRGN shape = CreateRoundRectRgn(0, 0, 100, 60, 12, 10);
  // The box is read while the region is still the test's own.
  const RECT shapeBox = BoxOf(shape);
  // The window owns the region from here on.
  EXPECT_NE(SetWindowRgn(window, shape, TRUE), 0);
  EXPECT_EQ(GetWindowRgn(window, copy), COMPLEXREGION);
  ExpectRect(BoxOf(copy), shapeBox);
  // A null region takes the shape off the window again, after which GetWindowRgn answers 0 as it
  // did at first.
  EXPECT_NE(SetWindowRgn(window, nullptr, FALSE), 0);
  EXPECT_EQ(GetWindowRgn(window, copy), 0);
  EXPECT_TRUE(DeleteObject(copy));
  EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
