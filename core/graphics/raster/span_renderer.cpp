/*
 * Paints one solid colour into a bitmap through spans of per-pixel coverage. Init turns the colour
 * into the device's own channels once and picks the blend routine for its pixel format, so it must
 * have succeeded before Render runs. Render takes one scanline at a time, finds the matching rows
 * of device, alpha plane, clip mask and backdrop, and hands each span that touches the clip box to
 * that routine, or to the backdrop routine when a backdrop is set. A separate table maps row
 * numbers to addresses for strides of either sign, and a simpler renderer blends one byte value
 * into a target reached by rows.
 */
#include "core/graphics/raster/span_renderer.h"

#include <algorithm>
#include <cstring>

#include "core/codec/cmyk_to_rgb.h"
#include "core/codec/codec_interfaces.h"
#include "core/graphics/graphics_root.h"
#include "core/runtime/memory_manager.h"

namespace {
// Linear mix with a from 0 to 255, rounded down: b 100, s 200, a 128 gives 38300 / 255 = 150. An a
// above 255 would wrap the unsigned 255 - a.
inline uint32_t Merge(uint32_t b, uint32_t s, uint32_t a) {
  return (b * (255 - a) + s * a) / 255;
}

// Source-over onto a pixel with its own alpha: the new alpha, and the weight of the source in
// the colour channels.
inline void Over(uint8_t& da, uint32_t sa, uint32_t* ratio) {
  // With da 128 and sa 128 the result is 128 + 128 - 64 = 192 and the ratio 128 * 255 / 192 = 170.
  // The result is 0 only when both alphas are 0, which is the division the next test avoids.
  const uint8_t result = uint8_t(da + sa - da * sa / 255);
  da = result;
  *ratio = result ? sa * 255 / result : 0;
}

// The first column from col on whose cover is not 255 (end when there is none), eight covers a
// step where it can.
inline int32_t OpaqueRunEnd(const uint8_t* covers, int32_t col, int32_t end) {
  for (; col + 8 <= end; col += 8) {
    uint64_t word;
    // memcpy reads the eight covers without requiring covers + col to be aligned. A word that is
    // not all ones only ends the fast loop; the byte loop after it finds the exact column.
    std::memcpy(&word, covers + col, 8);
    if (word != ~uint64_t(0)) break;
  }
  while (col < end && covers[col] == 255) ++col;
  return col;
}

// Gives the half-open range of columns, counted from the span's start, that lie inside the clip.
// With x -3, len 10 and clip 0 to 5 it is 3 to 8, that is pixels 0 to 4. When nothing overlaps,
// start is not below end and the callers' loops do not run.
inline void ColumnRange(int32_t x, int32_t len, int32_t clipLeft, int32_t clipRight, int32_t* start,
                        int32_t* end) {
  *start = std::max(clipLeft - x, 0);
  *end = std::min(len, clipRight - x);
}
}  // namespace

