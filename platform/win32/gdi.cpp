/*
 * Keeps a process-wide table of device contexts, fonts, brushes, pens, regions and bitmaps, and
 * answers GDI calls from those records; painting calls only check their arguments and draw
 * nothing. A handle is the address of its record and is looked up in the table before it is used,
 * so an unknown handle makes a call fail. The table, font figures and screen figures share one
 * mutex, held for the look-up but not while the record is used afterwards, so callers must not
 * delete an object that another thread is using. Text is measured with one average character
 * width, scaled from the font figures to the selected font's height.
 */
#include "platform/win32/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/utf16.h"

// Every GDI handle points at one of these; the kind tells which record follows.
struct GdiObject {
  DWORD kind = 0;
  bool stock = false;
  // The table owns records through pointers to this base, so the destructor must be virtual for a
  // bitmap's pixels to be freed with it.
  virtual ~GdiObject() = default;
};

struct HFONT__ : GdiObject {
  LOGFONTW logFont = {};
};
struct HBRUSH__ : GdiObject {
  LOGBRUSH logBrush = {};
};
struct HPEN__ : GdiObject {
  LOGPEN logPen = {};
};
// A region is kept only as its bounding box. When rectangle is false, the real shape is some part
// of the box that is not recorded.
struct HRGN__ : GdiObject {
  RECT box = {};
  bool rectangle = true;  // one rectangle, or empty
};
struct HDC__ : GdiObject {
  HWND window = nullptr;
  // Null in font, brush or pen means nothing has been selected yet; readers put the matching stock
  // object in its place.
  HGDIOBJ font = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
};
// Not a GdiObject: icons and cursors live in their own map in SharedIcon, so the object table does
// not know them.
struct HICON__ {
  int id;
};
struct HBITMAP__ : GdiObject {
  // dsBm.bmBits points into pixels, so that vector must not be resized once the bitmap has been
  // made.
  DIBSECTION section = {};
  std::vector<uint8_t> pixels;
};

