// Repainting an image under an area: the pixels the area's outline touches take the fill colour
// and become transparent in the image's mask, and the image is stored back in its own coding
// (JPEG stays JPEG, anything else goes lossless). An image also drawn elsewhere gets a copy of
// its own first when the redaction protects shared images.
#include "core/graphics/device/bitmap_device.h"
#include "core/graphics/device/render_device_driver.h"
#include "core/graphics/dib.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/image/dib_source.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/runtime/memory_manager.h"
#include "redaction/redaction.h"
#include "redaction/redaction_area.h"

namespace {

constexpr int32_t kRedactedJpegQuality = 75;

// The coding the repainted samples are stored with, as the image writer's compression flags
// read it: 0 raw (the writer Flate-codes the stream when it saves), 1 lossy (JPEG), 2
// lossless (JBIG2 generic coding for 1 bit), 4 an 8-bit soft mask as JPEG, 8 raw. The image's
// first known filter decides; 1-bit images and stencils always go raw, tiny stencils too.
int32_t CompressionCode(const RIRE_Dictionary* dict, const CQV_DIBitmap* bitmap, int32_t width,
                        int32_t height) {
  int32_t code = 1;
  auto classify = [&code](const CQV_ByteString& name) {
    if (name == "JBIG2Decode") {
      code = 2;
    } else if (name == "JPXDecode" || name == "FlateDecode") {
      code = 0;
    } else {
      return name == "DCTDecode";
    }
    return true;
  };
  if (const RIRE_Array* filters = dict ? dict->GetArray("Filter") : nullptr) {
    for (int32_t i = 0; i < filters->GetCount(); ++i)
      if (classify(filters->GetString(i))) break;
  } else if (!dict || !dict->HasKey("Filter")) {
    classify("FlateDecode");
  } else {
    classify(dict->GetString("Filter"));
  }
  if (bitmap->m_bpp == 1) code = 0;
  if (bitmap->IsMask()) code = width < 10 && height < 10 ? 8 : 4;
  return code;
}

// The number of the object the entry refers to; 0 when it is no reference.
uint32_t ReferencedNumber(const RIRE_Dictionary* dict, const char* key) {
  const RIRE_Object* item = dict ? dict->GetItem(key) : nullptr;
  return item && item->GetType() == kPDFObjReference
             ? static_cast<const RIRE_Reference*>(item)->GetTargetNumber()
             : 0;
}

bool NamesDeviceGray(const RIRE_Dictionary* dict) {
  const RIRE_Object* space = dict ? dict->GetResolvedItem("ColorSpace") : nullptr;
  return space && space->GetType() == kPDFObjName &&
         (space->GetString() == "DeviceGray" || space->GetString() == "G");
}

// The image writer names every palette through an Indexed space; a DeviceGray image whose
// samples are still plain grey levels keeps its own space, and the ramp it was given goes.
void KeepGreySpace(CRedaction* redaction, RIRE_Image* image, const CQV_DIBitmap* bitmap) {
  if (bitmap->IsMask() || (bitmap->m_bpp != 1 && bitmap->m_bpp != 8)) return;
  const int32_t count = bitmap->GetPaletteSize();
  for (int32_t i = 0; i < count; ++i)
    if ((bitmap->GetPaletteEntry(i) | 0xFF000000u) !=
        (0xFF000000u | uint32_t(i) * (count == 2 ? 0xFFFFFFu : 0x010101u)))
      return;
  RIRE_Dictionary* dict = image->GetStream() ? image->GetStream()->GetDict() : nullptr;
  if (!dict || dict->HasKey("Mask")) return;
  RIRE_Object* space = dict->GetResolvedItem("ColorSpace");
  if (space && space->GetType() == kPDFObjArray) {
    RIRE_Array* indexed = static_cast<RIRE_Array*>(space);
    const RIRE_Object* lookup = indexed->GetResolvedItem(3);
    const uint32_t lookupNumber = lookup ? lookup->GetObjNum() : 0;
    const uint32_t arrayNumber = indexed->GetObjNum();
    dict->SetName("ColorSpace", "DeviceGray");
    // Another image may name the same space or palette.
    redaction->ForgetWhenUnused(arrayNumber);
    redaction->ForgetWhenUnused(lookupNumber);
    return;
  }
  dict->SetName("ColorSpace", "DeviceGray");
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

// Pixels under the coverage take the colour (0xAARRGGBB, bytes B G R A in memory); an 8-bit
// bitmap takes its low byte, or for a mask its alpha. Counts them.
int32_t PaintCovered(CQV_DIBitmap* bitmap, const CQV_DIBitmap* coverage, uint32_t argb) {
  const int32_t bytes = bitmap->m_bpp / 8;
  int32_t painted = 0;
  for (int32_t y = 0; y < bitmap->m_Height; ++y) {
    const uint8_t* cover = coverage->GetScanline(y);
    uint8_t* row = bitmap->GetWritableScanline(y);
    for (int32_t x = 0; x < bitmap->m_Width; ++x) {
      if (!cover[x]) continue;
      if (bitmap->m_bpp == 1) {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        if (argb & 1)
          row[x / 8] |= bit;
        else
          row[x / 8] &= static_cast<uint8_t>(~bit);
        ++painted;
        continue;
      }
      uint8_t* pixel = row + x * bytes;
      if (bytes == 1) {
        pixel[0] = static_cast<uint8_t>(bitmap->IsMask() ? argb >> 24 : argb);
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
  // 1-bit rows and palettes are kept as they are: no conversion writes them.
  CQV_DIBitmap* copy =
      format == source->GetFormat() ? source->Clone(nullptr) : source->CloneConvert(format, nullptr, nullptr);
  if (copy && (copy->m_Width != source->m_Width || copy->m_Height != source->m_Height)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

// A 1-bit mask of the source's rows, set where the source is opaque: a stencil's bits as they
// are, a 1-bit soft mask's where its palette entry is light.
CQV_DIBitmap* OneBitMaskOf(const CQV_DIBSource* source) {
  CQV_DIBitmap* mask = new CQV_DIBitmap;
  if (!mask || !mask->Create(source->m_Width, source->m_Height, kDib1bppMask)) {
    delete mask;
    return nullptr;
  }
  const bool stencil = source->IsMask();
  for (int32_t y = 0; y < source->m_Height; ++y) {
    const uint8_t* row = source->GetScanline(y);
    uint8_t* out = mask->GetWritableScanline(y);
    if (!row) {
      delete mask;
      return nullptr;
    }
    for (int32_t x = 0; x < source->m_Width; ++x) {
      const int32_t bit = row[x / 8] >> (7 - x % 8) & 1;
      const bool set = stencil ? bit != 0 : (source->GetPaletteEntry(bit) & 0xFF) >= 0x80;
      if (set) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return mask;
}

// (30 red + 59 green + 11 blue) / 100 of a 0x00BBGGRR colour.
int32_t LumaOf(uint32_t color) {
  return (30 * static_cast<int32_t>(color & 0xFF) + 59 * static_cast<int32_t>(color >> 8 & 0xFF) +
          11 * static_cast<int32_t>(color >> 16 & 0xFF)) /
         100;
}

struct ImageWork {
  RIRE_DIBSource* m_pSource = nullptr;
  RIRE_DIBSource* m_pMaskSource = nullptr;
  CQV_DIBitmap* m_pBitmap = nullptr;
  CQV_DIBitmap* m_pMask = nullptr;
  CQV_DIBitmap* m_pCoverage = nullptr;
  int32_t* m_pColorKeys = nullptr;
  int32_t m_ColorKeyCount = 0;
  ~ImageWork() {
    CoreMemFree(m_pColorKeys);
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
  const RIRE_DIBSource* source = work.m_pSource;
  const bool alpha = source->HasAlpha();
  // Each kind is painted in its own depth and colours, so it is stored as it was drawn: a
  // stencil stays a stencil, 1-bit and grey images keep their depth, palettes their indices.
  uint32_t paint = 0xFF000000 | rgb;
  if (image->IsMask() || source->IsImageMask()) {
    // A stencil paints its graphics state's colour where its bits are set: under the area it
    // paints nothing, and the cover box shows there.
    work.m_pBitmap = OneBitMaskOf(source);
    paint = 0;
  } else if (source->HasColorKey() && source->GetBitsPerComponent() == 8 &&
             source->MakeIndexedCopy(&work.m_pBitmap) && work.m_pBitmap) {
    // The colour key stays the image's Mask array over the palette's indices.
    if (!source->ColorKeyRanges(&work.m_pColorKeys, &work.m_ColorKeyCount)) return kRedactionOutOfMemory;
    paint = static_cast<uint32_t>(
        work.m_pBitmap->FindNearestPaletteIndex(fill == 0x00FFFFFF ? 0xFFFFFFFF : 0xFF000000));
  } else if (source->m_bpp == 1 && !alpha) {
    work.m_pBitmap = PaintableCopy(source, source->GetFormat());
    // Black or white, whichever lies nearer the fill colour.
    if (work.m_pBitmap)
      paint = static_cast<uint32_t>(
          work.m_pBitmap->FindNearestPaletteIndex(LumaOf(fill) > 127 ? 0xFFFFFFFF : 0xFF000000));
  } else if (source->m_bpp == 8 && !alpha) {
    work.m_pBitmap = PaintableCopy(source, source->GetFormat());
    if (work.m_pBitmap)
      paint = source->m_pPalette
                  ? static_cast<uint32_t>(work.m_pBitmap->FindNearestPaletteIndex(0xFF000000 | rgb))
                  : static_cast<uint32_t>(LumaOf(fill));
  } else {
    work.m_pBitmap = PaintableCopy(source, alpha ? kDibArgb : kDibRgb);
    // With an alpha channel (a colour key) the covered pixels also become transparent.
    if (alpha) paint = rgb;
  }
  if (!work.m_pBitmap) return kRedactionImageUnreadable;
  const int32_t painted = PaintCovered(work.m_pBitmap, work.m_pCoverage, paint);
  if (!painted) return kRedactionOk;
  if (work.m_pMaskSource) {
    work.m_pMask = work.m_pMaskSource->m_bpp == 1 ? OneBitMaskOf(work.m_pMaskSource)
                                                  : PaintableCopy(work.m_pMaskSource, kDib8bppMask);
    if (!work.m_pMask) return kRedactionImageUnreadable;
    CQV_DIBitmap* maskCoverage =
        CoverageOf(area, imageToFrame, work.m_pMask->m_Width, work.m_pMask->m_Height);
    if (!maskCoverage) return kRedactionOutOfMemory;
    PaintCovered(work.m_pMask, maskCoverage, 0);
    delete maskCoverage;
  }

  const int32_t compression = CompressionCode(dict, work.m_pBitmap, width, height);
  const bool grey = NamesDeviceGray(dict);
  work.ReleaseSources();
  const RIRE_ImageEncodeParams params = {nullptr, kRedactedJpegQuality};
  if (!shared) {
    // The image's dictionary is written anew, with a new mask where it has one; the old mask
    // object would stay in the file with the pixels the area hid.
    const uint32_t oldMasks[2] = {ReferencedNumber(dict, "SMask"), ReferencedNumber(dict, "Mask")};
    if (!image->SetBitmap(work.m_pBitmap, compression, nullptr, nullptr, work.m_pMask, &params,
                          work.m_pColorKeys, work.m_ColorKeyCount))
      return kRedactionImageEncodeFailed;
    for (uint32_t number : oldMasks) redaction->ForgetWhenUnused(number);
    if (grey) KeepGreySpace(redaction, image, work.m_pBitmap);
    object->ComputeBounds();
    return kRedactionOk;
  }
  // Drawn elsewhere too: this drawing gets an image of its own (a direct stream, which the
  // content writer makes a resource of the holder), the others keep the image as it was.
  RIRE_Image* copy = new RIRE_Image(redaction->GetDocument());
  if (!copy) return kRedactionOutOfMemory;
  if (!copy->SetBitmap(work.m_pBitmap, compression, nullptr, nullptr, work.m_pMask, &params,
                       work.m_pColorKeys, work.m_ColorKeyCount)) {
    RIRE_Image::ReleaseOwnedImage(copy);
    return kRedactionImageEncodeFailed;
  }
  if (grey) KeepGreySpace(redaction, copy, work.m_pBitmap);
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
