// Making JPEG 2000 code streams with opj_compress and reading opj_decompress's PGX output, so
// that our decoder's samples can be held against OpenJPEG's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/codec/jpx/jpx_decoder.h"
#include "tests/core/codec/codec_test_tools.h"

struct JpxPlane {
  int32_t width = 0, height = 0;
  std::vector<int32_t> samples;
};

inline bool JpxToolsPresent() {
  return std::system(
             "command -v opj_compress >/dev/null 2>&1 && command -v opj_decompress >/dev/null 2>&1") == 0;
}

// A deterministic picture: gradients with some texture, so every band carries data.
inline void WriteTestPnm(const std::string& path, int width, int height, int channels, int maxValue = 255) {
  std::ofstream out(path, std::ios::binary);
  out << (channels == 1 ? "P5" : "P6") << "\n" << width << " " << height << "\n" << maxValue << "\n";
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        seed = seed * 1103515245u + 12345u;
        const int v =
            ((x * (c + 1) * 3 + y * (3 - c) * 2) + ((seed >> 16) & 31) + ((x / 8 + y / 8) % 2) * 60) %
            (maxValue + 1);
        if (maxValue > 255) {
          out.put(static_cast<char>(v >> 8));
          out.put(static_cast<char>(v & 0xFF));
        } else {
          out.put(static_cast<char>(v));
        }
      }
}

inline bool RunTool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Rewrites an opj_compress stream with assemble_streams.py; how is "<kind> [argument]" (see the
// script's usage).
inline bool JpxAssemble(const std::string& how, const std::string& in, const std::string& out) {
  const size_t space = how.find(' ');
  const std::string kind = how.substr(0, space);
  const std::string argument = space == std::string::npos ? "" : how.substr(space + 1);
  return RunTool(std::string(Python()) + " " KTW_SOURCE_DIR "/tests/core/codec/jpx/assemble_streams.py " +
                 kind + " " + in + " " + out + " " + argument);
}

// PGX: "PG ML|LM +|- depth width height\n" then big- or little-endian samples of 1, 2 or 4 bytes.
inline bool ReadPgx(const std::string& path, JpxPlane* plane) {
  Bytes b = ReadFileBytes(path);
  size_t eol = 0;
  while (eol < b.size() && b[eol] != '\n') ++eol;
  if (eol >= b.size()) return false;
  std::string header(b.begin(), b.begin() + static_cast<long>(eol));
  char endian[3] = {0}, sign = '+';
  int depth = 0, w = 0, h = 0;
  if (std::sscanf(header.c_str(), "PG %2s %c%d %d %d", endian, &sign, &depth, &w, &h) != 5) {
    if (std::sscanf(header.c_str(), "PG %2s %d %d %d", endian, &depth, &w, &h) != 4) return false;
    sign = '+';
  }
  const int bytes = depth <= 8 ? 1 : (depth <= 16 ? 2 : 4);
  const bool big = std::string(endian) == "ML";
  plane->width = w;
  plane->height = h;
  plane->samples.resize(static_cast<size_t>(w) * h);
  size_t at = eol + 1;
  if (b.size() < at + plane->samples.size() * bytes) return false;
  for (size_t i = 0; i < plane->samples.size(); ++i) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) {
      const uint32_t byte = b[at + (big ? k : bytes - 1 - k)];
      v = (v << 8) | byte;
    }
    at += bytes;
    int32_t s = static_cast<int32_t>(v);
    if (sign == '-' && bytes < 4 && (v >> (bytes * 8 - 1))) s -= 1 << (bytes * 8);
    plane->samples[i] = s;
  }
  return true;
}

struct JpxMemorySource {
  const Bytes* data;
};

inline uint32_t JpxTestRead(void* destination, uint32_t offset, uint32_t size, void* user) {
  const Bytes* data = static_cast<JpxMemorySource*>(user)->data;
  if (offset >= data->size()) return 0;
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, data->size() - offset));
  memcpy(destination, data->data() + offset, n);
  return n;
}
inline void* JpxTestAlloc(uint64_t size, void*) {
  return CoreMemAlloc(size, 1);
}
inline int32_t JpxTestFree(void* block, void*) {
  CoreMemFree(block, 0);
  return 0;
}

struct JpxCollected {
  std::vector<JpxPlane> planes;
  std::vector<int> bytes;  // per channel: 1, 2 or 4 bytes a sample, negative when signed
  uint32_t rect[4];
};

