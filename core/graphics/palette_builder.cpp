/*
 * Reduces an image to 256 colours by counting pixels per bin, sorting the used bins by count and
 * giving the most frequent ones a palette entry. The bin and count arrays run in parallel, so an
 * entry moved in one must move in the other. Once the palette is filled, the counts are
 * overwritten with palette indices, which the index table then reads; that table is therefore
 * meaningful only after a successful build.
 */
#include "core/graphics/palette_builder.h"

#include "core/graphics/dib.h"
#include "core/runtime/memory_manager.h"

CQV_PaletteBuilder::CQV_PaletteBuilder()
    : m_pPalette(nullptr), m_pBins(nullptr), m_pCounts(nullptr), m_Used(0) {}

CQV_PaletteBuilder::~CQV_PaletteBuilder() {
  Release();
}

void CQV_PaletteBuilder::Release() {
  CoreMemFree(m_pPalette);
  CoreMemFree(m_pBins);
  CoreMemFree(m_pCounts);
  m_pPalette = nullptr;
  m_pBins = nullptr;
  m_pCounts = nullptr;
  m_Used = 0;
}

// Partitions in ascending order around the first element: its saved slot is a hole filled from
// either end in turn, and the pivot drops into it where the two scans meet.
int32_t CQV_PaletteBuilder::Partition(int32_t lo, int32_t hi) {
  const uint32_t pivotCount = m_pCounts[lo];
  const uint32_t pivotBin = m_pBins[lo];
  int32_t i = lo;
  int32_t j = hi;
  while (i < j) {
    while (i < j && m_pCounts[j] >= pivotCount) --j;
    if (i < j) {
      m_pCounts[i] = m_pCounts[j];
      m_pBins[i] = m_pBins[j];
      ++i;
    }
    while (i < j && m_pCounts[i] <= pivotCount) ++i;
    if (i < j) {
      m_pCounts[j] = m_pCounts[i];
      m_pBins[j] = m_pBins[i];
      --j;
    }
  }
  m_pCounts[i] = pivotCount;
  m_pBins[i] = pivotBin;
  return i;
}

void CQV_PaletteBuilder::Sort(int32_t lo, int32_t hi) {
  while (lo < hi) {
    const int32_t p = Partition(lo, hi);
    Sort(lo, p - 1);
    lo = p + 1;
  }
}

bool CQV_PaletteBuilder::BuildFromHistogram(const CQV_DIBSource* source) {
  Release();
  m_pPalette = static_cast<uint32_t*>(CoreMemAllocArray(256, sizeof(uint32_t), kCoreMemQuietFailure));
  m_pBins = static_cast<uint32_t*>(CoreMemAllocArray(4096, sizeof(uint32_t), kCoreMemQuietFailure));
  m_pCounts = static_cast<uint32_t*>(CoreMemAllocArray(4096, sizeof(uint32_t), kCoreMemQuietFailure));
  if (!m_pPalette || !m_pBins || !m_pCounts) {
    Release();
    return false;
  }
  CoreMemSet(m_pPalette, 0, 256 * sizeof(uint32_t));
  CoreMemSet(m_pBins, 0, 4096 * sizeof(uint32_t));
  CoreMemSet(m_pCounts, 0, 4096 * sizeof(uint32_t));
  const int32_t step = source->m_bpp / 8;
  if (step < 3) return false;
  for (int32_t y = 0; y < source->m_Height; ++y) {
    const uint8_t* row = source->GetScanline(y);
    if (!row) return false;
    for (int32_t x = 0; x < source->m_Width; ++x) {
      const uint8_t* pixel = row + int64_t(x) * step;
      // Red 0x12, green 0x34 and blue 0x56 count in bin 0x135, which stands for the colour
      // 0x103050.
      ++m_pCounts[PaletteBinOf(pixel[2], pixel[1], pixel[0])];
    }
  }
  for (uint32_t bin = 0; bin < 4096; ++bin) {
    if (m_pCounts[bin] == 0) continue;
    // Packs in place: m_Used never exceeds bin, so no count is overwritten before it is read.
    m_pCounts[m_Used] = m_pCounts[bin];
    m_pBins[m_Used] = bin;
    ++m_Used;
  }
  Sort(0, m_Used - 1);
  for (int32_t k = 0; k < 256; ++k) {
    int32_t p = m_Used - 1 - k;
    // With 100 used bins, k = 100..255 lands on positions 255 down to 100, past the used ones,
    // whose zero bins give black entries.
    if (p < 0) p += 256;
    m_pPalette[k] = 0xFF000000 | PaletteBinColor(m_pBins[p]);
    m_pCounts[p] = uint32_t(k);
  }
  // Bins left out of the palette take the nearest entry.
  for (int32_t p = 0; p < m_Used - 256; ++p) {
    const uint32_t color = PaletteBinColor(m_pBins[p]);
    int32_t best = 0;
    // Larger than any possible distance, at most 3 * 240 * 240 = 172800; the strict comparison
    // below lets the more frequent entry win a tie.
    int32_t bestDistance = 1000000;
    for (int32_t k = 0; k < 256; ++k) {
      const uint32_t entry = m_pPalette[k];
      const int32_t db = int32_t(entry & 0xFF) - int32_t(color & 0xFF);
      const int32_t dg = int32_t((entry >> 8) & 0xFF) - int32_t((color >> 8) & 0xFF);
      const int32_t dr = int32_t((entry >> 16) & 0xFF) - int32_t((color >> 16) & 0xFF);
      const int32_t distance = db * db + dg * dg + dr * dr;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = k;
      }
    }
    m_pCounts[p] = uint32_t(best);
  }
  return true;
}

void CQV_PaletteBuilder::BuildIndexTable(uint8_t table[4096]) const {
  CoreMemSet(table, 0, 4096);
  // Each occupied bin appears once among the first m_Used positions, so this table answers what
  // a search from the last position down would find.
  for (int32_t p = 0; p < m_Used; ++p) table[m_pBins[p]] = uint8_t(m_pCounts[p]);
}
