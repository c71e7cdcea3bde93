/*
 * Ties a PDF stream to the attributes drawing needs and drives its decoding. LoadStream reads the
 * attributes; BeginImageSource starts a decode that ResumeImageSource continues for as long as
 * either returns true, and a successful end runs FinishImageSource, which moves the mask and matte
 * colour into the image. CreateImageSource decodes apart from that state. Ownership turns on the
 * stream's object number: a stream numbered 0 goes with an image that is inline or flagged as its
 * owner, while a numbered one is left to the document.
 */
#include "core/pdf/image/image.h"

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/render_caches.h"
#include "core/pdf/image/dib_source.h"

RIRE_Image::RIRE_Image(RIRE_Document* document)
    : m_pLoadedSource(nullptr),
      m_pMaskSource(nullptr),
      m_MatteColor(0xFFFFFFFF),
      m_pStream(nullptr),
      m_bOwnsStream(0),
      m_bInline(0),
      m_pInlineDict(nullptr),
      m_Height(0),
      m_Width(0),
      m_bMask(0),
      m_Interpolate(0),
      m_pDocument(document),
      m_pOptionalContent(nullptr) {
  m_Lock.Init();
}

RIRE_Image::~RIRE_Image() {
  delete m_pLoadedSource;
  delete m_pMaskSource;
  if (m_pInlineDict) RIRE_Object::Release(m_pInlineDict);
  // A direct stream is its holder's; an indirect one the document's.
  if (m_pStream && (m_bInline || m_bOwnsStream) && m_pStream->GetObjNum() == 0)
    RIRE_Object::Release(m_pStream);
  m_Lock.Destroy();
}

bool RIRE_Image::LoadStream(RIRE_Stream* stream, int32_t inlineImage) {
  CQV_LockScope scope(&m_Lock);
  m_pStream = stream;
  // Tested before m_bInline takes its new value: the old flag tells whether the previous load left
  // a dictionary copy to release.
  if (m_bInline && m_pInlineDict) {
    RIRE_Object::Release(m_pInlineDict);
    m_pInlineDict = nullptr;
  }
  m_bInline = inlineImage;
  RIRE_Dictionary* dict = stream ? stream->GetDict() : nullptr;
  if (m_bInline && dict) {
    RIRE_Object* copy = dict->Clone(1);
    m_pInlineDict = copy ? copy->GetDict() : nullptr;
  }
  // Without a dictionary, the size and flags of an earlier load stay as they were.
  if (!dict) return true;
  m_pOptionalContent = dict->GetDict("OC");
  // With no ColorSpace the image counts as a mask whatever ImageMask says; with one, ImageMask
  // decides.
  m_bMask = !dict->HasKey("ColorSpace") || dict->GetInteger("ImageMask") != 0 ? 1 : 0;
  m_Interpolate = dict->GetInteger("Interpolate");
  m_Height = dict->GetInteger("Height");
  m_Width = dict->GetInteger("Width");
  return true;
}

RIRE_Image* RIRE_Image::Clone() const {
  if (!m_pStream) return nullptr;
  if (m_pStream->GetObjNum() != 0) {
    RIRE_PageCaches* caches = m_pDocument ? m_pDocument->GetPageCaches() : nullptr;
    return caches ? static_cast<RIRE_Image*>(caches->AcquireImage(m_pStream)) : nullptr;
  }
  RIRE_Object* copy = m_pStream->Clone();
  if (!copy) return nullptr;
  RIRE_Image* image = new RIRE_Image(m_pDocument);
  if (!image) {
    RIRE_Object::Release(copy);
    return nullptr;
  }
  image->LoadStream(static_cast<RIRE_Stream*>(copy), m_bInline);
  // The copy is the new image's alone, inline or not, so it goes with the image.
  image->m_bOwnsStream = 1;
  // LoadStream has just copied the cloned stream's dictionary; that copy gives way to one of this
  // image's own inline dictionary.
  if (m_bInline && m_pInlineDict) {
    RIRE_Object* dict = m_pInlineDict->Clone();
    if (image->m_pInlineDict) RIRE_Object::Release(image->m_pInlineDict);
    image->m_pInlineDict = dict ? dict->GetDict() : nullptr;
  }
  return image;
}

void RIRE_Image::ReleaseOwnedImage(RIRE_Image* image) {
  if (!image) return;
  // The number is read at this moment: if a stream the image made has since become an indirect
  // object, a non-inline image is kept.
  if (image->m_bInline || (image->m_bOwnsStream && image->m_pStream && image->m_pStream->GetObjNum() == 0))
    delete image;
}

void RIRE_Image::RefreshRenderCache(RIRE_PageImageCache* pageCache, const CQV_DIBitmap* bitmap) {
  if (!pageCache) return;
  // Keeps LoadStream from switching m_pStream while the cache entry is being reset.
  CQV_LockScope scope(&m_Lock);
  pageCache->ResetImage(m_pStream, const_cast<CQV_DIBitmap*>(bitmap));
}

RIRE_Stream* RIRE_Image::EnsureOwnStream() {
  if (m_pStream) return m_pStream;
  m_pStream = RIRE_Stream::Create(nullptr, 0, nullptr);
  // Set only for a stream made here; one passed to LoadStream keeps its holder.
  if (m_pStream) m_bOwnsStream = 1;
  return m_pStream;
}

void RIRE_Image::FinishImageSource() {
  if (!m_pLoadedSource) return;
  // The image deletes its mask separately from the source, so the mask of an earlier load must go
  // before the pointer is replaced.
  delete m_pMaskSource;
  m_pMaskSource = m_pLoadedSource->TakeMask();
  m_MatteColor = m_pLoadedSource->GetMatteColor();
}

bool RIRE_Image::BeginImageSource(RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources,
                                  int32_t simpleConversion, int32_t groupFamily, int32_t groupMask) {
  delete m_pLoadedSource;
  m_pLoadedSource = new RIRE_DIBSource;
  if (!m_pLoadedSource) return false;
  const int32_t result = m_pLoadedSource->LoadFromStream(
      m_pDocument, m_pStream, 1, formResources, pageResources, simpleConversion, groupFamily, groupMask);
  // The unfinished source stays in m_pLoadedSource for ResumeImageSource. False covers both
  // success and failure, which a null m_pLoadedSource tells apart.
  if (result == kImageLoadMore) return true;
  if (result == kImageLoadFailed) {
    delete m_pLoadedSource;
    m_pLoadedSource = nullptr;
    return false;
  }
  FinishImageSource();
  return false;
}

bool RIRE_Image::ResumeImageSource(IQV_PauseMonitor* pause) {
  // After a failed start there is nothing to resume, so a caller's loop simply ends.
  if (!m_pLoadedSource) return false;
  const int32_t result = m_pLoadedSource->ContinueLoad(pause);
  if (result == kImageLoadMore) return true;
  if (result == kImageLoadFailed) {
    delete m_pLoadedSource;
    m_pLoadedSource = nullptr;
    return false;
  }
  FinishImageSource();
  return false;
}

RIRE_DIBSource* RIRE_Image::CreateImageSource(RIRE_DIBSource** mask, uint32_t* matteColor,
                                              int32_t simpleConversion, int32_t groupFamily,
                                              int32_t groupMask) {
  RIRE_DIBSource* source = new RIRE_DIBSource;
  if (!source) return nullptr;
  if (!source->StartLoadFromStream(m_pDocument, m_pStream, mask, matteColor, nullptr, nullptr,
                                   simpleConversion, groupFamily, groupMask)) {
    delete source;
    return nullptr;
  }
  return source;
}
