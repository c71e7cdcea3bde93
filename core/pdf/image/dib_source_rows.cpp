// The rows a loaded image source hands out: whole rows in the output format, rows resampled to
// a destination width, the colour-key ranges and an 8-bit palettized copy.
#include "core/codec/scanline_decoder.h"
#include "core/pdf/colour/color_space.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/image/dib_source.h"
#include "core/runtime/memory_manager.h"

namespace {

// Components up to this count convert with values on the stack.
constexpr int32_t kStackComponents = 16;

// Stores 0xAARRGGBB as blue, green, red, alpha whatever the byte order of the machine: 0xFF102030
// becomes 30 20 10 FF.
inline void PutColor(uint8_t* destination, uint32_t color) {
  destination[0] = uint8_t(color);
  destination[1] = uint8_t(color >> 8);
  destination[2] = uint8_t(color >> 16);
  destination[3] = uint8_t(color >> 24);
}

// Clamps to 0 .. 1 and then truncates instead of rounding, so 0.5 gives 127.
inline uint8_t ToByte(float value) {
  value = value < 0 ? 0 : value > 1 ? 1 : value;
  return uint8_t(int32_t(value * 255.0f));
}

// Float scratch of count values: on the stack for few components, else from the allocator.
class ValueScratch {
 public:
  // The values start uninitialised, and Get() returns null when the allocation fails, so callers
  // test it before use.
  explicit ValueScratch(int32_t count)
      : m_pValues(count <= kStackComponents
                      ? m_Stack
                      : static_cast<float*>(CoreMemAllocArray(uint32_t(count), sizeof(float)))) {}
  ~ValueScratch() {
    if (m_pValues != m_Stack) CoreMemFree(m_pValues);
  }
  // Not copyable: m_pValues may point into the object's own m_Stack, and a copied heap pointer
  // would be freed twice.
  ValueScratch(const ValueScratch&) = delete;
  ValueScratch& operator=(const ValueScratch&) = delete;
  float* Get() { return m_pValues; }

 private:
  float m_Stack[kStackComponents];
  float* m_pValues;
};

}  // namespace

// Samples are packed from the high bit down, and 16-bit ones are big-endian. For 1, 2 and 4 bits
// the position must be a multiple of bits, since a sample is taken from a single byte. With 4
// bits, byte 0xA7 gives 0xA at position 0 and 7 at position 4. Other depths read as 0.
uint32_t RIRE_DIBSource::ReadSample(const uint8_t* data, uint64_t bitPosition, int32_t bits) {
  const uint8_t* byte = data + bitPosition / 8;
  switch (bits) {
    case 1:
    case 2:
    case 4:
      return (uint32_t(*byte) >> (8 - bits - int32_t(bitPosition % 8))) & ((1u << bits) - 1);
    case 8:
      return *byte;
    case 16:
      return uint32_t(byte[0]) << 8 | byte[1];
    default:
      return 0;
  }
}

// Rows are padded to whole bytes: 10 pixels of three 1-bit components are 30 bits, so 4 bytes. The
// product is formed in 64 bits because width times depth can pass 32.
uint32_t RIRE_DIBSource::SourcePitch() const {
  const uint64_t bits = uint64_t(uint32_t(m_bpc)) * uint32_t(m_nComponents) * uint32_t(m_Width);
  return uint32_t((bits + 7) / 8);
}

uint8_t* RIRE_DIBSource::PixelBuffer() const {
  return m_pCachedBitmap ? m_pCachedBitmap->GetBuffer() : nullptr;
}

