// Single channels of bitmaps: an alpha mask becomes the alpha of a 32-bit image, a channel is set
// to a constant, the alpha bytes of an image become a mask. A bitmap whose format has no room for
// the channel is converted first, so callers never need to know the format.
#include "core/graphics/dib.h"
#include "core/graphics/stretch_to_bitmap.h"
#include "core/runtime/memory_manager.h"

namespace {

// Byte offset of a colour channel within a pixel (B, G, R (, A) or C, M, Y, K); -1 otherwise.
int32_t ColorChannelOffset(int32_t channel) {
  switch (channel) {
    case kDibChannelRed:
      return 2;
    case kDibChannelGreen:
      return 1;
    case kDibChannelBlue:
      return 0;
    case kDibChannelCyan:
      return 0;
    case kDibChannelMagenta:
      return 1;
    case kDibChannelYellow:
      return 2;
    case kDibChannelBlack:
      return 3;
    default:
      return -1;
  }
}

bool IsPlainMask(const CQV_DIBSource* bitmap) {
  return bitmap->m_FormatFlags == kDibFlagMask;
}

// The format a bitmap of fewer than 24 bits is widened to before one of its colour channels is
// written; plainRgb is the choice for RGB without alpha.
uint32_t WideColorFormat(const CQV_DIBSource* bitmap, uint32_t plainRgb) {
  if (bitmap->IsCmyk()) return bitmap->HasAlpha() ? kDibCmyka : kDibCmyk;
  return bitmap->HasAlpha() ? kDibArgb : plainRgb;
}

// Readies this bitmap for writing a channel: converted where needed; the offset of the channel
// within a pixel of the result. False when the channel cannot be written.
bool PrepareDestination(CQV_DIBitmap* bitmap, int32_t channel, uint32_t plainRgb, int32_t* offset) {
  if (channel != kDibChannelAlpha) {
    *offset = ColorChannelOffset(channel);
    if (*offset < 0 || IsPlainMask(bitmap)) return false;
    if (bitmap->m_bpp < 24 && !bitmap->ConvertFormat(WideColorFormat(bitmap, plainRgb))) return false;
    return *offset < bitmap->m_bpp / 8;
  }
  if (IsPlainMask(bitmap)) {
    *offset = 0;
    return bitmap->ConvertFormat(kDib8bppMask);
  }
  const uint32_t format = bitmap->IsCmyk() ? kDibCmyka : kDibArgb;
  if (bitmap->GetFormat() != format && !bitmap->ConvertFormat(format)) return false;
  *offset = format == kDibArgb ? 3 : 0;
  return true;
}

}  // namespace

CQV_DIBitmap* CQV_DIBSource::CloneAlphaMask(const CQV_Rect* clip) const {
  if (m_bpp != 32) return nullptr;
  CQV_Rect r(0, 0, m_Width, m_Height);
  if (clip) r.Intersect(*clip);
  if (r.right <= r.left || r.bottom <= r.top) return nullptr;
  CQV_DIBitmap* mask = new CQV_DIBitmap;
  if (!mask) return nullptr;
  if (!mask->Create(r.right - r.left, r.bottom - r.top, kDib8bppMask)) {
    delete mask;
    return nullptr;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* row = GetScanline(y);
    uint8_t* out = mask->GetWritableScanline(y - r.top);
    if (!row) break;
    for (int32_t x = r.left; x < r.right; ++x) out[x - r.left] = row[x * 4 + 3];
  }
  return mask;
}

bool CQV_DIBitmap::LoadChannel(int32_t destChannel, const CQV_DIBSource* source, int32_t sourceChannel) {
  if (!m_pBuffer || !source) return false;
  // The source as it is read, and what was made for reading it.
  const CQV_DIBSource* prepared = source;
  CQV_DIBitmap* converted = nullptr;
  int32_t sourceOffset;
  if (sourceChannel != kDibChannelAlpha) {
    sourceOffset = ColorChannelOffset(sourceChannel);
    if (sourceOffset < 0 || IsPlainMask(source)) return false;
    if (source->m_bpp < 24) {
      const uint32_t format = source->m_FormatFlags << 8 | (source->IsCmyk() ? 32u : 24u);
      converted = source->CloneConvert(format, nullptr, nullptr);
      if (!converted) return false;
      prepared = converted;
    }
  } else {
    if (!source->HasAlpha() && !IsPlainMask(source)) return false;
    if (source->m_bpp == 1) {
      converted = source->CloneConvert(kDib8bppMask, nullptr, nullptr);
      if (!converted) return false;
      prepared = converted;
    }
    sourceOffset = prepared->GetFormat() == kDibArgb ? 3 : 0;
  }
  int32_t destOffset;
  if (!PrepareDestination(this, destChannel, kDibRgb, &destOffset)) {
    delete converted;
    return false;
  }
  if (sourceChannel == kDibChannelAlpha && prepared->m_pAlphaMask) {
    prepared = prepared->m_pAlphaMask;
    sourceOffset = 0;
  }
  if (sourceOffset >= prepared->m_bpp / 8) {
    delete converted;
    return false;
  }
  CQV_DIBitmap* stretched = nullptr;
  if (prepared->m_Width != m_Width || prepared->m_Height != m_Height) {
    stretched = StretchToBitmap(prepared, m_Width, m_Height, 0, nullptr);
    if (!stretched) {
      delete converted;
      return false;
    }
    prepared = stretched;
  }
  CQV_DIBitmap* dest = this;
  if (destChannel == kDibChannelAlpha && m_pAlphaMask) {
    dest = m_pAlphaMask;
    destOffset = 0;
  }
  const int32_t destBytes = dest->m_bpp / 8;
  const int32_t sourceBytes = prepared->m_bpp / 8;
  for (int32_t y = 0; y < m_Height; ++y) {
    const uint8_t* in = prepared->GetScanline(y);
    uint8_t* out = dest->GetWritableScanline(y);
    if (!in) break;
    for (int32_t x = 0; x < m_Width; ++x)
      out[x * destBytes + destOffset] = in[x * sourceBytes + sourceOffset];
  }
  delete stretched;
  delete converted;
  return true;
}

bool CQV_DIBitmap::FillChannel(int32_t channel, int32_t value) {
  if (!m_pBuffer) return false;
  int32_t offset;
  if (!PrepareDestination(this, channel, kDibRgb32, &offset)) return false;
  const uint8_t byte = uint8_t(value);
  if (m_bpp == 8) {
    CoreMemSet(m_pBuffer, byte, size_t(m_Pitch) * uint32_t(m_Height));
    return true;
  }
  if (channel == kDibChannelAlpha && m_pAlphaMask) {
    CoreMemSet(m_pAlphaMask->m_pBuffer, byte,
               size_t(m_pAlphaMask->m_Pitch) * uint32_t(m_pAlphaMask->m_Height));
    return true;
  }
  const int32_t bytes = m_bpp / 8;
  for (int32_t y = 0; y < m_Height; ++y) {
    uint8_t* row = GetWritableScanline(y);
    for (int32_t x = 0; x < m_Width; ++x) row[x * bytes + offset] = byte;
  }
  return true;
}
