#include "core/codec/predictors.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KTW_PREDICTORS_SSE2 1
#endif

#include "core/codec/row_geometry.h"
#include "core/runtime/memory_manager.h"

namespace {

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  int p = int(a) + int(b) - int(c);
  int pa = std::abs(p - a);
  int pb = std::abs(p - b);
  int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

uint8_t PngPrediction(uint8_t type, uint8_t left, uint8_t above, uint8_t upperLeft) {
  switch (type) {
    case 1:
      return left;
    case 2:
      return above;
    case 3:
      return uint8_t((int(left) + int(above)) / 2);
    case 4:
      return Paeth(left, above, upperLeft);
    default:
      return 0;
  }
}

// The Paeth predictor with the distances taken apart: with p = a + b - c, |p - a| = |b - c|,
// |p - b| = |a - c| and |p - c| = |(a - c) + (b - c)|. The scalar reference of the vector loops.
inline int32_t PaethOf(int32_t a, int32_t b, int32_t c) {
  const int32_t fromC = b - c;
  const int32_t leftFromC = a - c;
  const int32_t pa = fromC < 0 ? -fromC : fromC;
  const int32_t pb = leftFromC < 0 ? -leftFromC : leftFromC;
  const int32_t sum = fromC + leftFromC;
  const int32_t pc = sum < 0 ? -sum : sum;
  const int32_t bOrC = pb <= pc ? b : c;
  return pa <= pb && pa <= pc ? a : bOrC;
}

// The filters whose bytes depend on the byte one pixel to the left, for a pixel of N bytes known
// when compiling (N = 0: any size, given at run time). The left and upper-left bytes of each of
// the pixel's lanes stay in locals instead of being read back from the row just written.
template <uint32_t N>
void UnfilterSub(uint8_t* __restrict out, const uint8_t* __restrict raw, uint32_t count, uint32_t pixel) {
  const uint32_t bpp = N ? N : pixel;
  uint32_t lead = bpp < count ? bpp : count;
  for (uint32_t j = 0; j < lead; ++j) out[j] = raw[j];
  for (uint32_t j = lead; j < count; ++j) out[j] = uint8_t(raw[j] + out[j - bpp]);
}

template <uint32_t N>
void UnfilterAverage(uint8_t* __restrict out, const uint8_t* __restrict raw, const uint8_t* __restrict above,
                     uint32_t count, uint32_t pixel) {
  const uint32_t bpp = N ? N : pixel;
  uint32_t lead = bpp < count ? bpp : count;
  for (uint32_t j = 0; j < lead; ++j) out[j] = uint8_t(raw[j] + above[j] / 2);
  if (N == 0) {
    for (uint32_t j = lead; j < count; ++j) out[j] = uint8_t(raw[j] + (uint32_t(out[j - bpp]) + above[j]) / 2);
    return;
  }
  uint32_t left[N ? N : 1];
  for (uint32_t k = 0; k < lead; ++k) left[k] = out[k];
  uint32_t j = lead;
  for (; j + N <= count; j += N) {
    for (uint32_t k = 0; k < N; ++k) {
      left[k] = uint8_t(raw[j + k] + (left[k] + above[j + k]) / 2);
      out[j + k] = uint8_t(left[k]);
    }
  }
  for (; j < count; ++j) out[j] = uint8_t(raw[j] + (uint32_t(out[j - bpp]) + above[j]) / 2);
}

template <uint32_t N>
void UnfilterPaeth(uint8_t* __restrict out, const uint8_t* __restrict raw, const uint8_t* __restrict above,
                   uint32_t count, uint32_t pixel) {
  const uint32_t bpp = N ? N : pixel;
  uint32_t lead = bpp < count ? bpp : count;
  // The first pixel has nothing to its left: the predictor picks the byte above.
  for (uint32_t j = 0; j < lead; ++j) out[j] = uint8_t(raw[j] + above[j]);
  if (N == 0) {
    for (uint32_t j = lead; j < count; ++j)
      out[j] = uint8_t(raw[j] + PaethOf(out[j - bpp], above[j], above[j - bpp]));
    return;
  }
  int32_t left[N ? N : 1];
  int32_t upperLeft[N ? N : 1];
  for (uint32_t k = 0; k < lead; ++k) {
    left[k] = out[k];
    upperLeft[k] = above[k];
  }
  uint32_t j = lead;
  for (; j + N <= count; j += N) {
    for (uint32_t k = 0; k < N; ++k) {
      const int32_t up = above[j + k];
      left[k] = uint8_t(raw[j + k] + PaethOf(left[k], up, upperLeft[k]));
      upperLeft[k] = up;
      out[j + k] = uint8_t(left[k]);
    }
  }
  for (; j < count; ++j) out[j] = uint8_t(raw[j] + PaethOf(out[j - bpp], above[j], above[j - bpp]));
}

#if KTW_PREDICTORS_SSE2
// Paeth for pixels of 3, 4, 6 or 8 bytes with SSE2, one pixel a step in 16-bit lanes (the lanes
// past the pixel carry bytes of the next one and are never stored for this pixel). The same
// arithmetic as PaethOf; the scalar loops remain the reference.
template <uint32_t N>
__m128i LoadPixel(const uint8_t* bytes) {
  if constexpr (N <= 4) {
    int32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
  } else {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
  }
}

inline __m128i Abs16(__m128i value) {
  return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
}

// One Paeth step for a pixel: left, up and upperLeft are the decoded neighbours.
inline __m128i PaethStep(__m128i left, __m128i up, __m128i upperLeft, __m128i filtered) {
  const __m128i fromC = _mm_sub_epi16(up, upperLeft);
  const __m128i leftFromC = _mm_sub_epi16(left, upperLeft);
  const __m128i pa = Abs16(fromC);
  const __m128i pb = Abs16(leftFromC);
  const __m128i pc = Abs16(_mm_add_epi16(fromC, leftFromC));
  const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i useC = _mm_cmpgt_epi16(pb, pc);
  const __m128i upOrC = _mm_or_si128(_mm_and_si128(useC, upperLeft), _mm_andnot_si128(useC, up));
  const __m128i predicted = _mm_or_si128(_mm_and_si128(notLeft, upOrC), _mm_andnot_si128(notLeft, left));
  return _mm_and_si128(_mm_add_epi16(filtered, predicted), _mm_set1_epi16(0xFF));
}

template <uint32_t N>
void StorePixel(uint8_t* bytes, __m128i pixel) {
  const __m128i packed = _mm_packus_epi16(pixel, pixel);
  if constexpr (N <= 4) {
    const int32_t word = _mm_cvtsi128_si32(packed);
    std::memcpy(bytes, &word, 4);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), packed);
  }
}

