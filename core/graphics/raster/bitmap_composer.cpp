/*
 * Blends source pixels into a destination bitmap line by line, through a scanline compositor that
 * is given a vector context when one fits. CQV_BitmapComposer is fed from outside: Setup stores
 * destination and clip, SetInfo checks the geometry, allocates buffers and picks the context, and
 * each ComposeScanline then blends one row or column. CompositeBitmapRect and CompositeMaskRect
 * handle a whole rectangle in one call and release their context at the end. The choosers map
 * formats, blend mode and compositor code to a context type, where 0 means that rows are composed
 * without one.
 */
#include "core/graphics/raster/bitmap_composer.h"

#include "core/graphics/blend.h"
#include "core/graphics/clip_region.h"
#include "core/graphics/dib.h"
#include "core/runtime/memory_manager.h"
#include "core/simd/simd_context.h"

namespace {

// A format keeps its bits per pixel in the low byte and its flags from bit 8 up, which is why the
// flag tests shift first.
int32_t Bpp(uint32_t format) {
  return int32_t(format & 0xFF);
}
bool FlagAlpha(uint32_t format) {
  return (format >> 8) & kDibFlagAlpha;
}
bool FlagCmyk(uint32_t format) {
  return (format >> 8) & kDibFlagCmyk;
}

constexpr int32_t kVectorMinWidth = 640;
constexpr uint32_t kInkRows = 0x800;

// Type ids of the context factory.
enum : int32_t {
  kArgb2Argb = 1,
  kCmyka2Mask = 2,
  kArgb2Mask = 3,
  kRgba2Mask = 4,
  kRgb2Mask = 5,
  kRgb2ArgbBlendNoClip = 6,
  kRgb2ArgbBlendClip = 7,
  kArgb2RgbNoBlend = 9,
  kRgb2ArgbNoBlendClip = 10,
  kArgb2RgbBlend = 11,
  kRgb2RgbBlendNoClip = 12,
  kRgb2RgbBlendClip = 13,
  kRgb2RgbNoBlendClip = 14,
  kArgb2ArgbTransform = 15,
  kArgb2RgbBlendTransform = 16,
  kArgb2RgbNoBlendTransform = 17,
  kArgb2Graya = 27,
  kArgb2Gray = 28,
  kRgb2Graya = 29,
  kRgb2Gray = 30,
  kCmyka2Graya = 31,
  kCmyka2Gray = 32,
  kBitMask2Graya = 33,
  kBitMask2Gray = 34,
  kBitMask2Mask = 35,
  kBitMask2Argb = 36,
  kBitMask2ArgbRgbByteOrder = 37,
  kBitMask2Rgb = 38,
  kBitMask2RgbRgbByteOrder = 39,
  kByteMask2Mask = 40,
  kByteMask2Graya = 41,
  kByteMask2Gray = 42,
  kByteMask2Argb = 43,
  kByteMask2Rgba = 44,
  kByteMask2ArgbRgbByteOrder = 45,
  kByteMask2Rgb = 46,
  kByteMask2RgbRgbByteOrder = 47,
  k1bppPal2Graya = 49,
  k1bppPal2Gray = 50,
  k1bppRgb2ArgbNoBlend = 51,
  k1bppRgb2ArgbNoBlendRgbByteOrder = 52,
  k1bppRgb2RgbaNoBlend = 53,
  k1bppRgb2RgbNoBlend = 54,
  k1bppRgb2RgbNoBlendRgbByteOrder = 55,
  k8bppPal2Graya = 56,
  k8bppPal2Gray = 57,
  k8bppRgb2ArgbNoBlend = 58,
  k8bppRgb2ArgbNoBlendRgbByteOrder = 59,
  k8bppRgb2RgbaNoBlend = 60,
  k8bppRgb2RgbNoBlend = 61,
  k8bppRgb2RgbNoBlendRgbByteOrder = 62,
};

// clang-format off
// By transparency index: codes 0-15, then 64-79 (a colour transform).
const int32_t kRgbTable[2][16] = {
    {kArgb2Argb, kRgb2ArgbBlendNoClip, kArgb2RgbBlend, kRgb2RgbBlendNoClip, kArgb2Argb, 0, kArgb2RgbNoBlend, 0,
     kArgb2Argb, kRgb2ArgbBlendClip, kArgb2RgbBlend, kRgb2RgbBlendClip, kArgb2Argb, kRgb2ArgbNoBlendClip,
     kArgb2RgbNoBlend, kRgb2RgbNoBlendClip},
    {kArgb2ArgbTransform, kRgb2ArgbBlendNoClip, kArgb2RgbBlendTransform, kRgb2RgbBlendNoClip, kArgb2ArgbTransform,
     0, kArgb2RgbNoBlendTransform, 0, kArgb2ArgbTransform, kRgb2ArgbBlendClip, kArgb2RgbBlendTransform,
     kRgb2RgbBlendClip, kArgb2ArgbTransform, kRgb2ArgbNoBlendClip, kArgb2RgbNoBlendTransform, kRgb2RgbNoBlendClip},
};
// The same classes for a destination in R, G, B order.
const int32_t kByteOrderTable[16] = {18, 19, 20, 21, 18, 0, 22, 0, 18, 23, 20, 24, 18, 25, 22, 26};
// CMYK sources, by code minus 16 (or 80), modulo 8.
const int32_t kCmykTable[8] = {kArgb2Argb, kRgb2ArgbBlendClip, kArgb2RgbBlend, kRgb2RgbBlendClip,
                               kArgb2Argb, kRgb2ArgbNoBlendClip, kArgb2RgbNoBlend, kRgb2RgbNoBlendClip};
// Palette sources onto colour destinations, by code.
const int32_t kPaletteTable[16] = {k8bppRgb2RgbNoBlend, 0, k8bppRgb2RgbaNoBlend, k8bppRgb2ArgbNoBlend, 0, 0, 0, 0,
                                   k1bppRgb2RgbNoBlend, 0, k1bppRgb2RgbaNoBlend, k1bppRgb2ArgbNoBlend, 0, 0, 0, 0};
// clang-format on

int32_t ChooseByteMaskContext(uint32_t destFormat, int32_t blendType, bool rgbByteOrder, bool clip) {
  // The pure mask goes first because it has 8 bits per pixel too and would otherwise be taken for
  // a gray destination.
  if (destFormat == kDib8bppMask) return kByteMask2Mask;
  if (Bpp(destFormat) == 8) return FlagAlpha(destFormat) ? kByteMask2Graya : kByteMask2Gray;
  if (rgbByteOrder) return destFormat == kDibArgb ? kByteMask2ArgbRgbByteOrder : kByteMask2RgbRgbByteOrder;
  if (destFormat == kDibArgb) return blendType == kBlendNormal && !clip ? 0 : kByteMask2Argb;
  if (destFormat == kDibRgb || destFormat == kDibRgb32) return kByteMask2Rgb;
  if (destFormat == kDibRgba) return kByteMask2Rgba;
  return 0;
}

// Both conditions must hold: a row of 639 pixels is composed without a context whatever the
// processor offers.
bool VectorRowsAllowed(int32_t width) {
  return width >= kVectorMinWidth && IsSimdLevelAtLeast(64);
}

CQVHAL_SIMDContext* CreateChosenContext(int32_t type, int32_t blendType, int32_t width, int32_t srcComponents,
                                        uint32_t destFormat, CCodec_IccTransform* transform) {
  if (type == 0) return nullptr;
  return CreateSIMDContext(type, blendType, width, srcComponents, Bpp(destFormat) / 8, transform);
}

// Takes the pointer by reference so that the caller's copy is null afterwards. The buffers are
// released before the delete, and a null context is accepted.
void ReleaseContext(CQVHAL_SIMDContext*& context) {
  if (!context) return;
  context->ReleaseBuffers();
  delete context;
  context = nullptr;
}

// The column is added in bytes, so the mask must have 8 bits per pixel. A missing row stays null;
// adding the column to it would give a pointer that passes the null tests made later.
const uint8_t* MaskRow(const CQV_DIBitmap* mask, int32_t row, int32_t column) {
  const uint8_t* line = mask->GetScanline(row);
  return line ? line + column : nullptr;
}

}  // namespace

