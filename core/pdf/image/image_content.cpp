// New content for an image: JPEG bytes kept as they are, or a bitmap of the graphics engine
// stored raw or coded, with its soft mask. The image's stream takes the new dictionary and data
// in one step at the end, so a failure leaves the image as it was.
#include "core/pdf/image/image.h"

#include <initializer_list>

#include "core/codec/codec_interfaces.h"
#include "core/codec/codec_module_set.h"
#include "core/graphics/dib.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/image/image_encoders.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/stream.h"

namespace {

constexpr int32_t kDefaultJpegQuality = 75;

// A dictionary that is released on every path unless handed on.
class OwnedDict {
 public:
  OwnedDict() : m_pDict(RIRE_Dictionary::Create()) {}
  ~OwnedDict() { RIRE_Object::Release(m_pDict); }
  OwnedDict(const OwnedDict&) = delete;
  OwnedDict& operator=(const OwnedDict&) = delete;
  RIRE_Dictionary* Get() const { return m_pDict; }
  RIRE_Dictionary* Take() {
    RIRE_Dictionary* dict = m_pDict;
    m_pDict = nullptr;
    return dict;
  }

 private:
  RIRE_Dictionary* m_pDict;
};

// Encoded or laid-out samples in a buffer of the engine allocator.
struct SampleBuffer {
  SampleBuffer() = default;
  ~SampleBuffer() { CoreMemFree(m_pData); }
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;
  uint8_t* m_pData = nullptr;
  uint32_t m_Size = 0;
};

void StartImageDict(RIRE_Dictionary* dict, int32_t width, int32_t height) {
  dict->SetName("Type", "XObject");
  dict->SetName("Subtype", "Image");
  dict->SetInteger("Width", width);
  dict->SetInteger("Height", height);
}

// A component blended towards the matte colour by alpha: the premultiplied form whose
// un-multiplying (ISO 32000-1, 11.6.5.3) gives the colour back.
uint8_t OverMatte(uint8_t value, uint8_t alpha, uint8_t matte) {
  const float blended = float(matte) + (float(value) - float(matte)) * (float(alpha) / 255.0f);
  return uint8_t(blended < 0 ? 0 : blended > 255 ? 255 : blended);
}

// Bytes a row of the stored samples takes: the bitmap's own bits at 1 and 8 bits a pixel, red,
// green and blue at 24 and 32. Zero when it does not fit in 32 bits.
uint32_t StoredRowBytes(const CQV_DIBSource* bitmap) {
  const uint64_t width = uint64_t(uint32_t(bitmap->m_Width));
  const uint64_t bytes = bitmap->m_bpp == 1 ? (width + 7) / 8 : bitmap->m_bpp == 8 ? width : width * 3;
  return bytes > 0xFFFFFFFFu ? 0 : uint32_t(bytes);
}

void StoredRow(const CQV_DIBSource* bitmap, int32_t line, const uint32_t* matte, uint8_t* out) {
  const uint8_t* row = bitmap->GetScanline(line);
  if (bitmap->m_bpp == 1 || bitmap->m_bpp == 8) {
    CoreMemCopy(out, row, StoredRowBytes(bitmap));
    return;
  }
  const int32_t step = bitmap->m_bpp / 8;
  const uint8_t matteRed = matte ? uint8_t(*matte >> 16) : 0;
  const uint8_t matteGreen = matte ? uint8_t(*matte >> 8) : 0;
  const uint8_t matteBlue = matte ? uint8_t(*matte) : 0;
  for (int32_t x = 0; x < bitmap->m_Width; ++x, row += step, out += 3) {
    if (matte) {
      out[0] = OverMatte(row[2], row[3], matteRed);
      out[1] = OverMatte(row[1], row[3], matteGreen);
      out[2] = OverMatte(row[0], row[3], matteBlue);
    } else {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
    }
  }
}

// The stored samples, in one buffer or row by row through the writer.
bool LayOutSamples(const CQV_DIBSource* bitmap, const uint32_t* matte, IQV_FileWrite* writer,
                   SampleBuffer* out) {
  const uint32_t rowBytes = StoredRowBytes(bitmap);
  if (!rowBytes) return false;
  if (writer) {
    const bool direct = bitmap->m_bpp == 1 || bitmap->m_bpp == 8;
    uint8_t* row = direct ? nullptr : static_cast<uint8_t*>(CoreMemAlloc(rowBytes, kCoreMemQuietFailure));
    if (!direct && !row) return false;
    bool written = true;
    for (int32_t line = 0; written && line < bitmap->m_Height; ++line) {
      if (!direct) StoredRow(bitmap, line, matte, row);
      written = writer->WriteBlock(direct ? bitmap->GetScanline(line) : row, rowBytes) != 0;
    }
    CoreMemFree(row);
    return written;
  }
  const uint64_t total = uint64_t(rowBytes) * uint32_t(bitmap->m_Height);
  if (total > 0xFFFFFFFFu) return false;
  out->m_pData = static_cast<uint8_t*>(CoreMemAlloc(size_t(total), kCoreMemQuietFailure));
  if (!out->m_pData) return false;
  out->m_Size = uint32_t(total);
  for (int32_t line = 0; line < bitmap->m_Height; ++line)
    StoredRow(bitmap, line, matte, out->m_pData + uint64_t(line) * rowBytes);
  return true;
}

// The samples compressed with Flate when they are in memory (through a writer they go raw).
bool LayOutCompressedSamples(RIRE_Dictionary* dict, const CQV_DIBSource* bitmap, const uint32_t* matte,
                             IQV_FileWrite* writer, SampleBuffer* out) {
  if (!LayOutSamples(bitmap, matte, writer, out)) return false;
  if (!writer) CompressSamplesWithFlate(dict, &out->m_pData, &out->m_Size);
  return true;
}

// A copy of a 0x220 bitmap with its colours blended towards the matte colour, alpha kept.
CQV_DIBitmap* PremultipliedCopy(const CQV_DIBitmap* bitmap, uint32_t matte) {
  CQV_DIBitmap* copy = bitmap->Clone();
  if (!copy) return nullptr;
  for (int32_t line = 0; line < copy->m_Height; ++line) {
    uint8_t* row = copy->GetWritableScanline(line);
    for (int32_t x = 0; x < copy->m_Width; ++x, row += 4) {
      row[0] = OverMatte(row[0], row[3], uint8_t(matte));
      row[1] = OverMatte(row[1], row[3], uint8_t(matte >> 8));
      row[2] = OverMatte(row[2], row[3], uint8_t(matte >> 16));
    }
  }
  return copy;
}

// The soft-mask stream of the image, added to the document; its number, or 0 on failure.
uint32_t MakeSoftMask(RIRE_Document* document, const CQV_DIBitmap* mask, int32_t compression, int32_t quality,
                      const uint32_t* matte) {
  OwnedDict dict;
  if (!dict.Get()) return 0;
  StartImageDict(dict.Get(), mask->m_Width, mask->m_Height);
  dict.Get()->SetName("ColorSpace", "DeviceGray");
  dict.Get()->SetInteger("BitsPerComponent", 8);
  SampleBuffer data;
  bool coded = false;
  if (mask->m_bpp == 8 && (compression & kImageCompressMaskJpeg))
    coded = EncodeBitmapAsJpeg(dict.Get(), mask, quality, &data.m_pData, &data.m_Size);
  else if (mask->m_bpp == 1)
    coded = EncodeBitmapAsJbig2(dict.Get(), mask, document, &data.m_pData, &data.m_Size, 1);
  if (!coded) {
    // Raw rows of the mask's own depth; a coder that failed leaves them Flate-compressed.
    if (mask->m_bpp == 1) dict.Get()->SetInteger("BitsPerComponent", 1);
    const bool wantedCoding = mask->m_bpp == 1 || (compression & kImageCompressMaskJpeg);
    if (!(wantedCoding ? LayOutCompressedSamples(dict.Get(), mask, nullptr, nullptr, &data)
                       : LayOutSamples(mask, nullptr, nullptr, &data)))
      return 0;
  }
  if (matte) {
    RIRE_Array* values = RIRE_Array::Create();
    if (!values) return 0;
    for (int32_t shift : {16, 8, 0}) values->AppendFloat(float((*matte >> shift) & 0xFF) / 255.0f);
    dict.Get()->SetAt("Matte", values);
  }
  dict.Get()->SetInteger("Length", int32_t(data.m_Size));
  RIRE_Stream* stream = RIRE_Stream::Create(data.m_pData, data.m_Size, dict.Get());
  if (!stream) return 0;
  dict.Take();
  data.m_pData = nullptr;
  return AddIndirectObject(document, stream);
}

// Red, green and blue of the first count palette entries, three bytes each.
void PaletteAsRgb(const CQV_DIBSource* bitmap, int32_t count, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i, out += 3) {
    const uint32_t entry = bitmap->GetPaletteEntry(i);
    out[0] = uint8_t(entry >> 16);
    out[1] = uint8_t(entry >> 8);
    out[2] = uint8_t(entry);
  }
}

