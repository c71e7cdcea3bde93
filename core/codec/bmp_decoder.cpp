/*
 * Decodes a bitmap file that arrives in pieces, into rows of one-byte palette indices or of blue,
 * green, red and sometimes alpha bytes. m_State carries the work from the header through masks or
 * palette and the data position to the rows, so a call that ran out of input resumes at the step
 * it had reached. A step commits m_Input once it has all its bytes; on a shortage it rewinds to
 * the last commit and returns 2, and the caller feeds more data and calls again. Rows are built in
 * m_pRow, which DeliverRow hands to the client.
 */
#include "core/codec/bmp_decoder.h"

#include <cstring>

#include "core/codec/bmp_module.h"
#include "core/codec/image_attributes.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr char kNotBmp[] = "Not A Bmp Image";
constexpr char kUnsupported[] = "Unsupported Bmp File";
constexpr char kCorrupt[] = "The Bmp File Is Corrupt";
constexpr char kCorruptOrUnsupported[] = "The Bmp File Is Corrupt Or Not Supported";
constexpr char kBadOffset[] = "The Bmp File Is Corrupt, Unexpected Stream Offset";
constexpr char kUncontrolled[] = "Any Uncontrol Error";
constexpr char kOutOfMemory[] = "Out Of Memory";

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

}  // namespace

CCodec_BmpDecoder::CCodec_BmpDecoder(CCodec_BmpModule* module, void* client, char* errorText)
    : m_pModule(module), m_pClient(client), m_pErrorText(errorText) {}

CCodec_BmpDecoder::~CCodec_BmpDecoder() {
  CoreMemFree(m_pPalette);
  CoreMemFree(m_pRow);
}

// Returns the 0 that means error, so callers can return its result directly. The error text must
// have room for 256 bytes, and a null message leaves it as it was. m_State is not touched, so a
// later call tries the same step again.
int32_t CCodec_BmpDecoder::Fail(const char* message) {
  if (message) {
    std::strncpy(m_pErrorText, message, 255);
    m_pErrorText[255] = 0;
  }
  m_Input.Rewind();
  return 0;
}

// Each finished step moves m_State on, so a repeated call runs only what is left, and after the
// palette it merely fills in the attributes. These may be null, as in the call from LoadImage.
int32_t CCodec_BmpDecoder::ReadHeader(CCodec_ImageAttributes* attributes) {
  if (m_State == 1) {
    const int32_t result = ReadInfoHeader();
    if (result != 1) return result;
    m_State = 2;
  }
  if (m_State == 2) {
    const int32_t result = ReadPalette();
    if (result != 1) return result;
    m_State = 3;
  }
  if (attributes) {
    attributes->m_ResolutionUnit = 3;
    attributes->m_XResolution = m_XResolution;
    attributes->m_YResolution = m_YResolution;
  }
  return 1;
}

