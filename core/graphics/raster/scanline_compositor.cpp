/*
 * Composes one source row at a time onto a destination row, choosing the row routine from the two
 * pixel formats, the blend type, the clip and the byte order. Init comes first: it fixes the
 * formats, prepares the mask colour or a palette converted to the destination's space, and packs
 * the choices into m_Transparency. The Composite...Line methods then check the row, offer it to a
 * SIMD context through the matching Vector...Line method, and run the scalar routine when that
 * answers false. ColourTable is the shared scalar dispatch for RGB and CMYK sources onto colour
 * destinations. Converted pixels live in one growing cache row owned by the object, so an instance
 * cannot compose two rows at once.
 */
#include "core/graphics/raster/scanline_compositor.h"

#include "core/codec/cmyk_to_rgb.h"
#include "core/graphics/colour_transform.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/composite_pixel.h"
#include "core/graphics/raster/composite_rows.h"
#include "core/graphics/raster/composite_rows_cmyk.h"
#include "core/graphics/raster/composite_rows_palette.h"
#include "core/runtime/memory_manager.h"

namespace {

// A format packs its flags above the low byte, which holds the bits per pixel: 0x218 has flags 2
// and 24 bits.
int32_t Flags(int32_t format) {
  return format >> 8;
}
int32_t Bpp(int32_t format) {
  return format & 0xFF;
}
bool IsCmyk(int32_t format) {
  return Flags(format) & kDibFlagCmyk;
}
bool HasAlpha(int32_t format) {
  return Flags(format) & kDibFlagAlpha;
}
// Formats whose alpha lives in a separate row rather than in the fourth byte.
bool AlphaInRow(int32_t format) {
  return HasAlpha(format) && format != int32_t(kDibArgb);
}

// Tested against the whole source format, not against the result of Flags.
constexpr int32_t kInkFlag = 0x800;

// The alpha byte is set to 255, so palette entries built from this are opaque.
uint32_t RgbWord(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// The word holds C in its top byte and K in its lowest, the order in which InitSourceMask and the
// palette code take CMYK apart too.
uint32_t CmykWordToRgbWord(uint32_t word) {
  uint8_t r, g, b;
  CmykToRgb(uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), &r, &g, &b);
  return RgbWord(r, g, b);
}

}  // namespace

// Nothing is allocated here. The null cache with size 0 makes the first GrowCache allocate, and
// the null palette makes the free in InitSourcePalette harmless.
CQV_ScanlineCompositor::CQV_ScanlineCompositor()
    : m_Transparency(0),
      m_SrcFormat(0),
      m_DestFormat(0),
      m_pSrcPalette(nullptr),
      m_MaskAlpha(0),
      m_MaskRed(0),
      m_MaskGreen(0),
      m_MaskBlue(0),
      m_MaskBlack(0),
      m_BlendType(0),
      m_pIccTransform(nullptr),
      m_pCacheScanline(nullptr),
      m_CacheSize(0),
      m_bRgbByteOrder(0) {}

// The palette and the cache row belong to the object. The colour transform is not released here,
// so it has to be kept alive by its provider for as long as rows are composed.
CQV_ScanlineCompositor::~CQV_ScanlineCompositor() {
  CoreMemFree(m_pSrcPalette);
  CoreMemFree(m_pCacheScanline);
}

// Answers false for combinations that have no rows: a 1-bit destination, or an RGB source onto
// CMYK without a transform to convert it. Masks branch off before the second test because their
// colour may be CMYK already, which InitSourceMask checks itself. The unnamed integer parameter
// has no effect.
bool CQV_ScanlineCompositor::Init(uint32_t destFormat, uint32_t srcFormat, int32_t,
                                  const uint32_t* srcPalette, uint32_t maskColor, int32_t blendType,
                                  bool clip, bool rgbByteOrder, uint32_t alphaFlag,
                                  CCodec_IccTransform* transform) {
  m_SrcFormat = int32_t(srcFormat);
  m_DestFormat = int32_t(destFormat);
  m_BlendType = blendType;
  m_bRgbByteOrder = rgbByteOrder;
  if (Bpp(m_DestFormat) == 1) return false;
  // Settled before the branches below, since the mask colour and the palette are both converted
  // through it.
  m_pIccTransform = EffectiveTransform(transform);
  if (srcFormat == kDib1bppMask || srcFormat == kDib8bppMask) return InitSourceMask(alphaFlag, maskColor);
  if (!m_pIccTransform && !IsCmyk(m_SrcFormat) && IsCmyk(m_DestFormat)) return false;
  if (Bpp(m_SrcFormat) <= 8) {
    // A mask destination takes no colour, so no palette is built.
    if (destFormat == kDib8bppMask) return true;
    InitSourcePalette(srcPalette);
    // Index for palette sources: 1 for an ARGB destination, 2 for destination alpha, 4 for CMYK, 8
    // for a 1-bit source. A 1-bit source onto ARGB gives 1 + 2 + 8 = 11. The bits differ in
    // meaning from the colour index below, where 2 stands for a destination without alpha.
    m_Transparency = (destFormat == kDibArgb ? 1 : 0) + (HasAlpha(m_DestFormat) ? 2 : 0) +
                     (IsCmyk(m_DestFormat) ? 4 : 0) + (Bpp(m_SrcFormat) == 1 ? 8 : 0);
    return true;
  }
  // The low four bits for colour and ink sources: 8 for a clip, 4 for normal blending, 2 for a
  // destination without alpha, 1 for a source without alpha. Plain RGB onto RGB with normal
  // blending and no clip gives 7, and 15 with a clip.
  const int32_t low = (clip ? 8 : 0) + (blendType == kBlendNormal ? 4 : 0) +
                      (HasAlpha(m_DestFormat) ? 0 : 2) + (HasAlpha(m_SrcFormat) ? 0 : 1);
  if (m_SrcFormat & kInkFlag) {
    // Ink indices start at 128, which lets CompositeInkLine turn away rows set up for another kind
    // of source by a single comparison.
    m_Transparency = 128 + low;
  } else {
    m_Transparency =
        (m_pIccTransform ? 64 : 0) + (IsCmyk(m_DestFormat) ? 32 : 0) + (IsCmyk(m_SrcFormat) ? 16 : 0) + low;
  }
  return true;
}