// Decides in stages by source: byte mask, palette, CMYK, then RGB, and within each by destination.
// The order counts, since later stages rely on earlier ones having taken their formats.
// srcComponents starts as whole bytes per pixel (0 for 1-bit rows) and is set to 3 where the class
// is to see three-byte pixels.
int32_t ChooseComposerContext(const CQV_ContextQuery& q, int32_t* srcComponents) {
  const int32_t code = q.code;
  *srcComponents = Bpp(q.srcFormat) / 8;
  const uint32_t dest = q.destFormat;
  if (!q.bitmapRect && q.srcFormat == kDib8bppMask)
    return ChooseByteMaskContext(dest, q.blendType, q.rgbByteOrder, q.clipBuffer);
  if (Bpp(q.srcFormat) <= 8) {
    // For palette sources bit 3 of the code tells 1-bit from 8-bit rows; for CMYK below the same
    // bit stands for the clip, so the two readings must not be mixed up.
    const bool oneBit = code & 8;
    if (q.rgbByteOrder) {
      if (dest == kDib8bppRgb) return 0;
      // CompositeBitmapRect keeps 1-bit rows as they are; the composer only meets stretched ones.
      const bool oneBitClasses = q.bitmapRect && Bpp(q.srcFormat) == 1;
      if (dest == kDibArgb)
        return oneBitClasses ? k1bppRgb2ArgbNoBlendRgbByteOrder : k8bppRgb2ArgbNoBlendRgbByteOrder;
      return oneBitClasses ? k1bppRgb2RgbNoBlendRgbByteOrder : k8bppRgb2RgbNoBlendRgbByteOrder;
    }
    if (dest == kDib8bppMask) return FlagCmyk(q.srcFormat) ? kCmyka2Mask : kRgb2Mask;
    if (Bpp(dest) == 8) {
      if (oneBit) return FlagAlpha(dest) ? k1bppPal2Graya : k1bppPal2Gray;
      return FlagAlpha(dest) ? k8bppPal2Graya : k8bppPal2Gray;
    }
    // The table covers codes 0 to 15: code 3 gives the 8-bit to ARGB class, code 11 its 1-bit
    // counterpart. Codes outside that range get no context.
    return code >= 0 && code < 16 ? kPaletteTable[code] : 0;
  }
  if (FlagCmyk(q.srcFormat)) {
    if (dest == kDib8bppMask) return kCmyka2Mask;
    if (Bpp(dest) == 8) return q.srcAlpha && q.destAlpha ? kCmyka2Graya : kCmyka2Gray;
    if (!((code >= 16 && code < 32) || (code >= 80 && code < 96))) return 0;
    // Both ranges start at a multiple of 16, so subtracting leaves the low bits intact, and & 7
    // then drops the clip bit. Code 17 looks up entry 1, kRgb2ArgbBlendClip, and lacking the clip
    // bit ends as kRgb2ArgbBlendNoClip; code 25 finds the same entry and keeps it.
    int32_t type = kCmykTable[(code - (code >= 80 ? 80 : 16)) & 7];
    *srcComponents = 3;
    // Whether rows bring a clip is the code's clip bit: a clip mask brings one without a clip
    // buffer, and a class without clip would draw past it.
    if (!(code & 8)) {
      if (type == kRgb2ArgbNoBlendClip || type == kRgb2RgbNoBlendClip) return 0;
      if (type == kRgb2ArgbBlendClip) type = kRgb2ArgbBlendNoClip;
      if (type == kRgb2RgbBlendClip) type = kRgb2RgbBlendNoClip;
    }
    return type;
  }
  // Codes with a colour transform, 64 and up, have no entry in the byte-order table and give 0.
  if (q.rgbByteOrder) return code >= 0 && code < 16 ? kByteOrderTable[code] : 0;
  if (dest == kDib8bppMask) {
    if (!q.srcAlpha) return kRgb2Mask;
    return q.srcFormat == kDibArgb ? kArgb2Mask : kRgba2Mask;
  }
  if (Bpp(dest) == 8) {
    if (q.srcAlpha) return q.destAlpha ? kArgb2Graya : kArgb2Gray;
    return q.destAlpha ? kRgb2Graya : kRgb2Gray;
  }
  int32_t type = 0;
  // Going by the class names, the table can be read by bits: bit 0 for a source without alpha, bit
  // 1 for a destination without it, bit 2 for no blending, bit 3 for a clip. Code 13 = 8 + 4 + 1
  // therefore gives kRgb2ArgbNoBlendClip. Codes 5 and 7, opaque sources with neither blending nor
  // clip, hold 0.
  if (code >= 0 && code < 16) type = kRgbTable[0][code];
  if (code >= 64 && code < 80) type = kRgbTable[1][code - 64];
  // Under a colour transform an ARGB source keeps the classes that convert it themselves; a
  // source with its alpha in a plane, or without alpha, is translated by the compositor first
  // and composed by the plain classes.
  const bool convertsItself = q.srcFormat == kDibArgb;
  if (type == kArgb2ArgbTransform && !convertsItself) type = kArgb2Argb;
  if (type == kArgb2RgbBlendTransform && !convertsItself) type = kArgb2RgbBlend;
  if (type == kArgb2RgbNoBlendTransform && !convertsItself) type = kArgb2RgbNoBlend;
  // Has to come after the lines above, so that a transform class just turned into this one is
  // tested too.
  if (type == kArgb2RgbNoBlend && !(q.srcAlpha && q.clipBuffer)) type = 0;
  // A four-byte source onto a 32-bit destination without a clip buffer gets no context in these
  // three modes; in other modes, or with a clip buffer, the class stays.
  if (type == kArgb2Argb && *srcComponents == 4 && Bpp(dest) == 32 && !q.clipBuffer &&
      (q.blendType == kBlendNormal || q.blendType == kBlendDarken || q.blendType == kBlendColorDodge))
    type = 0;
  // With a transform these classes receive rows already translated to three bytes per pixel, so a
  // 32-bit source must not be announced with 4 components.
  if (code >= 65 && code < 80 &&
      (type == kRgb2ArgbBlendNoClip || type == kRgb2ArgbBlendClip || type == kRgb2ArgbNoBlendClip ||
       type == kRgb2RgbBlendNoClip || type == kRgb2RgbBlendClip || type == kRgb2RgbNoBlendClip))
    *srcComponents = 3;
  return type;
}