// [/Indexed /DeviceRGB 255 lookup] of an 8-bit palette, array and lookup stream both indirect
// objects of the document; the array's number, or 0.
uint32_t MakeIndexedSpace(RIRE_Document* document, const CQV_DIBSource* bitmap) {
  uint8_t* lookup = static_cast<uint8_t*>(CoreMemAlloc(768, kCoreMemQuietFailure));
  if (!lookup) return 0;
  PaletteAsRgb(bitmap, 256, lookup);
  RIRE_Dictionary* lookupDict = RIRE_Dictionary::Create();
  RIRE_Stream* lookupStream = lookupDict ? RIRE_Stream::Create(lookup, 768, lookupDict) : nullptr;
  if (!lookupStream) {
    RIRE_Object::Release(lookupDict);
    CoreMemFree(lookup);
    return 0;
  }
  lookupDict->SetInteger("Length", 768);
  const uint32_t lookupNumber = AddIndirectObject(document, lookupStream);
  RIRE_Array* space = lookupNumber ? RIRE_Array::Create() : nullptr;
  if (!space) return 0;
  space->AppendName("Indexed");
  space->AppendName("DeviceRGB");
  space->AppendInteger(255);
  space->AppendReference(document, lookupNumber);
  return AddIndirectObject(document, space);
}