// Each step loads and stores a whole 4 or 8 bytes; the bytes past the pixel are rewritten by the
// next step, and the last pixels (where a load would pass the row) go to the scalar loop.
template <uint32_t N>
constexpr uint32_t kPixelLoad = N <= 4 ? 4 : 8;

template <uint32_t N>
void UnfilterPaethSse2(uint8_t* __restrict out, const uint8_t* __restrict raw, const uint8_t* __restrict above,
                       uint32_t count) {
  if (count < N + kPixelLoad<N>) {
    UnfilterPaeth<N>(out, raw, above, count, N);
    return;
  }
  uint8_t firstPixel[8] = {};
  for (uint32_t k = 0; k < N; ++k) firstPixel[k] = out[k] = uint8_t(raw[k] + above[k]);
  __m128i left = LoadPixel<N>(firstPixel);
  __m128i upperLeft = LoadPixel<N>(above);
  uint32_t j = N;
  for (; j + kPixelLoad<N> <= count; j += N) {
    const __m128i up = LoadPixel<N>(above + j);
    left = PaethStep(left, up, upperLeft, LoadPixel<N>(raw + j));
    StorePixel<N>(out + j, left);
    upperLeft = up;
  }
  for (; j < count; ++j) out[j] = uint8_t(raw[j] + PaethOf(out[j - N], above[j], above[j - N]));
}

