// The image of an image XObject or inline image: its stream with the few attributes drawing
// needs before decoding, and the decoding state (the loaded source, its mask and matte colour).
// Images of indirect streams are shared per document through the page caches.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"

class CQV_DIBitmap;
class IQV_FileRead;
class IQV_FileWrite;
class RIRE_DIBSource;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_PageImageCache;
class RIRE_Stream;

// Compression flags of SetBitmap. Without lossy or lossless the samples are stored raw.
constexpr int32_t kImageCompressLossy = 1;     // JPEG for colour and grey, JBIG2 symbols for 1 bit
constexpr int32_t kImageCompressLossless = 2;  // JBIG2 generic coding for 1 bit, Flate deeper
constexpr int32_t kImageCompressMaskJpeg = 4;  // an 8-bit soft mask is stored as JPEG

struct RIRE_ImageEncodeParams {
  const uint32_t* m_pMatteColor;  // 0xAARRGGBB; null when there is none
  int32_t m_Quality;              // JPEG quality
};

class RIRE_Image : public CQV_Object {
 public:
  explicit RIRE_Image(RIRE_Document* document);
  ~RIRE_Image();
  RIRE_Image(const RIRE_Image&) = delete;
  RIRE_Image& operator=(const RIRE_Image&) = delete;

  // Always true. An inline image keeps its own copy of the stream's dictionary.
  bool LoadStream(RIRE_Stream* stream, int32_t inlineImage);

  // True when ResumeImageSource must follow; the loaded source (null on failure), its mask and
  // matte colour are then in the first fields.
  bool BeginImageSource(RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources,
                        int32_t simpleConversion, int32_t groupFamily, int32_t groupMask);
  // True while more work is needed.
  bool ResumeImageSource(IQV_PauseMonitor* pause);
  // A new source loaded at once (the caller's), with its mask handed over; null on failure.
  RIRE_DIBSource* CreateImageSource(RIRE_DIBSource** mask, uint32_t* matteColor, int32_t simpleConversion,
                                    int32_t groupFamily, int32_t groupMask);

  // Another holder's copy: the document's shared image for an indirect stream, else a new image
  // over a deep copy of the stream. Null when the image has no stream.
  RIRE_Image* Clone() const;
  // Destroys an image that no one else can hold (inline, or over a direct stream it made);
  // leaves any other image alone.
  static void ReleaseOwnedImage(RIRE_Image* image);
  // After the image's content changed: the page's cached rendering of the stream becomes (a copy
  // of) the bitmap.
  void RefreshRenderCache(RIRE_PageImageCache* pageCache, const CQV_DIBitmap* bitmap);

  // New content from JPEG bytes, kept as they are under DCTDecode (image_content.cpp). The
  // dictionary is null, and the image unchanged, when the bytes are no readable JPEG.
  RIRE_Dictionary* BuildJpegDict(const uint8_t* data, uint32_t size);
  bool SetJpegData(const uint8_t* data, uint32_t size);
  // New content from a bitmap of 1, 8, 24 or 32 bits (image_content.cpp); 1 on success, 0 with
  // the image unchanged. writer and reader go together: the samples are written through the
  // one and the stream reads them back through the other. mask: a 0x101 or 0x108 bitmap made
  // the soft mask when the bitmap has no alpha of its own. colorKeys: the Mask entry of 8-bit
  // palette images.
  int32_t SetBitmap(const CQV_DIBitmap* bitmap, int32_t compression, IQV_FileWrite* writer,
                    IQV_FileRead* reader, const CQV_DIBitmap* mask, const RIRE_ImageEncodeParams* params,
                    const int32_t* colorKeys, int32_t colorKeyCount);

  RIRE_Stream* GetStream() const { return m_pStream; }
  RIRE_Document* GetDocument() const { return m_pDocument; }
  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  bool IsMask() const { return m_bMask != 0; }
  bool IsInline() const { return m_bInline != 0; }
  int32_t GetInterpolate() const { return m_Interpolate; }
  RIRE_Dictionary* GetOptionalContent() const { return m_pOptionalContent; }

  RIRE_DIBSource* m_pLoadedSource;
  RIRE_DIBSource* m_pMaskSource;  // owned
  uint32_t m_MatteColor;

 private:
  void FinishImageSource();
  // The image's stream, made empty and direct (and then its own) when it has none.
  RIRE_Stream* EnsureOwnStream();

  RIRE_Stream* m_pStream;
  int32_t m_bOwnsStream;
  int32_t m_bInline;
  RIRE_Dictionary* m_pInlineDict;
  int32_t m_Height;
  int32_t m_Width;
  int32_t m_bMask;
  int32_t m_Interpolate;
  RIRE_Document* m_pDocument;
  RIRE_Dictionary* m_pOptionalContent;
  CQV_Lock m_Lock;
};
