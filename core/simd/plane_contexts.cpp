/*
 * Composes mask, palette, fill, CMYK and pixel sources onto mask, grey and colour rows, one row at
 * a time and in place. InitContext checks the combination and divides one scratch block into
 * planes; after that each row goes through Load, CompositeScanline and Store in that order. Load
 * turns the source into coverage, grey or colour in the scratch planes and notes the job in
 * m_Pending, which CompositeScanline runs and Store closes. The jobs keep pointers to the caller's
 * rows, so these have to stay valid until CompositeScanline returns.
 */
#include "core/simd/plane_contexts.h"

#include <cstring>

#include "core/codec/cmyk_to_rgb.h"
#include "core/graphics/blend.h"
#include "core/graphics/colour_transform.h"
#include "core/graphics/dib.h"

namespace {

bool MaskSource(int32_t source) {
  return source == kSimdSourceBitMask || source == kSimdSourceByteMask;
}
bool PaletteSource(int32_t source) {
  return source == kSimdSourcePalette1 || source == kSimdSourcePalette8;
}
bool ColourDest(int32_t dest) {
  return dest == kSimdDestArgb || dest == kSimdDestRgba || dest == kSimdDestRgb;
}
bool ByteValue(int32_t value) {
  return value >= 0 && value <= 255;
}

// The leftmost pixel is the highest bit of its byte: index 10 reads byte 1, shifted right by 5.
int32_t Bit(const uint8_t* row, int64_t index) {
  return (row[index >> 3] >> (7 - (index & 7))) & 1;
}

// A 1-bit source starts at a bit, an 8-bit one at its first byte (srcLeft -1).
bool SourceStartFits(int32_t source, int32_t srcLeft) {
  if (source == kSimdSourceBitMask || source == kSimdSourcePalette1) return srcLeft >= 0;
  return srcLeft < 0;
}

}  // namespace

// Returns 1 once the context is ready for rows, and 0 for a combination, blend type, pixel size or
// width that it does not take.
int32_t CQVHAL_SIMDComp_PlaneContext::InitContext(int32_t blendType, int32_t width, int32_t srcBytesPerPixel,
                                                  int32_t destBytesPerPixel, CCodec_IccTransform* transform) {
  const int32_t source = m_Shape.source, dest = m_Shape.dest;
  // Sources onto grey blend, and masks onto colour rows; palettes and fills onto colour rows,
  // masks onto grey and everything onto a mask do not.
  const bool greyDest = dest == kSimdDestGrey || dest == kSimdDestGreya;
  const bool blends = greyDest ? !MaskSource(source) : ColourDest(dest) && MaskSource(source);
  // A shape that does not blend ignores the requested type, so the two checks below cannot refuse
  // it for a blend type it would never use.
  if (!blends) blendType = kBlendNormal;
  if (greyDest && !SimdGreyKernelFor(blendType)) return 0;
  // ComposeSimdColourRow leaves the row untouched for a type it does not know, so such a type has
  // to be refused here, before a row is reported as composed.
  if (ColourDest(dest) && !(blendType >= -1 && blendType <= kBlendExclusion) &&
      !(blendType >= kBlendHue && blendType <= kBlendLuminosity))
    return 0;
  if (source == kSimdSourceFill) {
    if (destBytesPerPixel != 3 && destBytesPerPixel != 4) return 0;
  } else if (dest == kSimdDestArgb) {
    destBytesPerPixel = 4;
  } else if (dest == kSimdDestRgba) {
    // The colour takes 3 bytes because the alpha lies in a plane of its own, which LoadColour then
    // demands. The caller's value is overridden.
    destBytesPerPixel = 3;
  } else if (dest == kSimdDestRgb && destBytesPerPixel != 3 && destBytesPerPixel != 4) {
    return 0;
  }
  if (source == kSimdSourcePixels && srcBytesPerPixel != 3 && srcBytesPerPixel != 4) return 0;
  // Colour-managed sources onto grey stay with the scalar rows, which run the transform per pixel.
  if ((source == kSimdSourcePixels || source == kSimdSourceArgbPixels || source == kSimdSourceCmyk) &&
      EffectiveTransform(transform))
    return 0;
  m_bWide = SimdWideKernelsAvailable();
  // The upper limit keeps x + 16 in the row loops within int32_t: 0x7FFFFFEF + 16 is exactly
  // 0x7FFFFFFF.
  if (width < 1 || width > 0x7FFFFFEF) return 0;
  // Planes are rounded up to whole steps of 16 pixels. Width 100 gives 112: coverage at byte 0,
  // grey at 112, the 4-byte colours at 224 and the tail at 672.
  const uint64_t padded = (uint64_t(width) + 15) & ~uint64_t(15);
  const uint64_t scratch = 2 * padded + 4 * padded + kSimdColourTailBytes;
  if (!InitShape(blendType, width, srcBytesPerPixel, destBytesPerPixel, scratch)) return 0;
  m_pCoverage = m_pScratch;
  m_pGrey = m_pCoverage + padded;
  m_pSource = reinterpret_cast<uint32_t*>(m_pGrey + padded);
  // Five planes' worth past the grey start: the grey plane itself and four bytes a pixel of
  // colours. ComposeRow copies the pixels left over from its steps of 16 here, 4 of them at width
  // 100.
  m_pTail = m_pGrey + 5 * padded;
  m_FilledColour = 0;
  return 1;
}