// Two Paeth rows at once, the second below the first: its pixel x needs the first row's pixels x
// and x - 1, both still in registers, so the two rows' chains of steps run side by side.
template <uint32_t N>
void UnfilterPaethPairSse2(uint8_t* __restrict out0, uint8_t* __restrict out1, const uint8_t* __restrict raw0,
                           const uint8_t* __restrict raw1, const uint8_t* __restrict above, uint32_t count) {
  if (count < N + kPixelLoad<N>) {
    UnfilterPaeth<N>(out0, raw0, above, count, N);
    UnfilterPaeth<N>(out1, raw1, out0, count, N);
    return;
  }
  uint8_t first0[8] = {};
  uint8_t first1[8] = {};
  for (uint32_t k = 0; k < N; ++k) {
    first0[k] = out0[k] = uint8_t(raw0[k] + above[k]);
    first1[k] = out1[k] = uint8_t(raw1[k] + out0[k]);
  }
  __m128i left0 = LoadPixel<N>(first0);
  __m128i upperLeft0 = LoadPixel<N>(above);
  __m128i left1 = LoadPixel<N>(first1);
  __m128i upperLeft1 = left0;
  uint32_t j = N;
  for (; j + kPixelLoad<N> <= count; j += N) {
    const __m128i up0 = LoadPixel<N>(above + j);
    left0 = PaethStep(left0, up0, upperLeft0, LoadPixel<N>(raw0 + j));
    StorePixel<N>(out0 + j, left0);
    upperLeft0 = up0;
    left1 = PaethStep(left1, left0, upperLeft1, LoadPixel<N>(raw1 + j));
    StorePixel<N>(out1 + j, left1);
    upperLeft1 = left0;
  }
  for (uint32_t k = j; k < count; ++k) out0[k] = uint8_t(raw0[k] + PaethOf(out0[k - N], above[k], above[k - N]));
  for (uint32_t k = j; k < count; ++k) out1[k] = uint8_t(raw1[k] + PaethOf(out1[k - N], out0[k], out0[k - N]));
}

bool HasPaethPairLoop(uint32_t bytesPerPixel) {
  return bytesPerPixel == 3 || bytesPerPixel == 4 || bytesPerPixel == 6 || bytesPerPixel == 8;
}

// Two full Paeth rows below a decoded row, for a pixel size HasPaethPairLoop accepts.
void UnfilterPaethPair(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1, const uint8_t* above,
                       uint32_t count, uint32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 3:
      return UnfilterPaethPairSse2<3>(out0, out1, raw0, raw1, above, count);
    case 4:
      return UnfilterPaethPairSse2<4>(out0, out1, raw0, raw1, above, count);
    case 6:
      return UnfilterPaethPairSse2<6>(out0, out1, raw0, raw1, above, count);
    default:
      return UnfilterPaethPairSse2<8>(out0, out1, raw0, raw1, above, count);
  }
}
#endif

// KTW_FORCE_SCALAR=1 in the environment keeps every vector path off (read once).
bool VectorPathsAllowed() {
  static const bool allowed = [] {
    const char* setting = std::getenv("KTW_FORCE_SCALAR");
    return !(setting && std::strcmp(setting, "1") == 0);
  }();
  return allowed;
}

template <uint32_t N>
void UnfilterLeftDependent(uint8_t type, uint8_t* out, const uint8_t* raw, const uint8_t* above, uint32_t count,
                           uint32_t pixel, bool vector) {
  if (type == 1) {
    UnfilterSub<N>(out, raw, count, pixel);
  } else if (type == 3) {
    UnfilterAverage<N>(out, raw, above, count, pixel);
  } else {
#if KTW_PREDICTORS_SSE2
    if constexpr (N == 3 || N == 4 || N == 6 || N == 8) {
      if (vector) {
        UnfilterPaethSse2<N>(out, raw, above, count);
        return;
      }
    }
#endif
    (void)vector;
    UnfilterPaeth<N>(out, raw, above, count, pixel);
  }
}