// Unpacks the mask colour and converts it once to the destination's space, so the mask rows need
// no conversion per pixel. Anything above the low byte of alphaFlag marks the colour as CMYK, with
// its alpha in that low byte; otherwise maskColor is an ARGB word carrying its own alpha.
bool CQV_ScanlineCompositor::InitSourceMask(uint32_t alphaFlag, uint32_t maskColor) {
  const bool cmykColour = (alphaFlag >> 8) != 0;
  uint8_t bytes[4];
  if (cmykColour) {
    m_MaskAlpha = int32_t(alphaFlag & 0xFF);
    // For CMYK the members hold cyan, magenta, yellow and black in turn, whatever their names say.
    m_MaskRed = int32_t(maskColor >> 24);
    m_MaskGreen = int32_t((maskColor >> 16) & 0xFF);
    m_MaskBlue = int32_t((maskColor >> 8) & 0xFF);
    m_MaskBlack = int32_t(maskColor & 0xFF);
    bytes[0] = uint8_t(m_MaskRed), bytes[1] = uint8_t(m_MaskGreen), bytes[2] = uint8_t(m_MaskBlue);
    bytes[3] = uint8_t(m_MaskBlack);
  } else {
    m_MaskAlpha = int32_t(maskColor >> 24);
    m_MaskRed = int32_t((maskColor >> 16) & 0xFF);
    m_MaskGreen = int32_t((maskColor >> 8) & 0xFF);
    m_MaskBlue = int32_t(maskColor & 0xFF);
    // The transform and the pixel rows take RGB in the order B, G, R, hence the reversal against
    // the members.
    bytes[0] = uint8_t(m_MaskBlue), bytes[1] = uint8_t(m_MaskGreen), bytes[2] = uint8_t(m_MaskRed),
    bytes[3] = 0;
  }
  // A mask destination uses only the alpha, so the colour is left unconverted.
  if (m_DestFormat == int32_t(kDib8bppMask)) return true;
  if (Bpp(m_DestFormat) == 8) {
    uint8_t grey;
    if (m_pIccTransform) {
      TranslatePixels(m_pIccTransform, &grey, bytes, 1);
    } else if (cmykColour) {
      uint8_t r, g, b;
      CmykToRgb(bytes[0], bytes[1], bytes[2], bytes[3], &r, &g, &b);
      grey = RgbToGrey(r, g, b);
    } else {
      grey = RgbToGrey(uint32_t(m_MaskRed), uint32_t(m_MaskGreen), uint32_t(m_MaskBlue));
    }
    // Grey destinations find their single value in m_MaskRed. An 8-bit CMYK destination stores ink
    // rather than light, so the value is turned round: white, 255, becomes 0.
    m_MaskRed = IsCmyk(m_DestFormat) ? 255 - grey : grey;
    return true;
  }
  if (IsCmyk(m_DestFormat)) {
    // Without a transform there is no way here from RGB to CMYK, so Init fails.
    if (!cmykColour && !m_pIccTransform) return false;
    if (m_pIccTransform) {
      uint8_t out[4];
      TranslatePixels(m_pIccTransform, out, bytes, 1);
      m_MaskRed = out[0], m_MaskGreen = out[1], m_MaskBlue = out[2], m_MaskBlack = out[3];
    }
    return true;
  }
  if (m_pIccTransform) {
    uint8_t out[4];
    TranslatePixels(m_pIccTransform, out, bytes, 1);
    // The transform's output is B, G, R as well, so red comes from the third byte.
    m_MaskRed = out[2], m_MaskGreen = out[1], m_MaskBlue = out[0];
  } else if (cmykColour) {
    uint8_t r, g, b;
    CmykToRgb(bytes[0], bytes[1], bytes[2], bytes[3], &r, &g, &b);
    m_MaskRed = r, m_MaskGreen = g, m_MaskBlue = b;
  }
  return true;
}

