// A source whose rows are those of a small bitmap behind a claimed stride of 1 MiB: the stretch
// engine treats it as a large source, offers a pause after every row and keeps its rows in
// ten-row blocks, so even a small image is drawn in many bands. It does not hold all its rows,
// so the transformer stretches it rather than reading it in place.
#pragma once

#include <cstdint>

#include "core/graphics/dib.h"

class WideStrideSource final : public CQV_DIBSource {
 public:
  // The bitmap's alpha plane is borrowed, not owned.
  explicit WideStrideSource(const CQV_DIBitmap* rows) : m_pRows(rows) {
    m_Width = rows->m_Width;
    m_Height = rows->m_Height;
    m_bpp = rows->m_bpp;
    m_FormatFlags = rows->m_FormatFlags;
    m_Pitch = 0x100000;
    m_pAlphaMask = rows->m_pAlphaMask;
  }
  ~WideStrideSource() override { m_pAlphaMask = nullptr; }
  const uint8_t* GetScanline(int32_t line) const override { return m_pRows->GetScanline(line); }
  void DownSampleScanline(int32_t line, uint8_t* dest, int32_t destBpp, int32_t destWidth, int32_t flipX,
                          int32_t clipLeft, int32_t clipWidth) const override {
    m_pRows->DownSampleScanline(line, dest, destBpp, destWidth, flipX, clipLeft, clipWidth);
  }

 private:
  const CQV_DIBitmap* m_pRows;
};