// Undoes one filter type over count bytes into out, which overlaps neither raw nor above; above
// may be null (first row), and then reads as zeros.
void Unfilter(uint8_t type, uint8_t* __restrict out, const uint8_t* __restrict raw,
              const uint8_t* __restrict above, uint32_t count, uint32_t bytesPerPixel, bool vector) {
  if (type == 2) {
    if (above) {
      for (uint32_t j = 0; j < count; ++j) out[j] = uint8_t(raw[j] + above[j]);
      return;
    }
    type = 0;
  }
  if (type == 3 && !above) {
    // Average with nothing above: half the left byte.
    uint32_t lead = bytesPerPixel < count ? bytesPerPixel : count;
    CoreMemCopy(out, raw, lead);
    for (uint32_t j = lead; j < count; ++j) out[j] = uint8_t(raw[j] + out[j - bytesPerPixel] / 2);
    return;
  }
  // Paeth with nothing above picks the left byte: Sub.
  if (type == 4 && !above) type = 1;
  if (type != 1 && type != 3 && type != 4) {
    CoreMemCopy(out, raw, count);
    return;
  }
  switch (bytesPerPixel) {
    case 1:
      return UnfilterLeftDependent<1>(type, out, raw, above, count, 1, vector);
    case 2:
      return UnfilterLeftDependent<2>(type, out, raw, above, count, 2, vector);
    case 3:
      return UnfilterLeftDependent<3>(type, out, raw, above, count, 3, vector);
    case 4:
      return UnfilterLeftDependent<4>(type, out, raw, above, count, 4, vector);
    case 6:
      return UnfilterLeftDependent<6>(type, out, raw, above, count, 6, vector);
    case 8:
      return UnfilterLeftDependent<8>(type, out, raw, above, count, 8, vector);
    default:
      return UnfilterLeftDependent<0>(type, out, raw, above, count, bytesPerPixel, vector);
  }
}

bool PixelGeometry(int32_t colors, int32_t bits, int32_t columns, uint32_t* rowBytes,
                   uint32_t* bytesPerPixel) {
  int32_t row = 0;
  int32_t pixel = 0;
  if (!CodecRowBytes(columns, colors, bits, false, &row) || !CodecRowBytes(1, colors, bits, false, &pixel)) {
    return false;
  }
  *rowBytes = uint32_t(row);
  *bytesPerPixel = uint32_t(pixel);
  return true;
}