namespace {

// The lock guards every field here. It is not recursive, so code that holds it must not call Find,
// Register or anything built on them.
struct GdiState {
  std::mutex lock;
  std::unordered_map<void*, std::unique_ptr<GdiObject>> objects;
  KtwFontFigures figures;
  int dpi = 96;
  int screenWidth = 1920;
  int screenHeight = 1080;
};

// Allocated once and never destroyed, so handles still resolve while other static objects are
// being torn down at exit.
GdiState& State() {
  static auto* state = new GdiState;
  return *state;
}

// Gives the table ownership and returns the plain pointer as the handle. The pointer is taken
// before the move empties the unique_ptr, and the kind is set before other threads can find the
// record.
template <typename T>
T* Register(std::unique_ptr<T> object, DWORD kind) {
  object->kind = kind;
  T* raw = object.get();
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.objects.emplace(raw, std::move(object));
  return raw;
}

// The returned pointer outlives the lock and stays valid only until DeleteObject, ReleaseDC or
// DeleteDC erases the record.
GdiObject* Find(void* handle) {
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto it = state.objects.find(handle);
  return it == state.objects.end() ? nullptr : it->second.get();
}

// The kind test is what makes the static_cast valid, so the caller must pass the kind that T is
// registered under. A handle of another kind gives null, just like an unknown one.
template <typename T>
T* FindAs(void* handle, DWORD kind) {
  GdiObject* object = Find(handle);
  return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}

HDC__* FindDC(HDC dc) {
  GdiObject* object = Find(dc);
  return object && (object->kind == OBJ_DC || object->kind == OBJ_MEMDC) ? static_cast<HDC__*>(object)
                                                                         : nullptr;
}

HFONT MakeFont(const LOGFONTW& logFont, bool stock) {
  auto font = std::make_unique<HFONT__>();
  font->logFont = logFont;
  font->stock = stock;
  return Register(std::move(font), OBJ_FONT);
}

HBRUSH MakeBrush(UINT style, COLORREF color, bool stock) {
  auto brush = std::make_unique<HBRUSH__>();
  brush->logBrush.lbStyle = style;
  brush->logBrush.lbColor = color;
  brush->stock = stock;
  return Register(std::move(brush), OBJ_BRUSH);
}

HPEN MakePen(int style, int width, COLORREF color, bool stock) {
  auto pen = std::make_unique<HPEN__>();
  pen->logPen.lopnStyle = static_cast<UINT>(style);
  pen->logPen.lopnWidth.x = width;
  pen->logPen.lopnColor = color;
  pen->stock = stock;
  return Register(std::move(pen), OBJ_PEN);
}

LOGFONTW DefaultGuiLogFont() {
  LOGFONTW lf = {};
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = 1;  // DEFAULT_CHARSET
  KtwCopyWide(lf.lfFaceName, LF_FACESIZE, u"MS Shell Dlg");
  return lf;
}

// The first call builds the table through Register, which takes the state lock, so this must not
// be called with that lock held.
HGDIOBJ StockObject(int index) {
  // Made once, never deleted: stock objects outlive every caller.
  static HGDIOBJ* table = [] {
    // The parentheses zero the array: an index within range that is not filled below yields null.
    auto* objects = new HGDIOBJ[18]();
    objects[WHITE_BRUSH] = MakeBrush(BS_SOLID, 0xFFFFFF, true);
    objects[LTGRAY_BRUSH] = MakeBrush(BS_SOLID, 0xC0C0C0, true);
    objects[GRAY_BRUSH] = MakeBrush(BS_SOLID, 0x808080, true);
    objects[DKGRAY_BRUSH] = MakeBrush(BS_SOLID, 0x404040, true);
    objects[BLACK_BRUSH] = MakeBrush(BS_SOLID, 0x000000, true);
    objects[NULL_BRUSH] = MakeBrush(BS_NULL, 0, true);
    objects[WHITE_PEN] = MakePen(PS_SOLID, 1, 0xFFFFFF, true);
    objects[BLACK_PEN] = MakePen(PS_SOLID, 1, 0x000000, true);
    objects[NULL_PEN] = MakePen(5, 1, 0, true);
    LOGFONTW system = DefaultGuiLogFont();
    system.lfHeight = 16;
    system.lfWeight = FW_BOLD;
    KtwCopyWide(system.lfFaceName, LF_FACESIZE, u"System");
    objects[SYSTEM_FONT] = MakeFont(system, true);
    objects[DEFAULT_GUI_FONT] = MakeFont(DefaultGuiLogFont(), true);
    return objects;
  }();
  if (index < 0 || index >= 18) return nullptr;
  return table[index];
}

struct FontMetrics {
  LONG averageWidth;
  LONG lineHeight;
  LONG emHeight;
};

FontMetrics MetricsOf(HGDIOBJ font) {
  KtwFontFigures figures = KtwGetFontFigures();
  LOGFONTW lf = DefaultGuiLogFont();
  if (auto* record = FindAs<HFONT__>(font, OBJ_FONT)) lf = record->logFont;
  LONG em = figures.emHeight;
  if (lf.lfHeight < 0)
    em = -lf.lfHeight;
  else if (lf.lfHeight > 0)
    em = std::max<LONG>(1, MulDiv(lf.lfHeight, figures.emHeight, figures.lineHeight));
  FontMetrics metrics;
  metrics.emHeight = em;
  // An explicit width wins over the scaled one. The lower bound of 1 matters because DrawTextW
  // divides by this value.
  metrics.averageWidth =
      lf.lfWidth > 0 ? lf.lfWidth : std::max<LONG>(1, MulDiv(em, figures.averageWidth, figures.emHeight));
  metrics.lineHeight = std::max<LONG>(1, MulDiv(em, figures.lineHeight, figures.emHeight));
  return metrics;
}

HGDIOBJ FontOf(HDC dc) {
  HDC__* record = FindDC(dc);
  return record && record->font ? record->font : StockObject(DEFAULT_GUI_FONT);
}

// The text as shown: "&&" is one '&', any other '&' only marks the next character.
std::u16string Visible(std::u16string_view text, bool prefixes) {
  if (!prefixes) return std::u16string(text);
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // A doubled mark is consumed as a pair, so its second half is not taken for a new marker:
      // "A&&B" becomes "A&B" and "&File" becomes "File". A single '&' at the very end just
      // disappears.
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// A negative count means the text is zero-terminated. Null text has length 0 whatever the count
// says, which lets DrawTextW put an empty string in its place.
size_t TextLength(LPCWSTR text, int count) {
  if (!text) return 0;
  return count < 0 ? KtwWideLength(text) : static_cast<size_t>(count);
}

}  // namespace

// Computes number * numerator / denominator through a 64-bit product, rounding halves away from
// zero: MulDiv(-5, 1, 2) works on 5, gets (5 + 1) / 2 = 3 and returns -3. A zero denominator or a
// result beyond INT32_MAX in size returns -1, which can also be a genuine result.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const uint64_t magnitude = static_cast<uint64_t>(product < 0 ? -product : product);
  // Widened before the sign is changed, because the lowest int has no positive counterpart in 32
  // bits.
  const uint64_t divisor =
      static_cast<uint64_t>(denominator < 0 ? -static_cast<int64_t>(denominator) : denominator);
  // Adding half the divisor to the unsigned magnitude does the rounding; the sign is put back only
  // at the end, so both signs round alike.
  const uint64_t quotient = (magnitude + divisor / 2) / divisor;
  if (quotient > static_cast<uint64_t>(INT32_MAX)) return -1;
  return negative ? -static_cast<int>(quotient) : static_cast<int>(quotient);
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = {left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rect) {
  return SetRect(rect, 0, 0, 0, 0);
}

// Right and bottom are exclusive, so equal edges enclose nothing. Inverted rectangles and null
// count as empty too.
BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Negative amounts shrink the rectangle. Nothing stops the edges from crossing; the result then
// simply counts as empty in IsRectEmpty.
BOOL InflateRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

// An empty input is ignored, so its coordinates cannot stretch the result. Otherwise the result is
// the bounding box: {0,0,10,10} with {20,0,30,5} gives {0,0,30,10}, gap included. The new value is
// complete before it is stored, so out may be one of the inputs.
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
  }
  if (IsRectEmpty(out)) {
    SetRectEmpty(out);
    return FALSE;
  }
  return TRUE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  *out = {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
          std::min(a->bottom, b->bottom)};
  // Rectangles that do not meet leave crossed edges: {0,0,10,10} with {20,0,30,10} gives left 20
  // and right 10. These are reset to zeros and reported as FALSE.
  if (IsRectEmpty(out)) {
    SetRectEmpty(out);
    return FALSE;
  }
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

