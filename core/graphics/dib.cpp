/*
 * Holds bitmaps in memory and copies, clips, samples and fills them. CQV_DIBSource carries the
 * size, format, palette and separate alpha mask, and CQV_DIBitmap adds the pixel buffer. Create
 * sets up size and storage first; Clone and Copy run it on a new bitmap, then take over the
 * palette, the alpha mask and the rows, in that order. TransferBitmap clips through
 * GetOverlapRect, then copies raw pixels or passes the work to ConvertBuffer. A null palette
 * stands for a computed default ramp, and the external flags decide whether palette and buffer are
 * freed here.
 */
#include "core/graphics/dib.h"

#include <cstring>

#include "core/codec/cmyk_to_rgb.h"
#include "core/graphics/clip_region.h"
#include "core/graphics/colour_transform.h"
#include "core/graphics/graphics_root.h"
#include "core/graphics/guarded_int.h"
#include "core/runtime/memory_manager.h"

namespace {

// Gives the colour an index has while no palette is stored. K sits in the low byte of a CMYK word,
// so index 0 is 0xFF, full black, and index 255 is 0, no ink. In RGB, index 0x80 becomes
// 0xFF808080.
uint32_t DefaultPaletteEntry(bool cmyk, int32_t bpp, int32_t index) {
  if (bpp == 1) {
    if (cmyk) return index == 0 ? 0xFF : 0;
    return index == 0 ? 0xFF000000 : 0xFFFFFFFF;
  }
  if (cmyk) return uint32_t(0xFF - (index & 0xFF));
  return 0xFF000000 | uint32_t(index & 0xFF) * 0x010101;
}

bool IsDibDepth(int32_t bpp) {
  return bpp == 1 || bpp == 8 || bpp == 24 || bpp == 32;
}

// Bytes of a row that hold pixels (no padding).
uint32_t RowBytes(int32_t bpp, int32_t width) {
  // Rounds up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes. The product is
  // formed in 64 bits so that a wide row cannot wrap before the division.
  return uint32_t((uint64_t(uint32_t(bpp)) * uint32_t(width) + 7) / 8);
}

// Saturates instead of wrapping, so an edge far outside the bitmap stays on its own side and is
// cut off by the later intersection.
int32_t ClampToInt(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CQV_DIBSource

CQV_DIBSource::CQV_DIBSource()
    : m_pAlphaMask(nullptr),
      m_Width(0),
      m_Height(0),
      m_bpp(0),
      m_FormatFlags(0),
      m_Pitch(0),
      m_pPalette(nullptr),
      m_bPaletteExternal(0),
      m_bPaletteLocked(0) {}

// A palette set as external belongs to the caller and is left alone, while the alpha mask is owned
// by this object in every case.
CQV_DIBSource::~CQV_DIBSource() {
  if (!m_bPaletteExternal) CoreMemFree(m_pPalette);
  delete m_pAlphaMask;
}

// Stores the same entries that GetPaletteEntry computes without a palette, so calling this changes
// no pixel's colour. If the allocation fails the palette stays null and the computed ramp remains
// in force.
void CQV_DIBSource::BuildPalette() {
  if (m_pPalette) return;
  const int32_t count = GetPaletteSize();
  if (count == 0) return;
  uint32_t* palette = static_cast<uint32_t*>(CoreMemAllocArray(uint64_t(count), sizeof(uint32_t), 0));
  if (!palette) return;
  for (int32_t i = 0; i < count; ++i) palette[i] = DefaultPaletteEntry(IsCmyk(), m_bpp, i);
  m_pPalette = palette;
  m_bPaletteExternal = 0;
}

uint32_t CQV_DIBSource::GetPaletteEntry(int32_t index) const {
  const int32_t count = GetPaletteSize();
  // The mask wraps the index into the table, which works because the count is a power of two: with
  // 256 entries, index 257 reads entry 1.
  if (m_pPalette && count > 0) return m_pPalette[index & (count - 1)];
  return DefaultPaletteEntry(IsCmyk(), m_bpp, index);
}

// The default palette is stored first, so that changing one entry leaves the others at their
// default colours. A locked palette or an index out of range makes the call do nothing to the
// entries. The write goes straight into the current array, including one supplied by the caller.
void CQV_DIBSource::SetPaletteEntry(int32_t index, uint32_t color) {
  BuildPalette();
  const int32_t count = GetPaletteSize();
  if (m_pPalette && !m_bPaletteLocked && index >= 0 && index < count) m_pPalette[index] = color;
}

// With a stored palette all 32 bits must match, and -1 means the colour is absent. Without one the
// low byte alone picks the index, and -1 is not returned.
int32_t CQV_DIBSource::FindPaletteIndex(uint32_t color) const {
  if (m_pPalette) {
    const int32_t count = GetPaletteSize();
    for (int32_t i = 0; i < count; ++i) {
      if (m_pPalette[i] == color) return i;
    }
    return -1;
  }
  const uint32_t low = color & 0xFF;
  // This inverts the default CMYK ramp: K 0xFF gives index 0 and K 0 gives index 255. At 1 bit,
  // only full K selects index 0.
  if (IsCmyk()) {
    if (m_bpp == 1) return low < 0xFF ? 1 : 0;
    return int32_t(0xFF - low);
  }
  if (m_bpp == 1) return low == 0xFF ? 1 : 0;
  return int32_t(low);
}

// Compares the low three bytes by squared distance and ignores the top byte. The largest distance,
// 3 * 255 * 255 = 195075, is below the starting value, so entry 0 is accepted first; on a tie the
// lower index wins.
int32_t CQV_DIBSource::FindNearestPaletteIndex(uint32_t color) const {
  const int32_t count = GetPaletteSize();
  int32_t best = 0;
  int32_t bestDistance = 1000000;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t entry = GetPaletteEntry(i);
    const int32_t db = int32_t(entry & 0xFF) - int32_t(color & 0xFF);
    const int32_t dg = int32_t((entry >> 8) & 0xFF) - int32_t((color >> 8) & 0xFF);
    const int32_t dr = int32_t((entry >> 16) & 0xFF) - int32_t((color >> 16) & 0xFF);
    const int32_t distance = db * db + dg * dg + dr * dr;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Copies the colours into this object's palette, reusing an array that is already there. Null
// colours, or a depth above 8 bits, drop the palette and bring back the default ramp, which is how
// Clone and Copy carry over a source without a palette.
void CQV_DIBSource::SetPalette(const uint32_t* colors, int32_t count) {
  if (colors && m_bpp <= 8 && GetPaletteSize() > 0) {
    const int32_t size = GetPaletteSize();
    if (!m_pPalette) {
      m_pPalette = static_cast<uint32_t*>(CoreMemAllocArray(uint64_t(size), sizeof(uint32_t), 0));
      if (!m_pPalette) return;
      m_bPaletteExternal = 0;
    }
    // The count is cut to what the format can hold, so Clone and Copy can pass 256 whatever the
    // depth.
    const int32_t n = count < size ? count : size;
    if (n > 0) CoreMemMove(m_pPalette, colors, size_t(n) * sizeof(uint32_t));
    return;
  }
  if (!m_bPaletteExternal) CoreMemFree(m_pPalette);
  m_pPalette = nullptr;
  m_bPaletteExternal = 0;
}

bool CQV_DIBSource::BuildAlphaMask() {
  if (m_pAlphaMask) return true;
  CQV_DIBitmap* mask = new CQV_DIBitmap;
  if (!mask) return false;
  if (!mask->Create(m_Width, m_Height, kDib8bppMask)) {
    delete mask;
    return false;
  }
  // Create leaves the mask zeroed, which would mean fully transparent; 0xFF makes the new mask
  // opaque so that adding it does not hide the bitmap.
  CoreMemSet(mask->m_pBuffer, 0xFF, size_t(mask->m_Pitch) * uint32_t(mask->m_Height));
  m_pAlphaMask = mask;
  return true;
}

// Applies to formats that keep alpha beside the pixels; kDibArgb has it inside them and is
// refused. A null mask makes the bitmap opaque instead of failing.
bool CQV_DIBSource::LoadAlphaMask(const CQV_DIBSource* mask, const CQV_Rect* clip) {
  if (!HasAlpha() || GetFormat() == kDibArgb) return false;
  if (!m_pAlphaMask && !BuildAlphaMask()) return false;
  if (!mask) {
    CoreMemSet(m_pAlphaMask->m_pBuffer, 0xFF,
               size_t(m_pAlphaMask->m_Pitch) * uint32_t(m_pAlphaMask->m_Height));
    return true;
  }
  // Only byte-per-pixel masks can be copied row by row.
  if (mask->m_bpp != 8) return false;
  CQV_Rect r(0, 0, mask->m_Width, mask->m_Height);
  if (clip) r.Intersect(*clip);
  if (r.right <= r.left || r.bottom <= r.top) return false;
  // Nothing is scaled or padded here: the clipped source area must have exactly the size of this
  // bitmap's mask.
  if (r.right - r.left != m_pAlphaMask->m_Width || r.bottom - r.top != m_pAlphaMask->m_Height) return false;
  for (int32_t y = 0; y < m_pAlphaMask->m_Height; ++y) {
    const uint8_t* source = mask->GetScanline(r.top + y);
    if (!source) return false;
    CoreMemCopy(m_pAlphaMask->GetWritableScanline(y), source + r.left, size_t(m_pAlphaMask->m_Width));
  }
  return true;
}

// Returns a new bitmap that the caller must delete, or null when the clip misses the bitmap or
// Create fails. The clip is in this bitmap's coordinates and is cut to its bounds first.
CQV_DIBitmap* CQV_DIBSource::Clone(const CQV_Rect* clip) const {
  CQV_Rect r(0, 0, m_Width, m_Height);
  if (clip) r.Intersect(*clip);
  if (r.right <= r.left || r.bottom <= r.top) return nullptr;
  CQV_DIBitmap* clone = new CQV_DIBitmap;
  if (!clone) return nullptr;
  const int32_t width = r.right - r.left;
  const int32_t height = r.bottom - r.top;
  if (!clone->Create(width, height, GetFormat())) {
    delete clone;
    return nullptr;
  }
  clone->SetPalette(m_pPalette, 256);
  clone->LoadAlphaMask(m_pAlphaMask, &r);
  const uint32_t sourceRowBytes = RowBytes(m_bpp, m_Width);
  // A left edge inside a byte means each target byte joins the parts of two source bytes. With
  // left 11, first is 1 and shift is 3: target byte 0 takes the low five bits of source byte 1 and
  // the top three of byte 2.
  if (m_bpp == 1 && r.left % 8 != 0) {
    const int32_t shift = r.left % 8;
    const uint32_t first = uint32_t(r.left) / 8;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* source = GetScanline(r.top + y);
      uint8_t* dest = clone->GetWritableScanline(y);
      if (!source) break;
      // Bytes past the source row's pixels read as 0, so a clip at the right edge never reads
      // beyond the row.
      for (uint32_t k = 0; k < clone->m_Pitch; ++k) {
        const uint32_t at = first + k;
        const uint8_t here = at < sourceRowBytes ? source[at] : 0;
        const uint8_t next = at + 1 < sourceRowBytes ? source[at + 1] : 0;
        dest[k] = uint8_t(here << shift | next >> (8 - shift));
      }
    }
  } else {
    uint32_t copy = RowBytes(clone->m_bpp, width);
    if (copy > m_Pitch) copy = m_Pitch;
    // Whole bytes can be copied from here on, since a 1-bit left edge is a multiple of 8 in this
    // branch: left 16 starts at byte 2, and left 5 at 24 bits starts at byte 15.
    const uint32_t offset = uint32_t(uint64_t(uint32_t(r.left)) * uint32_t(m_bpp) / 8);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* source = GetScanline(r.top + y);
      // When the source cannot deliver a row the copy stops, and the remaining rows keep the zeros
      // from Create; the clone is still returned.
      if (!source) break;
      CoreMemCopy(clone->GetWritableScanline(y), source + offset, copy);
    }
  }
  return clone;
}

// This bitmap is the destination. The area is cut to the source, moved to destination coordinates,
// cut again, and moved back to find the source origin. For destLeft -10, srcLeft 0, width 50, a
// source 30 wide and a destination 100 wide, 0..30 maps to -10..20 and is cut to 0..20, giving
// destLeft 0, srcLeft 10 and width 20. Callers must check width and height afterwards.
void CQV_DIBSource::GetOverlapRect(int32_t& destLeft, int32_t& destTop, int32_t& width, int32_t& height,
                                   int32_t srcWidth, int32_t srcHeight, int32_t& srcLeft, int32_t& srcTop,
                                   const CQV_ClipRegion* clip) const {
  if (width == 0 || height == 0) return;
  if (width < 0 || height < 0 || destLeft > m_Width || destTop > m_Height) {
    width = 0;
    height = 0;
    return;
  }
  // The distance between both origins stays fixed through all the clipping, so it can be added on
  // the way in and subtracted on the way out. It is 64-bit because two extreme 32-bit origins can
  // lie further apart than an int32_t holds.
  const int64_t offsetX = int64_t(destLeft) - srcLeft;
  const int64_t offsetY = int64_t(destTop) - srcTop;
  CQV_Rect source(srcLeft, srcTop, ClampToInt(int64_t(srcLeft) + width),
                  ClampToInt(int64_t(srcTop) + height));
  source.Intersect(CQV_Rect(0, 0, srcWidth, srcHeight));
  CQV_Rect dest(ClampToInt(source.left + offsetX), ClampToInt(source.top + offsetY),
                ClampToInt(source.right + offsetX), ClampToInt(source.bottom + offsetY));
  if (source.right <= source.left || source.bottom <= source.top) dest = CQV_Rect();
  dest.Intersect(CQV_Rect(0, 0, m_Width, m_Height));
  // Only the clip's box narrows the area; a mask inside that box is not consulted.
  if (clip) dest.Intersect(clip->GetBox());
  destLeft = dest.left;
  destTop = dest.top;
  srcLeft = ClampToInt(dest.left - offsetX);
  srcTop = ClampToInt(dest.top - offsetY);
  width = dest.right > dest.left ? dest.right - dest.left : 0;
  height = dest.bottom > dest.top ? dest.bottom - dest.top : 0;
}

// ---------------------------------------------------------------------------------------------
// CQV_DIBitmap

CQV_DIBitmap::CQV_DIBitmap() : m_pBuffer(nullptr), m_bBufferExternal(0), m_UserData(0) {}

CQV_DIBitmap::~CQV_DIBitmap() {
  FreeOwnedBuffer();
}

// An external buffer is merely forgotten. Clearing the flag as well leaves the bitmap ready to own
// the next buffer.
void CQV_DIBitmap::FreeOwnedBuffer() {
  if (!m_bBufferExternal) CoreMemFree(m_pBuffer);
  m_pBuffer = nullptr;
  m_bBufferExternal = 0;
}

// A given buffer or palette is adopted, not copied, so it must outlive its use here; a pitch of 0
// asks for the default one. The size fields are filled in only once storage exists, so a rejected
// argument or failed allocation leaves an empty bitmap that already carries the new format.
bool CQV_DIBitmap::Create(int32_t width, int32_t height, uint32_t format, uint8_t* buffer, int32_t pitch,
                          uint32_t* palette, uint64_t userData) {
  // A bitmap that is created again drops what it held before.
  FreeOwnedBuffer();
  delete m_pAlphaMask;
  m_pAlphaMask = nullptr;
  m_Pitch = 0;
  m_Height = 0;
  m_Width = 0;
  m_UserData = userData;
  m_bpp = int32_t(format & 0xFF);
  m_FormatFlags = (format >> 8) & 0xFF;
  if (width < 1 || height < 1 || pitch < 0 || !IsDibDepth(m_bpp)) return false;
  // Keeps the bits of a row below 2^31 with room for rounding up: at 32 bits per pixel the widest
  // row accepted is 67108863 pixels.
  if (0x7FFFFFE0 / width < m_bpp) return false;
  const uint32_t rowPitch = pitch ? uint32_t(pitch) : DefaultDibPitch(m_bpp, width);
  // A given pitch shorter than the row's pixels would let rows overrun the buffer.
  if (rowPitch < RowBytes(m_bpp, width)) return false;
  if (uint64_t(INT64_MAX) / rowPitch < uint64_t(height)) return false;
  if (palette) {
    if (!m_bPaletteExternal) CoreMemFree(m_pPalette);
    m_pPalette = palette;
    m_bPaletteExternal = 1;
  }
  bool owned = false;
  if (buffer) {
    m_pBuffer = buffer;
    m_bBufferExternal = 1;
  } else {
    // An owned buffer gets four bytes beyond the last row. An overflow in either step shows up in
    // IsValid, and totals above 0x40000000 bytes are refused.
    const GuardedInt32 size =
        GuardedInt32(int32_t(rowPitch)).CheckedMultiply(GuardedInt32(height)).Add(GuardedInt32(4));
    if (int32_t(rowPitch) < 0 || !size.IsValid() || size.Value() > 0x40000000) return false;
    const uint32_t flags = uint32_t(size.Value()) >= GraphicsLargeAllocThreshold() ? kCoreMemQuietFailure : 0;
    m_pBuffer = static_cast<uint8_t*>(CoreMemAllocArray(uint64_t(size.Value()), 1, flags));
    if (!m_pBuffer) return false;
    CoreMemSet(m_pBuffer, 0, size_t(size.Value()));
    m_bBufferExternal = 0;
    owned = true;
  }
  m_Width = width;
  m_Height = height;
  m_Pitch = rowPitch;
  // BuildAlphaMask takes its size from m_Width and m_Height, so this has to come after they are
  // set.
  if (HasAlpha() && format != kDibArgb && !BuildAlphaMask()) {
    if (owned) {
      FreeOwnedBuffer();
      m_Width = 0;
      m_Height = 0;
      m_Pitch = 0;
      return false;
    }
  }
  return true;
}

// Fills only a bitmap that has no buffer yet; it does not replace existing pixels.
bool CQV_DIBitmap::Copy(const CQV_DIBSource* source) {
  if (m_pBuffer || !source) return false;
  if (!Create(source->m_Width, source->m_Height, source->GetFormat())) return false;
  SetPalette(source->m_pPalette, 256);
  LoadAlphaMask(source->m_pAlphaMask, nullptr);
  // The pitches can differ, for instance when the source was created with its own pitch, so a row
  // copy is limited to the shorter one.
  const uint32_t copy = m_Pitch < source->m_Pitch ? m_Pitch : source->m_Pitch;
  for (int32_t y = 0; y < m_Height; ++y) {
    const uint8_t* row = source->GetScanline(y);
    if (row) CoreMemCopy(GetWritableScanline(y), row, copy);
  }
  return true;
}

// Picks the nearest column for each output pixel without averaging. The clip is counted in
// destination columns: for a row of 100 pixels shrunk to 50, destination column 10 reads source
// column 20, or 79 when flipped.
void CQV_DIBitmap::DownSampleScanline(int32_t line, uint8_t* dest, int32_t destBpp, int32_t destWidth,
                                      int32_t flipX, int32_t clipLeft, int32_t clipWidth) const {
  if (!m_pBuffer || destWidth <= 0 || m_Width <= 0) return;
  const uint8_t* row = GetScanline(line);
  const int32_t destBytes = destBpp / 8;
  for (int32_t i = 0; i < clipWidth; ++i) {
    // 64-bit so that a large request cannot wrap to a column outside the row.
    uint64_t column = (uint64_t(uint32_t(clipLeft + i)) * uint32_t(m_Width)) / uint32_t(destWidth);
    if (column >= uint64_t(m_Width)) column = uint64_t(m_Width) - 1;
    uint32_t sx = uint32_t(column);
    if (flipX) sx = uint32_t(m_Width) - sx - 1;
    uint8_t* out = dest + int64_t(i) * destBytes;
    if (m_bpp == 1) {
      uint32_t colors[2] = {0, 0xFFFFFFFF};
      if (m_pPalette && !IsMask() && destBytes > 1) {
        colors[0] = m_pPalette[0];
        colors[1] = m_pPalette[1];
      }
      // The leftmost pixel is the highest bit of a byte: column 10 is bit 5 of byte 1.
      const uint32_t color = colors[(row[sx / 8] >> (7 - sx % 8)) & 1];
      if (destBpp == 8) {
        out[0] = uint8_t(color);
      } else if (destBpp == 24) {
        out[0] = uint8_t(color);
        out[1] = uint8_t(color >> 8);
        out[2] = uint8_t(color >> 16);
      } else if (destBpp == 32) {
        std::memcpy(out, &color, 4);
      }
    } else if (m_bpp == 8) {
      const uint8_t index = row[sx];
      if (destBpp == 8) {
        out[0] = index;
      } else if (m_pPalette) {
        const uint32_t color = m_pPalette[index];
        if (IsCmyk()) {
          uint8_t* cmyk = dest + int64_t(i) * 4;
          cmyk[0] = uint8_t(color >> 24);
          cmyk[1] = uint8_t(color >> 16);
          cmyk[2] = uint8_t(color >> 8);
          cmyk[3] = uint8_t(color);
        } else {
          out[0] = uint8_t(color);
          out[1] = uint8_t(color >> 8);
          out[2] = uint8_t(color >> 16);
        }
      } else {
        out[0] = out[1] = out[2] = index;
      }
    } else {
      const int32_t bytes = m_bpp / 8;
      // Deeper pixels are copied unconverted while the output advances by destBpp, so the caller
      // must ask for the bitmap's own depth.
      CoreMemCopy(out, row + uint64_t(sx) * bytes, size_t(bytes));
    }
  }
}

// An empty overlap counts as success. A false result can come after some rows were already
// written, because a missing source row ends the copy midway.
bool CQV_DIBitmap::TransferBitmap(int32_t destLeft, int32_t destTop, int32_t width, int32_t height,
                                  const CQV_DIBSource* source, int32_t srcLeft, int32_t srcTop,
                                  CCodec_IccTransform* transform) {
  if (!m_pBuffer || !source) return false;
  transform = EffectiveTransform(transform);
  GetOverlapRect(destLeft, destTop, width, height, source->m_Width, source->m_Height, srcLeft, srcTop,
                 nullptr);
  if (width == 0 || height == 0) return true;
  // Raw copying carries palette indices over as they are, so the colours stay the same only where
  // both palettes agree.
  if (source->GetFormat() == GetFormat() && !transform) {
    if (m_bpp == 1) {
      for (int32_t y = 0; y < height; ++y) {
        uint8_t* dest = GetWritableScanline(destTop + y);
        const uint8_t* row = source->GetScanline(srcTop + y);
        if (!row) return false;
        // Bits move one at a time because source and destination may start at different places in
        // a byte. From column 3 to column 9, the bit 0x10 of byte 0 goes to 0x40 of byte 1, and
        // the neighbouring bits are kept.
        for (int32_t x = 0; x < width; ++x) {
          const int32_t sx = srcLeft + x;
          const int32_t dx = destLeft + x;
          const uint8_t bit = uint8_t(0x80 >> (dx % 8));
          if (row[sx / 8] & (0x80 >> (sx % 8)))
            dest[dx / 8] |= bit;
          else
            dest[dx / 8] &= uint8_t(~bit);
        }
      }
    } else {
      const int32_t bytes = m_bpp / 8;
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = source->GetScanline(srcTop + y);
        if (!row) return false;
        CoreMemCopy(GetWritableScanline(destTop + y) + int64_t(destLeft) * bytes,
                    row + int64_t(srcLeft) * bytes, size_t(width) * bytes);
      }
    }
    return true;
  }
  // A destination with its own palette is not converted into, since the pixels would have to be
  // matched to its entries.
  if (m_pPalette) return false;
  const uint32_t format = m_bpp == 8 ? kDib8bppMask : GetFormat();
  uint8_t* dest =
      m_pBuffer + uint64_t(m_Pitch) * uint32_t(destTop) + uint64_t(uint32_t(destLeft)) * m_bpp / 8;
  uint32_t* palette = nullptr;
  const bool ok = ConvertBuffer(format, dest, int32_t(m_Pitch), width, height, source, srcLeft, srcTop,
                                &palette, transform);
  // The destination has no palette at this point and does not adopt the one ConvertBuffer may hand
  // back, so it is released here.
  CoreMemFree(palette);
  return ok;
}

