#include "core/codec/predictors.h"

#include <cstdlib>
#include <cstring>

#include "core/codec/paeth_predictor.h"
#include "core/codec/row_geometry.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/vector_switch.h"

#if defined(__SSE2__)
#define KTW_PREDICTORS_SSE2 1
#include "core/codec/paeth_sse41.h"
#include "core/codec/paeth_vector_loops.h"
#endif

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
    for (uint32_t j = lead; j < count; ++j)
      out[j] = uint8_t(raw[j] + (uint32_t(out[j - bpp]) + above[j]) / 2);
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
      out[j] = uint8_t(raw[j] + PaethPredictor(out[j - bpp], above[j], above[j - bpp]));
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
      left[k] = uint8_t(raw[j + k] + PaethPredictor(left[k], up, upperLeft[k]));
      upperLeft[k] = up;
      out[j + k] = uint8_t(left[k]);
    }
  }
  for (; j < count; ++j) out[j] = uint8_t(raw[j] + PaethPredictor(out[j - bpp], above[j], above[j - bpp]));
}

#if KTW_PREDICTORS_SSE2
// The lanes of the SSE2 loops; the SSE4.1 ones are in paeth_sse41.cpp.
struct Sse2Lanes {
  static __m128i Abs(__m128i value) {
    return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
  }
  static __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
  }
};
#endif

enum class VectorLevel { kNone, kSse2, kSse41 };

// What a path asks for, on this build and processor. KTW_FORCE_SCALAR=1 in the environment
// keeps every vector path off (read once).
VectorLevel LevelFor(CCodec_PredictorPath path) {
#if KTW_PREDICTORS_SSE2
  static const VectorLevel best = [] {
    if (CoreScalarForced()) return VectorLevel::kNone;
#if defined(__GNUC__) && defined(__x86_64__)
    if (__builtin_cpu_supports("sse4.1")) return VectorLevel::kSse41;
#endif
    return VectorLevel::kSse2;
  }();
  if (path == kPredictorPathScalar || best == VectorLevel::kNone) return VectorLevel::kNone;
  return path == kPredictorPathSse2 ? VectorLevel::kSse2 : best;
#else
  (void)path;
  return VectorLevel::kNone;
#endif
}

// Paeth rows through a vector loop; false when none serves (the scalar loop then runs).
bool PaethRowVectorAt(VectorLevel level, uint8_t* out, const uint8_t* raw, const uint8_t* above,
                      uint32_t count, uint32_t bytesPerPixel) {
#if KTW_PREDICTORS_SSE2
  if (level == VectorLevel::kSse41) return PaethRowSse41(out, raw, above, count, bytesPerPixel);
  if (level == VectorLevel::kSse2) return PaethRowVector<Sse2Lanes>(out, raw, above, count, bytesPerPixel);
#else
  (void)level, (void)out, (void)raw, (void)above, (void)count, (void)bytesPerPixel;
#endif
  return false;
}

bool PaethRowPairVectorAt(VectorLevel level, uint8_t* out0, uint8_t* out1, const uint8_t* raw0,
                          const uint8_t* raw1, const uint8_t* above, uint32_t count, uint32_t bytesPerPixel) {
#if KTW_PREDICTORS_SSE2
  if (level == VectorLevel::kSse41)
    return PaethRowPairSse41(out0, out1, raw0, raw1, above, count, bytesPerPixel);
  if (level == VectorLevel::kSse2)
    return PaethRowPairVector<Sse2Lanes>(out0, out1, raw0, raw1, above, count, bytesPerPixel);
#else
  (void)level, (void)out0, (void)out1, (void)raw0, (void)raw1, (void)above, (void)count, (void)bytesPerPixel;
#endif
  return false;
}

template <uint32_t N>
void UnfilterLeftDependent(uint8_t type, uint8_t* out, const uint8_t* raw, const uint8_t* above,
                           uint32_t count, uint32_t pixel) {
  if (type == 1) {
    UnfilterSub<N>(out, raw, count, pixel);
  } else if (type == 3) {
    UnfilterAverage<N>(out, raw, above, count, pixel);
  } else {
    UnfilterPaeth<N>(out, raw, above, count, pixel);
  }
}