bool CQV_SpanRenderer::Init(CQV_DIBitmap* device, CQV_DIBitmap* backdrop, const CQV_ClipRegion* clipRegion,
                            uint32_t color, bool fullCover, bool rgbByteOrder, uint32_t alphaFlag,
                            CCodec_IccTransform* iccTransform) {
  // Device, region and backdrop are kept as plain pointers and read again in Render, so they have
  // to outlive the drawing.
  m_pDevice = device;
  m_pClipRegion = clipRegion;
  m_pBackdrop = backdrop;
  m_bFullCover = fullCover;
  m_bRgbByteOrder = rgbByteOrder;
  m_ClipBox = clipRegion ? clipRegion->GetBox() : CQV_Rect(0, 0, device->m_Width, device->m_Height);
  // The box never reaches past the device, whatever the region says.
  m_ClipBox.Intersect(CQV_Rect(0, 0, device->m_Width, device->m_Height));
  // Set only for a region of the mask type; for other regions the box alone does the clipping.
  m_pClipMask =
      clipRegion && clipRegion->GetType() == CQV_ClipRegion::kMaskI ? clipRegion->GetMask().Get() : nullptr;
  // A non-zero second byte of alphaFlag marks color as CMYK. Its four bytes are then all ink, so
  // the alpha comes from the low byte of alphaFlag instead of the top byte of color.
  const bool cmykColor = ((alphaFlag >> 8) & 0xFF) != 0;
  m_Alpha = int32_t(cmykColor ? alphaFlag & 0xFF : color >> 24);
  ICodec_IccModule* icc = iccTransform ? GraphicsIccModule() : nullptr;
  // The colour as a one-pixel scanline for the transform: C, M, Y, K from the top byte down, or B,
  // G, R, A from the low byte up.
  uint8_t source[4];
  if (cmykColor) {
    source[0] = uint8_t(color >> 24);
    source[1] = uint8_t(color >> 16);
    source[2] = uint8_t(color >> 8);
    source[3] = uint8_t(color);
  } else {
    source[0] = uint8_t(color);
    source[1] = uint8_t(color >> 8);
    source[2] = uint8_t(color >> 16);
    source[3] = uint8_t(color >> 24);
  }
  uint8_t r = 0, g = 0, b = 0;
  if (cmykColor)
    CmykToRgb(source[0], source[1], source[2], source[3], &r, &g, &b);
  else {
    r = uint8_t(color >> 16);
    g = uint8_t(color >> 8);
    b = uint8_t(color);
  }

  if (device->m_bpp == 8) {
    m_Blender = &CQV_SpanRenderer::BlendSpanGray;
    m_MaskSet = 0;
    if (device->IsMask()) {
      m_Gray = 255;
      // The top byte of alphaFlag, when not zero, makes BlendSpanGray overwrite mask pixels with
      // the weight instead of blending towards 255.
      m_MaskSet = int32_t(alphaFlag) >> 24;
    } else if (icc) {
      // Room for the widest output: a transform to more channels than gray must not write past.
      uint8_t translated[4] = {};
      icc->TranslateScanline(iccTransform, translated, source, 1);
      m_Gray = translated[0];
    } else {
      // Weighted luma in percent, rounded down: pure red gives 255 * 30 / 100 = 76. A CMYK colour
      // arrives here already converted to r, g and b.
      m_Gray = (r * 30 + g * 59 + b * 11) / 100;
    }
    return true;
  }
  if (device->IsCmyk()) {
    m_Blender = &CQV_SpanRenderer::BlendSpanCmyk;
    if (cmykColor) {
      if (icc)
        icc->TranslateScanline(iccTransform, m_ColorWord, source, 1);
      else
        std::copy(source, source + 4, m_ColorWord);
    } else {
      // An RGB colour reaches a CMYK device only through a transform. Failing here leaves the ink
      // fields unfilled, so Render must not follow.
      if (!icc) return false;
      icc->TranslateScanline(iccTransform, m_ColorWord, source, 1);
    }
    m_C1 = m_ColorWord[0];
    m_C2 = m_ColorWord[1];
    m_C3 = m_ColorWord[2];
    m_C4 = m_ColorWord[3];
    return true;
  }
  m_Blender =
      device->GetFormat() == kDibArgb ? &CQV_SpanRenderer::BlendSpanArgb : &CQV_SpanRenderer::BlendSpanRgb;
  if (icc) {
    icc->TranslateScanline(iccTransform, m_ColorWord, source, 1);
    // The transform's output is read as B, G, R, while m_C1 to m_C3 hold R, G, B. The alpha byte
    // is written afterwards so that it holds the colour's alpha whatever the transform left there.
    m_C1 = m_ColorWord[2];
    m_C2 = m_ColorWord[1];
    m_C3 = m_ColorWord[0];
    m_ColorWord[3] = uint8_t(m_Alpha);
  } else {
    m_C1 = r;
    m_C2 = g;
    m_C3 = b;
    m_ColorWord[0] = b;
    m_ColorWord[1] = g;
    m_ColorWord[2] = r;
    m_ColorWord[3] = cmykColor ? uint8_t(m_Alpha) : uint8_t(color >> 24);
  }
  // Only the word that is copied whole into pixels follows the memory order. m_C1 to m_C3 stay R,
  // G, B, and the blend routines choose their order themselves.
  if (rgbByteOrder) std::swap(m_ColorWord[0], m_ColorWord[2]);
  // Replaces the choice made above, but only after m_ColorWord is filled, because BitsPaletteIndex
  // derives the bit to write from it.
  if (device->m_bpp == 1) m_Blender = &CQV_SpanRenderer::BlendSpanBits;
  return true;
}