// Looks in the cached bitmap first, then the row decoder, then the undecoded stream data. The
// pointer belongs to whichever of them supplied it, so the caller must not free it. clampCached
// affects the cached bitmap alone: a row past its end repeats the last one instead of being
// missing.
const uint8_t* RIRE_DIBSource::SourceRow(int32_t row, bool clampCached) const {
  if (row < 0) return nullptr;
  if (m_pCachedBitmap) {
    if (row >= m_pCachedBitmap->m_Height) {
      if (!clampCached) return nullptr;
      row = m_pCachedBitmap->m_Height - 1;
    }
    return m_pCachedBitmap->GetScanline(row);
  }
  if (m_pDecoder) return m_pDecoder->ReadScanline(row);
  if (!m_pLoader || !m_pLoader->GetData()) return nullptr;
  const uint64_t pitch = SourcePitch();
  // The whole row has to be present: with a pitch of 4, row 2 needs 12 bytes, and with 11 it
  // counts as missing.
  const uint64_t end = (uint64_t(uint32_t(row)) + 1) * pitch;
  if (end > 0xFFFFFFFFu || end > m_pLoader->GetSize()) return nullptr;
  return m_pLoader->GetData() + uint64_t(uint32_t(row)) * pitch;
}

// Only a row decoder has a position to move; the other sources reach a row directly, so there is
// nothing to wait for and the result is 0.
int32_t RIRE_DIBSource::AdvanceToRow(int32_t row, IQV_PauseMonitor* pause) const {
  return m_pDecoder ? m_pDecoder->SeekToScanline(row, pause) : 0;
}

void RIRE_DIBSource::RequestScaledSize(int32_t width, int32_t height) {
  if (!m_pDecoder) return;
  m_pDecoder->SetOutputSize(width, height);
  // The size is read back from the decoder, which may settle on another one than was asked for.
  // SourcePitch and the row loops depend on m_Width matching the rows it delivers.
  m_Width = m_pDecoder->OutputWidth();
  m_Height = m_pDecoder->OutputHeight();
}

// Without a palette the index becomes an opaque grey: 0x40 gives 0xFF404040.
uint32_t RIRE_DIBSource::PaletteColor(uint32_t index) const {
  return m_pPalette ? m_pPalette[index & 0xFF] : 0xFF000000u | (index & 0xFF) * 0x010101u;
}

bool RIRE_DIBSource::InKeyRange(int32_t component, uint32_t value) const {
  const RIRE_DIBComponent& record = m_pComponents[component];
  // Both ends belong to the range. Widening to 64 bits keeps a negative bound from being compared
  // as a huge unsigned number.
  return int64_t(value) >= record.m_ColorKeyMin && int64_t(value) <= record.m_ColorKeyMax;
}

// Packs a pixel's samples into one byte with the first component in the lowest bits: 2-bit samples
// 1, 2, 3 give 1 + 8 + 48 = 57. The pixel must have at most 8 bits in total, or the upper
// components are cut off.
void RIRE_DIBSource::BuildIndexRow(uint8_t* destination, const uint8_t* source) const {
  uint64_t position = 0;
  for (int32_t x = 0; x < m_Width; ++x) {
    uint32_t index = 0;
    for (int32_t j = 0; j < m_nComponents; ++j) {
      index |= ReadSample(source, position, m_bpc) << (uint32_t(j) * uint32_t(m_bpc));
      position += uint32_t(m_bpc);
    }
    destination[x] = uint8_t(index);
  }
}