// Counterpart of ChooseComposerContext for masks painted in one colour. Byte masks share the
// chooser used there; what follows it handles 1-bit masks.
int32_t ChooseMaskRectContext(uint32_t srcFormat, uint32_t destFormat, int32_t blendType, bool rgbByteOrder,
                              bool clipMask) {
  if (srcFormat == kDib8bppMask) return ChooseByteMaskContext(destFormat, blendType, rgbByteOrder, clipMask);
  if (destFormat == kDib8bppMask) return kBitMask2Mask;
  if (Bpp(destFormat) == 8) {
    if (!FlagAlpha(destFormat) && !clipMask) return 0;
    return FlagAlpha(destFormat) ? kBitMask2Graya : kBitMask2Gray;
  }
  if (rgbByteOrder) {
    if (destFormat == kDibArgb) return kBitMask2ArgbRgbByteOrder;
    return blendType < 1 ? 0 : kBitMask2RgbRgbByteOrder;
  }
  if (destFormat == kDibArgb) return kBitMask2Argb;
  if (destFormat == kDibRgb || destFormat == kDibRgb32) return kBitMask2Rgb;
  return 0;
}

CQV_BitmapComposer::CQV_BitmapComposer()
    : m_pBitmap(nullptr),
      m_pClipRgn(nullptr),
      m_SrcFormat(0),
      m_DestLeft(0),
      m_DestTop(0),
      m_DestWidth(0),
      m_DestHeight(0),
      m_BitmapAlpha(0),
      m_MaskColor(0),
      m_pClipMask(nullptr),
      m_bVertical(0),
      m_bFlipX(0),
      m_bFlipY(0),
      m_AlphaFlag(0),
      m_pIccTransform(nullptr),
      m_bRgbByteOrder(0),
      m_BlendType(0),
      m_pScanlineV(nullptr),
      m_pClipScanV(nullptr),
      m_pAddClipScan(nullptr),
      m_pScanlineAlphaV(nullptr),
      m_pSIMDContext(nullptr),
      m_bUseSIMD(0),
      m_Flags(0),
      m_SrcWidth(0) {}