// Builds a table with one entry per source value, already in the destination's space: 2 entries
// for 1-bit sources, 256 otherwise. For an 8-bit destination the entries are single grey bytes
// packed into the same buffer, so readers must cast m_pSrcPalette before indexing it.
void CQV_ScanlineCompositor::InitSourcePalette(const uint32_t* srcPalette) {
  const int32_t count = Bpp(m_SrcFormat) == 1 ? 2 : 256;
  const bool srcCmyk = IsCmyk(m_SrcFormat), destCmyk = IsCmyk(m_DestFormat);
  const bool grey = Bpp(m_DestFormat) == 8;
  // A repeated Init replaces the table; the old one goes first, since its entry count or size may
  // no longer fit.
  CoreMemFree(m_pSrcPalette);
  m_pSrcPalette =
      static_cast<uint32_t*>(CoreMemAllocArray(uint64_t(count), grey ? 1 : 4, kCoreMemQuietFailure));
  if (!m_pSrcPalette) return;
  uint8_t* greys = reinterpret_cast<uint8_t*>(m_pSrcPalette);
  // The entry the source stands for: its palette, or the default ramp of its space.
  auto entry = [&](int32_t i) -> uint32_t {
    if (srcPalette) return srcPalette[i];
    // Both default ramps run from black to white. In CMYK only K varies, so entry 0 is 0x000000FF,
    // full black, and the last entry is 0, no ink. In RGB entry 0x80 is 0xFF808080.
    if (count == 2) return srcCmyk ? (i ? 0u : 0x000000FFu) : (i ? 0xFFFFFFFFu : 0xFF000000u);
    return srcCmyk ? uint32_t(255 - i) : 0xFF000000 | uint32_t(i) * 0x010101;
  };
  if (m_pIccTransform) {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t word = entry(i);
      // The output starts as zeros because a transform to grey or RGB need not fill all four
      // bytes.
      uint8_t in[4], out[4] = {0, 0, 0, 0};
      if (srcCmyk) {
        in[0] = uint8_t(word >> 24), in[1] = uint8_t(word >> 16), in[2] = uint8_t(word >> 8),
        in[3] = uint8_t(word);
      } else {
        // An RGB word is taken apart lowest byte first, which gives B, G, R and alpha, the layout
        // of a pixel in memory.
        in[0] = uint8_t(word), in[1] = uint8_t(word >> 8), in[2] = uint8_t(word >> 16),
        in[3] = uint8_t(word >> 24);
      }
      TranslatePixels(m_pIccTransform, out, in, 1);
      if (grey) {
        greys[i] = out[0];
      } else if (destCmyk) {
        // Packed again with C on top, so translated entries and those of a CMYK palette read
        // alike.
        m_pSrcPalette[i] = uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
      } else {
        m_pSrcPalette[i] = RgbWord(out[2], out[1], out[0]);
      }
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t word = entry(i);
    if (grey) {
      if (!srcPalette) {
        // Without a palette the default ramp is grey already, so an 8-bit value stands for itself
        // and a bit for 0 or 255.
        greys[i] = uint8_t(count == 2 ? (i ? 255 : 0) : i);
      } else {
        const uint32_t rgb = srcCmyk ? CmykWordToRgbWord(word) : word;
        greys[i] = RgbToGrey((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      }
    } else {
      // The spaces can differ in one direction only here: Init has refused RGB onto CMYK without a
      // transform, so a mismatch means a CMYK entry for an RGB destination.
      m_pSrcPalette[i] = srcCmyk != destCmyk ? CmykWordToRgbWord(word) : word;
    }
  }
}

// Makes the cache row large enough for width pixels and keeps it for later rows; it grows but does
// not shrink. A width of 100 needs 404 bytes. Growing may move the buffer, so m_pCacheScanline has
// to be read after this call, as ColourTable and VectorRgbLine do.
bool CQV_ScanlineCompositor::GrowCache(int32_t width) {
  // Room for the destination's pixels and for 4-byte converted pixels, whichever is larger.
  const int32_t bpp = Bpp(m_DestFormat) / 8 > 4 ? Bpp(m_DestFormat) / 8 : 4;
  const int64_t size = int64_t(bpp) * width + 4;
  // The size is computed in 64 bits and refused when it would not fit the signed 32-bit
  // m_CacheSize.
  if (size > 0x7FFFFFFF) return false;
  if (size <= m_CacheSize) return true;
  uint8_t* grown =
      static_cast<uint8_t*>(CoreMemReallocArray(m_pCacheScanline, uint64_t(size), 1, kCoreMemQuietFailure));
  if (!grown) return false;
  // Pointer and size change only after success, so they keep describing the same buffer.
  m_pCacheScanline = grown;
  m_CacheSize = int32_t(size);
  return true;
}

// One routine per transparency index of the colour tables: a source of more than 8 bits in RGB
// or CMYK, with or without a colour transform, onto a colour destination.
void CQV_ScanlineCompositor::ColourTable(uint8_t* dest, const uint8_t* src, int32_t width,
                                         const uint8_t* clip, const uint8_t* srcAlpha, uint8_t* destAlpha) {
  // Beyond the low four bits, 16 marks a CMYK source, 32 a CMYK destination and 64 a colour
  // transform. The callers have grown the cache to the row's width before this point, so it is
  // read here without a check.
  const int32_t index = m_Transparency;
  const int32_t low = index & 15;
  const int32_t blend = m_BlendType;
  const int32_t destBpp = Bpp(m_DestFormat) / 8;
  int32_t srcBpp = Bpp(m_SrcFormat) / 8;
  uint8_t* cache = m_pCacheScanline;
  const bool srcCmyk = index & 16, destCmyk = index & 32;
  const bool pixelAlpha = m_SrcFormat == int32_t(kDibArgb);

  // Colour-managed rows: the source translated into the cache, then the plain row on it.
  if (index & 64) {
    if (!srcCmyk && pixelAlpha && !destCmyk) {
      for (int32_t x = 0; x < width; ++x) {
        TranslatePixels(m_pIccTransform, cache + 4 * x, src + 4 * x, 1);
        // Alpha is not a colour and must not be translated. It is copied after the call, so it
        // stands whatever the transform left in the fourth byte.
        cache[4 * x + 3] = src[4 * x + 3];
      }
    } else if (!srcCmyk && pixelAlpha) {
      // RGB with its alpha in the pixel onto CMYK: translated and composed pixel by pixel.
      for (int32_t x = 0; x < width; ++x) {
        // The CMYK row takes alpha from a separate row, but here it sits in the source pixel. Each
        // pixel is therefore composed as a row of width 1, with this one byte as its alpha row.
        uint8_t cmyk[4], alpha = src[4 * x + 3];
        TranslatePixels(m_pIccTransform, cmyk, src + 4 * x, 1);
        // The offset is added only to a real pointer, so a missing clip or alpha row still arrives
        // as null.
        const uint8_t* pixelClip = clip ? clip + x : nullptr;
        CompositeRow_Cmyka2Cmyka(dest + 4 * x, cmyk, 1, blend, pixelClip, destAlpha ? destAlpha + x : nullptr,
                                 &alpha);
      }
      return;
    } else if (srcBpp == 3) {
      // A source of 3 bytes per pixel is packed tightly and can be translated in one call. Wider
      // pixels go one at a time below, stepping by their own size on input and by 3 or 4 bytes on
      // output.
      TranslatePixels(m_pIccTransform, cache, src, width);
    } else {
      const int32_t outBpp = destCmyk ? 4 : 3;
      for (int32_t x = 0; x < width; ++x)
        TranslatePixels(m_pIccTransform, cache + outBpp * x, src + srcBpp * x, 1);
    }
    if (destCmyk) {
      // From here the row reads like an untransformed one: the source pointer and pixel size
      // describe the cache, while the alpha rows still come from the caller.
      src = cache;
      srcBpp = 4;
    } else {
      src = cache;
      srcBpp = pixelAlpha ? 4 : 3;
    }
    if (!destCmyk) {
      // Now an RGB source onto an RGB destination.
      const bool noSrcAlpha = low & 1;
      const bool noDestAlpha = low & 2;
      const bool blending = !(low & 4);
      if (!noSrcAlpha && !noDestAlpha) {
        // The index promises source alpha, yet neither the pixel nor a row supplies it, so the
        // destination stays as it is.
        if (!pixelAlpha && !srcAlpha) return;
        CompositeRow_Argb2Argb(dest, src, width, blend, clip, destAlpha, pixelAlpha ? nullptr : srcAlpha);
        return;
      }
      // Opaque source onto a destination with alpha. The order of the tests matters: blending is
      // asked first because its row accepts a null clip, and only the plain copies are split by
      // clip.
      if (noSrcAlpha && !noDestAlpha) {
        if (blending) {
          CompositeRow_Rgb2Argb_Blend_Clip(dest, src, width, blend, srcBpp, clip, destAlpha);
        } else if (clip) {
          CompositeRow_Rgb2Argb_NoBlend_Clip(dest, src, width, srcBpp, clip, destAlpha);
        } else {
          CompositeRow_Rgb2Argb_NoBlend_NoClip(dest, src, width, srcBpp, destAlpha);
        }
        return;
      }
      // Source alpha onto an opaque destination. An ARGB source passes null for the row, which
      // tells the routine to use the pixel's fourth byte.
      if (!noSrcAlpha) {
        if (blending) {
          CompositeRow_Argb2Rgb_Blend(dest, src, width, blend, destBpp, clip,
                                      pixelAlpha ? nullptr : srcAlpha);
        } else {
          CompositeRow_Argb2Rgb_NoBlend(dest, src, width, destBpp, clip, pixelAlpha ? nullptr : srcAlpha);
        }
        return;
      }
      if (blending) {
        CompositeRow_Rgb2Rgb_Blend_Clip(dest, src, width, blend, destBpp, srcBpp, clip);
      } else if (clip) {
        CompositeRow_Rgb2Rgb_NoBlend_Clip(dest, src, width, destBpp, srcBpp, clip);
      } else {
        CompositeRow_Rgb2Rgb_NoBlend_NoClip(dest, src, width, srcBpp, destBpp);
      }
      return;
    }
    // Translated to CMYK: the CMYK-to-CMYK rows below.
  }

  if (destCmyk) {
    // One routine serves all CMYK destinations, whether the source was CMYK from the start or was
    // translated above. A null row stands for a side without alpha, following the index rather
    // than the pointers passed in.
    const uint8_t* alphaRow = (low & 1) ? nullptr : srcAlpha;
    uint8_t* destRow = (low & 2) ? nullptr : destAlpha;
    CompositeRow_Cmyka2Cmyka(dest, src, width, (low & 4) ? 0 : blend, clip, destRow, alphaRow);
    return;
  }

  if (srcCmyk) {
    // CMYK onto RGB without a transform. The rows receive the cache as working space for the
    // converted pixels. Indices that differ only in the clip bit share a case because these
    // routines take the clip as an argument; the default is left with 7 and 15.
    switch (low) {
      case 0:
      case 4:
      case 8:
      case 12:
        CompositeRow_Cmyka2Argb(dest, src, width, blend, clip, destAlpha, srcAlpha, cache);
        return;
      case 1:
      case 9:
        CompositeRow_Cmyk2Argb_Blend(dest, src, width, blend, clip, destAlpha, cache);
        return;
      case 2:
      case 10:
        CompositeRow_Cmyka2Rgb_Blend(dest, src, width, blend, destBpp, clip, srcAlpha, cache);
        return;
      case 3:
      case 11:
        CompositeRow_Cmyk2Rgb_Blend(dest, src, width, blend, destBpp, clip, cache);
        return;
      case 5:
      case 13:
        CompositeRow_Cmyk2Argb_NoBlend(dest, src, width, clip, destAlpha, cache);
        return;
      case 6:
      case 14:
        CompositeRow_Cmyka2Rgb_NoBlend(dest, src, width, destBpp, clip, srcAlpha, cache);
        return;
      default:
        CompositeRow_Cmyk2Rgb_NoBlend(dest, src, width, destBpp, clip, cache);
        return;
    }
  }

  // An ARGB source has its alpha in the pixel, so any row passed along is ignored.
  const uint8_t* rowAlpha = pixelAlpha ? nullptr : srcAlpha;
  // Plain RGB sources. Where both sides have alpha, one routine covers all four blend and clip
  // combinations. Opaque sources get a separate routine for each, which leaves 15 (normal,
  // clipped, no alpha on either side) for the default.
  switch (low) {
    case 0:
    case 4:
    case 8:
    case 12:
      CompositeRow_Argb2Argb(dest, src, width, blend, clip, destAlpha, rowAlpha);
      return;
    case 1:
      CompositeRow_Rgb2Argb_Blend_NoClip(dest, src, width, blend, srcBpp, destAlpha);
      return;
    case 2:
    case 10:
      CompositeRow_Argb2Rgb_Blend(dest, src, width, blend, destBpp, clip, rowAlpha);
      return;
    case 3:
      CompositeRow_Rgb2Rgb_Blend_NoClip(dest, src, width, blend, destBpp, srcBpp);
      return;
    case 5:
      CompositeRow_Rgb2Argb_NoBlend_NoClip(dest, src, width, srcBpp, destAlpha);
      return;
    case 6:
    case 14:
      CompositeRow_Argb2Rgb_NoBlend(dest, src, width, destBpp, clip, rowAlpha);
      return;
    case 7:
      CompositeRow_Rgb2Rgb_NoBlend_NoClip(dest, src, width, srcBpp, destBpp);
      return;
    case 9:
      CompositeRow_Rgb2Argb_Blend_Clip(dest, src, width, blend, srcBpp, clip, destAlpha);
      return;
    case 11:
      CompositeRow_Rgb2Rgb_Blend_Clip(dest, src, width, blend, destBpp, srcBpp, clip);
      return;
    case 13:
      CompositeRow_Rgb2Argb_NoBlend_Clip(dest, src, width, srcBpp, clip, destAlpha);
      return;
    default:
      CompositeRow_Rgb2Rgb_NoBlend_Clip(dest, src, width, destBpp, srcBpp, clip);
      return;
  }
}

// The driver follows the class the composer chose for the transparency index: what the source
// and the destination carry of alpha, whether rows bring a clip, the byte order. Under a colour
// transform an ARGB source goes to the classes that convert it themselves; any other source is
// translated here first, as the scalar rows do, and composed by the plain classes. A CMYK
// source is converted to B, G, R first, as its scalar rows do.
bool CQV_ScanlineCompositor::VectorRgbLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src,
                                           int32_t width, const uint8_t* clip, const uint8_t* srcAlpha,
                                           uint8_t* destAlpha) {
  const int32_t index = m_Transparency, low = index & 15;
  // CMYK destinations and ink sources have no vector form. The refusals made in this method come
  // before any driver call, so the caller can still compose the untouched destination the scalar
  // way.
  if (index & (32 | 128)) return false;
  if (index & 16) {
    // Only the untransformed conversion is done here. With a transform, or with reversed byte
    // order, a CMYK source is left to the scalar rows.
    if ((index & 64) || m_bRgbByteOrder || !GrowCache(width)) return false;
    ConvertCmykRowToBgr(m_pCacheScanline, src, width);
    src = m_pCacheScanline;
  }
  const bool srcHasAlpha = !(low & 1), destHasAlpha = !(low & 2), clipped = low & 8;
  const bool blending = !(low & 4);
  if (m_bRgbByteOrder) {
    if (index > 15) return false;
    // With source alpha or a clip one driver does the work. A plain opaque row without blending is
    // refused, since the scalar routine for it has nothing to mix.
    if (srcHasAlpha || clipped) return SIMDCompositeLine(context, src, dest, clip);
    if (!blending) return false;
    return SIMDCompositeLineNoClip(context, src, dest, width);
  }
  if ((index & 64) && !(index & 16) && m_SrcFormat != int32_t(kDibArgb)) {
    // The cache offers at least 4 bytes per pixel, enough for the 3-byte B, G, R pixels written
    // here.
    if (!GrowCache(width)) return false;
    const int32_t srcBpp = Bpp(m_SrcFormat) / 8;
    if (srcBpp == 3) {
      TranslatePixels(m_pIccTransform, m_pCacheScanline, src, width);
    } else {
      for (int32_t x = 0; x < width; ++x)
        TranslatePixels(m_pIccTransform, m_pCacheScanline + 3 * x, src + srcBpp * x, 1);
    }
    src = m_pCacheScanline;
  }
  // The alpha rows are passed on only for formats that keep alpha outside the pixel; for ARGB the
  // driver gets null. The choice uses the original formats, so a converted CMYK source keeps its
  // own alpha row.
  const uint8_t* rowAlpha = AlphaInRow(m_SrcFormat) ? srcAlpha : nullptr;
  uint8_t* destRowAlpha = AlphaInRow(m_DestFormat) ? destAlpha : nullptr;
  if (srcHasAlpha && destHasAlpha)
    return SIMDCompositeLineAlpha(context, src, dest, clip, destRowAlpha, rowAlpha);
  if (destHasAlpha) {
    // An unblended, unclipped opaque row is again left to the scalar routine.
    if (!blending && !clipped) return false;
    return clipped ? SIMDCompositeLineDestAlpha(context, src, dest, clip, destRowAlpha)
                   : SIMDCompositeLineDestAlphaNoClip(context, src, dest, destRowAlpha);
  }
  if (srcHasAlpha) {
    // An ARGB source under a transform has not been translated above, so it goes to the driver
    // whose context converts the pixels itself.
    if ((index & 64) && m_SrcFormat == int32_t(kDibArgb))
      return SIMDCompositeLineAlphaSrcOnly(context, src, dest, clip, nullptr);
    return SIMDCompositeLineSrcAlpha(context, src, dest, clip, rowAlpha);
  }
  if (clipped) return SIMDCompositeLine(context, src, dest, clip);
  if (!blending) return false;
  return SIMDCompositeLineNoClip(context, src, dest, width);
}

// A grey destination: the driver by where the source and the destination keep their alpha,
// the same choice as the scalar rows below.
bool CQV_ScanlineCompositor::VectorGreyLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src,
                                            const uint8_t* clip, const uint8_t* rowAlpha,
                                            uint8_t* destAlpha) {
  // For an ARGB source rowAlpha arrives as null and the driver has to take alpha from the pixel.
  // The destination's alpha is passed only in the two forms that write it.
  if (HasAlpha(m_SrcFormat)) {
    return HasAlpha(m_DestFormat) ? SIMDCompositeLineAlpha(context, src, dest, clip, destAlpha, rowAlpha)
                                  : SIMDCompositeLineAlphaSrcOnly(context, src, dest, clip, rowAlpha);
  }
  return HasAlpha(m_DestFormat) ? SIMDCompositeLineAlphaDestOnly(context, src, dest, clip, destAlpha)
                                : SIMDCompositeLine(context, src, dest, clip);
}