// The result points to m_pLineBuf, to m_pMaskedLine or straight into the source's own memory.
// Although the method is const, it overwrites both shared buffers, so two threads must not read
// rows from one object at once.
const uint8_t* RIRE_DIBSource::ReadRow(int32_t row) const {
  if (m_bpc == 0 || !m_pLineBuf) return nullptr;
  const uint32_t sourcePitch = SourcePitch();
  const uint8_t* source = SourceRow(row, true);
  if (!source) {
    uint8_t* filler = m_pMaskedLine ? m_pMaskedLine : m_pLineBuf;
    // A missing row comes out as all ones, which is opaque white in the 32-bit line. Each buffer
    // has its own length, hence the two pitches.
    CoreMemSet(filler, 0xFF, m_pMaskedLine ? m_Pitch : m_LinePitch);
    return filler;
  }
  const uint32_t componentBits = uint32_t(m_bpc) * uint32_t(m_nComponents);
  // The shorter of the two pitches keeps the copy inside both the source row and the line buffer.
  const uint32_t copyBytes = sourcePitch < m_LinePitch ? sourcePitch : m_LinePitch;

  if (componentBits == 1) {
    if (m_bImageMask && m_bDefaultDecode) {
      // In a PDF stencil mask with the default decode a 0 sample paints, while the output uses 1
      // for painted, so the bits are inverted: 0xF0 becomes 0x0F.
      for (uint32_t i = 0; i < copyBytes; ++i) m_pLineBuf[i] = uint8_t(~source[i]);
      return m_pLineBuf;
    }
    if (!m_bColorKey || !m_pMaskedLine) {
      CoreMemCopy(m_pLineBuf, source, copyBytes);
      return m_pLineBuf;
    }
    const uint32_t entry0 = m_pPalette ? m_pPalette[0] : 0xFF000000u;
    const uint32_t entry1 = m_pPalette ? m_pPalette[1] : 0xFFFFFFFFu;
    // With one bit the key range can be settled once for the row. A range of 1 to 1 makes set
    // pixels transparent and keeps entry 0 for clear ones; 0 to 0 does the reverse; 0 to 1 hides
    // both.
    const uint32_t setValue = m_pComponents[0].m_ColorKeyMax == 1 ? 0 : entry1;
    const uint32_t clearValue = m_pComponents[0].m_ColorKeyMin != 0 ? entry0 : 0;
    for (int32_t x = 0; x < m_Width; ++x) {
      const bool set = source[x / 8] & (0x80 >> (x % 8));
      PutColor(m_pMaskedLine + 4 * x, set ? setValue : clearValue);
    }
    return m_pMaskedLine;
  }

  if (componentBits > 8) {
    if (m_bColorKey && m_pMaskedLine) {
      if (m_bpc == 8 && (m_nComponents == 3 || m_nComponents == 4)) {
        for (int32_t x = 0; x < m_Width; ++x) {
          const uint8_t* pixel = source + x * m_nComponents;
          bool inside = true;
          // The key is compared with the samples as stored, before any colour conversion. This
          // pass fills in alpha alone; blue, green and red follow once the row is converted.
          for (int32_t j = 0; j < m_nComponents && inside; ++j) inside = InKeyRange(j, pixel[j]);
          m_pMaskedLine[4 * x + 3] = inside ? 0 : 0xFF;
        }
      } else {
        // For other layouts the key is not evaluated and the row stays opaque.
        CoreMemSet(m_pMaskedLine, 0xFF, m_Pitch);
      }
    }
    // Without a colour space the samples are taken to be in blue, green, red order already, and
    // without a colour key they are returned uncopied.
    const uint8_t* bgr = source;
    if (m_pColorSpace) {
      TranslateRowToRgb(m_pLineBuf, source);
      bgr = m_pLineBuf;
    }
    if (!m_bColorKey || !m_pMaskedLine) return bgr;
    for (int32_t x = 0; x < m_Width; ++x) {
      m_pMaskedLine[4 * x] = bgr[3 * x];
      m_pMaskedLine[4 * x + 1] = bgr[3 * x + 1];
      m_pMaskedLine[4 * x + 2] = bgr[3 * x + 2];
    }
    return m_pMaskedLine;
  }

  if (m_bpc == 8)
    CoreMemCopy(m_pLineBuf, source, copyBytes);
  else
    BuildIndexRow(m_pLineBuf, source);
  if (!m_bColorKey || !m_pMaskedLine) return m_pLineBuf;
  for (int32_t x = 0; x < m_Width; ++x) {
    const uint32_t index = m_pLineBuf[x];
    const uint32_t color = PaletteColor(index) & 0x00FFFFFFu;
    // The palette's own alpha was masked off above, so that the key alone decides between
    // transparent and opaque.
    PutColor(m_pMaskedLine + 4 * x, color | (InKeyRange(0, index) ? 0 : 0xFF000000u));
  }
  return m_pMaskedLine;
}