// Nothing is committed until the row buffer exists, so a shortage at either read starts over at
// the file header. The size field is peeked, not consumed, because the offsets into info count
// from it.
int32_t CCodec_BmpDecoder::ReadInfoHeader() {
  const uint8_t* file = m_Input.Read(14);
  const uint8_t* sizeBytes = file ? m_Input.Peek(4) : nullptr;
  if (!sizeBytes) {
    m_Input.Rewind();
    return 2;
  }
  if (PushReadLE16(file) != 0x4D42) return Fail(kNotBmp);
  m_DataOffset = PushReadLE32(file + 10);
  m_HeaderSize = PushReadLE32(sizeBytes);
  // Of a longer header only the first 40 bytes are read here; ReadPalette takes the rest.
  const uint32_t fixed = m_HeaderSize == 12 ? 12 : 40;
  if (m_HeaderSize != 12 && m_HeaderSize < 40) return Fail(kUnsupported);
  const uint8_t* info = m_Input.Read(fixed);
  if (!info) {
    m_Input.Rewind();
    return 2;
  }
  if (m_HeaderSize == 12) {
    m_bOs2 = 1;
    m_Width = PushReadLE16(info + 4);
    m_Height = PushReadLE16(info + 6);
    m_Planes = PushReadLE16(info + 8);
    m_Bits = PushReadLE16(info + 10);
    m_Compression = kRgb;
  } else {
    m_Width = int32_t(PushReadLE32(info + 4));
    m_Height = int32_t(PushReadLE32(info + 8));
    m_Planes = PushReadLE16(info + 12);
    m_Bits = PushReadLE16(info + 14);
    m_Compression = PushReadLE32(info + 16);
    m_XResolution = int32_t(PushReadLE32(info + 24));
    m_YResolution = int32_t(PushReadLE32(info + 28));
    m_ColorsUsed = PushReadLE32(info + 32);
    if (m_Height < 0) {
      // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow.
      if (m_Height == INT32_MIN) return Fail(kCorrupt);
      m_Height = -m_Height;
      m_bTopDown = 1;
    }
    if (m_HeaderSize > 40) {
      if (m_Compression == kBitFields && m_Planes == 1 && m_ColorsUsed == 0) {
        m_bMasksInHeader = 1;
      } else if (m_Compression != kRgb || m_Planes != 1) {
        return Fail(kUnsupported);
      }
    }
  }
  const uint32_t bits = m_Bits;
  // Bounding the colour count by the depth limits the palette to 256 entries, which keeps the size
  // arithmetic in ReadPalette small.
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      (bits < 16 && m_ColorsUsed > (1u << bits)) || m_Width < 1 || m_Compression > 3)
    return Fail(kCorrupt);
  if (int64_t(m_Width) * bits + 31 > INT32_MAX) return Fail(nullptr);
  // A header may claim any width; the row buffer is the only allocation sized by it.
  if (m_Width > kBmpMaxWidth) return Fail(kUnsupported);
  // File rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4
  // gives 16 bytes.
  m_SourceRowBytes = int32_t((int64_t(m_Width) * bits + 31) / 32 * 4);
  if (bits <= 8) {
    m_Components = 1;
    // Indices are widened to a byte each: 5 pixels of 1 bit take 4 bytes in the file and 8 here,
    // padding included.
    m_OutRowBytes = int32_t((int64_t(m_Width) * 8 + 31) / 32 * 4);
  } else if (bits <= 24) {
    m_Components = 3;
    m_OutRowBytes = int32_t((int64_t(m_Width) * 24 + 31) / 32 * 4);
  } else {
    m_Components = 4;
    m_OutRowBytes = m_SourceRowBytes;
  }
  if (m_OutRowBytes <= 0) return Fail(kCorrupt);
  CoreMemFree(m_pRow);
  m_pRow = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(m_OutRowBytes), kCoreMemQuietFailure));
  if (!m_pRow) return Fail(kOutOfMemory);
  CoreMemSet(m_pRow, 0, size_t(m_OutRowBytes));
  m_Input.Commit();
  return 1;
}

// Reads the rest of the header together with the masks or the palette, and commits only when all
// of it was there. Both paths raise m_DataOffset if it would point inside what was just read.
int32_t CCodec_BmpDecoder::ReadPalette() {
  const uint32_t headerEnd = 14 + m_HeaderSize;
  // A 40-byte header with bit fields keeps its three masks right behind it.
  const uint32_t maskBytes = m_HeaderSize == 40 && m_Compression == kBitFields ? 12 : 0;
  const uint32_t extra = m_HeaderSize > 40 ? m_HeaderSize - 40 : maskBytes;
  if (m_Compression == kBitFields) {
    if (m_Bits != 16 && m_Bits != 32) return Fail(kCorrupt);
    // 12 extra bytes hold the red, green and blue masks, 16 or more also hold alpha, and fewer
    // than 12 are refused.
    const uint32_t maskCount = extra >= 16 ? 4 : extra / 4;
    if (maskCount < 3) return Fail(kCorrupt);
    const uint8_t* masks = m_Input.Read(extra);
    if (!masks) {
      m_Input.Rewind();
      return 2;
    }
    for (uint32_t i = 0; i < maskCount; ++i) m_Masks[i] = PushReadLE32(masks + 4 * i);
    if (m_DataOffset < headerEnd + maskBytes) m_DataOffset = headerEnd + maskBytes;
    m_Input.Commit();
    return 1;
  }
  if (extra && !m_Input.Read(extra)) {
    m_Input.Rewind();
    return 2;
  }
  // Without bit fields a 16-bit pixel has 5 bits per colour, red highest and blue lowest.
  if (m_Bits == 16) {
    m_Masks[0] = 0x7C00;
    m_Masks[1] = 0x03E0;
    m_Masks[2] = 0x001F;
  }
  uint32_t paletteBytes = 0;
  if (m_Bits < 16) {
    const uint32_t entries = m_ColorsUsed ? m_ColorsUsed : 1u << m_Bits;
    const uint32_t entrySize = m_bOs2 ? 3 : 4;
    paletteBytes = entries * entrySize;
    const uint8_t* source = m_Input.Read(paletteBytes);
    if (!source) {
      m_Input.Rewind();
      return 2;
    }
    CoreMemFree(m_pPalette);
    m_pPalette = static_cast<uint32_t*>(CoreMemAlloc(entries * 4, kCoreMemQuietFailure));
    if (!m_pPalette) return Fail(kOutOfMemory);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* bgr = source + i * entrySize;
      // Entries are stored blue first; a fourth byte is ignored and alpha is set to opaque. Bytes
      // 0x10, 0x20, 0x30 become 0xFF302010.
      m_pPalette[i] = 0xFF000000u | (uint32_t(bgr[2]) << 16) | (uint32_t(bgr[1]) << 8) | bgr[0];
    }
    m_PaletteEntries = int32_t(entries);
  }
  // With a 40-byte header and 256 four-byte entries the image data cannot start before 14 + 40 +
  // 1024 = 1078.
  if (m_DataOffset < headerEnd + paletteBytes) m_DataOffset = headerEnd + paletteBytes;
  m_Input.Commit();
  return 1;
}

