// Format conversion of bitmaps: one dispatcher writes any rectangle of any source in a requested
// format, optionally through an ICC transform; ConvertFormat and CloneConvert build on it.
#include <cstring>

#include "core/codec/cmyk_to_rgb.h"
#include "core/graphics/colour_transform.h"
#include "core/graphics/dib.h"
#include "core/graphics/palette_builder.h"
#include "core/runtime/memory_manager.h"

namespace {

// The columns of the dispatch: how the source's pixels are read.
enum SourceKind { k1Plain, k1Indexed, k8Plain, k8Indexed, k24, k32Rgb, k32Cmyk, kNoKind };

// A palette on a mask is ignored, so a mask reads as plain coverage whatever m_pPalette holds. An
// 8-bit colour source without a palette is also plain, its bytes being taken as grey levels.
// Palettes play no part at 24 and 32 bits.
SourceKind Classify(const CQV_DIBSource* source) {
  const bool indexed = source->m_pPalette && !source->IsMask();
  switch (source->m_bpp) {
    case 1:
      return indexed ? k1Indexed : k1Plain;
    case 8:
      return indexed ? k8Indexed : k8Plain;
    case 24:
      return k24;
    case 32:
      return source->IsCmyk() ? k32Cmyk : k32Rgb;
    default:
      return kNoKind;
  }
}

// The top bit of a byte is its leftmost pixel. For x = 10 the byte is row[1] and the shift 7 - 2 =
// 5. The result is exactly 0 or 1, so it can index a two-entry table directly.
int32_t Bit(const uint8_t* row, int32_t x) {
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// RGB words give B, G, R (their little-endian bytes); CMYK words C, M, Y, K.
int32_t ColorBytes(uint32_t color, bool cmyk, uint8_t* out) {
  // The return value is the number of bytes written, by which PaletteBytes advances. The RGB word
  // 0xFF102030 gives 30, 20, 10 and loses its top byte; the same word as CMYK gives all four
  // bytes, FF, 10, 20, 30.
  if (cmyk) {
    out[0] = uint8_t(color >> 24);
    out[1] = uint8_t(color >> 16);
    out[2] = uint8_t(color >> 8);
    out[3] = uint8_t(color);
    return 4;
  }
  out[0] = uint8_t(color);
  out[1] = uint8_t(color >> 8);
  out[2] = uint8_t(color >> 16);
  return 3;
}

// Inverse of the CMYK branch of ColorBytes: C lands in the top byte, K in the lowest.
uint32_t CmykWord(const uint8_t* cmyk) {
  return uint32_t(cmyk[0]) << 24 | uint32_t(cmyk[1]) << 16 | uint32_t(cmyk[2]) << 8 | cmyk[3];
}

// Takes R, G, B, while pixels in memory run B, G, R, so callers holding pixel bytes pass them as
// c[2], c[1], c[0].
uint32_t OpaqueRgbWord(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// The source's palette as colour bytes, count entries of 3 (RGB) or 4 (CMYK).
void PaletteBytes(const CQV_DIBSource* source, int32_t count, uint8_t* out) {
  // Entries are packed without gaps: entry i starts at i * 3 for RGB and at i * 4 for CMYK. Code
  // that indexes the result has to use the same stride.
  for (int32_t i = 0; i < count; ++i) out += ColorBytes(source->GetPaletteEntry(i), source->IsCmyk(), out);
}

// Grey of every palette entry (A2, A4): the transform converts them all in one call.
void PaletteGreys(const CQV_DIBSource* source, int32_t count, uint8_t* greys,
                  CCodec_IccTransform* transform) {
  // The buffer is sized for the wider case, 256 CMYK entries; an RGB palette fills only three
  // quarters of it.
  if (transform) {
    uint8_t bytes[256 * 4];
    PaletteBytes(source, count, bytes);
    TranslatePixels(transform, greys, bytes, count);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t color = source->GetPaletteEntry(i);
    // RgbToGrey weighs R, G and B, so a CMYK entry has to pass through RGB first. An RGB entry
    // goes in directly: pure red gives 255 * 30 / 100 = 76.
    if (source->IsCmyk()) {
      uint8_t r, g, b;
      CmykToRgb(uint8_t(color >> 24), uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), &r, &g, &b);
      greys[i] = RgbToGrey(r, g, b);
    } else {
      greys[i] = RgbToGrey((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    }
  }
}

// The rows of one conversion call.
struct Rows {
  // Both places that build a Rows list its values by position, so the order of these fields
  // matters.
  uint8_t* dest;
  int32_t destPitch;
  int32_t width;
  int32_t height;
  const CQV_DIBSource* source;
  // In pixels, not bytes: each reader turns it into a bit position or multiplies it by the pixel
  // size.
  int32_t srcLeft;
  int32_t srcTop;

  // The product is taken in 64 bits because row number times pitch can exceed 32 bits in a large
  // bitmap.
  uint8_t* Dest(int32_t y) const { return dest + int64_t(y) * destPitch; }
  // May return null when the source has no such row. The converters to grey, RGB and 32-bit CMYK
  // then fail, while those that write indices skip the row.
  const uint8_t* Source(int32_t y) const { return source->GetScanline(srcTop + y); }
};

// -- to 8-bit grey (0x108) ---------------------------------------------------------------------

bool ToGrey(const Rows& rows, SourceKind kind, CCodec_IccTransform* transform) {
  const CQV_DIBSource* source = rows.source;
  // Filled only for the indexed kinds, and only those cases read it. A 1-bit source sets just the
  // first two entries, which is enough because Bit yields 0 or 1.
  uint8_t greys[256];
  if (kind == k1Indexed) PaletteGreys(source, 2, greys, transform);
  if (kind == k8Indexed) PaletteGreys(source, 256, greys, transform);
  // Becomes 0 for a 1-bit source; only the default case, reached with 24 or 32 bits, uses it.
  const int32_t step = source->m_bpp / 8;
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* in = rows.Source(y);
    uint8_t* out = rows.Dest(y);
    // Rows written before the missing one stay in the destination, so after a failure the caller
    // has to treat the whole buffer as undefined.
    if (!in) return false;
    switch (kind) {
      case k1Plain:  // A1
        for (int32_t x = 0; x < rows.width; ++x) out[x] = Bit(in, rows.srcLeft + x) ? 255 : 0;
        break;
      case k1Indexed:  // A2
        for (int32_t x = 0; x < rows.width; ++x) out[x] = greys[Bit(in, rows.srcLeft + x)];
        break;
      case k8Plain:  // A3
        // The bytes already are grey levels, so they are copied as they stand, even when a
        // transform is given.
        CoreMemCopy(out, in + rows.srcLeft, size_t(rows.width));
        break;
      case k8Indexed:  // A4
        for (int32_t x = 0; x < rows.width; ++x) out[x] = greys[in[rows.srcLeft + x]];
        break;
      default: {  // A5
        const uint8_t* pixel = in + int64_t(rows.srcLeft) * step;
        if (transform) {
          // Pixels here lie 4 bytes apart but have only three colour bytes, so each is passed on
          // its own to step over the fourth. Rows of 24-bit or CMYK pixels have no such gap and go
          // in one call.
          if (kind == k32Rgb) {
            for (int32_t x = 0; x < rows.width; ++x) TranslatePixels(transform, out + x, pixel + x * 4, 1);
          } else {
            TranslatePixels(transform, out, pixel, rows.width);
          }
        } else if (kind == k32Cmyk) {
          for (int32_t x = 0; x < rows.width; ++x) {
            uint8_t r, g, b;
            CmykToRgb(0, 0, 0, pixel[x * 4 + 3], &r, &g, &b);
            out[x] = RgbToGrey(r, g, b);
          }
        } else {
          for (int32_t x = 0; x < rows.width; ++x, pixel += step)
            out[x] = RgbToGrey(pixel[2], pixel[1], pixel[0]);
        }
        break;
      }
    }
  }
  return true;
}

// -- palette-indexed destinations --------------------------------------------------------------

void CopyIndices(const Rows& rows, SourceKind kind) {
  // A 1-bit index is widened to a whole byte, 0 or 1; 8-bit indices are copied unchanged. A
  // missing row leaves its destination row as it was and is not reported.
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* in = rows.Source(y);
    uint8_t* out = rows.Dest(y);
    if (!in) continue;
    if (kind == k1Indexed) {
      for (int32_t x = 0; x < rows.width; ++x) out[x] = uint8_t(Bit(in, rows.srcLeft + x));
    } else {
      CoreMemCopy(out, in + rows.srcLeft, size_t(rows.width));
    }
  }
}

// Always 256 entries, whatever the source uses, since the receivers take a full 8-bit palette.
// Zeroing gives the entries past the second a defined value when the source has 1 bit.
uint32_t* NewPalette() {
  uint32_t* palette = static_cast<uint32_t*>(CoreMemAllocArray(256, sizeof(uint32_t), 0));
  if (palette) CoreMemSet(palette, 0, 256 * sizeof(uint32_t));
  return palette;
}

// B1 (RGB words) and C1 (CMYK words): the indices, and the source palette in the destination's
// colour words.
bool IndexedToIndexed(const Rows& rows, SourceKind kind, bool cmykDest, uint32_t** outPalette,
                      CCodec_IccTransform* transform) {
  const CQV_DIBSource* source = rows.source;
  const int32_t count = kind == k1Indexed ? 2 : 256;
  // There is no built-in way from RGB to CMYK, so this needs a transform. Testing it before the
  // allocation leaves nothing to free.
  if (cmykDest && !transform && !source->IsCmyk()) return false;
  uint32_t* palette = NewPalette();
  if (!palette) return false;
  if (transform) {
    uint8_t bytes[256 * 4];
    uint8_t converted[256 * 4];
    PaletteBytes(source, count, bytes);
    TranslatePixels(transform, converted, bytes, count);
    for (int32_t i = 0; i < count; ++i) {
      // The transform packs its output by destination: 4 bytes an entry for CMYK, 3 for RGB in B,
      // G, R order.
      const uint8_t* c = converted + i * (cmykDest ? 4 : 3);
      palette[i] = cmykDest ? CmykWord(c) : OpaqueRgbWord(c[2], c[1], c[0]);
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t color = source->GetPaletteEntry(i);
      // The only change of colour space possible without a transform. In the other branch source
      // and destination words have the same layout, the opposite case having been refused above.
      if (source->IsCmyk() && !cmykDest) {
        uint8_t r, g, b;
        CmykToRgb(uint8_t(color >> 24), uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), &r, &g,
                  &b);
        palette[i] = OpaqueRgbWord(r, g, b);
      } else {
        palette[i] = color;
      }
    }
  }
  // Nothing can fail from here on, so the palette passes to the caller without a path that would
  // have to free it.
  CopyIndices(rows, kind);
  *outPalette = palette;
  return true;
}

// B2 and C2: a histogram palette of the whole source, then every pixel's bin mapped to it. The
// palette is then moved into the destination's colours by the transform, when one is given.
bool TrueColorToIndexed(const Rows& rows, bool cmykDest, uint32_t** outPalette,
                        CCodec_IccTransform* transform) {
  const CQV_DIBSource* source = rows.source;
  if (cmykDest && !transform) return false;
  CQV_PaletteBuilder builder;
  // The histogram is built from the source object as a whole, not from the rectangle in rows, so
  // colours outside the rectangle also compete for palette entries.
  if (!builder.BuildFromHistogram(source)) return false;
  uint8_t* table = static_cast<uint8_t*>(CoreMemAlloc(4096, kCoreMemQuietFailure));
  uint32_t* palette = NewPalette();
  if (!table || !palette) {
    CoreMemFree(table);
    CoreMemFree(palette);
    return false;
  }
  // Turns the builder's palette into a direct lookup, one palette index for each bin, so that a
  // pixel costs a single table read instead of a colour search.
  builder.BuildIndexTable(table);
  const int32_t step = source->m_bpp / 8;
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* in = rows.Source(y);
    uint8_t* out = rows.Dest(y);
    if (!in) continue;
    const uint8_t* pixel = in + int64_t(rows.srcLeft) * step;
    for (int32_t x = 0; x < rows.width; ++x, pixel += step)
      out[x] = table[PaletteBinOf(pixel[2], pixel[1], pixel[0])];
  }
  CoreMemFree(table);
  // Pixels were matched against the untransformed colours, so changing the entries now keeps every
  // index valid. An RGB destination keeps the top byte of the built colour; a CMYK one takes all
  // four bytes from the transform.
  for (int32_t k = 0; k < 256; ++k) {
    uint32_t color = builder.m_pPalette[k];
    if (transform) {
      uint8_t bgr[4];
      ColorBytes(color, false, bgr);
      uint8_t converted[4];
      TranslatePixels(transform, converted, bgr, 1);
      color = cmykDest ? CmykWord(converted)
                       : ((color & 0xFF000000) | uint32_t(converted[2]) << 16 | uint32_t(converted[1]) << 8 |
                          converted[0]);
    }
    palette[k] = color;
  }
  *outPalette = palette;
  return true;
}