// The colour space and depth entries of a raw image by its bits per pixel.
bool DescribeSamples(RIRE_Dictionary* dict, RIRE_Document* document, const CQV_DIBitmap* bitmap,
                     const int32_t* colorKeys, int32_t colorKeyCount) {
  if (bitmap->m_bpp == 1) {
    if (bitmap->IsMask()) {
      dict->SetBoolean("ImageMask", 1);
      if (!SetDecodeArray(dict, 1, 0)) return false;
    } else {
      uint8_t colours[6];
      PaletteAsRgb(bitmap, 2, colours);
      RIRE_Array* space = RIRE_Array::Create();
      RIRE_String* lookup = space ? RIRE_String::Create(CQV_ByteStringView(colours, 6), 1) : nullptr;
      if (!lookup) {
        RIRE_Object::Release(space);
        return false;
      }
      space->AppendName("Indexed");
      space->AppendName("DeviceRGB");
      space->AppendInteger(1);
      space->Append(lookup);
      dict->SetAt("ColorSpace", space);
    }
    dict->SetInteger("BitsPerComponent", 1);
    return true;
  }
  if (bitmap->m_bpp == 8 && !bitmap->IsMask()) {
    const uint32_t space = MakeIndexedSpace(document, bitmap);
    if (!space) return false;
    dict->SetReference("ColorSpace", document, space);
    if (colorKeys && colorKeyCount > 0) {
      RIRE_Array* keys = RIRE_Array::Create();
      if (!keys) return false;
      for (int32_t i = 0; i < colorKeyCount; ++i) keys->AppendInteger(colorKeys[i]);
      dict->SetAt("Mask", keys);
    }
  } else {
    dict->SetName("ColorSpace", bitmap->m_bpp == 8 ? "DeviceGray" : "DeviceRGB");
  }
  dict->SetInteger("BitsPerComponent", 8);
  return true;
}