// Palette rows by the same branches as the scalar rows: the byte-order forms, masks, grey, then
// the colour forms by transparency index (none for CMYK destinations).
bool CQV_ScanlineCompositor::VectorPaletteLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src,
                                               int32_t srcLeft, const uint8_t* clip, const uint8_t* srcAlpha,
                                               uint8_t* destAlpha) {
  const bool oneBit = Bpp(m_SrcFormat) == 1;
  const uint32_t* palette = m_pSrcPalette;
  if (m_bRgbByteOrder) {
    // With reversed byte order only destinations of 24 bits or more are taken, the same limit
    // CompositePaletteLine applies to its scalar rows.
    if (m_DestFormat == int32_t(kDib8bppRgb) || Bpp(m_DestFormat) < 24) return false;
    return oneBit ? SIMDCompositePaletteNoAlpha1bpp(context, src, dest, clip, palette, srcLeft)
                  : SIMDCompositePaletteNoAlpha8bpp(context, src, dest, clip, palette);
  }
  if (m_DestFormat == int32_t(kDib8bppMask)) {
    // A mask receives coverage, not colour. A CMYK source contributes its alpha row as the source,
    // while for other sources the clip is what shapes the result.
    return IsCmyk(m_SrcFormat) ? SIMDCompositeLine(context, srcAlpha, dest, clip)
                               : SIMDCompositeDestLine(context, dest, clip, src);
  }
  if (Bpp(m_DestFormat) == 8) {
    // InitSourcePalette wrote single bytes for 8-bit destinations, so the table is read as bytes
    // here.
    const uint8_t* greys = reinterpret_cast<const uint8_t*>(palette);
    if (oneBit) {
      return HasAlpha(m_DestFormat)
                 ? SIMDCompositeGrayPalette1bppAlpha(context, src, dest, clip, destAlpha, greys, srcLeft)
                 : SIMDCompositeGrayPalette1bpp(context, src, dest, clip, greys, srcLeft);
    }
    return HasAlpha(m_DestFormat)
               ? SIMDCompositeGrayPalette8bppAlpha(context, src, dest, clip, greys, destAlpha, srcAlpha)
               : SIMDCompositeGrayPalette8bpp(context, src, dest, clip, greys, srcAlpha);
  }
  // Indices 0 and 3 share a driver because neither destination has a separate alpha row; 2 has one
  // and needs the form that takes it. Adding 8 gives the 1-bit sources, which need srcLeft to find
  // their first bit but take no source alpha. The CMYK indices 4, 6, 12 and 14 end in the default.
  switch (m_Transparency) {
    case 0:
    case 3:
      return SIMDCompositePalette8bpp(context, src, dest, clip, palette, srcAlpha);
    case 2:
      return SIMDCompositePalette8bppAlpha(context, src, dest, clip, palette, destAlpha, srcAlpha);
    case 8:
    case 11:
      return SIMDCompositePalette1bpp(context, src, dest, clip, palette, srcLeft);
    case 10:
      return SIMDCompositePalette1bppAlpha(context, src, dest, clip, palette, destAlpha, srcLeft);
    default:
      return false;
  }
}

