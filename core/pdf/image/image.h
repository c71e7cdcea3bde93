// The image of an image XObject or inline image: its stream with the few attributes drawing
// needs before decoding, and the decoding state (the loaded source, its mask and matte colour).
// Images of indirect streams are shared per document through the page caches.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"

class RIRE_DIBSource;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Stream;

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