void CQV_SpanRenderer::Render(const CQV_Scanline& scanline) {
  const int32_t y = scanline.GetY();
  if (y < m_ClipBox.top || y >= m_ClipBox.bottom) return;
  uint8_t* destRow = m_pDevice->GetWritableScanline(y);
  if (!destRow) return;
  uint8_t* alphaRow = m_pDevice->m_pAlphaMask ? m_pDevice->m_pAlphaMask->GetWritableScanline(y) : nullptr;
  const uint8_t* backdropRow =
      m_pBackdrop && y < m_pBackdrop->m_Height ? m_pBackdrop->GetScanline(y) : nullptr;
  // Bytes per pixel, which is 0 for one-bit devices; the pointer steps below use that 0 to switch
  // to addressing by x / 8.
  const int32_t bpp = m_pDevice->m_bpp / 8;
  const bool deviceHasAlpha = m_pDevice->HasAlpha() || m_pDevice->IsMask();
  // Mask rows and columns count from the corner of the region's own box, not from the device,
  // hence the two offsets.
  const uint8_t* clipRow = m_pClipMask ? m_pClipMask->GetScanline(y - m_pClipRegion->GetBox().top) : nullptr;
  const int32_t clipOriginX = m_pClipRegion ? m_pClipRegion->GetBox().left : 0;
  const CQV_Span* spans = scanline.GetSpans();
  for (uint32_t i = 0; i < scanline.GetSpanCount(); ++i) {
    const CQV_Span& span = spans[i];
    if (span.x >= m_ClipBox.right || span.x + span.len <= m_ClipBox.left) continue;
    uint8_t* dest = bpp ? destRow + int64_t(span.x) * bpp : destRow + span.x / 8;
    uint8_t* alpha = bpp && alphaRow ? alphaRow + span.x : nullptr;
    // Shifted so that clip[col] and covers[col] describe the same pixel, span.x + col.
    const uint8_t* clip = clipRow ? clipRow + (span.x - clipOriginX) : nullptr;
    if (m_pBackdrop) {
      // With a backdrop set but no row of it at this y, the span is dropped; it does not fall back
      // to plain blending.
      if (!backdropRow) continue;
      const uint8_t* backdrop = bpp ? backdropRow + int64_t(span.x) * bpp : backdropRow + span.x / 8;
      BlendSpanOverBackdrop(dest, backdrop, bpp, deviceHasAlpha, span.x, span.len, span.covers,
                            m_ClipBox.left, m_ClipBox.right, clip);
    } else {
      (this->*m_Blender)(dest, bpp, span.x, span.len, span.covers, m_ClipBox.left, m_ClipBox.right, clip,
                         alpha);
    }
  }
}

// Alpha, cover and clip multiplied on the 0 to 255 scale: 255, 128 and 128 give 16384 after the
// first division and 64 after the second. The largest product, 255 cubed, still fits 32 bits. The
// result is 255 only when every factor is 255, which the opaque shortcuts rely on.
uint32_t CQV_SpanRenderer::Weighted(uint32_t cover, const uint8_t* clipMask, int32_t col) const {
  return clipMask ? (uint32_t(m_Alpha) * cover * clipMask[col] / 255) / 255 : uint32_t(m_Alpha) * cover / 255;
}