// Mask rows (srcLeft -1: a byte mask) by the destination, as the scalar rows choose; CMYK
// destinations and bit masks onto 3-byte pixels with an alpha row have no context.
bool CQV_ScanlineCompositor::VectorMaskLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* mask,
                                            int32_t srcLeft, const uint8_t* clip, uint8_t* destAlpha) {
  // A negative srcLeft is the marker for byte masks, so a real bit offset must not be negative
  // here.
  const bool bits = srcLeft >= 0;
  // For grey destinations InitSourceMask left the converted grey in m_MaskRed.
  const int32_t alpha = m_MaskAlpha, grey = m_MaskRed;
  if (m_DestFormat == int32_t(kDib8bppMask)) {
    return bits ? SIMDCompositeBitMaskToMask(context, mask, dest, clip, srcLeft, alpha)
                : SIMDCompositeByteMaskToMask(context, mask, dest, clip, alpha);
  }
  if (Bpp(m_DestFormat) == 8) {
    if (HasAlpha(m_DestFormat)) {
      return bits ? SIMDCompositeBitMaskGrayAlpha(context, mask, dest, clip, destAlpha, grey, srcLeft, alpha)
                  : SIMDCompositeByteMaskGrayAlpha(context, mask, dest, clip, destAlpha, grey, alpha);
    }
    return bits ? SIMDCompositeBitMaskGray(context, mask, dest, clip, grey, srcLeft, alpha)
                : SIMDCompositeByteMaskGray(context, mask, dest, clip, grey, alpha);
  }
  if (IsCmyk(m_DestFormat)) return false;
  const int32_t r = m_MaskRed, g = m_MaskGreen, b = m_MaskBlue;
  if (m_DestFormat == int32_t(kDibRgba)) {
    // With a separate alpha row only a byte mask in normal byte order has a driver.
    if (m_bRgbByteOrder || bits) return false;
    return SIMDCompositeByteMaskColorAlpha(context, mask, dest, clip, destAlpha, alpha, r, g, b);
  }
  if (m_DestFormat != int32_t(kDibArgb) && HasAlpha(m_DestFormat)) return false;
  return bits ? SIMDCompositeBitMaskColor(context, mask, dest, clip, srcLeft, alpha, r, g, b)
              : SIMDCompositeByteMaskColor(context, mask, dest, clip, alpha, r, g, b);
}