bool ToIndexed(const Rows& rows, SourceKind kind, bool cmykDest, uint32_t** outPalette,
               CCodec_IccTransform* transform) {
  switch (kind) {
    case k1Indexed:
    case k8Indexed:
      return IndexedToIndexed(rows, kind, cmykDest, outPalette, transform);
    case k8Plain:
      // The grey levels themselves serve as indices. No palette is made, so *outPalette stays null
      // and the result relies on the default palette.
      return ToGrey(rows, kind, transform);
    case k24:
    case k32Rgb:
      return TrueColorToIndexed(rows, cmykDest, outPalette, transform);
    case k32Cmyk: {  // B3
      if (cmykDest) return false;
      // Only the wanted rectangle is converted to RGB. Its first pixel becomes (0, 0) of the copy,
      // which is why temp below starts at 0, 0, and the histogram then covers just this rectangle.
      const CQV_Rect rect(rows.srcLeft, rows.srcTop, rows.srcLeft + rows.width, rows.srcTop + rows.height);
      CQV_DIBitmap* rgb = rows.source->CloneConvert(kDibRgb, &rect, transform);
      if (!rgb) return false;
      const Rows temp = {rows.dest, rows.destPitch, rows.width, rows.height, rgb, 0, 0};
      // The transform was already applied in making the RGB copy; passing it again would convert
      // the colours twice.
      const bool ok = TrueColorToIndexed(temp, false, outPalette, nullptr);
      delete rgb;
      return ok;
    }
    default:
      return false;
  }
}

