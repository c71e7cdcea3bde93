#include "core/codec/jbig2/jbig2_bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

inline uint32_t LoadWord(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreWord(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// 32 source bits starting at bit position 'bit' of a row of 'words' words; bits outside the
// row read as 0.
inline uint32_t SourceBits(const uint8_t* row, int32_t words, int64_t bit) {
  const int64_t index = bit >> 5;  // arithmetic shift: negative positions give negative indexes
  const int32_t shift = int32_t(bit & 31);
  const uint32_t first = (index >= 0 && index < words) ? LoadWord(row + index * 4) : 0;
  if (shift == 0) return first;
  const uint32_t second = (index + 1 >= 0 && index + 1 < words) ? LoadWord(row + (index + 1) * 4) : 0;
  return (first << shift) | (second >> (32 - shift));
}

template <typename Word>
inline Word Combine(Word destination, Word source, int32_t op) {
  switch (op) {
    case kJBig2ComposeOr:
      return destination | source;
    case kJBig2ComposeAnd:
      return destination & source;
    case kJBig2ComposeXor:
      return destination ^ source;
    case kJBig2ComposeXnor:
      return ~(destination ^ source);
    default:
      return source;
  }
}

bool SizeAllowsData(int32_t width, int32_t height, int32_t stride) {
  if (width < 1 || height < 1 || width > 2147483616) return false;
  if (int64_t(width) * height > INT32_MAX) return false;
  const int64_t bytes = int64_t(stride) * height;
  if (bytes <= 0 || bytes > INT32_MAX) return false;
  return int64_t(kJBig2MaxBitmapBytes / uint32_t(stride)) > height;
}

}  // namespace

CJBig2_Bitmap::CJBig2_Bitmap(CJBig2_Module* module, int32_t width, int32_t height)
    : CJBig2_Object(module), m_Width(width), m_Height(height), m_Stride(0), m_pData(nullptr), m_bOwnsData(1) {
  if (width < 1 || width > 2147483616) return;
  m_Stride = StrideFor(width);
  if (!SizeAllowsData(width, height, m_Stride)) return;
  m_pData = static_cast<uint8_t*>(module->AllocateArray(uint32_t(m_Stride), uint32_t(height)));
}

CJBig2_Bitmap::CJBig2_Bitmap(CJBig2_Module* module, int32_t width, int32_t height, int32_t stride,
                             uint8_t* data)
    : CJBig2_Object(module),
      m_Width(width),
      m_Height(height),
      m_Stride(stride),
      m_pData(data),
      m_bOwnsData(0) {}

CJBig2_Bitmap::CJBig2_Bitmap(CJBig2_Module* module, const CJBig2_Bitmap& source)
    : CJBig2_Object(module),
      m_Width(source.m_Width),
      m_Height(source.m_Height),
      m_Stride(source.m_Stride),
      m_pData(nullptr),
      m_bOwnsData(1) {
  if (!source.m_pData) return;
  m_pData = static_cast<uint8_t*>(module->AllocateArray(uint32_t(m_Stride), uint32_t(m_Height)));
  if (m_pData) std::memcpy(m_pData, source.m_pData, size_t(m_Stride) * size_t(m_Height));
}

CJBig2_Bitmap::~CJBig2_Bitmap() {
  if (m_bOwnsData && m_pData) m_pModule->Release(m_pData);
}

int32_t CJBig2_Bitmap::SetPixel(int32_t x, int32_t y, int32_t value) {
  if (!m_pData || x < 0 || x >= m_Width || y < 0 || y >= m_Height) return 0;
  uint8_t& byte = m_pData[int64_t(y) * m_Stride + (x >> 3)];
  const uint8_t mask = uint8_t(0x80 >> (x & 7));
  byte = value ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
  return 1;
}

void CJBig2_Bitmap::CopyRow(int32_t destinationRow, int32_t sourceRow) {
  if (!m_pData) return;
  if (sourceRow < 0 || sourceRow >= m_Height)
    std::memset(Row(destinationRow), 0, size_t(m_Stride));
  else
    std::memcpy(Row(destinationRow), Row(sourceRow), size_t(m_Stride));
}

void CJBig2_Bitmap::Fill(int32_t value) {
  if (!m_pData) return;
  std::memset(m_pData, value ? 0xFF : 0, size_t(m_Stride) * size_t(m_Height));
}

namespace {

inline void Apply(uint8_t* at, uint32_t bits, uint32_t mask, int32_t op) {
  const uint32_t old = LoadWord(at);
  StoreWord(at, (old & ~mask) | (Combine(old, bits, op) & mask));
}

// The row loop with the operator fixed, so that its choice is not made again for every word.
// Symbols are narrow: most rows touch one or two destination words. The source's bit offset
// against the destination words is the same on every row and word, so each source word is
// loaded once and carried into the next destination word.
template <int32_t kOp>
void ComposeRows(const CJBig2_Bitmap& source, CJBig2_Bitmap* destination, int64_t rowBegin, int64_t rowEnd,
                 int32_t x, int32_t y, int32_t sourceTop, int32_t firstWord, int32_t lastWord,
                 uint32_t firstMask, uint32_t lastMask, int64_t sourceOrigin) {
  const int32_t sourceWords = source.m_Stride >> 2;
  if (firstWord == lastWord) firstMask &= lastMask;
  (void)x;
  // Source bit on bit 0 of the first destination word; source words outside the row read as 0.
  const int64_t start = sourceOrigin + int64_t(firstWord) * 32;
  const int64_t firstIndex = start >> 5;  // arithmetic shift: negative positions give negative indexes
  const int32_t shift = int32_t(start & 31);
  const int32_t more = lastWord - firstWord;
  auto word = [sourceWords](const uint8_t* row, int64_t index) -> uint32_t {
    return uint64_t(index) < uint64_t(sourceWords) ? LoadWord(row + index * 4) : 0;
  };
  if (shift == 0 && more >= 2 && firstIndex >= 0 && firstIndex + more < sourceWords) {
    // Word-aligned: the destination words between the first and the last are combined whole,
    // and whole words need no byte order for a bitwise operator.
    for (int64_t r = rowBegin; r < rowEnd; ++r) {
      const uint8_t* sourceRow = source.Row(int32_t(sourceTop + r));
      uint8_t* at = destination->Row(int32_t(y + r)) + int64_t(firstWord) * 4;
      Apply(at, word(sourceRow, firstIndex), firstMask, kOp);
      const uint8_t* in = sourceRow + (firstIndex + 1) * 4;
      uint8_t* out = at + 4;
      for (int32_t k = 1; k < more; ++k, in += 4, out += 4) {
        uint32_t d, v;
        std::memcpy(&d, out, 4);
        std::memcpy(&v, in, 4);
        d = Combine(d, v, kOp);
        std::memcpy(out, &d, 4);
      }
      Apply(out, word(sourceRow, firstIndex + more), lastMask, kOp);
    }
    return;
  }
  for (int64_t r = rowBegin; r < rowEnd; ++r) {
    const uint8_t* sourceRow = source.Row(int32_t(sourceTop + r));
    uint8_t* at = destination->Row(int32_t(y + r)) + int64_t(firstWord) * 4;
    uint32_t current = word(sourceRow, firstIndex);
    for (int32_t k = 0; k <= more; ++k, at += 4) {
      uint32_t bits = current;
      if (shift) {
        const uint32_t next = word(sourceRow, firstIndex + k + 1);
        bits = (current << shift) | (next >> (32 - shift));
        current = next;
      } else if (k < more) {
        current = word(sourceRow, firstIndex + k + 1);
      }
      Apply(at, bits, k == 0 ? firstMask : (k == more ? lastMask : 0xFFFFFFFFu), kOp);
    }
  }
}

inline uint64_t LoadWord64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

inline void StoreWord64(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// A whole source of at most 32 columns that lies inside the destination, as symbols and
// patterns mostly are: every row is one source word shifted into one 8-byte window of the
// destination row, whatever word boundaries the placement crosses. The caller makes sure the
// window ends inside the row.
template <int32_t kOp>
void ComposeNarrow(const CJBig2_Bitmap& source, CJBig2_Bitmap* destination, int32_t x, int32_t y) {
  const int32_t shift = x & 7;
  const uint64_t mask = (~uint64_t(0) << (64 - source.m_Width)) >> shift;
  const uint8_t* in = source.m_pData;
  uint8_t* out = destination->Row(y) + (x >> 3);
  const int32_t inStride = source.m_Stride, outStride = destination->m_Stride;
  for (int32_t r = source.m_Height; r > 0; --r, in += inStride, out += outStride) {
    const uint64_t bits = ((uint64_t(LoadWord(in)) << 32) >> shift) & mask;
    const uint64_t old = LoadWord64(out);
    uint64_t result;
    switch (kOp) {
      case kJBig2ComposeOr:
        result = old | bits;
        break;
      case kJBig2ComposeAnd:
        result = old & (bits | ~mask);
        break;
      case kJBig2ComposeXor:
        result = old ^ bits;
        break;
      case kJBig2ComposeXnor:
        result = old ^ (bits ^ mask);
        break;
      default:
        result = (old & ~mask) | bits;
        break;
    }
    StoreWord64(out, result);
  }
}

// A source laid exactly over a destination of its own geometry, as each bitplane of a gray-scale
// image is over the next: the rows follow each other without gaps, so the two buffers combine as
// one run of words, with no per-row work (a tall grid has millions of rows). Bits past the width
// are padding that nothing reads, so they may combine too; a caller's rows are never treated so.
template <int32_t kOp>
void ComposeWhole(const CJBig2_Bitmap& source, CJBig2_Bitmap* destination) {
  const size_t bytes = size_t(source.m_Stride) * size_t(source.m_Height);
  const uint8_t* in = source.m_pData;
  uint8_t* out = destination->m_pData;
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t d, v;
    std::memcpy(&d, out + i, 8);
    std::memcpy(&v, in + i, 8);
    d = Combine(d, v, kOp);
    std::memcpy(out + i, &d, 8);
  }
  for (; i < bytes; ++i) out[i] = Combine(out[i], in[i], kOp);
}

}  // namespace

int32_t CJBig2_Bitmap::ComposeArea(CJBig2_Bitmap* destination, int32_t x, int32_t y, int32_t op,
                                   int32_t sourceLeft, int32_t sourceTop, int32_t width,
                                   int32_t height) const {
  if (op < 0 || op > 4) return 1;
  const int64_t rowBegin = y < 0 ? -int64_t(y) : 0;
  const int64_t rowEnd = std::min<int64_t>(height, int64_t(destination->m_Height) - y);
  const int64_t colBegin = x < 0 ? -int64_t(x) : 0;
  const int64_t colEnd = std::min<int64_t>(width, int64_t(destination->m_Width) - x);
  if (rowBegin >= rowEnd || colBegin >= colEnd) return 1;
  const int32_t destinationLeft = int32_t(x + colBegin);
  const int32_t destinationRight = int32_t(x + colEnd);  // exclusive
  const int32_t firstWord = destinationLeft >> 5;
  const int32_t lastWord = (destinationRight - 1) >> 5;
  const uint32_t firstMask = 0xFFFFFFFFu >> (destinationLeft & 31);
  const uint32_t lastMask = (destinationRight & 31) ? ~(0xFFFFFFFFu >> (destinationRight & 31)) : 0xFFFFFFFFu;
  // Source bit that lands on destination bit 0 of a row.
  const int64_t sourceOrigin = int64_t(sourceLeft) - x;
  switch (op) {
    case kJBig2ComposeOr:
      ComposeRows<kJBig2ComposeOr>(*this, destination, rowBegin, rowEnd, x, y, sourceTop, firstWord, lastWord,
                                   firstMask, lastMask, sourceOrigin);
      break;
    case kJBig2ComposeAnd:
      ComposeRows<kJBig2ComposeAnd>(*this, destination, rowBegin, rowEnd, x, y, sourceTop, firstWord,
                                    lastWord, firstMask, lastMask, sourceOrigin);
      break;
    case kJBig2ComposeXor:
      ComposeRows<kJBig2ComposeXor>(*this, destination, rowBegin, rowEnd, x, y, sourceTop, firstWord,
                                    lastWord, firstMask, lastMask, sourceOrigin);
      break;
    case kJBig2ComposeXnor:
      ComposeRows<kJBig2ComposeXnor>(*this, destination, rowBegin, rowEnd, x, y, sourceTop, firstWord,
                                     lastWord, firstMask, lastMask, sourceOrigin);
      break;
    default:
      ComposeRows<4>(*this, destination, rowBegin, rowEnd, x, y, sourceTop, firstWord, lastWord, firstMask,
                     lastMask, sourceOrigin);
      break;
  }
  return 1;
}

int32_t CJBig2_Bitmap::ComposeOnto(CJBig2_Bitmap* destination, int32_t x, int32_t y, int32_t op) const {
  if (!m_pData || !destination || !destination->m_pData) return 0;
  if (x < -1048576 || x > 1048576 || y < -1048576 || y > 1048576) return 0;
  if (x == 0 && y == 0 && destination->m_bOwnsData && m_Width == destination->m_Width &&
      m_Height == destination->m_Height && m_Stride == destination->m_Stride) {
    switch (op) {
      case kJBig2ComposeOr:
        ComposeWhole<kJBig2ComposeOr>(*this, destination);
        return 1;
      case kJBig2ComposeAnd:
        ComposeWhole<kJBig2ComposeAnd>(*this, destination);
        return 1;
      case kJBig2ComposeXor:
        ComposeWhole<kJBig2ComposeXor>(*this, destination);
        return 1;
      case kJBig2ComposeXnor:
        ComposeWhole<kJBig2ComposeXnor>(*this, destination);
        return 1;
      case kJBig2ComposeReplace:
        ComposeWhole<kJBig2ComposeReplace>(*this, destination);
        return 1;
      default:
        return 1;
    }
  }
  if (m_Width <= 32 && x >= 0 && y >= 0 && m_Height <= destination->m_Height - y &&
      m_Width <= destination->m_Width - x && (x >> 3) + 8 <= destination->m_Stride) {
    switch (op) {
      case kJBig2ComposeOr:
        ComposeNarrow<kJBig2ComposeOr>(*this, destination, x, y);
        return 1;
      case kJBig2ComposeAnd:
        ComposeNarrow<kJBig2ComposeAnd>(*this, destination, x, y);
        return 1;
      case kJBig2ComposeXor:
        ComposeNarrow<kJBig2ComposeXor>(*this, destination, x, y);
        return 1;
      case kJBig2ComposeXnor:
        ComposeNarrow<kJBig2ComposeXnor>(*this, destination, x, y);
        return 1;
      case kJBig2ComposeReplace:
        ComposeNarrow<kJBig2ComposeReplace>(*this, destination, x, y);
        return 1;
      default:
        return 1;
    }
  }
  return ComposeArea(destination, x, y, op, 0, 0, m_Width, m_Height);
}

int32_t CJBig2_Bitmap::ComposeRectOnto(CJBig2_Bitmap* destination, int32_t x, int32_t y, int32_t op,
                                       const CJBig2_Rect* rect) const {
  if (!rect || (rect->left == 0 && rect->top == 0 && rect->right == m_Width && rect->bottom == m_Height))
    return ComposeOnto(destination, x, y, op);
  if (!m_pData || !destination || !destination->m_pData) return 0;
  if (x < -1048576 || x > 1048576 || y < -1048576 || y > 1048576) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  return ComposeArea(destination, x, y, op, rect->left, rect->top, rect->right - rect->left,
                     rect->bottom - rect->top);
}

int32_t CJBig2_Bitmap::ComposeFrom(int32_t x, int32_t y, const CJBig2_Bitmap* source, int32_t op,
                                   const CJBig2_Rect* rect) {
  if (!m_pData || !source) return 0;
  return source->ComposeRectOnto(this, x, y, op, rect);
}

CJBig2_Bitmap* CJBig2_Bitmap::SubBitmap(int32_t x, int32_t y, int32_t width, int32_t height) const {
  if (width == 0 || height == 0) return nullptr;
  CJBig2_Bitmap* result = JBig2New<CJBig2_Bitmap>(m_pModule, width, height);
  if (!result) return nullptr;
  if (!m_pData || !result->m_pData) {
    result->Fill(0);
    return result;
  }
  const int32_t sourceWords = m_Stride >> 2;
  const int32_t resultWords = result->m_Stride >> 2;
  const int64_t firstBit = x;
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* out = result->Row(r);
    const int64_t sourceY = int64_t(y) + r;
    if (sourceY < 0 || sourceY >= m_Height) {
      std::memset(out, 0, size_t(result->m_Stride));
      continue;
    }
    const uint8_t* in = Row(int32_t(sourceY));
    for (int32_t w = 0; w < resultWords; ++w)
      StoreWord(out + w * 4, SourceBits(in, sourceWords, firstBit + w * 32));
  }
  return result;
}

void CJBig2_Bitmap::ExpandHeight(int32_t height, int32_t value) {
  // Pixels that are not ours (the caller's buffer, or ones already handed out) never move.
  if (!m_pData || !m_bOwnsData || height <= m_Height || m_Stride <= 0) return;
  // A growing page keeps to the limit a new bitmap of that size would have.
  if (uint64_t(height) >= kJBig2MaxBitmapBytes / uint32_t(m_Stride)) return;
  const uint64_t bytes = uint64_t(height) * uint32_t(m_Stride);
  void* grown = m_pModule->Reallocate(m_pData, uint32_t(bytes));
  if (!grown) return;
  m_pData = static_cast<uint8_t*>(grown);
  std::memset(m_pData + size_t(m_Height) * size_t(m_Stride), value ? 0xFF : 0,
              size_t(height - m_Height) * size_t(m_Stride));
  m_Height = height;
}
