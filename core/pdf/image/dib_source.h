// An image XObject (or an inline image's stream) read as a bitmap source: the image dictionary,
// colour space, decode ranges and colour key are read at load, the last filter picks a row
// decoder (Flate, RunLength, ASCIIHex, fax, DCT) or a whole-image decode into a cached bitmap
// (JPEG 2000, JBIG2), the soft or stencil mask is loaded beside it, and rows come out as 1-bit,
// 8-bit palettized, 24-bit BGR or (colour-keyed) 32-bit BGRA.
#pragma once

#include <cstdint>

#include "core/graphics/dib.h"
#include "core/runtime/byte_string.h"

class ICodec_ScanlineDecoder;
class RIRE_ColorSpace;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_FilebasedStreamFilter;
class RIRE_Object;
class RIRE_Stream;
class RIRE_StreamLoader;
struct CCodec_Jbig2Context;
struct CCodec_JpxContext;

// Results of LoadFromStream and ContinueLoad.
constexpr int32_t kImageLoadFailed = 0;
constexpr int32_t kImageLoadDone = 1;
constexpr int32_t kImageLoadMore = 2;

// Widths and heights outside 1 .. this are refused.
constexpr int32_t kMaxImageSide = 0x1FFFF;

// Decode mode.
constexpr int32_t kImageDecodeNone = 0;
constexpr int32_t kImageDecodeWhole = 1;
constexpr int32_t kImageDecodeRows = 2;

struct RIRE_DIBComponent {
  float m_DecodeMin;
  float m_DecodeStep;
  int32_t m_ColorKeyMin;
  int32_t m_ColorKeyMax;
};

class RIRE_DIBSource : public CQV_DIBSource {
 public:
  RIRE_DIBSource();
  ~RIRE_DIBSource() override;

  int32_t LoadFromStream(RIRE_Document* document, const RIRE_Stream* stream, int32_t loadMask,
                         RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources,
                         int32_t simpleConversion = 0, int32_t groupFamily = 0, int32_t groupMask = 0);
  // Loads without pause; a given mask out-parameter receives the loaded mask (the caller's).
  bool StartLoadFromStream(RIRE_Document* document, const RIRE_Stream* stream, RIRE_DIBSource** mask,
                           uint32_t* matteColor, RIRE_Dictionary* formResources,
                           RIRE_Dictionary* pageResources, int32_t simpleConversion = 0,
                           int32_t groupFamily = 0, int32_t groupMask = 0);
  int32_t ContinueLoad(IQV_PauseMonitor* pause);

  // Masks (the soft or stencil mask loaded beside the image).
  int32_t LoadImageMask();
  RIRE_DIBSource* LoadImageMaskSource(uint32_t* matteColor);
  RIRE_DIBSource* TakeMask();
  bool SetupOutputFormat();

  // Rows. ReadRow's row stays valid until the next call; the caller keeps row in 0 .. height - 1.
  uint8_t* PixelBuffer() const;
  const uint8_t* ReadRow(int32_t row) const;
  int32_t AdvanceToRow(int32_t row, IQV_PauseMonitor* pause) const;
  void ReadScaledRow(int32_t row, uint8_t* destination, int32_t destBpp, int32_t destWidth, int32_t flip,
                     int32_t clipLeft, int32_t clipWidth) const;
  void RequestScaledSize(int32_t width, int32_t height);
  // A new array (CoreMemFree) of minimum and maximum per component, when there is a colour key.
  bool ColorKeyRanges(int32_t** ranges, int32_t* count) const;
  // A new 8-bit palettized copy of the whole image, for colour-keyed 8-bit images with a palette.
  bool MakeIndexedCopy(CQV_DIBitmap** bitmap) const;
  static uint32_t ReadSample(const uint8_t* data, uint64_t bitPosition, int32_t bits);
  void TranslateRowToRgb(uint8_t* destination, const uint8_t* source) const;

  // The bitmap-source slots.
  uint8_t* GetBuffer() const override { return PixelBuffer(); }
  const uint8_t* GetScanline(int32_t line) const override { return ReadRow(line); }
  int32_t SkipToScanline(int32_t line, IQV_PauseMonitor* pause) const override {
    return AdvanceToRow(line, pause);
  }
  void DownSampleScanline(int32_t line, uint8_t* dest, int32_t destBpp, int32_t destWidth, int32_t flipX,
                          int32_t clipLeft, int32_t clipWidth) const override {
    ReadScaledRow(line, dest, destBpp, destWidth, flipX, clipLeft, clipWidth);
  }
  void SetDownSampleSize(int32_t width, int32_t height) const override {
    const_cast<RIRE_DIBSource*>(this)->RequestScaledSize(width, height);
  }