CQV_BitmapComposer::~CQV_BitmapComposer() {
  CoreMemFree(m_pScanlineV);
  CoreMemFree(m_pClipScanV);
  CoreMemFree(m_pAddClipScan);
  CoreMemFree(m_pScanlineAlphaV);
  ReleaseContext(m_pSIMDContext);
}

// Stores the job without checking it; SetInfo does that and has to follow. Destination and clip
// are kept as plain pointers, so both must outlive the last composed line.
void CQV_BitmapComposer::Setup(CQV_DIBitmap* dest, const CQV_ClipRegion* clip, int32_t bitmapAlpha,
                               uint32_t maskColor, const CQV_Rect& destRect, bool vertical, bool flipX,
                               bool flipY, bool rgbByteOrder, uint32_t alphaFlag,
                               CCodec_IccTransform* transform, int32_t blendType, uint32_t flags) {
  m_pBitmap = dest;
  m_pClipRgn = clip;
  // Clamped because later code reads 255 as opaque and makes an extra clip row for anything below;
  // 300 becomes 255.
  m_BitmapAlpha = bitmapAlpha < 0 ? 0 : bitmapAlpha > 255 ? 255 : bitmapAlpha;
  m_MaskColor = maskColor;
  m_DestLeft = destRect.left;
  m_DestTop = destRect.top;
  m_DestWidth = destRect.right - destRect.left;
  m_DestHeight = destRect.bottom - destRect.top;
  m_bVertical = vertical;
  m_bFlipX = flipX;
  m_bFlipY = flipY;
  m_bRgbByteOrder = rgbByteOrder;
  m_AlphaFlag = alphaFlag;
  m_pIccTransform = transform;
  m_BlendType = blendType;
  m_Flags = flags;
  // A rectangular clip leaves no mask, and no later step compares destRect with its box, so the
  // caller must have cut destRect to it already.
  m_pClipMask = clip && clip->GetType() != CQV_ClipRegion::kRectI ? clip->GetMask().Get() : nullptr;
}