DWORD GetObjectType(HGDIOBJ object) {
  GdiObject* record = Find(object);
  return record ? record->kind : 0;
}

// Returns the number of bytes copied, or with a null buffer the number needed. A buffer that is
// too short receives just the leading bytes of the record; device contexts and regions give 0.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  GdiObject* record = Find(object);
  if (!record) return 0;
  const void* source = nullptr;
  int length = 0;
  switch (record->kind) {
    case OBJ_FONT:
      source = &static_cast<HFONT__*>(record)->logFont;
      length = sizeof(LOGFONTW);
      break;
    case OBJ_BRUSH:
      source = &static_cast<HBRUSH__*>(record)->logBrush;
      length = sizeof(LOGBRUSH);
      break;
    case OBJ_PEN:
      source = &static_cast<HPEN__*>(record)->logPen;
      length = sizeof(LOGPEN);
      break;
    case OBJ_BITMAP:
      source = &static_cast<HBITMAP__*>(record)->section;
      // The caller's size picks the structure. BITMAP is the first member of DIBSECTION, so the
      // same source address serves both, and a measuring call with size 0 is told the size of
      // BITMAP.
      length = size >= static_cast<int>(sizeof(DIBSECTION)) ? sizeof(DIBSECTION) : sizeof(BITMAP);
      break;
    default:
      return 0;
  }
  if (!buffer) return length;
  const int copied = std::min(size, length);
  // A negative size must stop here, as the cast to size_t below would turn it into a huge length.
  if (copied <= 0) return 0;
  std::memcpy(buffer, source, static_cast<size_t>(copied));
  return copied;
}