// Undoes one filter type over count bytes into out, which overlaps neither raw nor above; above
// may be null (first row), and then reads as zeros.
void Unfilter(uint8_t type, uint8_t* __restrict out, const uint8_t* __restrict raw,
              const uint8_t* __restrict above, uint32_t count, uint32_t bytesPerPixel, VectorLevel level) {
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
  if (type == 4 && PaethRowVectorAt(level, out, raw, above, count, bytesPerPixel)) return;
  switch (bytesPerPixel) {
    case 1:
      return UnfilterLeftDependent<1>(type, out, raw, above, count, 1);
    case 2:
      return UnfilterLeftDependent<2>(type, out, raw, above, count, 2);
    case 3:
      return UnfilterLeftDependent<3>(type, out, raw, above, count, 3);
    case 4:
      return UnfilterLeftDependent<4>(type, out, raw, above, count, 4);
    case 6:
      return UnfilterLeftDependent<6>(type, out, raw, above, count, 6);
    case 8:
      return UnfilterLeftDependent<8>(type, out, raw, above, count, 8);
    default:
      return UnfilterLeftDependent<0>(type, out, raw, above, count, bytesPerPixel);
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
  Unfilter(raw[0], dest, raw + 1, above, rowBytes, bytesPerPixel, LevelFor(path));
}

void TiffPredictRow(uint8_t* row, uint32_t length, int32_t bits, int32_t colors, int32_t columns) {
  TiffRow(row, length, bits, colors, columns, 1);
}

bool PngPredictBuffer(uint8_t** buffer, uint32_t* size, int32_t colors, int32_t bits, int32_t columns,
                      CCodec_PredictorPath path) {
  const VectorLevel level = LevelFor(path);
  uint32_t rowBytes = 0;
  uint32_t bytesPerPixel = 0;
  if (!PixelGeometry(colors, bits, columns, &rowBytes, &bytesPerPixel)) return false;
  uint64_t stride = uint64_t(rowBytes) + 1;
  uint64_t rows = (uint64_t(*size) + rowBytes) / stride;
  uint32_t remainder = uint32_t(*size % stride);
  if (rows == 0) return false;
  // The rows are unfiltered in place: row r moves down to r * rowBytes, which never passes the
  // filtered bytes still to be read. A row is unfiltered into a spare row (the last one serves
  // as the row above) and then moved, so that the loops never see overlapping memory.
  constexpr uint32_t kStackRow = 2048;
  uint8_t stackRows[3 * kStackRow];
  uint8_t* spare =
      rowBytes <= kStackRow ? stackRows : static_cast<uint8_t*>(CoreMemAllocArray(rowBytes, 3, 0));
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
    // Two whole Paeth rows in a row, below a decoded one: decoded together where a vector loop
    // has them. The first goes straight to its place: a vector step stores at most 8 bytes from
    // its pixel on, and below row 0 that never reaches a filtered byte still to be read (a row
    // moves down by its number plus one). The second would overwrite the end of the first's
    // filtered bytes, so it goes through a spare row.
    if (level != VectorLevel::kNone && above && raw[0] == 4 && count == rowBytes &&
        uint64_t(dataEnd - (raw + stride)) > rowBytes && raw[stride] == 4) {
      uint8_t* first = data + row * rowBytes;
      uint8_t* second = spare + nextSpare * rowBytes;
      if (PaethRowPairVectorAt(level, first, second, raw + 1, raw + stride + 1, above, rowBytes,
                               bytesPerPixel)) {
        nextSpare = (nextSpare + 1) % 3;
        CoreMemCopy(data + (row + 1) * rowBytes, second, rowBytes);
        above = second;
        ++row;
        continue;
      }
    }
    uint8_t* current = takeSpare();
    Unfilter(raw[0], current, raw + 1, above, count, bytesPerPixel, level);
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