// The source height is ignored; lines are range-checked one by one as they come. m_bReady is false
// until the checks and allocations have succeeded, so after a refusal ComposeScanline drops the
// rows.
bool CQV_BitmapComposer::SetInfo(int32_t width, int32_t, uint32_t format, const uint32_t* palette) {
  m_bReady = false;
  m_SrcFormat = format;
  m_SrcWidth = width;
  CQV_DIBitmap* dest = m_pBitmap;
  // The bounds tests that follow subtract the offset from the bitmap size instead of adding it to
  // the rectangle's; with negative offsets ruled out first, this cannot overflow.
  if (!dest || !dest->GetBuffer() || width < 1 || m_DestWidth < 1 || m_DestHeight < 1) return false;
  // Every row and column lands inside the bitmap and, with a mask, inside the mask's box.
  if (m_DestLeft < 0 || m_DestTop < 0 || m_DestWidth > dest->m_Width - m_DestLeft ||
      m_DestHeight > dest->m_Height - m_DestTop)
    return false;
  // Mask rows and columns are counted from the corner of the clip box, so the rectangle must lie
  // in the box and the mask must be at least as large as it.
  if (m_pClipMask) {
    const CQV_Rect& box = m_pClipRgn->GetBox();
    if (m_DestLeft < box.left || m_DestTop < box.top || m_DestLeft + m_DestWidth > box.right ||
        m_DestTop + m_DestHeight > box.bottom || box.right - box.left > m_pClipMask->m_Width ||
        box.bottom - box.top > m_pClipMask->m_Height)
      return false;
  }
  const uint32_t destFormat = dest->GetFormat();
  // The clip argument is also true for a bitmap alpha below 255, since ComposeRowData then makes a
  // clip row even where no mask exists.
  if (!m_Compositor.Init(destFormat, format, width, palette, m_MaskColor, m_BlendType,
                         m_pClipMask || m_BitmapAlpha < 255, m_bRgbByteOrder, m_AlphaFlag, m_pIccTransform))
    return false;
  const int32_t destBytes = Bpp(destFormat) / 8;
  // Buffers for one destination column laid out as a row. No more than the smaller of width and
  // m_DestHeight is used, which fits both the pixel buffers, sized by width, and the clip buffer,
  // sized by bitmap height.
  if (m_bVertical) {
    m_pScanlineV =
        static_cast<uint8_t*>(CoreMemAllocArray(uint64_t(destBytes) * width + 4, 1, kCoreMemQuietFailure));
    m_pClipScanV =
        static_cast<uint8_t*>(CoreMemAllocArray(uint64_t(dest->m_Height), 1, kCoreMemQuietFailure));
    if (!m_pScanlineV || !m_pClipScanV) return false;
    if (dest->m_pAlphaMask) {
      m_pScanlineAlphaV =
          static_cast<uint8_t*>(CoreMemAllocArray(uint64_t(width) + 4, 1, kCoreMemQuietFailure));
      if (!m_pScanlineAlphaV) return false;
    }
  }
  if (m_BitmapAlpha < 255) {
    const int32_t size = m_bVertical ? dest->m_Height : dest->m_Width;
    m_pAddClipScan = static_cast<uint8_t*>(CoreMemAllocArray(uint64_t(size), 1, kCoreMemQuietFailure));
    if (!m_pAddClipScan) return false;
  }
  m_bReady = true;
  m_bUseSIMD = 0;
  // A context composes its whole width: only rows that fill the rectangle exactly may use one.
  if (width != (m_bVertical ? m_DestHeight : m_DestWidth) || !VectorRowsAllowed(width)) return true;
  // Alpha is taken from the format flags here, and the clip buffer means the row made for bitmap
  // alpha, whereas CompositeBitmapRect fills these fields from the alpha planes and the clip mask.
  // The last field says that this is not a whole-rectangle call.
  CQV_ContextQuery query{format,
                         destFormat,
                         m_Compositor.m_Transparency,
                         m_BlendType,
                         m_bRgbByteOrder != 0,
                         m_pAddClipScan != nullptr,
                         FlagAlpha(format),
                         FlagAlpha(destFormat),
                         false};
  int32_t srcComponents = 0;
  const int32_t type = ChooseComposerContext(query, &srcComponents);
  m_pSIMDContext = CreateChosenContext(type, m_BlendType, width, srcComponents, destFormat, m_pIccTransform);
  m_bUseSIMD = m_pSIMDContext != nullptr;
  return true;
}