// Positions outside the bitmap are ignored. The colour is split by byte position, so for CMYK
// formats a, r, g and b hold C, M, Y and K. Formats without alpha at 24 and 32 bits blend by the
// colour's alpha, while the other formats are overwritten.
void CQV_DIBitmap::SetPixel(int32_t x, int32_t y, uint32_t color) {
  if (!m_pBuffer || x < 0 || x >= m_Width || y < 0 || y >= m_Height) return;
  uint8_t* pixel = m_pBuffer + uint64_t(m_Pitch) * uint32_t(y) + uint64_t(uint32_t(x)) * m_bpp / 8;
  const uint8_t bit = uint8_t(0x80 >> (x % 8));
  const uint8_t a = uint8_t(color >> 24);
  const uint8_t r = uint8_t(color >> 16);
  const uint8_t g = uint8_t(color >> 8);
  const uint8_t b = uint8_t(color);
  switch (GetFormat()) {
    case kDib1bppRgb:
      // The bit is set only for an exact match with entry 1, or with opaque white when no palette
      // is stored; other colours clear it.
      if (color == (m_pPalette ? m_pPalette[1] : 0xFFFFFFFF))
        *pixel |= bit;
      else
        *pixel &= uint8_t(~bit);
      break;
    case kDib8bppRgb:
    case kDib8bppRgba:
      if (m_pPalette) {
        // A colour that is not in the palette falls back to index 0; no nearest match is searched.
        int32_t index = 0;
        for (int32_t i = 0; i < 256; ++i) {
          if (m_pPalette[i] == color) {
            index = i;
            break;
          }
        }
        *pixel = uint8_t(index);
      } else {
        *pixel = RgbToGrey(r, g, b);
      }
      break;
    case kDibRgb:
    case kDibRgb32:
      // Blue over black shows the rounding: value 200 with alpha 128 gives 25600 / 255 = 100. The
      // fourth byte of a 32-bit pixel is not touched.
      pixel[0] = uint8_t((pixel[0] * (255 - a) + b * a) / 255);
      pixel[1] = uint8_t((pixel[1] * (255 - a) + g * a) / 255);
      pixel[2] = uint8_t((pixel[2] * (255 - a) + r * a) / 255);
      break;
    case kDib1bppMask:
      if (a)
        *pixel |= bit;
      else
        *pixel &= uint8_t(~bit);
      break;
    case kDib8bppMask:
      *pixel = a;
      break;
    case kDibRgba:
      // The alpha of this format lives in the separate mask, which SetPixel leaves unchanged.
      pixel[0] = b;
      pixel[1] = g;
      pixel[2] = r;
      break;
    case kDibArgb:
      pixel[0] = b;
      pixel[1] = g;
      pixel[2] = r;
      pixel[3] = a;
      break;
    case kDib1bppCmyk:
      // Without a palette a set bit means no ink, matching the default entry 1, which is 0.
      if (m_pPalette ? color == m_pPalette[1] : color == 0)
        *pixel |= bit;
      else
        *pixel &= uint8_t(~bit);
      break;
    case kDib8bppCmyk:
      if (m_pPalette) {
        int32_t index = 0;
        for (int32_t i = 0; i < 256; ++i) {
          if (m_pPalette[i] == color) {
            index = i;
            break;
          }
        }
        *pixel = uint8_t(index);
      } else {
        uint8_t rr, gg, bb;
        CmykToRgb(a, r, g, b, &rr, &gg, &bb);
        *pixel = RgbToGrey(rr, gg, bb);
      }
      break;
    case kDibCmyk:
    case kDibCmyka:
      pixel[0] = a;
      pixel[1] = r;
      pixel[2] = g;
      pixel[3] = b;
      break;
    default:
      break;
  }
}