// Composes a row of RGB pixels. The tests run from special to general: the vector form, reversed
// byte order, a mask destination, an 8-bit destination and finally ColourTable. Each branch
// returns, so a row is composed at most once.
void CQV_ScanlineCompositor::CompositeRgbLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src,
                                              int32_t width, const uint8_t* clip, const uint8_t* srcAlpha,
                                              uint8_t* destAlpha, bool useVector) {
  // An empty or negative width leaves the destination alone and keeps the size computation in
  // GrowCache positive.
  if (width < 1) return;
  // A format that keeps its alpha in a row cannot be composed without that row.
  if ((AlphaInRow(m_SrcFormat) && !srcAlpha) || (AlphaInRow(m_DestFormat) && !destAlpha)) return;
  // A row the context cannot take goes the scalar way rather than being lost.
  const bool colourDest = Bpp(m_DestFormat) > 8 && !IsCmyk(m_DestFormat);
  if (useVector && context && colourDest &&
      VectorRgbLine(context, dest, src, width, clip, srcAlpha, destAlpha))
    return;
  if (m_bRgbByteOrder) {
    const int32_t low = m_Transparency & 15, blend = m_BlendType;
    const int32_t destBpp = Bpp(m_DestFormat) / 8, srcBpp = Bpp(m_SrcFormat) / 8;
    // The reversed-order rows exist only for plain RGB: an index above 15 means CMYK, a transform
    // or ink. Formats with separate alpha rows have no form either, and such rows are left
    // uncomposed.
    if (m_Transparency > 15 || AlphaInRow(m_SrcFormat) || AlphaInRow(m_DestFormat)) return;
    // The same low index as in ColourTable, with the routines that write the channels in reversed
    // order. No alpha rows are passed, because any alpha here lies in the pixel.
    switch (low) {
      case 0:
      case 4:
      case 8:
      case 12:
        CompositeRow_Argb2Argb_RgbByteOrder(dest, src, width, blend, clip);
        return;
      case 1:
        CompositeRow_Rgb2Argb_Blend_NoClip_RgbByteOrder(dest, src, width, blend, srcBpp);
        return;
      case 2:
      case 10:
        CompositeRow_Argb2Rgb_Blend_RgbByteOrder(dest, src, width, blend, destBpp, clip);
        return;
      case 3:
        CompositeRow_Rgb2Rgb_Blend_NoClip_RgbByteOrder(dest, src, width, blend, destBpp, srcBpp);
        return;
      case 5:
        CompositeRow_Rgb2Argb_NoBlend_NoClip_RgbByteOrder(dest, src, width, srcBpp);
        return;
      case 6:
      case 14:
        CompositeRow_Argb2Rgb_NoBlend_RgbByteOrder(dest, src, width, destBpp, clip);
        return;
      case 7:
        CompositeRow_Rgb2Rgb_NoBlend_NoClip_RgbByteOrder(dest, src, width, srcBpp, destBpp);
        return;
      case 9:
        CompositeRow_Rgb2Argb_Blend_Clip_RgbByteOrder(dest, src, width, blend, srcBpp, clip);
        return;
      case 11:
        CompositeRow_Rgb2Rgb_Blend_Clip_RgbByteOrder(dest, src, width, blend, destBpp, srcBpp, clip);
        return;
      case 13:
        CompositeRow_Rgb2Argb_NoBlend_Clip_RgbByteOrder(dest, src, width, srcBpp, clip);
        return;
      default:
        CompositeRow_Rgb2Rgb_NoBlend_Clip_RgbByteOrder(dest, src, width, destBpp, srcBpp, clip);
        return;
    }
  }
  const bool vector = useVector && context;
  if (m_DestFormat == int32_t(kDib8bppMask)) {
    if (vector) {
      // Where a mask finds its values depends on the source: without alpha the clip alone decides,
      // ARGB supplies the fourth byte, and other formats supply their alpha row. The scalar
      // branches below follow the same three cases.
      const bool done = !HasAlpha(m_SrcFormat)             ? SIMDCompositeDestLine(context, dest, clip, src)
                        : m_SrcFormat == int32_t(kDibArgb) ? SIMDCompositeLine(context, src, dest, clip)
                                                           : SIMDCompositeLine(context, srcAlpha, dest, clip);
      if (done) return;
    }
    if (!HasAlpha(m_SrcFormat)) {
      CompositeRow_Rgb2Mask(dest, src, width, clip);
    } else if (m_SrcFormat == int32_t(kDibArgb)) {
      CompositeRow_Argb2Mask(dest, src, width, clip);
    } else {
      CompositeRow_Rgba2Mask(dest, srcAlpha, width, clip);
    }
    return;
  }
  if (Bpp(m_DestFormat) == 8) {
    // An 8-bit CMYK destination holds ink, while the grey rows work on light. The row is inverted,
    // composed and inverted back: 0 ink becomes 255, white, for the time of blending. The vector
    // attempt sits between the two inversions, so both must run whichever way the row is composed.
    const bool invert = IsCmyk(m_DestFormat);
    if (invert)
      for (int32_t x = 0; x < width; ++x) dest[x] = uint8_t(~dest[x]);
    const int32_t srcBpp = Bpp(m_SrcFormat) / 8;
    // Null tells the grey rows to read alpha from the ARGB pixel.
    const uint8_t* rowAlpha = m_SrcFormat == int32_t(kDibArgb) ? nullptr : srcAlpha;
    if (vector && VectorGreyLine(context, dest, src, clip, rowAlpha, destAlpha)) {
      // composed by the context
    } else if (HasAlpha(m_SrcFormat)) {
      if (HasAlpha(m_DestFormat)) {
        CompositeRow_Argb2Graya(dest, src, width, m_BlendType, clip, rowAlpha, destAlpha, m_pIccTransform);
      } else {
        CompositeRow_Argb2Gray(dest, src, width, m_BlendType, clip, rowAlpha, m_pIccTransform);
      }
    } else if (HasAlpha(m_DestFormat)) {
      CompositeRow_Rgb2Graya(dest, src, srcBpp, width, m_BlendType, clip, destAlpha, m_pIccTransform);
    } else {
      CompositeRow_Rgb2Gray(dest, src, srcBpp, width, m_BlendType, clip, m_pIccTransform);
    }
    if (invert)
      for (int32_t x = 0; x < width; ++x) dest[x] = uint8_t(~dest[x]);
    return;
  }
  // Grown only now because the branches above do not use the cache. If memory is short, the row is
  // left as it was.
  if (!GrowCache(width)) return;
  ColourTable(dest, src, width, clip, srcAlpha, destAlpha);
}

// Composes a row of CMYK pixels. It follows the order of CompositeRgbLine, but has no
// reversed-byte-order branch in its scalar part, and alpha is always taken from a separate row.
void CQV_ScanlineCompositor::CompositeCmykLine(CQVHAL_SIMDContext* context, uint8_t* dest, const uint8_t* src,
                                               int32_t width, const uint8_t* clip, const uint8_t* srcAlpha,
                                               uint8_t* destAlpha, bool useVector) {
  if (width < 1) return;
  if ((AlphaInRow(m_SrcFormat) && !srcAlpha) || (AlphaInRow(m_DestFormat) && !destAlpha)) return;
  const bool colourDest = Bpp(m_DestFormat) > 8 && !IsCmyk(m_DestFormat);
  if (useVector && context && colourDest &&
      VectorRgbLine(context, dest, src, width, clip, srcAlpha, destAlpha))
    return;
  const bool vector = useVector && context;
  if (m_DestFormat == int32_t(kDib8bppMask)) {
    // Only the alpha row matters to a mask, so it stands in as the source.
    if (vector && SIMDCompositeLine(context, srcAlpha, dest, clip)) return;
    CompositeRow_AlphaRow2Mask(dest, src, width, clip, srcAlpha);
    return;
  }
  if (Bpp(m_DestFormat) == 8) {
    const bool invert = IsCmyk(m_DestFormat);
    if (invert)
      for (int32_t x = 0; x < width; ++x) dest[x] = uint8_t(~dest[x]);
    const bool bothAlpha = HasAlpha(m_SrcFormat) && HasAlpha(m_DestFormat);
    // Null when the format has no alpha, even if the caller passed a row, so that stray data is
    // not taken for alpha.
    const uint8_t* rowAlpha = HasAlpha(m_SrcFormat) ? srcAlpha : nullptr;
    // Two alphas need the driver that merges them into the destination's row. Otherwise one driver
    // serves, with or without source alpha. Both see the inverted row, just as the scalar routines
    // do.
    if (vector && (bothAlpha ? SIMDCompositeLineAlpha(context, src, dest, clip, destAlpha, srcAlpha)
                             : SIMDCompositeLineSrcAlpha(context, src, dest, clip, rowAlpha))) {
      // composed by the context
    } else if (bothAlpha) {
      CompositeRow_Cmyka2Graya(dest, src, width, m_BlendType, clip, destAlpha, srcAlpha, m_pIccTransform);
    } else {
      CompositeRow_Cmyk2Gray(dest, src, width, m_BlendType, clip, rowAlpha, m_pIccTransform);
    }
    if (invert)
      for (int32_t x = 0; x < width; ++x) dest[x] = uint8_t(~dest[x]);
    return;
  }
  // ColourTable uses the cache both for translated pixels and as working space for the CMYK to RGB
  // rows.
  if (!GrowCache(width)) return;
  ColourTable(dest, src, width, clip, srcAlpha, destAlpha);
}