void CQV_BitmapComposer::ComposeScanline(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) {
  // Rows that come although SetInfo refused them have no buffers to go through.
  if (!scanline || !m_pBitmap || !m_bReady) return;
  if (m_bVertical) {
    ComposeColumn(line, scanline, extraAlpha);
    return;
  }
  if (line < 0 || line >= m_DestHeight) return;
  CQV_DIBitmap* dest = m_pBitmap;
  const int32_t y = m_DestTop + line;
  // Multiplied in 64 bits before dividing: at 24 bits per pixel, column 10 begins at byte 10 * 24
  // / 8 = 30.
  uint8_t* destRow = dest->GetWritableScanline(y) + int64_t(m_DestLeft) * dest->m_bpp / 8;
  uint8_t* destAlpha = dest->m_pAlphaMask ? dest->m_pAlphaMask->GetWritableScanline(y) + m_DestLeft : nullptr;
  const uint8_t* clip = nullptr;
  if (m_pClipMask) {
    const CQV_Rect& box = m_pClipRgn->GetBox();
    // Bitmap rows become mask rows by subtracting the box corner: with box.top at 20, row 25 reads
    // mask row 5.
    clip = MaskRow(m_pClipMask, y - box.top, m_DestLeft - box.left);
  }
  // Flips are the row producer's in this mode.
  ComposeRowData(destRow, scanline, m_DestWidth < m_SrcWidth ? m_DestWidth : m_SrcWidth, clip, extraAlpha,
                 destAlpha);
}

// Works in three passes: gather the destination column, blend it as if it were a row, write it
// back. The existing pixels have to be gathered first because blending needs the backdrop.
void CQV_BitmapComposer::ComposeColumn(int32_t line, const uint8_t* scanline, const uint8_t* extraAlpha) {
  if (line < 0 || line >= m_DestWidth || !m_pScanlineV) return;
  CQV_DIBitmap* dest = m_pBitmap;
  const int32_t x = m_DestLeft + (m_bFlipX ? m_DestWidth - line - 1 : line);
  const int32_t bytes = dest->m_bpp / 8;
  const int32_t count = m_DestHeight < m_SrcWidth ? m_DestHeight : m_SrcWidth;
  // Pixels, alpha and clip all use this one mapping, so entry i of each buffer belongs to the same
  // bitmap row; flipping just one of them would shift the clip against the colour. In a rectangle
  // 10 high, a flip sends i = 0 to its row 9.
  auto rowOf = [&](int32_t i) { return m_DestTop + (m_bFlipY ? m_DestHeight - 1 - i : i); };
  uint8_t* alphaColumn = dest->m_pAlphaMask ? m_pScanlineAlphaV : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t y = rowOf(i);
    const uint8_t* pixel = dest->GetScanline(y) + int64_t(x) * bytes;
    for (int32_t b = 0; b < bytes; ++b) m_pScanlineV[i * bytes + b] = pixel[b];
    if (alphaColumn) alphaColumn[i] = dest->m_pAlphaMask->GetScanline(y)[x];
  }
  const uint8_t* clip = nullptr;
  if (m_pClipMask) {
    const CQV_Rect& box = m_pClipRgn->GetBox();
    for (int32_t i = 0; i < count; ++i)
      m_pClipScanV[i] = m_pClipMask->GetScanline(rowOf(i) - box.top)[x - box.left];
    clip = m_pClipScanV;
  }
  ComposeRowData(m_pScanlineV, scanline, count, clip, extraAlpha, alphaColumn);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t y = rowOf(i);
    uint8_t* pixel = dest->GetWritableScanline(y) + int64_t(x) * bytes;
    for (int32_t b = 0; b < bytes; ++b) pixel[b] = m_pScanlineV[i * bytes + b];
    if (alphaColumn) dest->m_pAlphaMask->GetWritableScanline(y)[x] = alphaColumn[i];
  }
}