// Look-up and erase happen under one lock, so two threads cannot both erase the same record.
// Device contexts are refused, since ReleaseDC and DeleteDC end those.
BOOL DeleteObject(HGDIOBJ object) {
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto it = state.objects.find(object);
  if (it == state.objects.end() || it->second->kind == OBJ_DC || it->second->kind == OBJ_MEMDC) return FALSE;
  // Deleting a stock object reports success but keeps the record, because the stock table goes on
  // handing out that handle.
  if (!it->second->stock) state.objects.erase(it);
  return TRUE;
}

// Makes a zero-filled bitmap of uncompressed 24 or 32 bit pixels and gives the caller a pointer
// straight into it. The bitmap owns that memory, so the pointer dies with DeleteObject.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  // Cleared before the checks, so a failed call does not leave the caller with an old pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  // A negative height marks rows stored from the top down; only its size counts for the memory. It
  // is widened first so that the lowest value can be negated.
  const int64_t height = header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB || header.biWidth <= 0 ||
      height == 0 || (header.biBitCount != 24 && header.biBitCount != 32))
    return nullptr;
  // Rows are padded to whole groups of 4 bytes: a width of 5 at 24 bits is 120 bits, (120 + 31) /
  // 32 = 4 groups, so 16 bytes.
  const int64_t stride = (int64_t(header.biWidth) * header.biBitCount + 31) / 32 * 4;
  if (stride * height > (int64_t(1) << 30)) return nullptr;
  auto bitmap = std::make_unique<HBITMAP__>();
  bitmap->pixels.assign(static_cast<size_t>(stride * height), 0);
  BITMAP& bm = bitmap->section.dsBm;
  bm.bmWidth = header.biWidth;
  bm.bmHeight = static_cast<LONG>(height);
  bm.bmWidthBytes = static_cast<LONG>(stride);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = header.biBitCount;
  bm.bmBits = bitmap->pixels.data();
  // The header copy keeps the signed height, and with it the row order, while bmHeight above is
  // always positive. The image size is the computed one, not the caller's.
  bitmap->section.dsBmih = header;
  bitmap->section.dsBmih.biSizeImage = static_cast<DWORD>(stride * height);
  if (bits) *bits = bm.bmBits;
  return Register(std::move(bitmap), OBJ_BITMAP);
}

HGDIOBJ GetStockObject(int index) {
  return StockObject(index);
}

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
  if (!logFont) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW copy = *logFont;
  // The name comes from the caller and may fill the whole array; a forced terminator keeps later
  // reads inside it.
  copy.lfFaceName[LF_FACESIZE - 1] = 0;
  return MakeFont(copy, false);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW lf = {};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) KtwCopyWide(lf.lfFaceName, LF_FACESIZE, faceName);
  return CreateFontIndirectW(&lf);
}

void KtwSetFontFigures(const KtwFontFigures& figures) {
  // Em and line height are divisors in MetricsOf, so a set with any value that is not positive is
  // dropped whole and the former figures stay.
  if (figures.emHeight <= 0 || figures.averageWidth <= 0 || figures.lineHeight <= 0) return;
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.figures = figures;
}