int32_t CCodec_BmpDecoder::LoadImage() {
  if (m_State == 1 || m_State == 2) {
    const int32_t result = ReadHeader(nullptr);
    if (result != 1) return result;
  }
  if (m_State == 0) return 1;
  if (m_State == 3) {
    // Nothing here skips to m_DataOffset: the next bytes read are taken as image data, so the
    // client has to make the input continue at that offset. A missing callback or a zero result is
    // an error.
    if (!m_pModule->InputImagePositionCallback ||
        !m_pModule->InputImagePositionCallback(m_pClient, m_DataOffset))
      return Fail(kBadOffset);
    // Once the state is 4, a resumed call continues at m_Row and m_Column without asking for the
    // position again.
    m_State = 4;
    m_Row = 0;
    m_Column = 0;
  }
  switch (m_Compression) {
    case kRgb:
    case kBitFields:
      return DecodeUncompressed();
    case kRle8:
      return DecodeRle(false);
    case kRle4:
      return DecodeRle(true);
    default:
      return Fail(kUncontrolled);
  }
}

// m_Row counts rows in file order. In a bottom-up image of height 10 the first file row is image
// row 9. The client gets m_pRow itself, which the next row overwrites, so it must copy what it
// wants to keep.
void CCodec_BmpDecoder::DeliverRow() {
  const int32_t imageRow = m_bTopDown ? m_Row : m_Height - 1 - m_Row;
  if (m_pModule->ReadScanlineCallback) m_pModule->ReadScanlineCallback(m_pClient, imageRow, m_pRow);
  ++m_Row;
}

// Masks come from the file: any run of bits, anywhere in the word. The value is taken from the
// mask's lowest bit and brought to 8 bits: narrower fields are stretched over 0..255 (so the
// field's maximum is white), wider ones keep their top 8 bits.
uint8_t CCodec_BmpDecoder::ScaleMasked(uint32_t pixel, uint32_t mask) {
  // The bit counting below is undefined for zero, so an absent mask has to leave here.
  if (!mask) return 0;
  const int shift = __builtin_ctz(mask);
  const uint32_t field = mask >> shift;
  const int width = 32 - __builtin_clz(field);
  const uint32_t value = (pixel & mask) >> shift;
  // A 5-bit value of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
  if (width < 8) return uint8_t(value * 255 / ((1u << width) - 1));
  return uint8_t(value >> (width - 8));
}