// Writes three bytes per pixel in blue, green, red order by the cheapest path that fits: plain
// reordering for RGB with default decode, the colour space's row converter for other 8-bit default
// images, else decoding and converting pixel by pixel.
void RIRE_DIBSource::TranslateRowToRgb(uint8_t* destination, const uint8_t* source) const {
  if (!m_pColorSpace || !m_pComponents) return;
  const uint32_t max = (1u << m_bpc) - 1;
  // Set when both the group and the image are DeviceCMYK; the conversion then uses the plain
  // formula below, or the flag is handed to ConvertRow.
  const bool cmykGroup =
      m_bGroupMask && m_GroupFamily == kColorSpaceDeviceCMYK && m_Family == uint32_t(kColorSpaceDeviceCMYK);
  if (m_bDefaultDecode &&
      (m_Family == uint32_t(kColorSpaceDeviceRGB) || m_Family == uint32_t(kColorSpaceCalRGB))) {
    if (m_bpc == 8) {
      if (m_nComponents != m_pColorSpace->CountComponents()) return;
      for (int32_t x = 0; x < m_Width; ++x) {
        destination[3 * x] = source[3 * x + 2];
        destination[3 * x + 1] = source[3 * x + 1];
        destination[3 * x + 2] = source[3 * x];
      }
      return;
    }
    if (m_bpc == 16) {
      for (int32_t x = 0; x < m_Width; ++x) {
        // Samples are big-endian, so the even offsets hold the high bytes, and the low bytes are
        // dropped: 0x12AB becomes 0x12.
        destination[3 * x] = source[6 * x + 4];
        destination[3 * x + 1] = source[6 * x + 2];
        destination[3 * x + 2] = source[6 * x];
      }
      return;
    }
    uint64_t position = 0;
    for (int32_t x = 0; x < m_Width; ++x) {
      uint32_t samples[3];
      for (int32_t j = 0; j < 3; ++j) {
        const uint32_t sample = j < m_nComponents ? ReadSample(source, position, m_bpc) : 0;
        if (j < m_nComponents) position += uint32_t(m_bpc);
        // Stretches the sample to the full byte range: with 4 bits, 7 becomes 7 * 255 / 15 = 119.
        // Components the image lacks count as 0.
        samples[j] = (sample > max ? max : sample) * 255 / max;
      }
      // Steps over components beyond the third, so that the next pixel starts at its own first
      // sample.
      position += uint64_t(m_nComponents > 3 ? m_nComponents - 3 : 0) * uint32_t(m_bpc);
      destination[3 * x] = uint8_t(samples[2]);
      destination[3 * x + 1] = uint8_t(samples[1]);
      destination[3 * x + 2] = uint8_t(samples[0]);
    }
    return;
  }
  if (m_bDefaultDecode && m_bpc == 8) {
    if (m_nComponents == m_pColorSpace->CountComponents())
      m_pColorSpace->ConvertRow(destination, source, m_Width, m_Width, m_Height, cmykGroup);
    return;
  }
  const int32_t spaceComponents = m_pColorSpace->CountComponents();
  // Sized for the larger count because the loop writes m_nComponents values while the colour space
  // works with its own number of components.
  ValueScratch scratch(m_nComponents > spaceComponents ? m_nComponents : spaceComponents);
  float* values = scratch.Get();
  if (!values) return;
  // Components that the image does not supply stay 0 for every pixel, as the loop below does not
  // touch them.
  for (int32_t j = 0; j < spaceComponents; ++j) values[j] = 0;
  uint64_t position = 0;
  for (int32_t x = 0; x < m_Width; ++x) {
    for (int32_t j = 0; j < m_nComponents; ++j) {
      const uint32_t sample = m_bpc == 8 ? source[position / 8] : ReadSample(source, position, m_bpc);
      position += uint32_t(m_bpc);
      // Maps the stored sample to its decode range: with a minimum of 1 and a step of -1/255,
      // sample 0 gives 1 and sample 255 gives about 0, which inverts the component.
      values[j] = m_pComponents[j].m_DecodeMin + m_pComponents[j].m_DecodeStep * float(sample);
    }
    float r = 0, g = 0, b = 0;
    if (cmykGroup && m_nComponents >= 4) {
      // Ink and black each darken the channel: cyan 0.2 with black 0.5 gives red 0.8 * 0.5 = 0.4.
      r = (1 - values[0]) * (1 - values[3]);
      g = (1 - values[1]) * (1 - values[3]);
      b = (1 - values[2]) * (1 - values[3]);
    } else {
      m_pColorSpace->GetRGB(values, r, g, b);
    }
    destination[3 * x] = ToByte(b);
    destination[3 * x + 1] = ToByte(g);
    destination[3 * x + 2] = ToByte(r);
  }
}