// Fills m_pSource with one colour, and skips the work when the row before used the same one.
void CQVHAL_SIMDComp_PlaneContext::FillSourceRow(uint8_t blue, uint8_t green, uint8_t red) {
  const uint32_t colour = uint32_t(blue) | uint32_t(green) << 8 | uint32_t(red) << 16;
  // The extra bit marks the plane as filled. Without it black, which is 0, would look the same as
  // the 0 that means nothing is filled, and the first black row would be skipped.
  if (m_FilledColour == (colour | 0x01000000)) return;
  for (int32_t x = 0; x < m_Width; ++x) m_pSource[x] = colour;
  m_FilledColour = colour | 0x01000000;
}

// Clears the previous job first, so after a failed Load both CompositeScanline and Store return 0.
int32_t CQVHAL_SIMDComp_PlaneContext::Load(const CQV_SimdPlaneArgs& args) {
  m_Pending = kNothing;
  m_pStoreDest = nullptr;
  if (!args.dest || !m_pScratch) return 0;
  const int32_t source = m_Shape.source;
  if (MaskSource(source) && (!args.src || !ByteValue(args.alpha) || !SourceStartFits(source, args.srcLeft)))
    return 0;
  int32_t loaded = 0;
  if (m_Shape.dest == kSimdDestMask) {
    m_pUniteClip = args.clip;
    m_pUniteAlpha = nullptr;
    if (source == kSimdSourceArgbAlpha) {
      if (!args.src) return 0;
      SimdFourthBytes(m_pCoverage, args.src, m_Width);
      m_pUniteAlpha = m_pCoverage;
    } else if (source == kSimdSourceAlphaPlane) {
      // Without its plane the source covers everything, as a source without alpha does.
      m_pUniteAlpha = args.srcAlpha;
    } else if (MaskSource(source)) {
      SimdMaskCoverage(m_pCoverage, args.src, args.srcLeft, args.alpha, args.clip, m_Width);
      m_pUniteAlpha = m_pCoverage;
      // The clip already went into the coverage above. Passing it on would apply it twice, turning
      // full coverage under a clip of 128 into about 64.
      m_pUniteClip = nullptr;
    }
    m_Pending = kUnite;
    loaded = 1;
  } else if (m_Shape.dest == kSimdDestGrey || m_Shape.dest == kSimdDestGreya) {
    loaded = LoadGrey(args);
  } else {
    loaded = LoadColour(args);
  }
  if (loaded) m_pStoreDest = args.dest;
  return loaded;
}

