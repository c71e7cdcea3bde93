#include "addin/rights/png_bitmap.h"

#include <cstring>

#include "addin/command/addin_utilities.h"
#include "core/codec/png_module.h"
#include "core/graphics/dib.h"
#include "platform/win32/module_resources.h"

namespace {

const WCHAR kPngResourceType[] = u"PNG";

}  // namespace

CQV_DIBitmap* DecodePngBitmap(const uint8_t* data, uint32_t size) {
  if (!data || !size) return nullptr;
  CCodec_PngModule module;
  ICodec_PngDecoder* decoder = module.CreateDecoder(data, size, nullptr);
  if (!decoder) return nullptr;
  CQV_DIBitmap* bitmap = nullptr;
  bool ok = true;
  switch (decoder->GetColorType()) {
    case 0:  // grey: 8-bit samples
      decoder->SetStrip16(1);
      decoder->SetExpandGray(1);
      break;
    case 2:
    case 3:  // RGB and palette: 8-bit blue, green, red; a transparent entry becomes alpha
      decoder->SetStrip16(1);
      decoder->SetPaletteToRgb(1);
      decoder->SetExpand(1);
      decoder->SetTrnsToAlpha(1);
      decoder->SetBgr(1);
      break;
    case 4:
    case 6:  // with alpha: blue, green, red, alpha
      decoder->SetStrip16(1);
      decoder->SetExpand(1);
      decoder->SetBgr(1);
      break;
    default:
      ok = false;
  }
  decoder->SetGamma(2.2);
  uint32_t format = 0;
  if (ok && decoder->ApplyTransformations()) {
    switch (decoder->GetColorType()) {
      case 0:
        format = kDib8bppRgb;
        break;
      case 2:
        format = kDibRgb;
        break;
      case 6:
        format = kDibArgb;
        break;
      default:
        ok = false;
    }
  } else {
    ok = false;
  }
  const int32_t width = decoder->GetWidth();
  const int32_t height = decoder->GetHeight();
  if (ok) {
    bitmap = new CQV_DIBitmap;
    ok = bitmap && bitmap->Create(width, height, format);
  }
  if (ok) {
    std::memset(bitmap->GetBuffer(), 0xFF,
                static_cast<size_t>(bitmap->m_Pitch) * static_cast<size_t>(height));
    // The rows of every pass land in the same bitmap rows; libpng fills in each pass's pixels.
    for (int32_t pass = 0; ok && pass < decoder->GetPassCount(); ++pass)
      for (int32_t line = 0; ok && line < height; ++line)
        ok = decoder->ReadScanline(pass, line, bitmap->GetWritableScanline(line)) != 0;
  }
  if (ok && format == kDibArgb) {
    for (int32_t line = 0; line < height; ++line) {
      uint8_t* pixel = bitmap->GetWritableScanline(line);
      for (int32_t x = 0; x < width; ++x, pixel += 4)
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(pixel[c] * pixel[3] / 255);
    }
  }
  delete decoder;
  if (!ok) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

CQV_DIBitmap* LoadPngResourceBitmap(UINT resourceId) {
  HMODULE module = AddinModule();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), kPngResourceType);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
  return DecodePngBitmap(bytes, SizeofResource(module, found));
}