// One pixel of an image of more than 8 bits per pixel, resampled: bgr gets blue, green, red.
void RIRE_DIBSource::ScaledPixelOver8(const uint8_t* pixel, int32_t column, uint8_t* bgr) const {
  if (!m_pColorSpace) {
    bgr[0] = pixel[0];
    bgr[1] = pixel[1];
    bgr[2] = pixel[2];
    return;
  }
  const bool cmykGroup =
      m_bGroupMask && m_GroupFamily == kColorSpaceDeviceCMYK && m_Family == uint32_t(kColorSpaceDeviceCMYK);
  ValueScratch scratch(m_nComponents);
  float* unused = scratch.Get();
  if (!unused || m_nComponents > 255) return;
  uint8_t bytes[255];
  // Each sample as stored: whole bytes from 8 bits up, packed ones below.
  const int32_t step = m_bpc / 8;
  const uint32_t max = (1u << m_bpc) - 1;
  uint64_t position = (m_bpc % 8 && (column & 1)) ? 4 : 0;
  for (int32_t j = 0; j < m_nComponents; ++j) {
    uint32_t sample = 0;
    if (m_bpc >= 8) {
      sample = pixel[j * step];
      if (m_bpc == 16) sample = sample << 8 | pixel[j * step + 1];
    } else {
      sample = ReadSample(pixel, position, m_bpc);
      position += uint32_t(m_bpc);
    }
    if (m_bDefaultDecode) {
      // 16-bit samples go to the space by their high byte.
      bytes[j] = uint8_t(m_bpc >= 8 ? sample >> (m_bpc - 8) : sample * 255 / max);
      continue;
    }
    // Applies the decode range, then rounds and clamps to a byte, since ConvertRow takes byte
    // samples. With minimum 0 and step 1/255, sample 128 stays 128.
    const int32_t value = int32_t(
        (float(sample) * m_pComponents[j].m_DecodeStep + m_pComponents[j].m_DecodeMin) * 255.0f + 0.5f);
    bytes[j] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
  }
  m_pColorSpace->ConvertRow(bgr, bytes, 1, 1, 1, cmykGroup);
}