// The weight when the shape's cover is to be ignored and any pixel of the span counts as wholly
// covered; alpha and clip still apply.
uint32_t CQV_SpanRenderer::FullCover(const uint8_t* clipMask, int32_t col) const {
  return clipMask ? uint32_t(m_Alpha) * clipMask[col] / 255 : uint32_t(m_Alpha);
}

int32_t CQV_SpanRenderer::BitsPaletteIndex() const {
  const uint32_t word = uint32_t(m_ColorWord[0]) | uint32_t(m_ColorWord[1]) << 8 |
                        uint32_t(m_ColorWord[2]) << 16 | uint32_t(m_ColorWord[3]) << 24;
  // Without a palette, bit 1 stands for a first colour byte of 0xFF and bit 0 for everything else.
  if (!m_pDevice->m_pPalette) return m_ColorWord[0] == 0xFF ? 1 : 0;
  int32_t index = 0;
  // All four bytes must match, alpha included. Without a match the index stays 0, and if both
  // entries match, entry 1 wins.
  for (int32_t i = 0; i < 2; ++i)
    if (m_pDevice->m_pPalette[i] == word) index = i;
  return index;
}

void CQV_SpanRenderer::BlendSpanBits(uint8_t* dest, int32_t, int32_t x, int32_t len, const uint8_t* covers,
                                     int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask, uint8_t*) {
  const int32_t index = BitsPaletteIndex();
  int32_t start, end;
  ColumnRange(x, len, clipLeft, clipRight, &start, &end);
  // dest addresses byte x / 8; pixel x + col is bit 7 - ((x + col) mod 8) of byte (x + col) / 8.
  uint8_t* row = dest - x / 8;
  for (int32_t col = start; col < end; ++col) {
    // One bit cannot hold a mix, so any weight above 0 writes the full colour and only weight 0
    // leaves the pixel alone.
    if (!Weighted(covers[col], clipMask, col)) continue;
    const int32_t px = x + col;
    // The leftmost pixel is the highest bit: px 10 is mask 1 << 5 in byte 1.
    const uint8_t bit = uint8_t(1 << (7 - px % 8));
    if (index)
      row[px / 8] |= bit;
    else
      row[px / 8] &= uint8_t(~bit);
  }
}

void CQV_SpanRenderer::BlendSpanGray(uint8_t* dest, int32_t, int32_t x, int32_t len, const uint8_t* covers,
                                     int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask,
                                     uint8_t* alphaMask) {
  int32_t start, end;
  ColumnRange(x, len, clipLeft, clipRight, &start, &end);
  for (int32_t col = start; col < end; ++col) {
    if (alphaMask) {
      const uint32_t src = m_bFullCover ? FullCover(clipMask, col) : Weighted(covers[col], clipMask, col);
      if (!src) continue;
      if (src == 255) {
        dest[col] = uint8_t(m_Gray);
        // A weight of 255 implies that m_Alpha is 255 too, so this stores full opacity.
        alphaMask[col] = uint8_t(m_Alpha);
        continue;
      }
      uint32_t ratio;
      // The plane's alpha is updated first, and the ratio it yields, not src, mixes the grey: over
      // a transparent pixel the ratio is 255 and the old grey vanishes.
      Over(alphaMask[col], src, &ratio);
      dest[col] = uint8_t(Merge(dest[col], m_Gray, ratio));
      continue;
    }
    const uint32_t src = Weighted(covers[col], clipMask, col);
    if (m_MaskSet) {
      // Overwrites even with weight 0, so uncovered columns of the span are cleared rather than
      // kept.
      dest[col] = uint8_t(src);
    } else if (src == 255) {
      dest[col] = uint8_t(m_Gray);
    } else if (src) {
      dest[col] = uint8_t(Merge(dest[col], m_Gray, src));
    }
  }
}