// -- RGB destinations (0x018, 0x218, 0x020, 0x220) ---------------------------------------------

// B, G, R and the fourth byte of every palette entry (D2, D4); CMYK palettes through the
// transform, all at once, or the built-in conversion, with an opaque fourth byte.
void PaletteBgra(const CQV_DIBSource* source, int32_t count, uint8_t* table, CCodec_IccTransform* transform) {
  // Copying the word whole puts B, G, R and then its top byte into the table, which relies on a
  // little-endian machine.
  if (!source->IsCmyk()) {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t color = source->GetPaletteEntry(i);
      std::memcpy(table + i * 4, &color, 4);
    }
    return;
  }
  if (transform) {
    uint8_t bytes[256 * 4];
    uint8_t bgr[256 * 3];
    PaletteBytes(source, count, bytes);
    TranslatePixels(transform, bgr, bytes, count);
    // Spreads the packed 3-byte results to a stride of 4, so that the row loops can index the
    // table the same way for every kind of palette.
    for (int32_t i = 0; i < count; ++i) {
      table[i * 4] = bgr[i * 3];
      table[i * 4 + 1] = bgr[i * 3 + 1];
      table[i * 4 + 2] = bgr[i * 3 + 2];
      table[i * 4 + 3] = 0xFF;
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t color = source->GetPaletteEntry(i);
    uint8_t r, g, b;
    CmykToRgb(uint8_t(color >> 24), uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), &r, &g, &b);
    table[i * 4] = b;
    table[i * 4 + 1] = g;
    table[i * 4 + 2] = r;
    table[i * 4 + 3] = 0xFF;
  }
}

