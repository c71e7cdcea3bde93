// Device-independent bitmaps: CQV_DIBSource is any source of pixel rows in one of the engine's
// fixed layouts; CQV_DIBitmap holds all its rows in one buffer and can be written. Everything
// that only reads (conversion, stretching, compositing) takes a source; everything that writes
// takes a bitmap.
//
// A format code is (flags << 8) | bits per pixel, flags 1 mask, 2 alpha, 4 CMYK. RGB pixels are
// B, G, R (, A) in memory and colour words ARGB; CMYK pixels are C, M, Y, K in memory and colour
// words C << 24 | M << 16 | Y << 8 | K. Rows are stored top first, bits from the most
// significant down.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class CQV_ClipRegion;
class CQV_DIBitmap;
struct CCodec_IccTransform;

constexpr uint32_t kDibFlagMask = 1;
constexpr uint32_t kDibFlagAlpha = 2;
constexpr uint32_t kDibFlagCmyk = 4;

enum : uint32_t {
  kDib1bppRgb = 0x001,
  kDib8bppRgb = 0x008,
  kDibRgb = 0x018,
  kDibRgb32 = 0x020,
  kDib1bppMask = 0x101,
  kDib8bppMask = 0x108,
  kDib8bppRgba = 0x208,
  kDibRgba = 0x218,
  kDibArgb = 0x220,
  kDib1bppCmyk = 0x401,
  kDib8bppCmyk = 0x408,
  kDibCmyk = 0x420,
  kDib8bppCmyka = 0x608,
  kDibCmyka = 0x620,
};

// Channels of LoadChannel and FillChannel.
enum : int32_t {
  kDibChannelRed = 1,
  kDibChannelGreen = 2,
  kDibChannelBlue = 3,
  kDibChannelCyan = 4,
  kDibChannelMagenta = 5,
  kDibChannelYellow = 6,
  kDibChannelBlack = 7,
  kDibChannelAlpha = 8,
};

// The pitch a bitmap gets unless one is given: whole 32-bit words.
inline uint32_t DefaultDibPitch(int32_t bpp, int32_t width) {
  return uint32_t((uint64_t(uint32_t(bpp)) * uint32_t(width) + 31) / 32 * 4);
}

// Grey of R, G, B as every conversion without a colour transform computes it.
inline uint8_t RgbToGrey(uint32_t r, uint32_t g, uint32_t b) {
  return uint8_t((g * 59 + r * 30 + b * 11) / 100);
}

// The four bytes of a colour word from the top byte down.
inline void SplitArgb(uint32_t color, uint8_t* a, uint8_t* r, uint8_t* g, uint8_t* b) {
  *a = uint8_t(color >> 24);
  *r = uint8_t(color >> 16);
  *g = uint8_t(color >> 8);
  *b = uint8_t(color);
}

class CQV_DIBSource : public CQV_Object {
 public:
  CQV_DIBSource();
  virtual ~CQV_DIBSource();
  CQV_DIBSource(const CQV_DIBSource&) = delete;
  CQV_DIBSource& operator=(const CQV_DIBSource&) = delete;

  virtual uint8_t* GetBuffer() const { return nullptr; }
  virtual const uint8_t* GetScanline(int32_t line) const = 0;
  // Non-zero while the row is not ready yet (progressive sources).
  virtual int32_t SkipToScanline(int32_t /*line*/, IQV_PauseMonitor* /*pause*/) const { return 0; }
  // clipWidth pixels of destBpp for columns clipLeft.. of the row scaled to destWidth.
  virtual void DownSampleScanline(int32_t line, uint8_t* dest, int32_t destBpp, int32_t destWidth,
                                  int32_t flipX, int32_t clipLeft, int32_t clipWidth) const = 0;
  virtual void SetDownSampleSize(int32_t /*width*/, int32_t /*height*/) const {}
  virtual uint64_t GetUserData() const { return 0; }
  // Non-zero for a source that holds every row in memory.
  virtual int32_t HoldsAllRows() const { return 0; }

  uint32_t GetFormat() const { return m_FormatFlags << 8 | uint32_t(m_bpp); }
  bool IsMask() const { return m_FormatFlags & kDibFlagMask; }
  bool HasAlpha() const { return m_FormatFlags & kDibFlagAlpha; }
  bool IsCmyk() const { return m_FormatFlags & kDibFlagCmyk; }
  int32_t GetPaletteSize() const { return m_bpp == 1 ? 2 : m_bpp == 8 ? 256 : 0; }

