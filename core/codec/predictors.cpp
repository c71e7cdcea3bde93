#include "core/codec/predictors.h"

#include <cstdlib>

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

// Undoes one filter type over count bytes. above may be null (first row). Split by type so that
// the per-byte work is the filter's arithmetic alone.
void Unfilter(uint8_t type, uint8_t* out, const uint8_t* raw, const uint8_t* above, uint32_t count,
              uint32_t bytesPerPixel) {
  uint32_t lead = bytesPerPixel < count ? bytesPerPixel : count;
  switch (type) {
    case 1:
      CoreMemCopy(out, raw, lead);
      for (uint32_t j = lead; j < count; ++j) out[j] = uint8_t(raw[j] + out[j - bytesPerPixel]);
      return;
    case 2:
      if (!above) break;
      for (uint32_t j = 0; j < count; ++j) out[j] = uint8_t(raw[j] + above[j]);
      return;
    case 3:
      if (!above) {
        CoreMemCopy(out, raw, lead);
        for (uint32_t j = lead; j < count; ++j) out[j] = uint8_t(raw[j] + out[j - bytesPerPixel] / 2);
        return;
      }
      for (uint32_t j = 0; j < lead; ++j) out[j] = uint8_t(raw[j] + above[j] / 2);
      for (uint32_t j = lead; j < count; ++j)
        out[j] = uint8_t(raw[j] + (int(out[j - bytesPerPixel]) + int(above[j])) / 2);
      return;
    case 4:
      if (!above) {
        // Paeth with nothing above picks the left byte.
        CoreMemCopy(out, raw, lead);
        for (uint32_t j = lead; j < count; ++j) out[j] = uint8_t(raw[j] + out[j - bytesPerPixel]);
        return;
      }
      for (uint32_t j = 0; j < lead; ++j) out[j] = uint8_t(raw[j] + above[j]);
      for (uint32_t j = lead; j < count; ++j)
        out[j] = uint8_t(raw[j] + Paeth(out[j - bytesPerPixel], above[j], above[j - bytesPerPixel]));
      return;
    default:
      break;
  }
  CoreMemCopy(out, raw, count);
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
                   uint32_t bytesPerPixel) {
  Unfilter(raw[0], dest, raw + 1, above, rowBytes, bytesPerPixel);
}

void TiffPredictRow(uint8_t* row, uint32_t length, int32_t bits, int32_t colors, int32_t columns) {
  TiffRow(row, length, bits, colors, columns, 1);
}

bool PngPredictBuffer(uint8_t** buffer, uint32_t* size, int32_t colors, int32_t bits, int32_t columns) {
  uint32_t rowBytes = 0;
  uint32_t bytesPerPixel = 0;
  if (!PixelGeometry(colors, bits, columns, &rowBytes, &bytesPerPixel)) return false;
  uint64_t stride = uint64_t(rowBytes) + 1;
  uint64_t rows = (uint64_t(*size) + rowBytes) / stride;
  uint32_t remainder = uint32_t(*size % stride);
  auto* dest = static_cast<uint8_t*>(CoreMemAllocArray(rowBytes, rows, 0));
  if (!dest) return false;
  const uint8_t* source = *buffer;
  const uint8_t* sourceEnd = source + *size;
  for (uint64_t row = 0; row < rows; ++row) {
    const uint8_t* raw = source + row * stride;
    uint8_t* out = dest + row * rowBytes;
    const uint8_t* above = row ? out - rowBytes : nullptr;
    uint64_t available = uint64_t(sourceEnd - raw) - 1;
    uint32_t count = available < rowBytes ? uint32_t(available) : rowBytes;
    Unfilter(raw[0], out, raw + 1, above, count, bytesPerPixel);
  }
  CoreMemFree(*buffer);
  *buffer = dest;
  uint64_t newSize = uint64_t(rowBytes) * rows;
  if (remainder > 0) newSize -= stride - remainder;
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