// A bitmap whose rows can be read as its format says.
bool HasUsableRows(const CQV_DIBitmap* bitmap) {
  if (!bitmap || !bitmap->GetBuffer() || bitmap->m_Width < 1 || bitmap->m_Height < 1) return false;
  const uint64_t rowBytes = (uint64_t(uint32_t(bitmap->m_Width)) * uint32_t(bitmap->m_bpp) + 7) / 8;
  return bitmap->m_Pitch >= rowBytes;
}

bool IsStorableFormat(uint32_t format) {
  switch (format) {
    case kDib1bppRgb:
    case kDib1bppMask:
    case kDib8bppRgb:
    case kDib8bppMask:
    case kDibRgb:
    case kDibRgb32:
    case kDibArgb:
      return true;
    default:
      return false;
  }
}

}  // namespace

RIRE_Dictionary* RIRE_Image::BuildJpegDict(const uint8_t* data, uint32_t size) {
  CCodec_ModuleSet* modules = GetStreamCodecModules();
  ICodec_JpegModule* jpeg = modules ? modules->m_pJpegModule : nullptr;
  if (!jpeg || !data || !size) return nullptr;
  int32_t width = 0, height = 0, components = 0, bits = 0, transform = 0;
  if (!jpeg->LoadInfo(data, size, &width, &height, &components, &bits, &transform, nullptr, nullptr, nullptr))
    return nullptr;
  // Only grey, RGB and CMYK have a device space to name.
  if (components != 1 && components != 3 && components != 4) return nullptr;
  if (!EnsureOwnStream()) return nullptr;
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (!dict) return nullptr;
  StartImageDict(dict, width, height);
  // Adobe's CMYK JPEGs hold inverted values.
  if (components == 4 && !SetDecodeArray(dict, 1, 0, 4)) {
    RIRE_Object::Release(dict);
    return nullptr;
  }
  dict->SetName("ColorSpace", components == 1 ? "DeviceGray" : components == 3 ? "DeviceRGB" : "DeviceCMYK");
  dict->SetInteger("BitsPerComponent", bits);
  dict->SetName("Filter", "DCTDecode");
  if (transform == 0) {
    RIRE_Dictionary* params = RIRE_Dictionary::Create();
    if (params) {
      params->SetInteger("ColorTransform", 0);
      dict->SetAt("DecodeParms", params);
    }
  }
  m_bMask = 0;
  m_Width = width;
  m_Height = height;
  return dict;
}

bool RIRE_Image::SetJpegData(const uint8_t* data, uint32_t size) {
  RIRE_Dictionary* dict = BuildJpegDict(data, size);
  if (!dict) return false;
  uint8_t* copy = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
  if (!copy) {
    RIRE_Object::Release(dict);
    return false;
  }
  CoreMemCopy(copy, data, size);
  m_pStream->ResetData(dict);
  m_pStream->SetMemoryData(copy, size, 1, 1);
  return true;
}