// A delivered sample: 1, 2 or 4 bytes in the host's order, two's complement when signed.
inline int32_t JpxUnpack(const void* samples, uint32_t i, int bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(samples);
  switch (bytes) {
    case 1:
      return p[i];
    case -1:
      return static_cast<int8_t>(p[i]);
    case 2:
    case -2: {
      uint16_t v;
      memcpy(&v, p + 2 * i, 2);
      return bytes < 0 ? static_cast<int16_t>(v) : v;
    }
    default: {
      int32_t v;
      memcpy(&v, p + 4 * i, 4);
      return v;
    }
  }
}

// Bytes of a channel's delivered samples, negative when signed, as JpxCollected keeps them.
inline int JpxSampleBytes(JpxDecoder* d, int16_t channel) {
  uint64_t bits = 0, sgn = 0, bilevel = 0;
  JpxGetParam(d, JpxParamPrecision, &bits, 0, channel);
  JpxGetParam(d, JpxParamSigned, &sgn, 0, channel);
  JpxGetParam(d, JpxParamBilevelAsGrey, &bilevel, 0, channel);
  if (bilevel && bits == 1 && !sgn) return 1;
  const int bytes = bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
  return sgn ? -bytes : bytes;
}

inline int32_t JpxTestRow(const void* samples, uint16_t channel, uint32_t row, uint32_t column,
                          uint32_t count, void* user) {
  auto* c = static_cast<JpxCollected*>(user);
  if (channel >= c->planes.size()) return -7;
  JpxPlane& p = c->planes[channel];
  if (row >= static_cast<uint32_t>(p.height) || column + count > static_cast<uint32_t>(p.width)) return -100;
  for (uint32_t i = 0; i < count; ++i)
    p.samples[static_cast<size_t>(row) * p.width + column + i] = JpxUnpack(samples, i, c->bytes[channel]);
  return 0;
}

// Decodes with our decoder: every channel of the region (x0, x1, y0, y1 of channel 0; all zero
// for the whole image) after a reduction by 2^reduce.
inline int32_t JpxDecodeForTest(const Bytes& data, uint32_t reduce, const uint32_t region[4],
                                std::vector<JpxPlane>* planes) {
  JpxMemorySource source = {&data};
  JpxDecoder* d = nullptr;
  int32_t rc = JpxOpen(&d, JpxTestAlloc, nullptr, JpxTestFree, nullptr, JpxTestRead, &source);
  if (rc) return rc;
  // The 32-bit number path, as the JPX module asks for.
  rc = JpxSetParam(d, JpxParamForce32Bit, 1);
  if (reduce && rc == 0) rc = JpxSetParam(d, JpxParamDownScale, uint64_t(1) << reduce);
  uint64_t comps = 0;
  JpxGetParam(d, JpxParamComponentCount, &comps, 0, -1);
  JpxCollected collected;
  collected.planes.resize(comps);
  for (uint32_t c = 0; c < comps; ++c) collected.bytes.push_back(JpxSampleBytes(d, static_cast<int16_t>(c)));
  uint64_t w0 = 0, h0 = 0;
  JpxGetParam(d, JpxParamOutputWidth, &w0, 0, 0);
  JpxGetParam(d, JpxParamOutputHeight, &h0, 0, 0);
  for (uint32_t c = 0; c < comps && rc == 0; ++c) {
    uint64_t w = 0, h = 0;
    JpxGetParam(d, JpxParamOutputWidth, &w, 0, static_cast<int16_t>(c));
    JpxGetParam(d, JpxParamOutputHeight, &h, 0, static_cast<int16_t>(c));
    if (region[0] != region[1]) {
      // Component region as the decoder maps it: scaled by the sub-sampling ratio.
      uint64_t cw = w, ch = h;
      w = (region[1] * cw + w0 - 1) / w0 - (region[0] * cw + w0 - 1) / w0;
      h = (region[3] * ch + h0 - 1) / h0 - (region[2] * ch + h0 - 1) / h0;
    }
    collected.planes[c].width = static_cast<int32_t>(w);
    collected.planes[c].height = static_cast<int32_t>(h);
    collected.planes[c].samples.assign(w * h, INT32_MIN);
  }
  if (rc == 0) rc = JpxSetParam(d, JpxParamRowCallback, reinterpret_cast<uintptr_t>(&JpxTestRow));
  if (rc == 0) rc = JpxSetParam(d, JpxParamRowCallbackData, reinterpret_cast<uintptr_t>(&collected));
  if (rc == 0) rc = JpxDecodeRegion(d, region);
  JpxClose(d);
  *planes = collected.planes;
  return rc;
}