// D1, D2, D3 and the untransformed E1 and E2 write three bytes a pixel even when destBytes is 4.
// The fourth byte keeps what the caller stored there, which is why ConvertFormat and CloneConvert
// set the alpha before converting.
bool ToRgb(const Rows& rows, SourceKind kind, int32_t destBytes, CCodec_IccTransform* transform) {
  const CQV_DIBSource* source = rows.source;
  uint8_t table[256 * 4];
  if (kind == k1Indexed) PaletteBgra(source, 2, table, transform);
  if (kind == k8Indexed) PaletteBgra(source, 256, table, transform);
  const int32_t step = source->m_bpp / 8;
  // Only 0x220 carries alpha in its fourth byte; that of 0x020 has no meaning and must not affect
  // the colours.
  const bool argbSource = source->GetFormat() == kDibArgb;
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* in = rows.Source(y);
    uint8_t* out = rows.Dest(y);
    if (!in) return false;
    const uint8_t* pixel = in + int64_t(rows.srcLeft) * step;
    switch (kind) {
      case k1Plain:  // D1
        for (int32_t x = 0; x < rows.width; ++x, out += destBytes) {
          const uint8_t v = Bit(in, rows.srcLeft + x) ? 255 : 0;
          out[0] = out[1] = out[2] = v;
        }
        break;
      case k1Indexed:  // D2
        for (int32_t x = 0; x < rows.width; ++x, out += destBytes)
          std::memcpy(out, table + Bit(in, rows.srcLeft + x) * 4, 3);
        break;
      case k8Plain:  // D3
        for (int32_t x = 0; x < rows.width; ++x, out += destBytes)
          out[0] = out[1] = out[2] = in[rows.srcLeft + x];
        break;
      case k8Indexed:  // D4
        for (int32_t x = 0; x < rows.width; ++x, out += destBytes)
          std::memcpy(out, table + in[rows.srcLeft + x] * 4, size_t(destBytes == 4 ? 4 : 3));
        break;
      case k24:
        if (destBytes == 3) {  // D5
          if (transform)
            TranslatePixels(transform, out, pixel, rows.width);
          else
            CoreMemCopy(out, pixel, size_t(rows.width) * 3);
          break;
        }
        // Reached only with 4-byte destinations, so a 24-bit source goes on to E1, where step = 3
        // moves through its pixels.
        [[fallthrough]];
      case k32Rgb:
        if (destBytes == 3) {  // D6
          // A separate cursor, because out must still point at the start of the row for the
          // transform that follows.
          uint8_t* o = out;
          for (int32_t x = 0; x < rows.width; ++x, pixel += step, o += 3) {
            if (argbSource) {
              // Composed over white.
              const int32_t a = pixel[3];
              // Equals 255 - (255 - p) * a / 255; adding 255 * 255 = 65025 first keeps the
              // dividend from going negative. With p = 0 and a = 128 it is (-32640 + 65025) / 255
              // = 127; a = 0 gives white and a = 255 gives p.
              for (int32_t c = 0; c < 3; ++c) o[c] = uint8_t(((pixel[c] - 255) * a + 65025) / 255);
            } else {
              o[0] = pixel[0];
              o[1] = pixel[1];
              o[2] = pixel[2];
            }
          }
          // Runs in place over the packed row, after the composition, so the transform sees the
          // flattened colours.
          if (transform) TranslatePixels(transform, out, out, rows.width);
        } else {  // E1
          for (int32_t x = 0; x < rows.width; ++x, pixel += step, out += 4) {
            if (transform) {
              TranslatePixels(transform, out, pixel, 1);
            } else {
              out[0] = pixel[0];
              out[1] = pixel[1];
              out[2] = pixel[2];
            }
          }
        }
        break;
      case k32Cmyk:  // D7, E2
        // A whole row can go in one call only when the destination pixels are packed at 3 bytes.
        // With 4-byte pixels the loop below places each one itself.
        if (transform && destBytes == 3) {
          TranslatePixels(transform, out, pixel, rows.width);
          break;
        }
        for (int32_t x = 0; x < rows.width; ++x, pixel += 4, out += destBytes) {
          if (transform)
            TranslatePixels(transform, out, pixel, 1);
          else
            CmykToRgb(pixel[0], pixel[1], pixel[2], pixel[3], &out[2], &out[1], &out[0]);
        }
        break;
      default:
        return false;
    }
  }
  return true;
}