void CQV_SpanRenderer::BlendSpanArgb(uint8_t* dest, int32_t, int32_t x, int32_t len, const uint8_t* covers,
                                     int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask, uint8_t*) {
  int32_t start, end;
  ColumnRange(x, len, clipLeft, clipRight, &start, &end);
  // Channel order in memory: B, G, R, A normally, R, G, B, A in RGB byte order.
  const uint32_t first = m_bRgbByteOrder ? m_C1 : m_C3, last = m_bRgbByteOrder ? m_C3 : m_C1;
  for (int32_t col = start; col < end; ++col) {
    const uint32_t src = m_bFullCover ? FullCover(clipMask, col) : Weighted(covers[col], clipMask, col);
    if (!src) continue;
    uint8_t* p = dest + col * 4;
    if (src == 255) {
      // The word's alpha byte is right here because weight 255 is reached only with colour alpha
      // 255.
      std::copy(m_ColorWord, m_ColorWord + 4, p);
      continue;
    }
    // A transparent pixel has no colour worth mixing. RGB order reaches the same values through
    // Over, where a destination alpha of 0 gives ratio 255.
    if (p[3] == 0 && !m_bRgbByteOrder) {
      p[0] = uint8_t(first);
      p[1] = uint8_t(m_C2);
      p[2] = uint8_t(last);
      p[3] = uint8_t(src);
      continue;
    }
    uint32_t ratio;
    Over(p[3], src, &ratio);
    p[0] = uint8_t(Merge(p[0], first, ratio));
    p[1] = uint8_t(Merge(p[1], m_C2, ratio));
    p[2] = uint8_t(Merge(p[2], last, ratio));
  }
}

void CQV_SpanRenderer::BlendSpanRgb(uint8_t* dest, int32_t bpp, int32_t x, int32_t len, const uint8_t* covers,
                                    int32_t clipLeft, int32_t clipRight, const uint8_t* clipMask,
                                    uint8_t* alphaMask) {
  int32_t start, end;
  ColumnRange(x, len, clipLeft, clipRight, &start, &end);
  if (m_bRgbByteOrder) {
    for (int32_t col = start; col < end; ++col) {
      const uint32_t src = Weighted(covers[col], clipMask, col);
      if (!src) continue;
      uint8_t* p = dest + col * bpp;
      if (src == 255) {
        if (bpp == 4)
          std::copy(m_ColorWord, m_ColorWord + 4, p);
        else if (bpp == 3) {
          p[0] = uint8_t(m_C1);
          p[1] = uint8_t(m_C2);
          p[2] = uint8_t(m_C3);
        }
        continue;
      }
      p[0] = uint8_t(Merge(p[0], m_C1, src));
      p[1] = uint8_t(Merge(p[1], m_C2, src));
      p[2] = uint8_t(Merge(p[2], m_C3, src));
    }
    return;
  }
  // The separate alpha plane is used only with three-byte pixels; for four-byte ones it is neither
  // read nor written.
  const bool withMask = alphaMask && bpp == 3;
  // Both paths must give the same pixels, so a change to the arithmetic in the loop below has to
  // be made in BlendSpanRgbUnclipped as well.
  if (!clipMask && !withMask && (bpp == 3 || bpp == 4)) {
    BlendSpanRgbUnclipped(dest, bpp, start, end, covers);
    return;
  }
  for (int32_t col = start; col < end; ++col) {
    const uint32_t src = m_bFullCover ? FullCover(clipMask, col) : Weighted(covers[col], clipMask, col);
    if (!src) continue;
    uint8_t* p = dest + col * bpp;
    if (src == 255) {
      if (bpp == 4) {
        std::copy(m_ColorWord, m_ColorWord + 4, p);
      } else if (bpp == 3) {
        p[0] = uint8_t(m_C3);
        p[1] = uint8_t(m_C2);
        p[2] = uint8_t(m_C1);
      }
      if (withMask) alphaMask[col] = uint8_t(m_Alpha);
      continue;
    }
    uint32_t weight = src;
    if (withMask) Over(alphaMask[col], src, &weight);
    // Only three channels are mixed; the fourth byte of a four-byte pixel keeps its value unless
    // an opaque store replaces it.
    p[0] = uint8_t(Merge(p[0], m_C3, weight));
    p[1] = uint8_t(Merge(p[1], m_C2, weight));
    p[2] = uint8_t(Merge(p[2], m_C1, weight));
  }
}