KtwFontFigures KtwGetFontFigures() {
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.figures;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return MakeBrush(BS_SOLID, color, false);
}

HPEN CreatePen(int style, int width, COLORREF color) {
  return MakePen(style, width, color, false);
}

namespace {

HRGN MakeRegion(const RECT& box, bool rectangle) {
  auto region = std::make_unique<HRGN__>();
  region->box = box;
  // All empty regions are stored as zeros, so GetRgnBox does not report leftover coordinates for
  // them.
  if (IsRectEmpty(&region->box)) SetRectEmpty(&region->box);
  region->rectangle = rectangle;
  return Register(std::move(region), OBJ_REGION);
}

// Emptiness is tested first, so an empty region is NULLREGION whatever its rectangle flag says.
int KindOf(const HRGN__& region) {
  if (IsRectEmpty(&region.box)) return NULLREGION;
  return region.rectangle ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// The corners may come in any order; sorting them keeps a swapped pair from looking empty.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return MakeRegion(
      {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)}, true);
}

// The size of the rounded corners is not kept. The region is its box, marked as not rectangular,
// so it reports COMPLEXREGION.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int, int) {
  return MakeRegion(
      {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)}, false);
}

// Only the bounding box of the points is kept, and the fill mode is ignored. Points on one
// horizontal or vertical line give a box without area, hence an empty region.
HRGN CreatePolygonRgn(const POINT* points, int count, int) {
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT box = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    box.left = std::min(box.left, points[i].x);
    box.top = std::min(box.top, points[i].y);
    box.right = std::max(box.right, points[i].x);
    box.bottom = std::max(box.bottom, points[i].y);
  }
  return MakeRegion(box, false);
}

// Combines bounding boxes, not exact shapes. The destination must already exist, and the second
// source is needed for every mode but RGN_COPY. The result is built in locals and stored last, so
// the destination may also be a source.
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  auto* out = FindAs<HRGN__>(destination, OBJ_REGION);
  auto* a = FindAs<HRGN__>(source1, OBJ_REGION);
  auto* b = FindAs<HRGN__>(source2, OBJ_REGION);
  if (!out || !a || (mode != RGN_COPY && !b)) return 0;
  RECT box = {};
  bool rectangle = false;
  switch (mode) {
    case RGN_COPY:
      box = a->box;
      rectangle = a->rectangle;
      break;
    case RGN_AND:
      IntersectRect(&box, &a->box, &b->box);
      // Two rectangles always overlap in a rectangle, so only then is the result exact.
      rectangle = a->rectangle && b->rectangle;
      break;
    case RGN_OR:
    case RGN_XOR:
      UnionRect(&box, &a->box, &b->box);
      // Joining with an empty region leaves the other one as it was, flag included. Two regions
      // that both have area are marked complex even if they would form one rectangle, as
      // {0,0,10,10} and {10,0,20,10} would.
      rectangle = IsRectEmpty(&a->box) ? b->rectangle : IsRectEmpty(&b->box) ? a->rectangle : false;
      break;
    case RGN_DIFF:
      box = a->box;  // the bounding box of a difference is at most the first region's
      rectangle = false;
      break;
    default:
      return 0;
  }
  out->box = box;
  out->rectangle = rectangle;
  return KindOf(*out);
}

int GetRgnBox(HRGN region, RECT* box) {
  auto* record = FindAs<HRGN__>(region, OBJ_REGION);
  if (!record || !box) return 0;
  *box = record->box;
  return KindOf(*record);
}

// Each call makes a new record, even for the same window, and ReleaseDC or DeleteDC must end it. A
// null window is accepted; any other must be a live one.
HDC GetDC(HWND window) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto dc = std::make_unique<HDC__>();
  dc->window = window;
  return Register(std::move(dc), OBJ_DC);
}

