// Chooses a 256-colour palette for a true-colour image from a histogram of 4096 colour bins (the
// top four bits of each channel), most frequent bin first.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class CQV_DIBSource;

// Bin of a pixel and the colour a bin stands for.
inline uint32_t PaletteBinOf(uint32_t r, uint32_t g, uint32_t b) {
  return ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4);
}
inline uint32_t PaletteBinColor(uint32_t bin) {
  return (((bin >> 4) & 0xF0) << 16) | ((bin & 0xF0) << 8) | ((bin << 4) & 0xF0);
}

class CQV_PaletteBuilder : public CQV_Object {
 public:
  CQV_PaletteBuilder();
  ~CQV_PaletteBuilder();
  CQV_PaletteBuilder(const CQV_PaletteBuilder&) = delete;
  CQV_PaletteBuilder& operator=(const CQV_PaletteBuilder&) = delete;

  // Counts the B, G, R bytes of every pixel of a 24- or 32-bit source and fills the palette;
  // false when memory is short.
  bool BuildFromHistogram(const CQV_DIBSource* source);
  // Palette index of every bin the source used; unused bins map to 0.
  void BuildIndexTable(uint8_t table[4096]) const;
  void Release();

  uint32_t* m_pPalette;  // 256 colour words
  uint32_t* m_pBins;     // 4096
  uint32_t* m_pCounts;   // 4096
  int32_t m_Used;

 private:
  void Sort(int32_t lo, int32_t hi);
  int32_t Partition(int32_t lo, int32_t hi);
};