// Resamples by picking the nearest lower source column, without averaging. destination receives
// clipWidth pixels, starting at position clipLeft of a row that would be destWidth pixels wide.
void RIRE_DIBSource::ReadScaledRow(int32_t row, uint8_t* destination, int32_t destBpp, int32_t destWidth,
                                   int32_t flip, int32_t clipLeft, int32_t clipWidth) const {
  if (row < 0 || !destination || destBpp < 1 || destWidth < 1 || clipLeft < 0 || clipWidth < 1 || m_Width < 1)
    return;
  const int32_t bytesPerPixel = destBpp / 8;
  // Unlike ReadRow, a row past the end of the cached bitmap is not replaced by the last one; it
  // counts as missing and is filled with 0xFF.
  const uint8_t* source = SourceRow(row, false);
  if (!source) {
    CoreMemSet(destination, 0xFF, size_t(uint32_t(clipWidth)) * uint32_t(bytesPerPixel));
    return;
  }
  // Checks the largest column before the loop, so that the narrowing to 32 bits in columnOf cannot
  // overflow.
  if ((int64_t(clipLeft) + clipWidth - 1) * m_Width / destWidth > 0x7FFFFFFF) return;
  // Maps pixel i to a source column. With 100 source and 40 destination columns, clipLeft 10 and i
  // = 5, the column is 15 * 100 / 40 = 37. Flipped, mirroring the destination gives 24 * 100 / 40
  // = 60, while mirroring the source gives 100 - 37 - 1 = 62; rounding makes them differ, so the
  // two modes are not interchangeable.
  auto columnOf = [&](int32_t i, bool mirrorDestination) {
    int64_t position = int64_t(clipLeft) + i;
    if (flip && mirrorDestination) position = int64_t(destWidth) - clipLeft - 1 - i;
    int64_t column = position * m_Width / destWidth;
    if (flip && !mirrorDestination) column = m_Width - column - 1;
    // Positions beyond the destination width wrap around, which keeps the column within 0 ..
    // m_Width - 1 and the reads inside the row.
    column %= m_Width;
    if (column < 0) column += m_Width;
    return int32_t(column);
  };
  auto write = [&](uint8_t* pixel, uint32_t value) {
    if (bytesPerPixel == 1) {
      pixel[0] = uint8_t(value);
    } else if (bytesPerPixel == 3) {
      pixel[0] = uint8_t(value);
      pixel[1] = uint8_t(value >> 8);
      pixel[2] = uint8_t(value >> 16);
    } else {
      for (int32_t k = 0; k < bytesPerPixel && k < 4; ++k) pixel[k] = uint8_t(value >> (8 * k));
    }
  };
  const uint32_t componentBits = uint32_t(m_bpc) * uint32_t(m_nComponents);

  if (componentBits == 1) {
    for (int32_t i = 0; i < clipWidth; ++i) {
      const int32_t column = columnOf(i, false);
      const bool set = source[column / 8] & (0x80 >> (column % 8));
      if (m_bImageMask) {
        // Same polarity as in ReadRow: under the default decode a clear sample is painted and
        // yields 0xFF.
        const uint32_t value = m_bDefaultDecode ? (set ? 0 : 0xFFFFFFFFu) : (set ? 0xFFFFFFFFu : 0);
        write(destination + i * bytesPerPixel, value);
      } else if (m_bColorKey && m_pComponents) {
        const uint32_t entry0 = m_pPalette ? m_pPalette[0] : 0xFF000000u;
        const uint32_t entry1 = m_pPalette ? m_pPalette[1] : 0xFFFFFFFFu;
        const uint32_t value = set ? (m_pComponents[0].m_ColorKeyMax == 1 ? 0 : entry1)
                                   : (m_pComponents[0].m_ColorKeyMin != 0 ? entry0 : 0);
        // Colour-keyed pixels are placed 4 bytes apart whatever destBpp says, so the caller must
        // supply a 32-bit destination for such images.
        PutColor(destination + 4 * i, value);
      } else {
        uint32_t value;
        if (m_pPalette && bytesPerPixel > 1)
          value = set ? m_pPalette[1] : m_pPalette[0];
        else
          value = set ? 0xFFFFFFFFu : 0;
        write(destination + i * bytesPerPixel, value);
      }
    }
    return;
  }

  if (componentBits <= 8) {
    const uint8_t* indexes = source;
    if (m_bpc < 8) {
      // Unpacking the row first lets any column be fetched by index. It reuses ReadRow's line
      // buffer, so a row obtained from there earlier is overwritten.
      BuildIndexRow(m_pLineBuf, source);
      indexes = m_pLineBuf;
    }
    for (int32_t i = 0; i < clipWidth; ++i) {
      const uint32_t index = indexes[columnOf(i, false)];
      if (m_bColorKey && m_pComponents) {
        const uint32_t color = PaletteColor(index) & 0x00FFFFFFu;
        PutColor(destination + 4 * i, color | (InKeyRange(0, index) ? 0 : 0xFF000000u));
      } else if (bytesPerPixel == 1) {
        // An 8-bit destination receives the index itself, so the palette still has to be applied
        // by whoever uses the row.
        destination[i] = uint8_t(index);
      } else {
        // Without a palette the index stands for a grey.
        const uint32_t color = PaletteColor(index);
        uint8_t* pixel = destination + i * bytesPerPixel;
        pixel[0] = uint8_t(color);
        pixel[1] = uint8_t(color >> 8);
        pixel[2] = uint8_t(color >> 16);
        if (bytesPerPixel >= 4) pixel[3] = 0xFF;
      }
    }
    return;
  }

  int32_t previous = -1;
  uint32_t color = 0;
  for (int32_t i = 0; i < clipWidth; ++i) {
    const int32_t column = columnOf(i, true);
    // Enlarging repeats columns: from 10 to 40 pixels, four neighbours share one, so the last
    // converted colour is kept. The starting value -1 matches no column and forces the first
    // conversion.
    if (column != previous) {
      const uint64_t offset = uint64_t(uint32_t(column)) * componentBits / 8;
      // Starts as black because ScaledPixelOver8 can return without writing a colour.
      uint8_t bgr[3] = {0, 0, 0};
      ScaledPixelOver8(source + offset, column, bgr);
      uint32_t alpha = 0xFF;
      if (m_bColorKey && m_pComponents && m_bpc == 8 && m_nComponents == 3) {
        const uint8_t* pixel = source + offset;
        if (InKeyRange(0, pixel[0]) && InKeyRange(1, pixel[1]) && InKeyRange(2, pixel[2])) alpha = 0;
      }
      color = alpha << 24 | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
      previous = column;
    }
    uint8_t* pixel = destination + i * bytesPerPixel;
    if (bytesPerPixel == 4) {
      PutColor(pixel, color);
    } else {
      for (int32_t k = 0; k < 3 && k < bytesPerPixel; ++k) pixel[k] = uint8_t(color >> (8 * k));
    }
  }
}