int32_t RIRE_Image::SetBitmap(const CQV_DIBitmap* bitmap, int32_t compression, IQV_FileWrite* writer,
                              IQV_FileRead* reader, const CQV_DIBitmap* mask,
                              const RIRE_ImageEncodeParams* params, const int32_t* colorKeys,
                              int32_t colorKeyCount) {
  if (!HasUsableRows(bitmap) || !IsStorableFormat(bitmap->GetFormat())) return 0;
  if (!writer || !reader) {
    writer = nullptr;
    reader = nullptr;
  }
  const bool lossless = compression & kImageCompressLossless;
  const bool lossy = !lossless && (compression & kImageCompressLossy);
  const int32_t quality = params ? params->m_Quality : kDefaultJpegQuality;

  // A palette does not survive lossy coding of its indices: such a bitmap goes as true colour,
  // keeping its soft mask.
  if (lossy && bitmap->m_bpp == 8 && bitmap->m_pPalette && !bitmap->IsMask()) {
    CQV_DIBitmap* rgb = bitmap->CloneConvert(kDibRgb, nullptr, nullptr);
    if (!rgb) return 0;
    const int32_t result = SetBitmap(rgb, compression, writer, reader, mask, params, nullptr, 0);
    delete rgb;
    return result;
  }

  const uint32_t* matte =
      params && params->m_pMatteColor && bitmap->GetFormat() == kDibArgb ? params->m_pMatteColor : nullptr;
  OwnedDict dict;
  if (!dict.Get()) return 0;
  StartImageDict(dict.Get(), bitmap->m_Width, bitmap->m_Height);
  if (!DescribeSamples(dict.Get(), m_pDocument, bitmap, colorKeys, colorKeyCount)) return 0;

  const CQV_DIBitmap* softMask = nullptr;
  CQV_DIBitmap* alpha = nullptr;
  if (bitmap->HasAlpha()) {
    alpha = bitmap->CloneAlphaMask(nullptr);
    if (!alpha) return 0;
    softMask = alpha;
  } else if (HasUsableRows(mask) &&
             (mask->GetFormat() == kDib1bppMask || mask->GetFormat() == kDib8bppMask)) {
    softMask = mask;
  }
  if (softMask) {
    const uint32_t number = MakeSoftMask(m_pDocument, softMask, compression, quality, matte);
    delete alpha;
    if (!number) return 0;
    dict.Get()->SetReference("SMask", m_pDocument, number);
  }

  SampleBuffer data;
  bool coded = false;
  if (bitmap->m_bpp == 1 && (lossless || lossy)) {
    coded = EncodeBitmapAsJbig2(dict.Get(), bitmap, m_pDocument, &data.m_pData, &data.m_Size, lossless);
  } else if (lossy) {
    CQV_DIBitmap* premultiplied = matte ? PremultipliedCopy(bitmap, *matte) : nullptr;
    if (matte && !premultiplied) return 0;
    coded = EncodeBitmapAsJpeg(dict.Get(), premultiplied ? premultiplied : bitmap, quality, &data.m_pData,
                               &data.m_Size);
    delete premultiplied;
  }
  if (coded && writer) {
    if (!writer->WriteBlock(data.m_pData, data.m_Size)) return 0;
  } else if (!coded) {
    // Raw when asked for; a coding that failed or has no lossless form here falls back to Flate.
    const bool wantedCoding = lossless || lossy;
    if (!(wantedCoding ? LayOutCompressedSamples(dict.Get(), bitmap, matte, writer, &data)
                       : LayOutSamples(bitmap, matte, writer, &data)))
      return 0;
  }

  RIRE_Stream* stream = EnsureOwnStream();
  if (!stream) return 0;
  if (writer) {
    if (!writer->Flush()) return 0;
    stream->SetReader(reader, dict.Take());
    stream->m_bOwnsFile = 0;
  } else {
    stream->ResetData(dict.Take());
    stream->SetMemoryData(data.m_pData, data.m_Size, 1, 1);
    data.m_pData = nullptr;
  }
  m_bMask = bitmap->m_FormatFlags == kDibFlagMask ? 1 : 0;
  m_Width = bitmap->m_Width;
  m_Height = bitmap->m_Height;
  return 1;
}