// Sub-byte samples, most significant first.
uint32_t GetSample(const uint8_t* row, uint32_t index, int32_t bits) {
  uint32_t bit = index * uint32_t(bits);
  uint32_t shift = 8 - uint32_t(bits) - bit % 8;
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void SetSample(uint8_t* row, uint32_t index, int32_t bits, uint32_t value) {
  uint32_t bit = index * uint32_t(bits);
  uint32_t shift = 8 - uint32_t(bits) - bit % 8;
  uint32_t mask = ((1u << bits) - 1) << shift;
  row[bit / 8] = uint8_t((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

// Sign +1 undoes differencing (first sample to last), -1 applies it (last to first). Each sample
// is taken relative to the same component of the pixel before it, as the TIFF predictor
// defines; a sub-byte row with several colours is therefore differenced colours samples back.
void TiffRow(uint8_t* row, uint32_t length, int32_t bits, int32_t colors, int32_t columns, int sign) {
  if (colors <= 0 || columns <= 0) return;
  if (bits == 1 || bits == 2 || bits == 4) {
    uint64_t samples = uint64_t(colors) * uint64_t(columns);
    uint64_t fit = uint64_t(length) * 8 / uint32_t(bits);
    if (fit < samples) samples = fit;
    uint32_t step = uint32_t(colors);
    uint32_t mask = (1u << bits) - 1;
    if (sign > 0) {
      for (uint32_t i = step; i < samples; ++i)
        SetSample(row, i, bits, (GetSample(row, i, bits) + GetSample(row, i - step, bits)) & mask);
    } else {
      for (uint64_t i = samples; i-- > step;)
        SetSample(row, uint32_t(i), bits,
                  (GetSample(row, uint32_t(i), bits) - GetSample(row, uint32_t(i) - step, bits)) & mask);
    }
  } else if (bits == 8) {
    uint32_t bpp = uint32_t(colors);
    if (sign > 0) {
      for (uint32_t i = bpp; i < length; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
    } else {
      for (uint32_t i = length; i-- > bpp;) row[i] = uint8_t(row[i] - row[i - bpp]);
    }
  } else if (bits == 16) {
    uint32_t samples = length / 2;
    uint32_t step = uint32_t(colors);
    auto get = [row](uint32_t s) { return uint32_t(row[2 * s]) << 8 | row[2 * s + 1]; };
    auto set = [row](uint32_t s, uint32_t value) {
      row[2 * s] = uint8_t(value >> 8);
      row[2 * s + 1] = uint8_t(value);
    };
    if (sign > 0) {
      for (uint32_t s = step; s < samples; ++s) set(s, get(s) + get(s - step));
    } else {
      for (uint32_t s = samples; s-- > step;) set(s, get(s) - get(s - step));
    }
  }
}

bool TiffBuffer(uint8_t* buffer, uint32_t size, int32_t colors, int32_t bits, int32_t columns, int sign) {
  uint32_t rowBytes = 0;
  uint32_t bytesPerPixel = 0;
  if (!PixelGeometry(colors, bits, columns, &rowBytes, &bytesPerPixel)) return false;
  for (uint32_t start = 0; start < size; start += rowBytes) {
    uint32_t length = size - start < rowBytes ? size - start : rowBytes;
    TiffRow(buffer + start, length, bits, colors, columns, sign);
    if (size - start <= rowBytes) break;
  }
  return true;
}

}  // namespace

CCodec_PredictorMode PredictorModeFor(int32_t predictor) {
  if (predictor == 2) return kPredictorTiff;
  return predictor >= 10 ? kPredictorPng : kPredictorNone;
}

void PngPredictRow(uint8_t* dest, const uint8_t* raw, const uint8_t* above, uint32_t rowBytes,
                   uint32_t bytesPerPixel, CCodec_PredictorPath path) {
  Unfilter(raw[0], dest, raw + 1, above, rowBytes, bytesPerPixel, path == kPredictorPathAny && VectorPathsAllowed());
}

void TiffPredictRow(uint8_t* row, uint32_t length, int32_t bits, int32_t colors, int32_t columns) {
  TiffRow(row, length, bits, colors, columns, 1);
}

bool PngPredictBuffer(uint8_t** buffer, uint32_t* size, int32_t colors, int32_t bits, int32_t columns,
                      CCodec_PredictorPath path) {
  const bool vector = path == kPredictorPathAny && VectorPathsAllowed();
  uint32_t rowBytes = 0;
  uint32_t bytesPerPixel = 0;
  if (!PixelGeometry(colors, bits, columns, &rowBytes, &bytesPerPixel)) return false;
  uint64_t stride = uint64_t(rowBytes) + 1;
  uint64_t rows = (uint64_t(*size) + rowBytes) / stride;
  uint32_t remainder = uint32_t(*size % stride);
  if (rows == 0) return false;
  // The rows are unfiltered in place: row r moves down to r * rowBytes, which never passes the
  // filtered bytes still to be read. Each row is first unfiltered into one of two spare rows
  // (the previous one serves as the row above), so that the loops never see overlapping memory.
  constexpr uint32_t kStackRow = 2048;
  uint8_t stackRows[3 * kStackRow];
  uint8_t* spare = rowBytes <= kStackRow ? stackRows : static_cast<uint8_t*>(CoreMemAllocArray(rowBytes, 3, 0));
  if (!spare) return false;
  uint8_t* data = *buffer;
  const uint8_t* dataEnd = data + *size;
  const uint8_t* above = nullptr;
  uint32_t nextSpare = 0;
  auto takeSpare = [&]() {
    uint8_t* row = spare + nextSpare * rowBytes;
    nextSpare = (nextSpare + 1) % 3;
    return row;
  };
  for (uint64_t row = 0; row < rows; ++row) {
    const uint8_t* raw = data + row * stride;
    uint64_t available = uint64_t(dataEnd - raw) - 1;
    uint32_t count = available < rowBytes ? uint32_t(available) : rowBytes;
#if KTW_PREDICTORS_SSE2
    // Two whole Paeth rows in a row, below a decoded one: decoded together.
    if (vector && above && raw[0] == 4 && HasPaethPairLoop(bytesPerPixel) && count == rowBytes &&
        uint64_t(dataEnd - (raw + stride)) > rowBytes && raw[stride] == 4) {
      uint8_t* first = takeSpare();
      uint8_t* second = takeSpare();
      UnfilterPaethPair(first, second, raw + 1, raw + stride + 1, above, rowBytes, bytesPerPixel);
      CoreMemCopy(data + row * rowBytes, first, rowBytes);
      CoreMemCopy(data + (row + 1) * rowBytes, second, rowBytes);
      above = second;
      ++row;
      continue;
    }
#endif
    uint8_t* current = takeSpare();
    Unfilter(raw[0], current, raw + 1, above, count, bytesPerPixel, vector);
    CoreMemCopy(data + row * rowBytes, current, count);
    above = current;
  }
  if (spare != stackRows) CoreMemFree(spare);
  uint64_t newSize = uint64_t(rowBytes) * rows;
  if (remainder > 0) newSize -= stride - remainder;
  // The buffer keeps the byte a row that the filter types took: shrinking it would cost more
  // than the bytes are worth.
  *size = uint32_t(newSize);
  return true;
}

bool TiffPredictBuffer(uint8_t* buffer, uint32_t size, int32_t colors, int32_t bits, int32_t columns) {
  return TiffBuffer(buffer, size, colors, bits, columns, 1);
}

bool TiffEncodeBuffer(uint8_t* buffer, uint32_t size, int32_t colors, int32_t bits, int32_t columns) {
  return TiffBuffer(buffer, size, colors, bits, columns, -1);
}

bool PngEncodeBuffer(const uint8_t* source, uint32_t size, int32_t predictor, int32_t colors, int32_t bits,
                     int32_t columns, uint8_t** out, uint32_t* outSize) {
  uint32_t rowBytes = 0;
  uint32_t bytesPerPixel = 0;
  if (!PixelGeometry(colors, bits, columns, &rowBytes, &bytesPerPixel)) return false;
  uint64_t rows = (uint64_t(size) + rowBytes - 1) / rowBytes;
  uint64_t stride = uint64_t(rowBytes) + 1;
  uint64_t total = stride * rows;
  if (total > 0xFFFFFFFFu) return false;
  auto* dest = static_cast<uint8_t*>(CoreMemAllocArray(total, 1, 0));
  if (!dest) return false;
  uint8_t type = predictor >= 11 && predictor <= 14 ? uint8_t(predictor - 10) : 0;
  uint32_t lastCount = rowBytes;
  for (uint64_t row = 0; row < rows; ++row) {
    const uint8_t* raw = source + row * rowBytes;
    const uint8_t* above = row ? raw - rowBytes : nullptr;
    uint8_t* filtered = dest + row * stride;
    uint64_t left = uint64_t(size) - row * rowBytes;
    uint32_t count = left < rowBytes ? uint32_t(left) : rowBytes;
    lastCount = count;
    filtered[0] = type;
    for (uint32_t j = 0; j < count; ++j) {
      uint8_t leftByte = j >= bytesPerPixel ? raw[j - bytesPerPixel] : 0;
      uint8_t up = above ? above[j] : 0;
      uint8_t upperLeft = above && j >= bytesPerPixel ? above[j - bytesPerPixel] : 0;
      filtered[1 + j] = uint8_t(raw[j] - PngPrediction(type, leftByte, up, upperLeft));
    }
  }
  *out = dest;
  *outSize = uint32_t(total - (rowBytes - lastCount));
  return true;
}