// Composes a row of ink channels, with the destination's bytes per pixel as the channel count. The
// context and the last flag are unnamed and ignored: every ink row is scalar.
void CQV_ScanlineCompositor::CompositeInkLine(CQVHAL_SIMDContext*, uint8_t* dest, const uint8_t* src,
                                              int32_t width, const uint8_t* clip, const uint8_t* srcAlpha,
                                              uint8_t* destAlpha, bool) {
  if (width < 1 || m_Transparency < 128) return;
  const int32_t low = m_Transparency & 15, bpp = Bpp(m_DestFormat) / 8, blend = m_BlendType;
  const bool srcHasAlpha = !(low & 1), destHasAlpha = !(low & 2), clipped = low & 8, normal = low & 4;
  // Ink formats have no alpha inside the pixel, so a side the index marks as having alpha needs
  // its row.
  if ((srcHasAlpha && !srcAlpha) || (destHasAlpha && !destAlpha)) return;
  if (srcHasAlpha) {
    // An ink source with its own alpha onto a destination without alpha has no row.
    if (destHasAlpha)
      CompositeRow_Inka2Inka(dest, src, width, bpp, normal ? 0 : blend, clip, destAlpha, srcAlpha);
    return;
  }
  if (destHasAlpha) {
    if (!clipped) {
      // Without a clip, one routine handles both blending cases, with type 0 standing for normal.
      // With a clip, normal blending has a routine of its own below.
      CompositeRow_Ink2Inka_Blend_NoClip(dest, src, width, bpp, normal ? 0 : blend, destAlpha);
    } else if (!normal) {
      CompositeRow_Ink2Inka_Blend_Clip(dest, src, width, bpp, blend, clip, destAlpha);
    } else {
      CompositeRow_Ink2Inka_NoBlend_Clip(dest, src, width, bpp, clip, destAlpha);
    }
    return;
  }
  // Neither side has alpha. The routines with and without blending take blend and bpp in different
  // positions, and both are integers, so a swapped pair would compile.
  if (!clipped) {
    if (normal) {
      CompositeRow_Ink2Ink_NoBlend_NoClip(dest, src, width, bpp);
    } else {
      CompositeRow_Ink2Ink_Blend_NoClip(dest, src, width, blend, bpp);
    }
  } else if (normal) {
    CompositeRow_Ink2Ink_NoBlend_Clip(dest, src, width, bpp, clip);
  } else {
    CompositeRow_Ink2Ink_Blend_Clip(dest, src, width, blend, bpp, clip);
  }
}

// Composes a row of 1-bit or 8-bit palette indices through the table built by Init. srcLeft is the
// position of the first pixel's bit and matters to 1-bit sources only. Source alpha is optional:
// it is passed to the 8-bit rows as it comes, null or not, while a destination alpha row is
// required where the format has one.
void CQV_ScanlineCompositor::CompositePaletteLine(CQVHAL_SIMDContext* context, uint8_t* dest,
                                                  const uint8_t* src, int32_t srcLeft, int32_t width,
                                                  const uint8_t* clip, const uint8_t* srcAlpha,
                                                  uint8_t* destAlpha, bool useVector) {
  if (width < 1) return;
  if (AlphaInRow(m_DestFormat) && !destAlpha) return;
  const bool oneBit = Bpp(m_SrcFormat) == 1;
  const int32_t destBpp = Bpp(m_DestFormat) / 8;
  if (useVector && context && VectorPaletteLine(context, dest, src, srcLeft, clip, srcAlpha, destAlpha))
    return;
  if (m_bRgbByteOrder) {
    // Grey and other narrow destinations have no reversed-order form, and their rows are left
    // unchanged.
    if (m_DestFormat == int32_t(kDib8bppRgb) || Bpp(m_DestFormat) < 24) return;
    const bool argb = m_DestFormat == int32_t(kDibArgb);
    if (oneBit) {
      if (argb) {
        CompositeRow_1bppRgb2Argb_NoBlend_RgbByteOrder(dest, src, m_pSrcPalette, width, srcLeft, clip);
      } else {
        CompositeRow_1bppRgb2Rgb_NoBlend_RgbByteOrder(dest, src, m_pSrcPalette, width, srcLeft, destBpp,
                                                      clip);
      }
    } else if (argb) {
      CompositeRow_8bppRgb2Argb_NoBlend_RgbByteOrder(dest, src, m_pSrcPalette, width, clip);
    } else {
      CompositeRow_8bppRgb2Rgb_NoBlend_RgbByteOrder(dest, src, m_pSrcPalette, width, destBpp, clip);
    }
    return;
  }
  // Tested before the general 8-bit case below, because a mask also has 8 bits per pixel and would
  // otherwise be composed as grey.
  if (m_DestFormat == int32_t(kDib8bppMask)) {
    if (IsCmyk(m_SrcFormat)) {
      CompositeRow_AlphaRow2Mask(dest, src, width, clip, srcAlpha);
    } else {
      CompositeRow_Rgb2Mask(dest, src, width, clip);
    }
    return;
  }
  // The same buffer seen as bytes; it holds grey values only when the destination has 8 bits per
  // pixel, which is the one place where this view is used.
  const uint8_t* greys = reinterpret_cast<const uint8_t*>(m_pSrcPalette);
  if (Bpp(m_DestFormat) == 8) {
    if (oneBit) {
      if (HasAlpha(m_DestFormat)) {
        CompositeRow_1bppPal2Graya(dest, src, greys, width, srcLeft, m_BlendType, clip, destAlpha);
      } else {
        CompositeRow_1bppPal2Gray(dest, src, greys, width, srcLeft, m_BlendType, clip);
      }
    } else if (HasAlpha(m_DestFormat)) {
      CompositeRow_8bppPal2Graya(dest, src, greys, width, m_BlendType, clip, destAlpha, srcAlpha);
    } else {
      CompositeRow_8bppPal2Gray(dest, src, greys, width, m_BlendType, clip, srcAlpha);
    }
    return;
  }
  const uint32_t* palette = m_pSrcPalette;
  // The index is the sum made in Init. An 8-bit source onto CMYK with alpha gives 2 + 4 = 6, and a
  // 1-bit source onto plain CMYK 4 + 8 = 12. Odd values other than 3 and 11 do not arise, since an
  // ARGB destination always adds both 1 and 2.
  switch (m_Transparency) {
    case 0:
      CompositeRow_8bppRgb2Rgb_NoBlend(dest, src, palette, width, destBpp, clip, srcAlpha);
      return;
    case 2:
      CompositeRow_8bppRgb2Rgba_NoBlend(dest, src, palette, width, clip, destAlpha, srcAlpha);
      return;
    case 3:
      CompositeRow_8bppRgb2Argb_NoBlend(dest, src, palette, width, clip, srcAlpha);
      return;
    case 4:
      CompositeRow_8bppCmyk2Cmyk_NoBlend(dest, src, palette, width, clip, srcAlpha);
      return;
    case 6:
      CompositeRow_8bppCmyk2Cmyka_NoBlend(dest, src, palette, width, clip, destAlpha, srcAlpha);
      return;
    case 8:
      CompositeRow_1bppRgb2Rgb_NoBlend(dest, src, palette, width, srcLeft, destBpp, clip);
      return;
    case 10:
      CompositeRow_1bppRgb2Rgba_NoBlend(dest, src, palette, width, srcLeft, clip, destAlpha);
      return;
    case 11:
      CompositeRow_1bppRgb2Argb_NoBlend(dest, src, palette, width, srcLeft, clip);
      return;
    case 12:
      CompositeRow_1bppCmyk2Cmyk_NoBlend(dest, src, palette, width, srcLeft, clip);
      return;
    case 14:
      CompositeRow_1bppCmyk2Cmyka_NoBlend(dest, src, palette, width, srcLeft, clip, destAlpha);
      return;
    default:
      return;
  }
}