// The common case of BlendSpanRgb, without clip mask or alpha plane, with the same arithmetic:
// the weight of a pixel is alpha x cover / 255 (full cover counts as cover 255), and runs of
// opaque pixels, the inside of every opaque fill, are stored without per-pixel arithmetic.
void CQV_SpanRenderer::BlendSpanRgbUnclipped(uint8_t* dest, int32_t bpp, int32_t start, int32_t end,
                                             const uint8_t* covers) {
  const uint32_t alpha = uint32_t(m_Alpha);
  const uint8_t b = uint8_t(m_C3), g = uint8_t(m_C2), r = uint8_t(m_C1);
  const bool fullCover = m_bFullCover;
  for (int32_t col = start; col < end;) {
    const uint32_t cover = fullCover ? 255 : covers[col];
    if (alpha == 255 && cover == 255) {
      // Column col is already known to be opaque, so the search starts one further on and the run
      // always advances by at least one pixel.
      int32_t stop = col + 1;
      if (fullCover)
        stop = end;
      else
        stop = OpaqueRunEnd(covers, stop, end);
      // Sixteen pixels of the colour at a time, then the rest.
      uint8_t* p = dest + int64_t(col) * bpp;
      int32_t count = stop - col;
      if (count >= 16) {
        // Room for sixteen pixels of four bytes; three-byte pixels fill only the first 48. A run
        // of 37 pixels takes two block copies and five single stores.
        uint8_t block[64];
        for (int32_t i = 0; i < 16; ++i) {
          if (bpp == 4)
            std::memcpy(block + i * 4, m_ColorWord, 4);
          else
            block[i * 3] = b, block[i * 3 + 1] = g, block[i * 3 + 2] = r;
        }
        const size_t blockBytes = size_t(bpp) * 16;
        for (; count >= 16; count -= 16, p += blockBytes) std::memcpy(p, block, blockBytes);
      }
      if (bpp == 4) {
        for (; count > 0; --count, p += 4) std::memcpy(p, m_ColorWord, 4);
      } else {
        for (; count > 0; --count, p += 3) p[0] = b, p[1] = g, p[2] = r;
      }
      col = stop;
      continue;
    }
    const uint32_t src = alpha * cover / 255;
    uint8_t* p = dest + int64_t(col) * bpp;
    // Advanced before the tests because the loop header has no step of its own; a continue without
    // it would repeat the same column for ever.
    ++col;
    if (!src) continue;
    if (src == 255) {
      if (bpp == 4)
        std::memcpy(p, m_ColorWord, 4);
      else
        p[0] = b, p[1] = g, p[2] = r;
      continue;
    }
    p[0] = uint8_t(Merge(p[0], b, src));
    p[1] = uint8_t(Merge(p[1], g, src));
    p[2] = uint8_t(Merge(p[2], r, src));
  }
}