  uint32_t GetMatteColor() const { return m_MatteColor; }
  RIRE_DIBSource* GetMask() const { return m_pMask; }
  RIRE_ColorSpace* GetColorSpace() const { return m_pColorSpace; }
  int32_t GetBitsPerComponent() const { return m_bpc; }
  int32_t GetComponentCount() const { return m_nComponents; }
  int32_t GetDecodeMode() const { return m_DecodeMode; }
  bool IsImageMask() const { return m_bImageMask != 0; }
  bool HasColorKey() const { return m_bColorKey != 0; }
  bool IsDefaultDecode() const { return m_bDefaultDecode != 0; }

  // Set before loading by the caller that wants reduced decoding or a single JPEG component.
  int32_t m_ScaledWidth;
  int32_t m_ScaledHeight;
  int32_t m_bJpegScale;
  int32_t m_bJpxScale;
  int32_t m_bSingleComponent;

 private:
  int32_t Load(RIRE_Document* document, const RIRE_Stream* stream, int32_t loadMask,
               RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources, int32_t simpleConversion,
               int32_t groupFamily, int32_t groupMask, bool atOnce);
  bool LoadColorInfo(RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources);
  bool BuildComponents();
  int32_t CreateDecoder();
  bool CreateDctDecoder(const uint8_t* data, uint32_t size);
  int32_t StartJpx();
  int32_t ContinueJpx(IQV_PauseMonitor* pause);
  int32_t StartJbig2(IQV_PauseMonitor* pause);
  int32_t ContinueJbig2(IQV_PauseMonitor* pause);
  int32_t ContinueMask(IQV_PauseMonitor* pause);
  void BuildImagePalette();
  uint32_t MatteColorOf(const RIRE_Stream* softMask) const;
  void ReleaseColorSpaceRef();
  void DestroyCachedBitmap();
  void EndSimpleConversion();
  // The source row in the image's own samples, or null when it is missing.
  const uint8_t* SourceRow(int32_t row, bool clampCached) const;
  uint32_t SourcePitch() const;
  void BuildIndexRow(uint8_t* destination, const uint8_t* source) const;
  uint32_t PaletteColor(uint32_t index) const;
  bool InKeyRange(int32_t component, uint32_t value) const;
  void ScaledPixelOver8(const uint8_t* pixel, int32_t column, uint8_t* bgr) const;

  uint32_t m_MatteColor;
  RIRE_DIBSource* m_pMask;
  CCodec_Jbig2Context* m_pJbig2Context;
  CCodec_JpxContext* m_pJpxContext;
  int32_t m_SavedBpc;
  RIRE_StreamLoader* m_pGlobalsLoader;
  int32_t m_bSimpleConversion;
  int32_t m_DecodeMode;
  const RIRE_Stream* m_pMaskStream;
  int32_t m_bLoadMask;
  RIRE_Document* m_pDocument;
  const RIRE_Stream* m_pStream;
  RIRE_Dictionary* m_pDict;
  RIRE_StreamLoader* m_pLoader;
  RIRE_FilebasedStreamFilter* m_pFileReader;
  RIRE_ColorSpace* m_pColorSpace;
  RIRE_Object* m_pColorSpaceKey;  // the object the page caches hold the space under
  uint32_t m_Family;
  int32_t m_bpc;
  int32_t m_nComponents;
  int32_t m_GroupFamily;
  int32_t m_bGroupMask;
  int32_t m_bDefaultDecode;
  int32_t m_bImageMask;
  int32_t m_bColorKey;
  RIRE_DIBComponent* m_pComponents;
  int32_t m_bDecodeArrayNeeded;
  uint8_t* m_pLineBuf;
  uint8_t* m_pMaskedLine;
  uint32_t m_LinePitch;
  CQV_DIBitmap* m_pCachedBitmap;
  ICodec_ScanlineDecoder* m_pDecoder;
  int32_t m_ScaleFactor;
  int32_t m_bSimpleConversionOn;
  int32_t m_bMaskTried;
  int32_t m_bMaskPending;
  CQV_ByteString m_ImageEncoding;
  RIRE_Dictionary* m_pImageParams;
};