// Brings the source down to one grey byte a pixel in m_pGrey, or to a constant grey for masks,
// with its alpha beside it. m_Pending is set only once the arguments have passed.
int32_t CQVHAL_SIMDComp_PlaneContext::LoadGrey(const CQV_SimdPlaneArgs& args) {
  const int32_t source = m_Shape.source, width = m_Width;
  if (m_Shape.dest == kSimdDestGreya && !args.destAlpha) return 0;
  CQV_SimdGreyRow& row = m_GreyRow;
  // Starts from an empty row so that no pointer of the previous row lives on in a field this
  // source does not set.
  row = CQV_SimdGreyRow{};
  row.dest = args.dest;
  row.destAlpha = m_Shape.dest == kSimdDestGreya ? args.destAlpha : nullptr;
  row.blendType = m_BlendType;
  row.width = width;
  row.clip = args.clip;
  row.grey = m_pGrey;
  if (MaskSource(source)) {
    if (!ByteValue(args.grey)) return 0;
    SimdMaskCoverage(m_pCoverage, args.src, args.srcLeft, args.alpha, args.clip, width);
    row.alpha = m_pCoverage;
    row.clip = nullptr;
    row.grey = nullptr;
    row.constantGrey = uint8_t(args.grey);
  } else if (PaletteSource(source)) {
    if (!args.src || !args.greyPalette || !SourceStartFits(source, args.srcLeft)) return 0;
    const uint8_t* palette = args.greyPalette;
    const uint8_t* src = args.src;
    uint8_t* grey = m_pGrey;
    if (source == kSimdSourcePalette1) {
      // The offset is widened before x is added, so a large srcLeft cannot overflow the sum.
      for (int32_t x = 0; x < width; ++x) grey[x] = palette[Bit(src, int64_t(args.srcLeft) + x)];
    } else if (!args.clip && !args.srcAlpha && !row.destAlpha && SimdGreyTakesSource(m_BlendType)) {
      // Full coverage that takes the source grey: the looked-up row is the result.
      m_pLookUpSrc = src;
      // Only pointers are kept here; the source and the palette are read in CompositeScanline,
      // which writes straight to the destination.
      m_pLookUpPalette = palette;
      m_Pending = kLookUp;
      return 1;
    } else {
      SimdLookUpBytes(grey, src, palette, width, m_bWide);
      row.alpha = args.srcAlpha;
    }
  } else if (source == kSimdSourceCmyk) {
    if (!args.src) return 0;
    const uint8_t* src = args.src;
    for (int32_t x = 0; x < width; ++x, src += 4) {
      uint8_t r, g, b;
      CmykToRgb(src[0], src[1], src[2], src[3], &r, &g, &b);
      m_pGrey[x] = RgbToGrey(r, g, b);
    }
    row.alpha = args.srcAlpha;
  } else {
    if (!args.src) return 0;
    // An ARGB source keeps its alpha in the pixel, or in a plane beside 3-byte pixels.
    int32_t bpp = m_SrcBytesPerPixel;
    uint8_t* alpha = nullptr;
    if (source == kSimdSourceArgbPixels) {
      // With a separate alpha plane the pixels are 3 bytes and that plane is used as it is;
      // otherwise the alpha is split from the 4-byte pixels into m_pCoverage.
      bpp = args.srcAlpha ? 3 : 4;
      alpha = args.srcAlpha ? nullptr : m_pCoverage;
      row.alpha = args.srcAlpha ? args.srcAlpha : m_pCoverage;
    }
    SimdGreyOfPixels(m_pGrey, alpha, args.src, bpp, width);
  }
  m_Pending = kGrey;
  return 1;
}