// Ends only contexts from GetDC; one from CreateCompatibleDC returns 0 here and needs DeleteDC.
// The window argument plays no part.
int ReleaseDC(HWND, HDC dc) {
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto it = state.objects.find(dc);
  if (it == state.objects.end() || it->second->kind != OBJ_DC) return 0;
  state.objects.erase(it);
  return 1;
}

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<HDC__>();
  return Register(std::move(dc), OBJ_MEMDC);
}

BOOL DeleteDC(HDC dc) {
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto it = state.objects.find(dc);
  if (it == state.objects.end() || (it->second->kind != OBJ_DC && it->second->kind != OBJ_MEMDC))
    return FALSE;
  state.objects.erase(it);
  return TRUE;
}

bool KtwIsDeviceContext(HDC dc) {
  return FindDC(dc) != nullptr;
}

HWND WindowFromDC(HDC dc) {
  HDC__* record = FindDC(dc);
  return record ? record->window : nullptr;
}

int GetDeviceCaps(HDC dc, int index) {
  // This check must come before the lock is taken, since the look-up locks the same mutex.
  if (!FindDC(dc)) return 0;
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return state.dpi;
    case HORZRES:
      return state.screenWidth;
    case VERTRES:
      return state.screenHeight;
    default:
      return 0;
  }
}

// Stores the handle in the context and returns the one it replaces. The first selection returns
// the stock default instead of null, so the usual pattern of selecting the old object back works.
// The context does not own what is selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  HDC__* record = FindDC(dc);
  GdiObject* selected = Find(object);
  if (!record || !selected) return nullptr;
  HGDIOBJ previous = nullptr;
  switch (selected->kind) {
    case OBJ_FONT:
      previous = record->font ? record->font : StockObject(DEFAULT_GUI_FONT);
      record->font = object;
      return previous;
    case OBJ_BRUSH:
      previous = record->brush ? record->brush : StockObject(WHITE_BRUSH);
      record->brush = object;
      return previous;
    case OBJ_PEN:
      previous = record->pen ? record->pen : StockObject(BLACK_PEN);
      record->pen = object;
      return previous;
    case OBJ_REGION:
      // A region is not remembered by the context; the return value is its kind as a number in
      // pointer form, not a handle.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(KindOf(*static_cast<HRGN__*>(selected))));
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  HDC__* record = FindDC(dc);
  if (!record) return nullptr;
  switch (kind) {
    case OBJ_FONT:
      return record->font ? record->font : StockObject(DEFAULT_GUI_FONT);
    case OBJ_BRUSH:
      return record->brush ? record->brush : StockObject(WHITE_BRUSH);
    case OBJ_PEN:
      return record->pen ? record->pen : StockObject(BLACK_PEN);
    default:
      return nullptr;
  }
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  HDC__* record = FindDC(dc);
  if (!record) return CLR_INVALID;
  // After the swap the parameter holds the former colour, which is what gets returned. SetBkColor
  // and SetBkMode work the same way.
  std::swap(record->textColor, color);
  return color;
}

COLORREF GetTextColor(HDC dc) {
  HDC__* record = FindDC(dc);
  return record ? record->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  HDC__* record = FindDC(dc);
  if (!record) return CLR_INVALID;
  std::swap(record->bkColor, color);
  return color;
}