// Overwrites the pixels without blending, and row padding is filled too. A separate alpha mask
// keeps its contents.
void CQV_DIBitmap::Clear(uint32_t color) {
  if (!m_pBuffer) return;
  const size_t total = size_t(m_Pitch) * uint32_t(m_Height);
  const uint8_t a = uint8_t(color >> 24);
  switch (GetFormat()) {
    case kDib1bppRgb:
    case kDib1bppCmyk:
      CoreMemSet(m_pBuffer, FindPaletteIndex(color) ? 0xFF : 0, total);
      break;
    case kDib8bppRgb:
    case kDib8bppRgba:
    case kDib8bppCmyk:
    case kDib8bppCmyka:
      CoreMemSet(m_pBuffer, uint8_t(FindPaletteIndex(color)), total);
      break;
    case kDib1bppMask:
      CoreMemSet(m_pBuffer, a ? 0xFF : 0, total);
      break;
    case kDib8bppMask:
      CoreMemSet(m_pBuffer, a, total);
      break;
    case kDibRgb:
    case kDibRgba: {
      const uint8_t r = uint8_t(color >> 16);
      const uint8_t g = uint8_t(color >> 8);
      const uint8_t b = uint8_t(color);
      // Equal channels make every byte of the row the same, so one fill does the whole buffer.
      // Other colours are written pixel by pixel into the first row, which is then copied to the
      // rest.
      if (r == g && g == b) {
        CoreMemSet(m_pBuffer, r, total);
        break;
      }
      for (int32_t x = 0; x < m_Width; ++x) {
        m_pBuffer[x * 3] = b;
        m_pBuffer[x * 3 + 1] = g;
        m_pBuffer[x * 3 + 2] = r;
      }
      for (int32_t y = 1; y < m_Height; ++y) CoreMemCopy(GetWritableScanline(y), m_pBuffer, m_Pitch);
      break;
    }
    case kDibRgb32:
    case kDibArgb:
    case kDibCmyk:
    case kDibCmyka: {
      // Memory order: B, G, R, A (the word little-endian) or C, M, Y, K (the word reversed).
      uint8_t bytes[4] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16), uint8_t(color >> 24)};
      if (IsCmyk()) {
        const uint8_t reversed[4] = {bytes[3], bytes[2], bytes[1], bytes[0]};
        std::memcpy(bytes, reversed, 4);
      }
      for (int32_t x = 0; x < m_Width; ++x) std::memcpy(m_pBuffer + x * 4, bytes, 4);
      for (int32_t y = 1; y < m_Height; ++y) CoreMemCopy(GetWritableScanline(y), m_pBuffer, m_Pitch);
      break;
    }
    default:
      break;
  }
}

// Adds four bytes per palette entry the format can have, whether or not a palette is stored: pitch
// 100, height 50 and 256 entries give 5000 + 1024 = 6024. A separate alpha mask and the four spare
// bytes from Create are not counted.
uint32_t GetBitmapMemorySize(const CQV_DIBitmap* bitmap) {
  if (!bitmap || !bitmap->GetBuffer()) return 0;
  uint32_t bytes = bitmap->m_Pitch * static_cast<uint32_t>(bitmap->m_Height);
  if (!bitmap->IsMask()) bytes += 4 * static_cast<uint32_t>(bitmap->GetPaletteSize());
  return bytes;
}