int32_t CQVHAL_SIMDComp_PlaneContext::LoadColour(const CQV_SimdPlaneArgs& args) {
  const int32_t source = m_Shape.source, width = m_Width;
  CQV_SimdColourRow& row = m_ColourRow;
  row = CQV_SimdColourRow{};
  row.src = reinterpret_cast<const uint8_t*>(m_pSource);
  row.srcBpp = 4;
  row.srcAlphaAt = kSimdAlphaNone;
  row.dest = args.dest;
  row.destBpp = m_DestBytesPerPixel;
  row.blendType = kBlendNormal;
  row.rgbOrder = m_Shape.rgbOrder;
  row.width = width;
  row.wide = m_bWide;
  m_bSetFourth = 0;
  int32_t dest = m_Shape.dest;
  if (source == kSimdSourceFill) {
    if (!args.fillColour || !ByteValue(args.alpha)) return 0;
    // A fill settles its destination kind for each row: 4 bytes with alpha keep it in the pixel, 3
    // bytes with alpha need the plane, and without alpha only the colour is composed.
    if (!args.destHasAlpha) {
      dest = kSimdDestRgb;
      m_bSetFourth = m_DestBytesPerPixel == 4;
    } else {
      dest = m_DestBytesPerPixel == 4 ? kSimdDestArgb : kSimdDestRgba;
    }
  }
  if (dest == kSimdDestArgb) {
    row.destAlphaAt = kSimdAlphaInPixel;
  } else if (dest == kSimdDestRgba) {
    if (!args.destAlpha) return 0;
    row.destAlphaAt = kSimdAlphaInPlane;
    row.destAlpha = args.destAlpha;
  } else {
    row.destAlphaAt = kSimdAlphaNone;
  }
  if (source == kSimdSourceFill) {
    FillSourceRow(args.fillColour[0], args.fillColour[1], args.fillColour[2]);
    for (int32_t i = 0; i < 3; ++i) m_FillColour[i] = args.fillColour[i];
    m_FillAlpha = args.alpha;
    // The fill's coverage plane stays from row to row while the alpha does.
    if (m_FilledAlpha != args.alpha) std::memset(m_pCoverage, args.alpha, size_t(width));
    m_FilledAlpha = args.alpha;
    // The source has no alpha of its own, so the kernel takes this plane as the whole source
    // alpha: a fill alpha of 128 moves an opaque pixel 128/255 of the way to the colour.
    row.clip = m_pCoverage;
  } else if (MaskSource(source)) {
    if (!ByteValue(args.red) || !ByteValue(args.green) || !ByteValue(args.blue)) return 0;
    // Blue stays in the low byte even when rgbOrder is set, because the kernel reverses the source
    // channels itself.
    FillSourceRow(uint8_t(args.blue), uint8_t(args.green), uint8_t(args.red));
    SimdMaskCoverage(m_pCoverage, args.src, args.srcLeft, args.alpha, args.clip, width);
    row.clip = m_pCoverage;
    row.blendType = m_BlendType;
    // For a non-separable blend over a backdrop alpha of 64, the weight becomes 255 instead of 64;
    // separable blends keep 64.
    row.blendUnweighted = 1;
  } else {
    if (!args.src || !SourceStartFits(source, args.srcLeft)) return 0;
    // The byte-order rows stand in black and white, or the grey ramp, for a missing palette.
    uint32_t fallback[256];
    const uint32_t* palette = args.palette;
    if (!palette) {
      if (!m_Shape.rgbOrder) return 0;
      for (uint32_t i = 0; i < 256; ++i) fallback[i] = i * 0x010101;
      // The ramp would make entry 1 almost black (0x010101), while a 1-bit source needs white
      // there. The local table may go out of scope because the colours are looked up before this
      // method returns.
      fallback[1] = source == kSimdSourcePalette1 ? 0xFFFFFF : fallback[1];
      palette = fallback;
    }
    // Palette colours are about to overwrite the plane, so the remembered fill colour no longer
    // describes it.
    m_FilledColour = 0;
    const uint8_t* src = args.src;
    uint32_t* colours = m_pSource;
    if (source == kSimdSourcePalette1) {
      for (int32_t x = 0; x < width; ++x) colours[x] = palette[Bit(src, int64_t(args.srcLeft) + x)];
    } else {
      for (int32_t x = 0; x < width; ++x) colours[x] = palette[src[x]];
    }
    row.clip = args.clip;
    // For the other palette rows the source counts as opaque, and the clip alone, or 255 without
    // one, decides the alpha.
    if (args.srcAlpha && source == kSimdSourcePalette8 && !m_Shape.rgbOrder) {
      row.srcAlpha = args.srcAlpha;
      row.srcAlphaAt = kSimdAlphaInPlane;
    }
  }
  m_Pending = kColour;
  return 1;
}

int32_t CQVHAL_SIMDComp_PlaneContext::CompositeScanline() {
  switch (m_Pending) {
    case kUnite:
      UniteSimdMaskRow(m_pStoreDest, m_pUniteAlpha, m_pUniteClip, m_Width);
      break;
    case kGrey:
      ComposeSimdGreyRow(m_GreyRow);
      break;
    case kLookUp:
      SimdLookUpBytes(m_pStoreDest, m_pLookUpSrc, m_pLookUpPalette, m_Width, m_bWide);
      break;
    case kColour:
      if (m_Shape.source == kSimdSourceFill && SimdFillRowFits(m_ColourRow)) {
        ComposeSimdFillRow(m_ColourRow, m_FillColour, m_FillAlpha);
        break;
      }
      ComposeSimdColourRow(m_ColourRow, m_pTail);
      if (m_bSetFourth) SimdSetFourthBytes(m_pStoreDest, m_Width);
      break;
    default:
      return 0;
  }
  // The negated code means composed but not yet stored. It matches no case above, so a second call
  // returns 0 instead of blending the row twice.
  m_Pending = -m_Pending;
  return 1;
}

// The kernels composed the row where it lies; the store only closes it.
int32_t CQVHAL_SIMDComp_PlaneContext::Store(uint8_t* destScan) {
  // Succeeds only after CompositeScanline and for the same destination that Load was given. The
  // job is cleared either way, so the next row needs a new Load.
  const int32_t stored = m_Pending < 0 && destScan == m_pStoreDest;
  m_Pending = kNothing;
  m_pStoreDest = nullptr;
  return stored;
}
