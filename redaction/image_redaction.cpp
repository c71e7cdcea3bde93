// Repainting an image under an area: the pixels the area's outline touches take the fill colour
// and become transparent in the image's mask, and the image is stored back in its own coding
// (JPEG stays JPEG, anything else goes lossless). An image also drawn elsewhere gets a copy of
// its own first when the redaction protects shared images.
#include "core/graphics/device/bitmap_device.h"
#include "core/graphics/device/render_device_driver.h"
#include "core/graphics/dib.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/image/dib_source.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "redaction/redaction.h"
#include "redaction/redaction_area.h"

namespace {

constexpr int32_t kRedactedJpegQuality = 75;

// The image's last filter, which is the coding of the stored samples.
bool IsJpegCoded(const RIRE_Dictionary* dict) {
  if (!dict) return false;
  if (const RIRE_Array* filters = dict->GetArray("Filter"))
    return filters->GetCount() > 0 && filters->GetString(filters->GetCount() - 1) == "DCTDecode";
  return dict->GetString("Filter") == "DCTDecode";
}

// An 8-bit coverage map of the outline over a bitmap of that size: a pixel the outline touches
// at all is non-zero, so partly covered edge pixels are cleared too. imageToFrame maps the
// image's unit square into the area frame.
CQV_DIBitmap* CoverageOf(const CRedactionArea& area, const CQV_Matrix& imageToFrame, int32_t width,
                         int32_t height) {
  CQV_Matrix pixelsToFrame(1.0f / static_cast<float>(width), 0, 0, -1.0f / static_cast<float>(height), 0, 1);
  pixelsToFrame.Concat(imageToFrame);
  if (pixelsToFrame.a * pixelsToFrame.d - pixelsToFrame.b * pixelsToFrame.c == 0) return nullptr;
  CQV_Matrix toPixels;
  toPixels.SetInverse(pixelsToFrame);
  CQV_PathData rectangle;
  const CQV_PathData* outline = &area.m_Outline;
  if (outline->GetPointCount() == 0) {
    if (!rectangle.AppendRect(area.m_Rect.left, area.m_Rect.bottom, area.m_Rect.right, area.m_Rect.top))
      return nullptr;
    outline = &rectangle;
  }
  CQV_DIBitmap* coverage = new CQV_DIBitmap;
  if (!coverage || !coverage->Create(width, height, kDib8bppMask)) {
    delete coverage;
    return nullptr;
  }
  CQV_QvgeDevice device;
  if (!device.AttachBitmap(coverage, 0, false, nullptr, false) ||
      !device.DrawPath(outline, &toPixels, nullptr, 0xFF000000, 0, kFillRuleWinding, 0, nullptr, 0)) {
    delete coverage;
    return nullptr;
  }
  return coverage;
}

// Pixels under the coverage take the colour (0xAARRGGBB, bytes B G R A in memory). Counts them.
int32_t PaintCovered(CQV_DIBitmap* bitmap, const CQV_DIBitmap* coverage, uint32_t argb) {
  const int32_t bytes = bitmap->m_bpp / 8;
  int32_t painted = 0;
  for (int32_t y = 0; y < bitmap->m_Height; ++y) {
    const uint8_t* cover = coverage->GetScanline(y);
    uint8_t* row = const_cast<uint8_t*>(bitmap->GetScanline(y));
    for (int32_t x = 0; x < bitmap->m_Width; ++x) {
      if (!cover[x]) continue;
      uint8_t* pixel = row + x * bytes;
      if (bytes == 1) {
        pixel[0] = static_cast<uint8_t>(argb >> 24);
      } else {
        pixel[0] = static_cast<uint8_t>(argb);
        pixel[1] = static_cast<uint8_t>(argb >> 8);
        pixel[2] = static_cast<uint8_t>(argb >> 16);
        if (bytes == 4) pixel[3] = static_cast<uint8_t>(argb >> 24);
      }
      ++painted;
    }
  }
  return painted;
}

// The bitmap made of the source in a format the area can be painted on and stored from.
CQV_DIBitmap* PaintableCopy(const CQV_DIBSource* source, uint32_t format) {
  if (!source) return nullptr;
  CQV_DIBitmap* copy = source->CloneConvert(format, nullptr, nullptr);
  if (copy && (copy->m_Width != source->m_Width || copy->m_Height != source->m_Height)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

struct ImageWork {
  RIRE_DIBSource* m_pSource = nullptr;
  RIRE_DIBSource* m_pMaskSource = nullptr;
  CQV_DIBitmap* m_pBitmap = nullptr;
  CQV_DIBitmap* m_pMask = nullptr;
  CQV_DIBitmap* m_pCoverage = nullptr;
  ~ImageWork() {
    delete m_pCoverage;
    delete m_pMask;
    delete m_pBitmap;
    ReleaseSources();
  }
  // The sources hold on to the colour space of the image's old dictionary, which new content
  // replaces.
  void ReleaseSources() {
    delete m_pMaskSource;
    delete m_pSource;
    m_pMaskSource = nullptr;
    m_pSource = nullptr;
  }
};

}  // namespace

int32_t RedactImageObject(CRedaction* redaction, RIRE_ContentOwner* holder, CQV_ListPosition pos,
                          RIRE_ImageObject* object, const CQV_Matrix& toFrame, const CRedactionArea& area,
                          int32_t shared) {
  RIRE_Image* image = object->GetImage();
  RIRE_Stream* stream = image ? image->GetStream() : nullptr;
  if (!stream) return kRedactionImageUnreadable;
  RIRE_Dictionary* dict = stream->GetDict();
  // A stencil paints the fill colour of its graphics state, not samples of its own; it is not
  // repainted here, so it fails its area instead of surviving under the cover.
  if (image->IsMask()) return kRedactionImageUnreadable;
  ImageWork work;
  uint32_t matte = 0;
  work.m_pSource = image->CreateImageSource(&work.m_pMaskSource, &matte, 0, 0, 0);
  if (!work.m_pSource) return kRedactionImageUnreadable;
  const int32_t width = work.m_pSource->m_Width, height = work.m_pSource->m_Height;
  // A single pixel or a single line shows nothing the cover box does not already hide.
  if (width < 2 && height < 2) return kRedactionOk;
  CQV_Matrix imageToFrame = object->m_Matrix;
  imageToFrame.Concat(toFrame);
  work.m_pCoverage = CoverageOf(area, imageToFrame, width, height);
  if (!work.m_pCoverage) return kRedactionOutOfMemory;

  const uint32_t fill = redaction->GetFillColor() == 0xFFFFFFFF ? 0x00FFFFFF : redaction->GetFillColor();
  const uint32_t rgb = (fill & 0xFF) << 16 | (fill & 0xFF00) | (fill >> 16 & 0xFF);
  const bool alpha = work.m_pSource->HasAlpha();
  work.m_pBitmap = PaintableCopy(work.m_pSource, alpha ? kDibArgb : kDibRgb);
  if (!work.m_pBitmap) return kRedactionImageUnreadable;
  // With an alpha channel (a colour key) the covered pixels also become transparent.
  const int32_t painted = PaintCovered(work.m_pBitmap, work.m_pCoverage, alpha ? rgb : 0xFF000000 | rgb);
  if (!painted) return kRedactionOk;
  if (work.m_pMaskSource) {
    work.m_pMask = PaintableCopy(work.m_pMaskSource, kDib8bppMask);
    if (!work.m_pMask) return kRedactionImageUnreadable;
    CQV_DIBitmap* maskCoverage =
        CoverageOf(area, imageToFrame, work.m_pMask->m_Width, work.m_pMask->m_Height);
    if (!maskCoverage) return kRedactionOutOfMemory;
    PaintCovered(work.m_pMask, maskCoverage, 0);
    delete maskCoverage;
  }

  const bool jpeg = IsJpegCoded(dict) && !work.m_pMask && !alpha;
  work.ReleaseSources();
  const RIRE_ImageEncodeParams params = {nullptr, kRedactedJpegQuality};
  const int32_t compression = jpeg ? kImageCompressLossy : kImageCompressLossless;
  if (!shared) {
    if (!image->SetBitmap(work.m_pBitmap, compression, nullptr, nullptr, work.m_pMask, &params, nullptr, 0))
      return kRedactionImageEncodeFailed;
    object->ComputeBounds();
    return kRedactionOk;
  }
  // Drawn elsewhere too: this drawing gets an image of its own (a direct stream, which the
  // content writer makes a resource of the holder), the others keep the image as it was.
  RIRE_Image* copy = new RIRE_Image(redaction->GetDocument());
  if (!copy) return kRedactionOutOfMemory;
  if (!copy->SetBitmap(work.m_pBitmap, compression, nullptr, nullptr, work.m_pMask, &params, nullptr, 0)) {
    RIRE_Image::ReleaseOwnedImage(copy);
    return kRedactionImageEncodeFailed;
  }
  RIRE_ImageObject* replacement = static_cast<RIRE_ImageObject*>(object->Clone());
  if (!replacement) {
    RIRE_Image::ReleaseOwnedImage(copy);
    return kRedactionOutOfMemory;
  }
  replacement->m_ContentMark = object->m_ContentMark;
  replacement->SetImage(copy, 1);
  replacement->ComputeBounds();
  if (!holder->InsertObject(pos, replacement)) {
    delete replacement;
    return kRedactionOutOfMemory;
  }
  holder->RemoveObject(pos);
  return kRedactionOk;
}