  // Palette operations; a missing palette stands for the default one.
  void BuildPalette();
  uint32_t GetPaletteEntry(int32_t index) const;
  void SetPaletteEntry(int32_t index, uint32_t color);
  int32_t FindPaletteIndex(uint32_t color) const;
  int32_t FindNearestPaletteIndex(uint32_t color) const;
  // Copies min(count, palette size) colours in place; null colours drop the palette.
  void SetPalette(const uint32_t* colors, int32_t count);

  bool BuildAlphaMask();
  bool LoadAlphaMask(const CQV_DIBSource* mask, const CQV_Rect* clip);
  // The fourth byte of each 32-bit pixel as a new 8-bit mask; for 0x220 sources.
  CQV_DIBitmap* CloneAlphaMask(const CQV_Rect* clip) const;

  CQV_DIBitmap* Clone(const CQV_Rect* clip = nullptr) const;
  CQV_DIBitmap* CloneConvert(uint32_t format, const CQV_Rect* clip, CCodec_IccTransform* transform) const;

  // Narrows a copy of width x height from (srcLeft, srcTop) of a source to (destLeft, destTop)
  // of this bitmap so that it lies inside both and inside the clip's box.
  void GetOverlapRect(int32_t& destLeft, int32_t& destTop, int32_t& width, int32_t& height, int32_t srcWidth,
                      int32_t srcHeight, int32_t& srcLeft, int32_t& srcTop, const CQV_ClipRegion* clip) const;

  CQV_DIBitmap* m_pAlphaMask;  // 0x108, same size; for alpha formats other than 0x220
  int32_t m_Width;
  int32_t m_Height;
  int32_t m_bpp;
  uint32_t m_FormatFlags;
  uint32_t m_Pitch;
  uint32_t* m_pPalette;
  uint32_t m_bPaletteExternal;
  uint32_t m_bPaletteLocked;
};

class CQV_DIBitmap : public CQV_DIBSource {
 public:
  CQV_DIBitmap();
  ~CQV_DIBitmap() override;

  // Adopts a given buffer or palette (they stay the caller's); otherwise allocates a zeroed
  // buffer of pitch x height + 4 bytes. Pitch 0 takes the default.
  bool Create(int32_t width, int32_t height, uint32_t format, uint8_t* buffer = nullptr, int32_t pitch = 0,
              uint32_t* palette = nullptr, uint64_t userData = 0);
  bool Copy(const CQV_DIBSource* source);

  uint8_t* GetBuffer() const override { return m_pBuffer; }
  const uint8_t* GetScanline(int32_t line) const override {
    return m_pBuffer ? m_pBuffer + uint64_t(m_Pitch) * uint32_t(line) : nullptr;
  }
  uint8_t* GetWritableScanline(int32_t line) {
    return m_pBuffer ? m_pBuffer + uint64_t(m_Pitch) * uint32_t(line) : nullptr;
  }
  void DownSampleScanline(int32_t line, uint8_t* dest, int32_t destBpp, int32_t destWidth, int32_t flipX,
                          int32_t clipLeft, int32_t clipWidth) const override;
  uint64_t GetUserData() const override { return m_UserData; }
  int32_t HoldsAllRows() const override { return 1; }

  bool TransferBitmap(int32_t destLeft, int32_t destTop, int32_t width, int32_t height,
                      const CQV_DIBSource* source, int32_t srcLeft, int32_t srcTop,
                      CCodec_IccTransform* transform = nullptr);
  void SetPixel(int32_t x, int32_t y, uint32_t color);
  void Clear(uint32_t color);

  // In place; the bitmap is unchanged on failure.
  bool ConvertFormat(uint32_t format, CCodec_IccTransform* transform = nullptr);
  bool LoadChannel(int32_t destChannel, const CQV_DIBSource* source, int32_t sourceChannel);
  bool FillChannel(int32_t channel, int32_t value);

  uint8_t* m_pBuffer;
  uint32_t m_bBufferExternal;
  uint64_t m_UserData;

 private:
  void FreeOwnedBuffer();
};

// Writes width x height pixels of the source rectangle at (srcLeft, srcTop) into the buffer in
// the destination format. A palette-indexed destination gets a new 256-entry palette in
// *outPalette (core allocator, the caller's); other destinations get none.
bool ConvertBuffer(uint32_t destFormat, uint8_t* destBuffer, int32_t destPitch, int32_t width, int32_t height,
                   const CQV_DIBSource* source, int32_t srcLeft, int32_t srcTop, uint32_t** outPalette,
                   CCodec_IccTransform* transform);

// What a bitmap's pixels and palette take: pitch x height, plus 4 bytes a palette entry of a 1-
// or 8-bit colour bitmap; 0 for null or a bitmap without pixels. Caches count their bitmaps so.
uint32_t GetBitmapMemorySize(const CQV_DIBitmap* bitmap);