// -- 32-bit CMYK destinations (0x420, 0x620) ---------------------------------------------------

// C, M, Y, K of every palette entry (F2, F4); RGB palettes need a transform.
bool PaletteCmyk(const CQV_DIBSource* source, int32_t count, uint8_t* table, CCodec_IccTransform* transform) {
  uint8_t bytes[256 * 4];
  PaletteBytes(source, count, bytes);
  if (source->IsCmyk()) {
    if (transform)
      TranslatePixels(transform, table, bytes, count);
    else
      CoreMemCopy(table, bytes, size_t(count) * 4);
    return true;
  }
  if (!transform) return false;
  // Input entries are 3 bytes wide and output entries 4, matching the packing of PaletteBytes for
  // RGB. The stride in the table is 4 for both palette types.
  for (int32_t i = 0; i < count; ++i) TranslatePixels(transform, table + i * 4, bytes + i * 3, 1);
  return true;
}

bool ToCmyk(const Rows& rows, SourceKind kind, CCodec_IccTransform* transform) {
  const CQV_DIBSource* source = rows.source;
  uint8_t table[256 * 4];
  // The palette and transform checks come before the first row, so these refusals leave the
  // destination untouched.
  if (kind == k1Indexed && !PaletteCmyk(source, 2, table, transform)) return false;
  if (kind == k8Indexed && !PaletteCmyk(source, 256, table, transform)) return false;
  if ((kind == k24 || kind == k32Rgb) && !transform) return false;  // F5
  const int32_t step = source->m_bpp / 8;
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* in = rows.Source(y);
    uint8_t* out = rows.Dest(y);
    if (!in) return false;
    const uint8_t* pixel = in + int64_t(rows.srcLeft) * step;
    switch (kind) {
      case k1Plain:  // F1
        // Grey is expressed with black ink alone: C, M and Y are cleared and K is the complement
        // of the level. A set bit, white, becomes K = 0, and a clear one K = 255.
        CoreMemSet(out, 0, size_t(rows.width) * 4);
        for (int32_t x = 0; x < rows.width; ++x) out[x * 4 + 3] = Bit(in, rows.srcLeft + x) ? 0 : 255;
        break;
      case k1Indexed:  // F2
        for (int32_t x = 0; x < rows.width; ++x)
          std::memcpy(out + x * 4, table + Bit(in, rows.srcLeft + x) * 4, 4);
        break;
      case k8Plain:  // F3
        CoreMemSet(out, 0, size_t(rows.width) * 4);
        // The same complement for 8 bits: level 200 becomes K = 55.
        for (int32_t x = 0; x < rows.width; ++x) out[x * 4 + 3] = uint8_t(255 - in[rows.srcLeft + x]);
        break;
      case k8Indexed:  // F4
        for (int32_t x = 0; x < rows.width; ++x)
          std::memcpy(out + x * 4, table + in[rows.srcLeft + x] * 4, 4);
        break;
      case k24:  // F5
        TranslatePixels(transform, out, pixel, rows.width);
        break;
      case k32Rgb:
        // One call a pixel, to step over the unused fourth byte of the source.
        for (int32_t x = 0; x < rows.width; ++x) TranslatePixels(transform, out + x * 4, pixel + x * 4, 1);
        break;
      case k32Cmyk:  // F6
        if (transform)
          TranslatePixels(transform, out, pixel, rows.width);
        else
          CoreMemCopy(out, pixel, size_t(rows.width) * 4);
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool ConvertBuffer(uint32_t destFormat, uint8_t* destBuffer, int32_t destPitch, int32_t width, int32_t height,
                   const CQV_DIBSource* source, int32_t srcLeft, int32_t srcTop, uint32_t** outPalette,
                   CCodec_IccTransform* transform) {
  *outPalette = nullptr;
  // A width or height of 0 is accepted. The rectangle is not checked against the source, so the
  // caller has to pass one that lies inside it.
  if (!destBuffer || !source || width < 0 || height < 0) return false;
  transform = EffectiveTransform(transform);
  const SourceKind kind = Classify(source);
  if (kind == kNoKind) return false;
  const Rows rows = {destBuffer, destPitch, width, height, source, srcLeft, srcTop};
  switch (destFormat) {
    case kDib8bppMask:
      return ToGrey(rows, kind, transform);
    // Formats that differ only in the alpha flag share a branch here, because their alpha lives in
    // a separate mask. This function writes pixels and palette only; carrying the mask over is up
    // to the caller.
    case kDib8bppRgb:
    case kDib8bppRgba:
      // A plain 1-bit source has no palette to carry over, and no path here makes one for it.
      if (kind == k1Plain) return false;
      return ToIndexed(rows, kind, false, outPalette, transform);
    case kDib8bppCmyk:
    case kDib8bppCmyka:
      if (kind == k1Plain) return false;
      return ToIndexed(rows, kind, true, outPalette, transform);
    case kDibRgb:
    case kDibRgba:
      return ToRgb(rows, kind, 3, transform);
    case kDibRgb32:
    case kDibArgb:
      return ToRgb(rows, kind, 4, transform);
    case kDibCmyk:
    case kDibCmyka:
      return ToCmyk(rows, kind, transform);
    default:
      return false;
  }
}

// Two cases only relabel the existing buffer. In all others a new buffer is filled while the
// bitmap still describes the old pixels, and buffer, palette and format are swapped only once
// ConvertBuffer has succeeded, since it reads this very object.
bool CQV_DIBitmap::ConvertFormat(uint32_t format, CCodec_IccTransform* transform) {
  transform = EffectiveTransform(transform);
  const uint32_t current = GetFormat();
  if (format == current && !transform) return true;
  // Without a palette the bytes already are the grey levels a mask would hold, so changing the
  // flag is enough and the buffer stays in place.
  if (format == kDib8bppMask && current == kDib8bppRgb && !m_pPalette) {
    m_FormatFlags = kDibFlagMask;
    return true;
  }
  // Both formats share the 32-bit layout. The fourth byte meant nothing until now, so it has to be
  // made opaque as it becomes alpha.
  if (format == kDibArgb && current == kDibRgb32 && !transform) {
    m_FormatFlags = kDibFlagAlpha;
    for (int32_t y = 0; y < m_Height; ++y) {
      uint8_t* row = GetWritableScanline(y);
      for (int32_t x = 0; x < m_Width; ++x) row[x * 4 + 3] = 0xFF;
    }
    return true;
  }
  if (!m_pBuffer) return false;
  const int32_t bpp = int32_t(format & 0xFF);
  const uint32_t pitch = DefaultDibPitch(bpp, m_Width);
  // Never larger than a bitmap Create would make.
  const uint64_t size = uint64_t(pitch) * uint32_t(m_Height) + 4;
  // The size is computed in 64 bits, so a huge height cannot wrap round and slip under the limit.
  if (size > 0x40000000) return false;
  uint8_t* buffer = static_cast<uint8_t*>(CoreMemAllocArray(size, 1, kCoreMemQuietFailure));
  if (!buffer) return false;
  CQV_DIBitmap* mask = nullptr;
  // Tells a mask made here, which has to be deleted on failure, from the bitmap's own
  // m_pAlphaMask, which must survive it.
  bool madeMask = false;
  if (format == kDibArgb) {
    // Makes every pixel opaque by default. An existing mask then overwrites the fourth bytes,
    // moving the alpha from its own bitmap into the pixels before the colours are written.
    CoreMemSet(buffer, 0xFF, size_t(size));
    if (m_pAlphaMask) {
      for (int32_t y = 0; y < m_Height; ++y) {
        const uint8_t* alpha = m_pAlphaMask->GetScanline(y);
        uint8_t* row = buffer + uint64_t(pitch) * uint32_t(y);
        for (int32_t x = 0; x < m_Width; ++x) row[x * 4 + 3] = alpha[x];
      }
    }
  } else if ((format >> 8) & kDibFlagAlpha) {
    // The alpha exists only inside the old pixels, so it must be taken out before their buffer is
    // released.
    if (current == kDibArgb) {
      mask = CloneAlphaMask(nullptr);
      madeMask = true;
    } else {
      mask = BuildAlphaMask() ? m_pAlphaMask : nullptr;
    }
    if (!mask) {
      CoreMemFree(buffer);
      return false;
    }
  }
  uint32_t* palette = nullptr;
  if (!ConvertBuffer(format, buffer, int32_t(pitch), m_Width, m_Height, this, 0, 0, &palette, transform)) {
    CoreMemFree(palette);
    if (madeMask) delete mask;
    CoreMemFree(buffer);
    return false;
  }
  // When the bitmap keeps its own mask the two pointers are equal and it must not be deleted. For
  // a destination without a separate mask, mask is null, so the old one is dropped.
  if (m_pAlphaMask != mask) delete m_pAlphaMask;
  m_pAlphaMask = mask;
  // An external palette belongs to the caller and is only let go. The new one came from the core
  // allocator, hence the flag is cleared.
  if (!m_bPaletteExternal) CoreMemFree(m_pPalette);
  m_pPalette = palette;
  m_bPaletteExternal = 0;
  // Has to come before m_pBuffer and m_bBufferExternal are overwritten, because it takes no
  // argument and can learn of the old buffer only from the members.
  FreeOwnedBuffer();
  m_pBuffer = buffer;
  m_bBufferExternal = 0;
  m_bpp = bpp;
  m_FormatFlags = format >> 8;
  m_Pitch = pitch;
  m_UserData = 0;
  return true;
}

CQV_DIBitmap* CQV_DIBSource::CloneConvert(uint32_t format, const CQV_Rect* clip,
                                          CCodec_IccTransform* transform) const {
  transform = EffectiveTransform(transform);
  if (format == GetFormat() && !transform) return Clone(clip);
  // Cutting out the rectangle first means that only its pixels are converted. The clone is a
  // bitmap of its own, so converting it in place leaves this source unchanged.
  if (clip) {
    CQV_DIBitmap* clone = Clone(clip);
    if (!clone) return nullptr;
    if (!clone->ConvertFormat(format, transform)) {
      delete clone;
      return nullptr;
    }
    return clone;
  }
  CQV_DIBitmap* result = new CQV_DIBitmap;
  if (!result) return nullptr;
  if (!result->Create(m_Width, m_Height, format)) {
    delete result;
    return nullptr;
  }
  // Points either to the mask borrowed from this source or to madeAlpha, which is owned here. It
  // stays null only when the source has no alpha.
  const CQV_DIBSource* alpha = nullptr;
  CQV_DIBitmap* madeAlpha = nullptr;
  if (HasAlpha()) {
    if (GetFormat() == kDibArgb) {
      madeAlpha = CloneAlphaMask(nullptr);
      alpha = madeAlpha;
    } else {
      alpha = m_pAlphaMask;
    }
    // A source flagged as having alpha but with no mask to read makes the whole conversion fail,
    // even if the requested format has no alpha.
    if (!alpha) {
      delete result;
      return nullptr;
    }
  }
  bool ok = true;
  // Alpha goes in before the colours. The result already has the requested format, so LoadChannel
  // and FillChannel write into its fourth bytes without converting it; a source without alpha
  // becomes fully opaque.
  if ((format >> 8) & kDibFlagAlpha) {
    if (format != kDibArgb)
      ok = result->LoadAlphaMask(alpha, nullptr);
    else if (alpha)
      ok = result->LoadChannel(kDibChannelAlpha, alpha, kDibChannelAlpha);
    else
      ok = result->FillChannel(kDibChannelAlpha, 255);
  }
  // Released ahead of the check so that neither the failure nor the success path has to do it.
  delete madeAlpha;
  if (!ok) {
    delete result;
    return nullptr;
  }
  uint32_t* palette = nullptr;
  if (!ConvertBuffer(format, result->m_pBuffer, int32_t(result->m_Pitch), m_Width, m_Height, this, 0, 0,
                     &palette, transform)) {
    CoreMemFree(palette);
    delete result;
    return nullptr;
  }
  // SetPalette copies the colours, so the array from ConvertBuffer is still owned here and is
  // freed next. With no palette returned, the result keeps the default one.
  if (palette) result->SetPalette(palette, 256);
  CoreMemFree(palette);
  return result;
}