// Paints the mask colour through a row of 8-bit coverage. The colour was converted by
// InitSourceMask, so the rows only mix.
void CQV_ScanlineCompositor::CompositeByteMaskLine(CQVHAL_SIMDContext* context, uint8_t* dest,
                                                   const uint8_t* mask, int32_t width, const uint8_t* clip,
                                                   uint8_t* destAlpha, bool useVector) {
  if (width < 1) return;
  if (AlphaInRow(m_DestFormat) && !destAlpha) return;
  // The -1 tells VectorMaskLine that this is a byte mask.
  if (useVector && context && VectorMaskLine(context, dest, mask, -1, clip, destAlpha)) return;
  // The fields carry whatever InitSourceMask stored: R, G, B for RGB destinations, C, M, Y, K for
  // CMYK ones, and the grey value in the red field for 8-bit ones.
  const CQV_MaskColor color{m_MaskAlpha, m_MaskRed, m_MaskGreen, m_MaskBlue, m_MaskBlack};
  const int32_t destBpp = Bpp(m_DestFormat) / 8, blend = m_BlendType;
  if (m_DestFormat == int32_t(kDib8bppMask)) {
    CompositeRow_ByteMask2Mask(dest, mask, color, width, clip);
  } else if (Bpp(m_DestFormat) == 8) {
    if (HasAlpha(m_DestFormat)) {
      CompositeRow_ByteMask2Graya(dest, mask, color, width, clip, destAlpha);
    } else {
      CompositeRow_ByteMask2Gray(dest, mask, color, width, clip);
    }
  } else if (m_bRgbByteOrder) {
    if (m_DestFormat == int32_t(kDibArgb)) {
      CompositeRow_ByteMask2Argb_RgbByteOrder(dest, mask, color, width, blend, clip);
    } else if (!HasAlpha(m_DestFormat) && !IsCmyk(m_DestFormat)) {
      CompositeRow_ByteMask2Rgb_RgbByteOrder(dest, mask, color, width, blend, destBpp, clip);
    }
  } else if (m_DestFormat == int32_t(kDibArgb)) {
    CompositeRow_ByteMask2Argb(dest, mask, color, width, blend, clip);
  } else if (m_DestFormat == int32_t(kDibRgb) || m_DestFormat == int32_t(kDibRgb32)) {
    CompositeRow_ByteMask2Rgb(dest, mask, color, width, blend, destBpp, clip);
  } else if (m_DestFormat == int32_t(kDibRgba)) {
    CompositeRow_ByteMask2Rgba(dest, mask, color, width, blend, clip, destAlpha);
  } else if (m_DestFormat == int32_t(kDibCmyk)) {
    // CMYK and CMYK with alpha differ only in the alpha row, which was checked for null at the
    // top.
    CompositeRow_ByteMask2Cmyk(dest, mask, color, width, blend, clip);
  } else if (m_DestFormat == int32_t(kDibCmyka)) {
    CompositeRow_ByteMask2Cmyka(dest, mask, color, width, blend, clip, destAlpha);
  }
}

// Every destination format gets the form of its own pixel size: 0x218 has 3-byte pixels and its
// alpha in a row, so it must never reach the 4-byte CMYK-with-alpha form.
void CQV_ScanlineCompositor::CompositeBitMaskLine(CQVHAL_SIMDContext* context, uint8_t* dest,
                                                  const uint8_t* mask, int32_t srcLeft, int32_t width,
                                                  const uint8_t* clip, uint8_t* destAlpha, bool useVector) {
  if (width < 1) return;
  if (AlphaInRow(m_DestFormat) && !destAlpha) return;
  // The offset is tested here because a negative one would make VectorMaskLine read the bits as a
  // byte mask.
  if (useVector && context && srcLeft >= 0 && VectorMaskLine(context, dest, mask, srcLeft, clip, destAlpha))
    return;
  // From here the branches mirror CompositeByteMaskLine, with srcLeft added so that each routine
  // can find the first bit.
  const CQV_MaskColor color{m_MaskAlpha, m_MaskRed, m_MaskGreen, m_MaskBlue, m_MaskBlack};
  const int32_t destBpp = Bpp(m_DestFormat) / 8, blend = m_BlendType;
  // The mask format has to be picked out before the 8-bit test, which it would pass as well.
  if (m_DestFormat == int32_t(kDib8bppMask)) {
    CompositeRow_BitMask2Mask(dest, mask, color, width, srcLeft, clip);
  } else if (Bpp(m_DestFormat) == 8) {
    if (HasAlpha(m_DestFormat)) {
      CompositeRow_BitMask2Graya(dest, mask, color, width, srcLeft, clip, destAlpha);
    } else {
      CompositeRow_BitMask2Gray(dest, mask, color, width, srcLeft, clip);
    }
  } else if (m_bRgbByteOrder) {
    // As for byte masks, a destination with a separate alpha row or in CMYK has no reversed-order
    // form and keeps its contents.
    if (m_DestFormat == int32_t(kDibArgb)) {
      CompositeRow_BitMask2Argb_RgbByteOrder(dest, mask, color, width, srcLeft, blend, clip);
    } else if (!HasAlpha(m_DestFormat) && !IsCmyk(m_DestFormat)) {
      CompositeRow_BitMask2Rgb_RgbByteOrder(dest, mask, color, width, srcLeft, blend, destBpp, clip);
    }
  } else if (m_DestFormat == int32_t(kDibArgb)) {
    CompositeRow_BitMask2Argb(dest, mask, color, width, srcLeft, blend, clip);
  } else if (m_DestFormat == int32_t(kDibRgb) || m_DestFormat == int32_t(kDibRgb32)) {
    // Serves both 3-byte and 4-byte pixels without alpha; destBpp gives the routine its step.
    CompositeRow_BitMask2Rgb(dest, mask, color, width, srcLeft, blend, destBpp, clip);
  } else if (m_DestFormat == int32_t(kDibRgba)) {
    CompositeRow_BitMask2Rgba(dest, mask, color, width, srcLeft, blend, clip, destAlpha);
  } else if (m_DestFormat == int32_t(kDibCmyk)) {
    CompositeRow_BitMask2Cmyk(dest, mask, color, width, srcLeft, blend, clip);
  } else if (m_DestFormat == int32_t(kDibCmyka)) {
    CompositeRow_BitMask2Cmyka(dest, mask, color, width, srcLeft, blend, clip, destAlpha);
  }
}