COLORREF GetBkColor(HDC dc) {
  HDC__* record = FindDC(dc);
  return record ? record->bkColor : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  HDC__* record = FindDC(dc);
  if (!record || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  std::swap(record->bkMode, mode);
  return mode;
}

int GetBkMode(HDC dc) {
  HDC__* record = FindDC(dc);
  return record ? record->bkMode : 0;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  if (!FindDC(dc) || !metrics) return FALSE;
  HGDIOBJ font = FontOf(dc);
  const FontMetrics figures = MetricsOf(font);
  LOGFONTW lf = DefaultGuiLogFont();
  // If the font has been deleted since it was selected, nothing is copied and the defaults set
  // above remain, matching the fallback in MetricsOf.
  GetObjectW(font, sizeof lf, &lf);
  *metrics = {};
  metrics->tmHeight = figures.lineHeight;
  // About a fifth of the line lies below the baseline. Descent is taken as the remainder so that
  // both always add up to the height: 16 gives 13 and 3.
  metrics->tmAscent = figures.lineHeight - figures.lineHeight / 5;
  metrics->tmDescent = figures.lineHeight - metrics->tmAscent;
  metrics->tmInternalLeading = figures.lineHeight - figures.emHeight;
  metrics->tmAveCharWidth = figures.averageWidth;
  metrics->tmMaxCharWidth = figures.averageWidth;
  metrics->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  metrics->tmItalic = lf.lfItalic;
  metrics->tmUnderlined = lf.lfUnderline;
  metrics->tmStruckOut = lf.lfStrikeOut;
  metrics->tmCharSet = lf.lfCharSet;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFFFC;
  metrics->tmDefaultChar = 0x1F;
  metrics->tmBreakChar = 0x20;
  return TRUE;
}

// Each UTF-16 unit counts as one average width, so a surrogate pair counts twice. Line breaks and
// '&' get no special treatment, unlike in DrawTextW.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  if (!FindDC(dc) || !size || count < 0 || (count > 0 && !text)) return FALSE;
  const FontMetrics figures = MetricsOf(FontOf(dc));
  size->cx = count * figures.averageWidth;
  size->cy = figures.lineHeight;
  return TRUE;
}