void CQV_SpanRenderer::BlendSpanCmyk(uint8_t* dest, int32_t bpp, int32_t x, int32_t len,
                                     const uint8_t* covers, int32_t clipLeft, int32_t clipRight,
                                     const uint8_t* clipMask, uint8_t* alphaMask) {
  int32_t start, end;
  ColumnRange(x, len, clipLeft, clipRight, &start, &end);
  const uint32_t c[4] = {uint32_t(m_C1), uint32_t(m_C2), uint32_t(m_C3), uint32_t(m_C4)};
  for (int32_t col = start; col < end; ++col) {
    // Full cover replaces the shape's cover only when there is an alpha plane; without one the
    // covers always count.
    const uint32_t src =
        alphaMask && m_bFullCover ? FullCover(clipMask, col) : Weighted(covers[col], clipMask, col);
    if (!src) continue;
    uint8_t* p = dest + col * bpp;
    if (src == 255) {
      std::copy(m_ColorWord, m_ColorWord + 4, p);
      if (alphaMask) alphaMask[col] = uint8_t(m_Alpha);
      continue;
    }
    uint32_t weight = src;
    // With an alpha plane the inks are mixed by the source's share of the new alpha, otherwise
    // directly by src.
    if (alphaMask) Over(alphaMask[col], src, &weight);
    for (int32_t k = 0; k < 4; ++k) p[k] = uint8_t(Merge(p[k], c[k], weight));
  }
}

// Composes the colour onto the backdrop pixel by alpha and clip, then moves the device pixel
// towards that result by cover. Grey example: backdrop 200, colour 0 and s 128 give 99; a device
// value of 50 with cover 128 then becomes 74.
void CQV_SpanRenderer::BlendSpanOverBackdrop(uint8_t* dest, const uint8_t* backdrop, int32_t bpp,
                                             bool deviceHasAlpha, int32_t x, int32_t len,
                                             const uint8_t* covers, int32_t clipLeft, int32_t clipRight,
                                             const uint8_t* clipMask) {
  if (bpp == 0) {
    // One-bit pixels cannot be mixed with a backdrop, so they are drawn as usual, and not at all
    // in RGB byte order.
    if (!m_bRgbByteOrder) BlendSpanBits(dest, 0, x, len, covers, clipLeft, clipRight, clipMask, nullptr);
    return;
  }
  int32_t start, end;
  ColumnRange(x, len, clipLeft, clipRight, &start, &end);
  const uint32_t color[3] = {uint32_t(m_bRgbByteOrder ? m_C1 : m_C3), uint32_t(m_C2),
                             uint32_t(m_bRgbByteOrder ? m_C3 : m_C1)};
  for (int32_t col = start; col < end; ++col) {
    const uint32_t cover = covers[col];
    // Cover is kept out of s because it is applied separately, in the second mix.
    const uint32_t s = clipMask ? uint32_t(m_Alpha) * clipMask[col] / 255 : uint32_t(m_Alpha);
    uint8_t* p = dest + col * bpp;
    const uint8_t* o = backdrop + col * bpp;
    if (bpp == 1) {
      if (m_bRgbByteOrder) return;
      const uint32_t v = Merge(o[0], m_Gray, s);
      p[0] = uint8_t(m_bFullCover ? v : Merge(p[0], v, cover));
      continue;
    }
    if (bpp == 4 && deviceHasAlpha) {
      if (!m_bRgbByteOrder) {
        const uint32_t a = cover * s / 255;
        if (!a) continue;
        // This branch does not read the backdrop: the colour replaces the pixel in proportion to
        // cover instead of adding to it. At full cover, or over a transparent pixel, it is stored
        // outright.
        if (cover == 255 || p[3] == 0) {
          for (int32_t k = 0; k < 3; ++k) p[k] = uint8_t(color[k]);
          p[3] = uint8_t(a);
        } else {
          for (int32_t k = 0; k < 3; ++k) p[k] = uint8_t(Merge(p[k], color[k], cover));
          // The alpha moves towards s and can fall: 200 with s 100 and cover 128 becomes 149.
          p[3] = uint8_t(Merge(p[3], s, cover));
        }
        continue;
      }
      // Both alphas 0 leave no ratio to mix by: the pixel stays transparent.
      uint8_t alpha = o[3];
      uint32_t ratio;
      Over(alpha, s, &ratio);
      p[3] = alpha;
      for (int32_t k = 0; k < 3; ++k) {
        const uint32_t v = Merge(o[k], color[k], ratio);
        p[k] = uint8_t(m_bFullCover ? v : Merge(p[k], v, cover));
      }
      continue;
    }
    for (int32_t k = 0; k < 3; ++k) {
      const uint32_t v = Merge(o[k], color[k], s);
      p[k] = uint8_t(m_bFullCover && !m_bRgbByteOrder ? v : Merge(p[k], v, cover));
    }
  }
}