// Both outputs are cleared first, so a false result leaves a null array and a count of 0. On
// success the caller owns the array.
bool RIRE_DIBSource::ColorKeyRanges(int32_t** ranges, int32_t* count) const {
  *ranges = nullptr;
  *count = 0;
  if (!m_bColorKey || !m_pComponents || m_nComponents <= 0) return false;
  // Two integers per component, minimum before maximum, and count reports integers, not
  // components: three components give 6.
  int32_t* values = static_cast<int32_t*>(CoreMemAllocArray(uint32_t(m_nComponents) * 2, sizeof(int32_t)));
  if (!values) return false;
  for (int32_t i = 0; i < m_nComponents; ++i) {
    values[2 * i] = m_pComponents[i].m_ColorKeyMin;
    values[2 * i + 1] = m_pComponents[i].m_ColorKeyMax;
  }
  *ranges = values;
  *count = 2 * m_nComponents;
  return true;
}

// The caller owns the returned bitmap. It holds plain indexes without transparency, so the colour
// key has to be taken from ColorKeyRanges and applied separately.
bool RIRE_DIBSource::MakeIndexedCopy(CQV_DIBitmap** bitmap) const {
  *bitmap = nullptr;
  if (!m_bColorKey || uint32_t(m_bpc) * uint32_t(m_nComponents) != 8 || !m_pPalette) return false;
  CQV_DIBitmap* copy = new CQV_DIBitmap;
  if (!copy || !copy->Create(m_Width, m_Height, kDib8bppRgb)) {
    delete copy;
    return false;
  }
  copy->SetPalette(m_pPalette, 256);
  // The two pitches can differ through row padding; the smaller one keeps the copy within both
  // rows.
  const uint32_t pitch = SourcePitch() < copy->m_Pitch ? SourcePitch() : copy->m_Pitch;
  for (int32_t row = 0; row < m_Height; ++row) {
    // Rows are requested from 0 upwards, which suits a sequential decoder, and leave it positioned
    // at the end of the image.
    const uint8_t* source = SourceRow(row, true);
    if (!source) {
      // One missing row gives up the whole copy, where ReadRow would have put in a white row.
      delete copy;
      return false;
    }
    CoreMemCopy(copy->GetWritableScanline(row), source, pitch);
  }
  *bitmap = copy;
  return true;
}
