// What the differential tests of the contexts share: a context that passes every operation on
// and counts the rows that went all the way through it, and row bytes that reach every branch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/simd/simd_context.h"

using Bytes = std::vector<uint8_t>;
constexpr size_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

inline bool VectorUnit() {
  return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
}

// 0 and 255 an eighth of the time each, else any byte.
inline uint8_t Sample(std::mt19937& random) {
  const uint32_t r = random();
  return (r & 7) == 0 ? 0 : (r & 7) == 1 ? 255 : uint8_t(r >> 8);
}

// One row of every plane a composition may bring; the destination rows end in guard bytes.
struct Row {
  Bytes src, srcAlpha, clip, dest, destAlpha;
  int32_t srcLeft = 0;  // 1-bit sources
};

inline Row SizedRow(size_t srcBytes, int32_t width, int32_t destBpp) {
  Row row;
  row.src.resize(srcBytes);
  row.srcAlpha.resize(size_t(width));
  row.clip.resize(size_t(width));
  row.dest.resize(size_t(width) * destBpp + kGuard, kGuardByte);
  row.destAlpha.resize(size_t(width) + kGuard, kGuardByte);
  return row;
}

class CountingContext final : public CQVHAL_SIMDContext {
 public:
  explicit CountingContext(CQVHAL_SIMDContext* inner) : m_pInner(inner) {}
  ~CountingContext() override {
    m_pInner->ReleaseBuffers();
    delete m_pInner;
  }
  int32_t SetRectScanline(const uint8_t* colour, uint8_t* d, uint8_t* da, int32_t hasAlpha, int32_t inPixel,
                          int32_t alpha) override {
    return m_pInner->SetRectScanline(colour, d, da, hasAlpha, inPixel, alpha);
  }
  int32_t SetMaskScanlines(const uint8_t* m, uint8_t* d, const uint8_t* c, uint8_t* da, int32_t grey,
                           int32_t alpha, int32_t left, int32_t c1, int32_t c2, int32_t c3) override {
    return m_pInner->SetMaskScanlines(m, d, c, da, grey, alpha, left, c1, c2, c3);
  }
  int32_t SetPaletteScanlinesAlpha(const uint8_t* s, uint8_t* d, const uint8_t* c, uint8_t* da,
                                   const uint8_t* sa, const uint32_t* palette, int32_t left) override {
    return m_pInner->SetPaletteScanlinesAlpha(s, d, c, da, sa, palette, left);
  }
  int32_t SetGrayPaletteScanlines(const uint8_t* s, uint8_t* d, const uint8_t* c, uint8_t* da,
                                  const uint8_t* sa, const uint8_t* palette, int32_t left) override {
    return m_pInner->SetGrayPaletteScanlines(s, d, c, da, sa, palette, left);
  }
  int32_t SetPaletteScanlines(const uint8_t* s, uint8_t* d, const uint8_t* c, const uint32_t* palette,
                              int32_t left) override {
    return m_pInner->SetPaletteScanlines(s, d, c, palette, left);
  }
  int32_t SetScanlinesAlpha(const uint8_t* s, uint8_t* d, const uint8_t* c, uint8_t* da,
                            const uint8_t* sa) override {
    return m_pInner->SetScanlinesAlpha(s, d, c, da, sa);
  }
  int32_t SetScanlinesSrcAlpha(const uint8_t* s, uint8_t* d, const uint8_t* c, const uint8_t* sa) override {
    return m_pInner->SetScanlinesSrcAlpha(s, d, c, sa);
  }
  int32_t SetScanlinesDestAlpha(const uint8_t* s, uint8_t* d, const uint8_t* c, uint8_t* da) override {
    return m_pInner->SetScanlinesDestAlpha(s, d, c, da);
  }
  int32_t SetScanlines(const uint8_t* s, uint8_t* d, const uint8_t* c) override {
    return m_pInner->SetScanlines(s, d, c);
  }
  int32_t SetScanlinesNoClip(const uint8_t* s, uint8_t* d, int32_t n) override {
    return m_pInner->SetScanlinesNoClip(s, d, n);
  }
  int32_t SetDestScanlines(uint8_t* d, const uint8_t* c, const uint8_t* s) override {
    return m_pInner->SetDestScanlines(d, c, s);
  }
  int32_t StoreScanlineAlpha(uint8_t* d, uint8_t* da) override {
    return Count(m_pInner->StoreScanlineAlpha(d, da));
  }
  int32_t StoreScanline(uint8_t* d) override { return Count(m_pInner->StoreScanline(d)); }
  int32_t CompositeScanline() override { return m_pInner->CompositeScanline(); }

  int32_t m_Rows = 0;

 private:
  int32_t Count(int32_t stored) {
    m_Rows += stored != 0;
    return stored;
  }
  CQVHAL_SIMDContext* m_pInner;
};

// A row through the context against the same row through the scalar rows: it went all the way
// through the context (rows counts the rows so far), gave the same bytes and left the guard bytes.
inline void ExpectSameRow(int32_t rows, int32_t line, const Bytes& dest, const Bytes& expectedDest,
                          const Bytes& destAlpha, const Bytes& expectedAlpha) {
  ASSERT_EQ(rows, line + 1) << "the row did not go through the context";
  ASSERT_EQ(dest, expectedDest) << "line " << line;
  ASSERT_EQ(destAlpha, expectedAlpha) << "line " << line;
  for (size_t i = dest.size() - kGuard; i < dest.size(); ++i) ASSERT_EQ(dest[i], kGuardByte);
}