// Splits the text into lines and returns their total height. The rectangle is changed only with
// DT_CALCRECT, which moves its right and bottom edges to fit the text.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (!FindDC(dc) || !rect) return 0;
  const FontMetrics figures = MetricsOf(FontOf(dc));
  const std::u16string shown =
      Visible(std::u16string_view(text ? text : u"", TextLength(text, count)), !(format & DT_NOPREFIX));
  std::vector<size_t> lines;  // character count of each line
  auto addLine = [&](std::u16string_view line) {
    if (!(format & DT_WORDBREAK)) {
      lines.push_back(line.size());
      return;
    }
    const LONG width = rect->right - rect->left;
    // The number of characters that fit, at least 1 so that the wrapping loop always advances,
    // even in an empty or inverted rectangle. A width of 50 with characters of 6 gives 8.
    const size_t fit = std::max<size_t>(1, width > 0 ? static_cast<size_t>(width / figures.averageWidth) : 1);
    while (line.size() > fit) {
      // The search starts at index fit itself, since a space there still leaves exactly fit
      // characters before it. With fit 8, "hello world foo" is cut at 5, then "world foo" at 5,
      // leaving "foo": lengths 5, 5 and 3.
      size_t cut = line.rfind(u' ', fit);
      // Without a space to break at, or with only a leading one, the word is cut in the middle; a
      // cut of 0 would never shorten the line.
      if (cut == std::u16string_view::npos || cut == 0) cut = fit;
      lines.push_back(cut);
      // The spaces at the break belong to neither line, so the next one starts with its first
      // visible character.
      line.remove_prefix(cut);
      while (!line.empty() && line.front() == u' ') line.remove_prefix(1);
    }
    lines.push_back(line.size());
  };
  // Line feeds become spaces of the same width, and word wrapping is not applied even if it was
  // asked for.
  if (format & DT_SINGLELINE) {
    std::u16string flat = shown;
    std::replace(flat.begin(), flat.end(), u'\n', u' ');
    lines.push_back(flat.size());
  } else {
    std::u16string_view rest = shown;
    for (;;) {
      const size_t end = rest.find(u'\n');
      std::u16string_view line = rest.substr(0, end);
      if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
      addLine(line);
      // Leaving the loop only after adding a line means empty text still counts as one line, and
      // "a\n" as two.
      if (end == std::u16string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  size_t widest = 0;
  for (size_t length : lines) widest = std::max(widest, length);
  const int height = static_cast<int>(lines.size()) * figures.lineHeight;
  if (format & DT_CALCRECT) {
    // The rectangle's width was already used for wrapping above, so it may be overwritten only
    // now. The right edge can move inwards as well as outwards.
    rect->right = rect->left + static_cast<LONG>(widest) * figures.averageWidth;
    rect->bottom = rect->top + height;
  }
  return height;
}

BOOL TextOutW(HDC dc, int, int, LPCWSTR text, int count) {
  return FindDC(dc) && count >= 0 && (count == 0 || text) ? TRUE : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  // A colour index plus one stands for that system colour's brush, as in window classes.
  const bool colourIndex = reinterpret_cast<UINT_PTR>(brush) <= 31;
  // A small index value is no handle in the table, so it must skip the brush look-up.
  return FindDC(dc) && rect && (colourIndex || FindAs<HBRUSH__>(brush, OBJ_BRUSH)) ? 1 : 0;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int, int) {
  return FindDC(dc) && FindAs<HRGN__>(region, OBJ_REGION) && FindAs<HBRUSH__>(brush, OBJ_BRUSH) ? TRUE
                                                                                                : FALSE;
}

BOOL PaintRgn(HDC dc, HRGN region) {
  return FindDC(dc) && FindAs<HRGN__>(region, OBJ_REGION) ? TRUE : FALSE;
}

BOOL Rectangle(HDC dc, int, int, int, int) {
  return FindDC(dc) ? TRUE : FALSE;
}

namespace {

HICON SharedIcon(UINT_PTR id, bool cursor) {
  // One record per system id, kept for the life of the process.
  static auto* icons = new std::unordered_map<UINT_PTR, HICON__*>;
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  // Resource ids stay below 0x10000, so that bit keeps cursors apart from icons with the same id:
  // 32512 is key 32512 as an icon and 98048 as a cursor.
  const UINT_PTR key = id | (cursor ? 0x10000 : 0);
  auto it = icons->find(key);
  if (it != icons->end()) return it->second;
  auto* icon = new HICON__{static_cast<int>(key)};
  icons->emplace(key, icon);
  return icon;
}

}  // namespace

// Only numbered system icons can be loaded, and only with a null instance; a name given as text
// fails with the resource error. Repeated calls for one id return the same handle.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  const UINT_PTR id = reinterpret_cast<UINT_PTR>(name);
  if (instance || !IS_INTRESOURCE(name) || id < 32512 || id > 32518) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return SharedIcon(id, false);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  const UINT_PTR id = reinterpret_cast<UINT_PTR>(name);
  if (instance || !IS_INTRESOURCE(name) || id < 32512 || id > 32651) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return SharedIcon(id, true);
}

// Frees nothing, because the record is shared by everyone who loaded that id.
BOOL DestroyIcon(HICON icon) {
  return icon ? TRUE : FALSE;
}

BOOL DrawIconEx(HDC dc, int, int, HICON icon, int, int, UINT, HBRUSH, UINT) {
  return FindDC(dc) && icon ? TRUE : FALSE;
}

void KtwSetScreenDpi(int dpi) {
  if (dpi <= 0) return;
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.dpi = dpi;
}

int KtwScreenDpi() {
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.dpi;
}

void KtwSetScreenSize(int width, int height) {
  // Both sizes must be positive or neither is stored, so the screen never ends up with one new and
  // one old dimension.
  if (width <= 0 || height <= 0) return;
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.screenWidth = width;
  state.screenHeight = height;
}

// Only the screen size follows KtwSetScreenSize. The other measures are fixed and do not scale
// with the DPI setting; an index not listed gives 0.
int KtwScreenMetric(int index) {
  GdiState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  switch (index) {
    case SM_CXSCREEN:
      return state.screenWidth;
    case SM_CYSCREEN:
      return state.screenHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    default:
      return 0;
  }
}