void CQV_BitmapComposer::ComposeRowData(uint8_t* dest, const uint8_t* src, int32_t count, const uint8_t* clip,
                                        const uint8_t* srcExtraAlpha, uint8_t* destExtraAlpha) {
  // Folds the bitmap alpha into the clip, so the line functions need no separate argument for it.
  // A clip value of 128 at alpha 128 gives 128 * 128 / 255 = 64; without a clip each entry is the
  // alpha itself.
  if (m_BitmapAlpha < 255) {
    for (int32_t i = 0; i < count; ++i)
      m_pAddClipScan[i] = uint8_t(clip ? clip[i] * m_BitmapAlpha / 255 : m_BitmapAlpha);
    clip = m_pAddClipScan;
  }
  CQVHAL_SIMDContext* context = m_pSIMDContext;
  const bool vector = m_bUseSIMD != 0;
  const uint32_t format = m_SrcFormat;
  // The masks are tested before the palette branch because their depths of 8 and 1 would satisfy
  // its condition as well. CMYK likewise goes before the ink flag, which therefore has no effect
  // on CMYK rows.
  if (format == kDib8bppMask) {
    m_Compositor.CompositeByteMaskLine(context, dest, src, count, clip, destExtraAlpha, vector);
  } else if (format == kDib1bppMask) {
    m_Compositor.CompositeBitMaskLine(context, dest, src, 0, count, clip, destExtraAlpha, vector);
  } else if (Bpp(format) <= 8) {
    m_Compositor.CompositePaletteLine(context, dest, src, 0, count, clip, srcExtraAlpha, destExtraAlpha,
                                      vector);
  } else if (FlagCmyk(format)) {
    m_Compositor.CompositeCmykLine(context, dest, src, count, clip, srcExtraAlpha, destExtraAlpha, vector);
  } else if (m_Flags & kInkRows) {
    m_Compositor.CompositeInkLine(context, dest, src, count, clip, srcExtraAlpha, destExtraAlpha, vector);
  } else {
    m_Compositor.CompositeRgbLine(context, dest, src, count, clip, srcExtraAlpha, destExtraAlpha, vector);
  }
}

bool CompositeBitmapRect(CQV_DIBitmap* dest, int32_t destLeft, int32_t destTop, int32_t width, int32_t height,
                         const CQV_DIBSource* source, int32_t srcLeft, int32_t srcTop, int32_t blendType,
                         const CQV_ClipRegion* clip, bool rgbByteOrder, CCodec_IccTransform* transform) {
  if (!dest || !dest->GetBuffer() || !source || source->IsMask() || dest->m_bpp < 8) return false;
  // Fits the rectangle to both bitmaps and the clip. An empty result counts as success with
  // nothing to draw, not as an error.
  dest->GetOverlapRect(destLeft, destTop, width, height, source->m_Width, source->m_Height, srcLeft, srcTop,
                       clip);
  if (width <= 0 || height <= 0) return true;
  const CQV_DIBitmap* clipMask =
      clip && clip->GetType() != CQV_ClipRegion::kRectI ? clip->GetMask().Get() : nullptr;
  const CQV_Rect box = clip ? clip->GetBox() : CQV_Rect();
  const uint32_t destFormat = dest->GetFormat(), srcFormat = source->GetFormat();
  CQV_ScanlineCompositor compositor;
  if (!compositor.Init(destFormat, srcFormat, width, source->m_pPalette, 0, blendType, clipMask != nullptr,
                       rgbByteOrder, 0, transform))
    return false;
  const bool palette = source->m_bpp <= 8, cmyk = !palette && source->IsCmyk();
  const bool ink = !palette && !cmyk && (srcFormat & kInkRows);
  CQVHAL_SIMDContext* context = nullptr;
  // The width is the one left after fitting, and each row composes exactly that many pixels, as a
  // context requires. Ink rows go without a context.
  if (!ink && VectorRowsAllowed(width)) {
    CQV_ContextQuery query{
        srcFormat,    destFormat,          compositor.m_Transparency,       blendType,
        rgbByteOrder, clipMask != nullptr, source->m_pAlphaMask != nullptr, dest->m_pAlphaMask != nullptr,
        true};
    int32_t srcComponents = 0;
    const int32_t type = ChooseComposerContext(query, &srcComponents);
    context = CreateChosenContext(type, blendType, width, srcComponents, destFormat, transform);
  }
  const bool vector = context != nullptr;
  const int32_t srcBytes = source->m_bpp / 8, destBytes = dest->m_bpp / 8;
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* destRow = dest->GetWritableScanline(destTop + row) + int64_t(destLeft) * destBytes;
    const uint8_t* srcLine = source->GetScanline(srcTop + row);
    // A source row that cannot be read leaves its destination row as it is and does not stop the
    // others.
    if (!srcLine) continue;
    uint8_t* destAlpha =
        dest->m_pAlphaMask ? dest->m_pAlphaMask->GetWritableScanline(destTop + row) + destLeft : nullptr;
    const uint8_t* srcAlpha =
        source->m_pAlphaMask ? MaskRow(source->m_pAlphaMask, srcTop + row, srcLeft) : nullptr;
    const uint8_t* clipRow =
        clipMask ? MaskRow(clipMask, destTop + row - box.top, destLeft - box.left) : nullptr;
    if (palette) {
      // 1-bit rows start at a bit; 8-bit rows at their byte.
      const bool oneBit = source->m_bpp == 1;
      compositor.CompositePaletteLine(context, destRow, oneBit ? srcLine : srcLine + srcLeft,
                                      oneBit ? srcLeft : 0, width, clipRow, srcAlpha, destAlpha, vector);
      continue;
    }
    const uint8_t* srcRow = srcLine + int64_t(srcLeft) * srcBytes;
    if (cmyk) {
      compositor.CompositeCmykLine(context, destRow, srcRow, width, clipRow, srcAlpha, destAlpha, vector);
    } else if (ink) {
      compositor.CompositeInkLine(context, destRow, srcRow, width, clipRow, srcAlpha, destAlpha, vector);
    } else {
      compositor.CompositeRgbLine(context, destRow, srcRow, width, clipRow, srcAlpha, destAlpha, vector);
    }
  }
  // The earlier returns all come before the context is created, so this one release is enough.
  ReleaseContext(context);
  return true;
}