void CCodec_BmpDecoder::ConvertRow(const uint8_t* source) {
  const int32_t width = m_Width;
  uint8_t* out = m_pRow;
  switch (m_Bits) {
    case 1:
      // The leftmost pixel is in the top bit: pixel 10 is bit 5 of byte 1.
      for (int32_t x = 0; x < width; ++x) out[x] = (source[x >> 3] >> (7 - (x & 7))) & 1;
      break;
    case 4:
      for (int32_t x = 0; x < width; ++x) out[x] = (source[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
      break;
    case 16:
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t pixel = PushReadLE16(source + 2 * x);
        out[3 * x] = ScaleMasked(pixel, m_Masks[2]);
        out[3 * x + 1] = ScaleMasked(pixel, m_Masks[1]);
        out[3 * x + 2] = ScaleMasked(pixel, m_Masks[0]);
      }
      break;
    case 32:
      if (m_Compression == kBitFields) {
        for (int32_t x = 0; x < width; ++x) {
          const uint32_t pixel = PushReadLE32(source + 4 * x);
          out[4 * x] = ScaleMasked(pixel, m_Masks[2]);
          out[4 * x + 1] = ScaleMasked(pixel, m_Masks[1]);
          out[4 * x + 2] = ScaleMasked(pixel, m_Masks[0]);
          // Without an alpha mask the pixels are opaque.
          out[4 * x + 3] = m_Masks[3] ? ScaleMasked(pixel, m_Masks[3]) : 0xFF;
        }
        break;
      }
      [[fallthrough]];
    default:  // 8, 24 and plain 32 bits
      CoreMemCopy(out, source, size_t(m_SourceRowBytes < m_OutRowBytes ? m_SourceRowBytes : m_OutRowBytes));
      break;
  }
}

// Committing after each row means a shortage repeats only the unfinished row, not rows the client
// already has.
int32_t CCodec_BmpDecoder::DecodeUncompressed() {
  while (m_Row < m_Height) {
    const uint8_t* source = m_Input.Read(uint32_t(m_SourceRowBytes));
    if (!source) {
      m_Input.Rewind();
      return 2;
    }
    ConvertRow(source);
    DeliverRow();
    m_Input.Commit();
  }
  m_State = 0;
  return 1;
}

// Each command is committed as a whole, so a shortage inside a delta or an absolute run goes back
// to its first two bytes. m_Column stays within 0 and rowPixels, which keeps the unsigned
// differences below from wrapping.
int32_t CCodec_BmpDecoder::DecodeRle(bool rle4) {
  // This is the padded width, so runs may spill into the padding: an image 5 pixels wide accepts
  // 8.
  const int32_t rowPixels = m_OutRowBytes;
  for (;;) {
    const uint8_t* pair = m_Input.Read(2);
    if (!pair) {
      m_Input.Rewind();
      return 2;
    }
    const uint32_t count = pair[0];
    const uint32_t value = pair[1];
    if (count) {
      uint32_t run = count;
      if (rle4) {
        // A 4-bit run too long for a whole file row is an error, while a shorter one is cut at the
        // row's end. At width 4 both row sizes are 4 bytes, so a run of 6 is cut to 4 and a run of
        // 9 fails.
        if ((run + 1) / 2 > uint32_t(m_SourceRowBytes)) return Fail(kCorrupt);
        if (run > uint32_t(rowPixels - m_Column)) run = uint32_t(rowPixels - m_Column);
        for (uint32_t i = 0; i < run; ++i)
          m_pRow[m_Column + int32_t(i)] = uint8_t((i & 1) ? value & 15 : value >> 4);
      } else {
        if (run > uint32_t(rowPixels - m_Column)) return Fail(kCorrupt);
        CoreMemSet(m_pRow + m_Column, uint8_t(value), run);
      }
      m_Column += int32_t(run);
      m_Input.Commit();
      continue;
    }
    if (value == 0) {  // end of line
      if (m_Row >= m_Height) return Fail(kCorrupt);
      DeliverRow();
      // Pixels the next row's commands do not set must come out as index 0.
      CoreMemSet(m_pRow, 0, size_t(m_OutRowBytes));
      m_Column = 0;
      m_Input.Commit();
      continue;
    }
    if (value == 1) {  // end of bitmap
      // After an end of line on the last row m_Row equals m_Height and no row is pending.
      if (m_Row < m_Height) DeliverRow();
      m_Input.Commit();
      m_State = 0;
      return 1;
    }
    if (value == 2) {  // delta
      const uint8_t* delta = m_Input.Read(2);
      if (!delta) {
        m_Input.Rewind();
        return 2;
      }
      const int32_t column = m_Column + delta[0];
      const int32_t target = m_Row + delta[1];
      if (column >= m_OutRowBytes || target >= m_Height) return Fail(kCorruptOrUnsupported);
      // The rows skipped over are left empty; the row the delta starts on keeps what it has.
      while (m_Row < target) {
        DeliverRow();
        CoreMemSet(m_pRow, 0, size_t(m_OutRowBytes));
      }
      m_Column = column;
      m_Input.Commit();
      continue;
    }
    // Absolute run of value pixels, its bytes padded to an even count.
    const uint32_t pixels = value;
    const uint32_t bytes = rle4 ? (pixels + 1) / 2 : pixels;
    // In 4-bit data 5 pixels take 3 bytes, and 4 are read.
    const uint8_t* data = m_Input.Read((bytes + 1) & ~1u);
    if (!data) {
      m_Input.Rewind();
      return 2;
    }
    if (pixels > uint32_t(rowPixels - m_Column)) return Fail(kCorrupt);
    for (uint32_t i = 0; i < pixels; ++i)
      m_pRow[m_Column + int32_t(i)] = rle4 ? uint8_t((i & 1) ? data[i / 2] & 15 : data[i / 2] >> 4) : data[i];
    m_Column += int32_t(pixels);
    m_Input.Commit();
  }
}