// Points the table at a pixel buffer it does not own. The row array only grows, so attaching an
// equal or smaller height allocates nothing.
bool CQV_RowTable::Attach(uint8_t* buffer, uint32_t width, uint32_t height, int32_t stride) {
  if (height > m_RowCapacity) {
    uint8_t** rows =
        static_cast<uint8_t**>(CoreMemAllocArray(height, sizeof(uint8_t*), kCoreMemQuietFailure));
    // The new array is obtained before the old one is freed, so a failure leaves the previous
    // table and its buffer as they were.
    if (!rows) return false;
    CoreMemFree(m_ppRows);
    m_ppRows = rows;
    m_RowCapacity = height;
  }
  m_pBuffer = buffer;
  m_Width = width;
  m_Height = height;
  m_Stride = stride;
  // buffer is the lowest address in either case. With stride -4 and height 3, row 0 starts at
  // buffer + 8 and row 2 at buffer, so the rows run bottom-up in memory.
  uint8_t* row = stride < 0 ? buffer - int64_t(height - 1) * stride : buffer;
  for (uint32_t i = 0; i < height; ++i, row += stride) m_ppRows[i] = row;
  return true;
}

// Frees the row array only, not the pixels. The capacity must return to 0 with it, or the next
// Attach would write through the null pointer.
void CQV_RowTable::Release() {
  CoreMemFree(m_ppRows);
  m_ppRows = nullptr;
  m_RowCapacity = m_Width = m_Height = 0;
}

void CQV_MaskSpanRenderer::Render(const CQV_Scanline& scanline) {
  if (!m_Alpha) return;
  // Widened to 64 bits so that subtracting the offset cannot overflow before the range test.
  const int64_t ty = int64_t(scanline.GetY()) - m_OffsetY;
  if (ty < 0 || ty >= int64_t(m_pTarget->Height())) return;
  uint8_t* row = m_pTarget->Row(uint32_t(ty));
  const int64_t width = m_pTarget->Width();
  const CQV_Span* spans = scanline.GetSpans();
  for (uint32_t i = 0; i < scanline.GetSpanCount(); ++i) {
    const CQV_Span& span = spans[i];
    int64_t tx = int64_t(span.x) - m_OffsetX;
    // A length of 0 or less encodes a run of 1 - len pixels that share covers[0]: -4 means five
    // pixels and 0 means one. A positive length has one cover for each pixel.
    const bool run = span.len <= 0;
    int64_t count = run ? 1 - int64_t(span.len) : span.len;
    const uint8_t* covers = span.covers;
    if (tx < 0) {
      // Cuts off what lies left of the target: tx -3 with count 10 leaves 7 pixels, and the covers
      // move on by 3, except in a run, which has just one. A count that drops to 0 or below makes
      // the pixel loop do nothing.
      count += tx;
      if (!run) covers -= tx;
      tx = 0;
    }
    if (tx + count > width) count = width - tx;
    for (int64_t k = 0; k < count; ++k) {
      const uint32_t cover = run ? covers[0] : covers[k];
      // Adding 1 to the cover lets a shift replace the division and keeps full cover exact: 256 *
      // 255 >> 8 is 255.
      const uint32_t weight = ((cover + 1) * m_Alpha) >> 8;
      uint8_t& p = row[tx + k];
      // Full weight needs its own store, since the shift falls short of the value: from 0 to 255
      // at weight 255 it gives 65025 >> 8 = 254.
      if (run ? weight > 254 : weight == 255)
        p = m_Value;
      else
        p = uint8_t(((int32_t(m_Value) - int32_t(p)) * int32_t(weight) + (int32_t(p) << 8)) >> 8);
    }
  }
}