bool CompositeMaskRect(CQV_DIBitmap* dest, int32_t destLeft, int32_t destTop, int32_t width, int32_t height,
                       const CQV_DIBSource* mask, uint32_t color, int32_t srcLeft, int32_t srcTop,
                       int32_t blendType, const CQV_ClipRegion* clip, bool rgbByteOrder, uint32_t alphaFlag,
                       CCodec_IccTransform* transform) {
  if (!dest || !dest->GetBuffer() || !mask || !mask->IsMask() || dest->m_bpp < 8) return false;
  dest->GetOverlapRect(destLeft, destTop, width, height, mask->m_Width, mask->m_Height, srcLeft, srcTop,
                       clip);
  if (width <= 0 || height <= 0) return true;
  // A nonzero second byte in alphaFlag means that its low byte is the alpha; otherwise the top
  // byte of color is. 0x0180 gives 128 whatever the color, while 0 with color 0x40FF0000 gives 64.
  const uint32_t alpha = (alphaFlag >> 8) & 0xFF ? alphaFlag & 0xFF : color >> 24;
  if (alpha == 0) return true;
  const CQV_DIBitmap* clipMask =
      clip && clip->GetType() != CQV_ClipRegion::kRectI ? clip->GetMask().Get() : nullptr;
  const CQV_Rect box = clip ? clip->GetBox() : CQV_Rect();
  const uint32_t destFormat = dest->GetFormat(), srcFormat = mask->GetFormat();
  CQV_ScanlineCompositor compositor;
  if (!compositor.Init(destFormat, srcFormat, width, nullptr, color, blendType, clipMask != nullptr,
                       rgbByteOrder, alphaFlag, transform))
    return false;
  CQVHAL_SIMDContext* context = nullptr;
  if (VectorRowsAllowed(width)) {
    const int32_t type =
        ChooseMaskRectContext(srcFormat, destFormat, blendType, rgbByteOrder, clipMask != nullptr);
    context = CreateChosenContext(type, blendType, width, 1, destFormat, transform);
  }
  const bool vector = context != nullptr;
  const bool oneBit = mask->m_bpp == 1;
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* destRow = dest->GetWritableScanline(destTop + row) + int64_t(destLeft) * (dest->m_bpp / 8);
    const uint8_t* maskLine = mask->GetScanline(srcTop + row);
    if (!maskLine) continue;
    uint8_t* destAlpha =
        dest->m_pAlphaMask ? dest->m_pAlphaMask->GetWritableScanline(destTop + row) + destLeft : nullptr;
    const uint8_t* clipRow =
        clipMask ? MaskRow(clipMask, destTop + row - box.top, destLeft - box.left) : nullptr;
    if (oneBit) {
      // A 1-bit row is passed from its start with srcLeft as a bit offset, because a pointer
      // cannot address pixel 10 inside byte 1; byte masks move the pointer instead.
      compositor.CompositeBitMaskLine(context, destRow, maskLine, srcLeft, width, clipRow, destAlpha, vector);
    } else {
      compositor.CompositeByteMaskLine(context, destRow, maskLine + srcLeft, width, clipRow, destAlpha,
                                       vector);
    }
  }
  ReleaseContext(context);
  return true;
}
