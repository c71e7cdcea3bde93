#include "core/codec/tiff_module.h"

#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "core/codec/image_attributes.h"
#include "core/runtime/memory_manager.h"

// Reading: m_pRead is set; writing: m_pWrite.
struct CCodec_TiffContext {
  IQV_FileRead* m_pRead;
  IQV_FileStream* m_pWrite;
  uint64_t m_Position;
  TIFF* m_pTiff;
  int32_t m_FrameCount;
  int32_t m_FrameIndex;
};

namespace {

// The most one allocation of libtiff may take: a header claiming a huge image is refused
// before its strip buffers are made.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(256) << 20;

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* context = static_cast<CCodec_TiffContext*>(handle);
  if (!context->m_pRead || size <= 0) return 0;
  if (!context->m_pRead->ReadBlockAt(buffer, int64_t(context->m_Position), uint64_t(size))) return 0;
  context->m_Position += uint64_t(size);
  return size;
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* context = static_cast<CCodec_TiffContext*>(handle);
  if (!context->m_pWrite || size <= 0) return 0;
  if (!context->m_pWrite->WriteBlockAt(buffer, int64_t(context->m_Position), uint64_t(size))) return 0;
  context->m_Position += uint64_t(size);
  return size;
}

int64_t StreamSize(CCodec_TiffContext* context) {
  return context->m_pRead ? context->m_pRead->GetSize() : context->m_pWrite->GetSize();
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* context = static_cast<CCodec_TiffContext*>(handle);
  uint64_t target = offset;
  if (whence == SEEK_CUR) target = context->m_Position + offset;
  else if (whence == SEEK_END) {
    const int64_t size = StreamSize(context);
    if (offset > uint64_t(size)) return toff_t(-1);
    target = uint64_t(size) + offset;
  }
  if (context->m_pRead && target > uint64_t(context->m_pRead->GetSize())) return toff_t(-1);
  context->m_Position = target;
  return target;
}

int CloseProc(thandle_t) {
  return 0;
}
toff_t SizeProc(thandle_t handle) {
  return toff_t(StreamSize(static_cast<CCodec_TiffContext*>(handle)));
}
int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int SilentHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

TIFF* OpenTiff(CCodec_TiffContext* context, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, SilentHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, SilentHandler, nullptr);
  TIFF* tiff = TIFFClientOpenExt("Tiff Image", mode, context, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                 MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

bool SelectFrame(CCodec_TiffContext* context, int32_t frame) {
  return context && context->m_pTiff && frame >= 0 && TIFFSetDirectory(context->m_pTiff, tdir_t(frame));
}

CCodec_TiffContext* NewContext() {
  auto* context = static_cast<CCodec_TiffContext*>(CoreMemAlloc(sizeof(CCodec_TiffContext), kCoreMemQuietFailure));
  if (context) CoreMemSet(context, 0, sizeof(*context));
  return context;
}

}  // namespace

CCodec_TiffContext* CCodec_TiffModule::CreateDecoder(IQV_FileRead* file) {
  if (!file) return nullptr;
  CCodec_TiffContext* context = NewContext();
  if (!context) return nullptr;
  context->m_pRead = file;
  context->m_pTiff = OpenTiff(context, "r");
  if (!context->m_pTiff) {
    CoreMemFree(context);
    return nullptr;
  }
  return context;
}

void CCodec_TiffModule::DestroyDecoder(CCodec_TiffContext* context) {
  if (!context) return;
  if (context->m_pTiff) TIFFClose(context->m_pTiff);
  CoreMemFree(context);
}

int32_t CCodec_TiffModule::GetFrameCount(CCodec_TiffContext* context, int32_t* count) {
  if (!context || !context->m_pTiff) return 0;
  const int32_t frames = int32_t(TIFFNumberOfDirectories(context->m_pTiff));
  if (count) *count = frames;
  return frames;
}

int32_t CCodec_TiffModule::GetStripInfo(CCodec_TiffContext* context, int32_t frame, uint32_t* count,
                                        uint64_t** offsets, uint64_t** byteCounts) {
  if (!SelectFrame(context, frame)) return 0;
  TIFF* tiff = context->m_pTiff;
  const uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t* fileOffsets = nullptr;
  uint64_t* fileCounts = nullptr;
  const uint32_t offsetTag = TIFFIsTiled(tiff) ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
  const uint32_t countTag = TIFFIsTiled(tiff) ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
  if (!pieces || !TIFFGetField(tiff, offsetTag, &fileOffsets) || !TIFFGetField(tiff, countTag, &fileCounts))
    return 0;
  *offsets = static_cast<uint64_t*>(CoreMemAllocArray(pieces, sizeof(uint64_t), kCoreMemQuietFailure));
  *byteCounts = static_cast<uint64_t*>(CoreMemAllocArray(pieces, sizeof(uint64_t), kCoreMemQuietFailure));
  if (!*offsets || !*byteCounts) {
    CoreMemFree(*offsets);
    CoreMemFree(*byteCounts);
    *offsets = *byteCounts = nullptr;
    return 0;
  }
  CoreMemCopy(*offsets, fileOffsets, pieces * sizeof(uint64_t));
  CoreMemCopy(*byteCounts, fileCounts, pieces * sizeof(uint64_t));
  *count = pieces;
  return 1;
}

int32_t CCodec_TiffModule::ReadRawData(CCodec_TiffContext* context, int32_t frame, uint8_t** buffer, uint32_t* size) {
  uint32_t pieces = 0;
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  if (!GetStripInfo(context, frame, &pieces, &offsets, &counts)) return 0;
  TIFF* tiff = context->m_pTiff;
  uint64_t total = 0;
  for (uint32_t i = 0; i < pieces; ++i) total += counts[i];
  int32_t ok = total > 0 && total <= 0xFFFFFFFFu && total <= uint64_t(StreamSize(context));
  uint8_t* joined = ok ? static_cast<uint8_t*>(CoreMemAlloc(total, kCoreMemQuietFailure)) : nullptr;
  ok = joined != nullptr;
  uint64_t at = 0;
  for (uint32_t i = 0; ok && i < pieces; ++i) {
    const tmsize_t got = TIFFIsTiled(tiff) ? TIFFReadRawTile(tiff, i, joined + at, tmsize_t(counts[i]))
                                           : TIFFReadRawStrip(tiff, i, joined + at, tmsize_t(counts[i]));
    ok = got == tmsize_t(counts[i]);
    at += counts[i];
  }
  CoreMemFree(offsets);
  CoreMemFree(counts);
  if (!ok) {
    CoreMemFree(joined);
    return 0;
  }
  *buffer = joined;
  *size = uint32_t(total);
  return 1;
}

int32_t CCodec_TiffModule::LoadFrameInfo(CCodec_TiffContext* context, int32_t frame, int32_t* width, int32_t* height,
                                         int32_t* components, int32_t* bitsPerComponent,
                                         CCodec_ImageAttributes* attributes) {
  if (!SelectFrame(context, frame)) return 0;
  TIFF* tiff = context->m_pTiff;
  uint32_t w = 0, h = 0, rowsPerStrip = 0;
  uint16_t samples = 1, bits = 1, compression = 1;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return 0;
  if (TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) && rowsPerStrip > h)
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
  if (attributes) {
    attributes->m_TiffCompression = compression;
    uint32_t options = 0;
    if (compression == COMPRESSION_CCITTFAX3 && TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &options))
      attributes->m_TiffCcittOptions = options;
    if (compression == COMPRESSION_CCITTFAX4 && TIFFGetField(tiff, TIFFTAG_GROUP4OPTIONS, &options))
      attributes->m_TiffCcittOptions = options;
    int quality = 0;
    if (compression == COMPRESSION_JPEG && TIFFGetField(tiff, TIFFTAG_JPEGQUALITY, &quality))
      attributes->m_TiffJpegQuality = uint32_t(quality);
    uint16_t fillOrder = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    attributes->m_TiffFillOrder = fillOrder == 1 ? 1 : 2;
    // Tag 296 counts 1 none, 2 inch, 3 centimetre; the record counts 0 none, 1 inch, 2 centimetre.
    uint16_t unit = 0;
    attributes->m_ResolutionUnit = TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) && unit ? uint16_t(unit - 1) : 1;
    float x = 0, y = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x)) attributes->m_XResolution = int32_t(std::lround(x));
    if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) attributes->m_YResolution = int32_t(std::lround(y));
    char* text = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_SOFTWARE, &text) && text) attributes->m_Author = CQV_ByteString(text);
    if (TIFFGetField(tiff, TIFFTAG_DATETIME, &text) && text) {
      CoreMemSet(attributes->m_Time, 0, 20);
      CoreMemCopy(attributes->m_Time, text, std::min<size_t>(std::strlen(text), 20));
    }
  }
  if (width) *width = int32_t(w);
  if (height) *height = int32_t(h);
  if (components) *components = samples;
  if (bitsPerComponent) *bitsPerComponent = bits;
  return 1;
}

int32_t CCodec_TiffModule::Decode(CCodec_TiffContext* context, CCodec_BitmapTarget* bitmap) {
  if (!context || !context->m_pTiff || !bitmap || !bitmap->m_pBuffer) return 0;
  TIFF* tiff = context->m_pTiff;
  uint32_t subfile = 0, width = 0, height = 0;
  if (TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfile) && subfile && !(subfile & FILETYPE_PAGE)) return 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (int32_t(width) != bitmap->m_Width || int32_t(height) != bitmap->m_Height) return 0;
  const uint32_t bitmapBits = bitmap->m_Format & 0xFF;
  if (bitmapBits == 32) {
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (bitmap->m_Pitch != int32_t(width) * 4) return 0;
    if (!TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(bitmap->m_pBuffer), orientation, 1))
      return 0;
    // The RGBA reader gives R, G, B, A bytes; the bitmap keeps B, G, R, A.
    for (uint64_t i = 0; i < uint64_t(width) * height; ++i) std::swap(bitmap->m_pBuffer[4 * i], bitmap->m_pBuffer[4 * i + 2]);
    return 1;
  }
  uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return 0;
  const uint32_t depth = uint32_t(samples) * bits;
  if (depth == 0 || depth > 24 || TIFFIsTiled(tiff) || planar != PLANARCONFIG_CONTIG) return 0;
  if (depth == 1) {
    if (bitmapBits != 1 || samples != 1) return 0;
  } else if (depth <= 8) {
    if (bitmapBits != 8 || samples != 1 ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK &&
         photometric != PHOTOMETRIC_PALETTE))
      return 0;
  } else {
    if (bitmapBits != 24 || samples != 3 || bits != 8 || photometric != PHOTOMETRIC_RGB) return 0;
  }
  // The palette: the colour map, or a grey ramp in the direction of the photometric.
  bitmap->m_PaletteSize = 0;
  if (depth <= 8) {
    const uint32_t entries = 1u << depth;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) {
      for (uint32_t i = 0; i < entries; ++i)
        bitmap->m_Palette[i] = 0xFF000000u | (uint32_t(red[i] >> 8) << 16) | (uint32_t(green[i] >> 8) << 8) | (blue[i] >> 8);
    } else {
      for (uint32_t i = 0; i < entries; ++i) {
        uint32_t level = i * 255 / (entries - 1);
        if (photometric == PHOTOMETRIC_MINISWHITE) level = 255 - level;
        bitmap->m_Palette[i] = 0xFF000000u | (level << 16) | (level << 8) | level;
      }
    }
    bitmap->m_PaletteSize = int32_t(entries);
  }
  const tmsize_t lineSize = TIFFScanlineSize(tiff);
  if (lineSize <= 0) return 0;
  auto* line = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(lineSize), kCoreMemQuietFailure));
  if (!line) {
    TIFFErrorExtR(tiff, "Tiff Image", "No space for scanline buffer");
    return 0;
  }
  int32_t ok = 1;
  for (uint32_t y = 0; ok && y < height; ++y) {
    if (TIFFReadScanline(tiff, line, y, 0) < 0) {
      ok = 0;
      break;
    }
    uint8_t* out = bitmap->m_pBuffer + int64_t(y) * bitmap->m_Pitch;
    if (depth == 1) {
      CoreMemCopy(out, line, size_t(std::min<tmsize_t>(lineSize, bitmap->m_Pitch)));
    } else if (depth <= 8) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t bit = x * depth;
        out[x] = uint8_t((line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1));
      }
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        out[3 * x] = line[3 * x + 2];
        out[3 * x + 1] = line[3 * x + 1];
        out[3 * x + 2] = line[3 * x];
      }
    }
  }
  CoreMemFree(line);
  return ok;
}

int32_t CCodec_TiffModule::GetTag(CCodec_TiffContext* context, int32_t frame, uint32_t tag, uint32_t* value) {
  if (!SelectFrame(context, frame) || !value) return 0;
  const TIFFField* field = TIFFFieldWithTag(context->m_pTiff, tag);
  if (!field || TIFFFieldPassCount(field) || TIFFFieldReadCount(field) != 1) return 0;
  switch (TIFFFieldDataType(field)) {
    case TIFF_SHORT: {
      uint16_t v = 0;
      if (!TIFFGetField(context->m_pTiff, tag, &v)) return 0;
      *value = v;
      return 1;
    }
    case TIFF_LONG: {
      uint32_t v = 0;
      if (!TIFFGetField(context->m_pTiff, tag, &v)) return 0;
      *value = v;
      return 1;
    }
    default:
      return 0;
  }
}

// ---- writing ----

CCodec_TiffContext* CCodec_TiffModule::CreateEncoder(IQV_FileStream* file, int32_t frameCount) {
  if (!file || frameCount < 1) return nullptr;
  CCodec_TiffContext* context = NewContext();
  if (!context) return nullptr;
  context->m_pWrite = file;
  context->m_FrameCount = frameCount;
  context->m_pTiff = OpenTiff(context, "w");
  if (!context->m_pTiff) {
    CoreMemFree(context);
    return nullptr;
  }
  return context;
}

void CCodec_TiffModule::DestroyEncoder(CCodec_TiffContext* context) {
  DestroyDecoder(context);
}

int32_t CCodec_TiffModule::EncodeFrame(CCodec_TiffContext* context, const CCodec_BitmapView* bitmap,
                                       const CCodec_ImageAttributes* attributes) {
  if (!context || !context->m_pTiff) return 0;
  TIFF* tiff = context->m_pTiff;
  auto fail = [&]() {
    DestroyEncoder(context);
    return int32_t(0);
  };
  const uint32_t bits = bitmap->m_Format & 0xFF, flags = bitmap->m_Format >> 8;
  if (flags == 1) return fail();
  uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  bool alpha = false, cmyk = flags & 4, palette = false;
  if (cmyk && bits == 32) {
    samples = 4, photometric = PHOTOMETRIC_SEPARATED;
  } else if (bits == 1 || bits == 8) {
    palette = bitmap->m_pPalette != nullptr;
    photometric = palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK;
  } else if (bits == 24 || (bits == 32 && !(flags & 2))) {
    samples = 3, photometric = PHOTOMETRIC_RGB;
  } else if (bits == 32) {
    samples = 4, photometric = PHOTOMETRIC_RGB, alpha = true;
  } else {
    return fail();
  }
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(bitmap->m_Width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(bitmap->m_Height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits == 1 ? 1 : 8));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  if (alpha) {
    const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
  }
  if (cmyk) TIFFSetField(tiff, TIFFTAG_INKSET, uint16_t(INKSET_CMYK));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  if (context->m_FrameCount > 1) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(context->m_FrameIndex), uint16_t(context->m_FrameCount));
  } else {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(0));
  }
  uint16_t compression = bits == 1 ? COMPRESSION_PACKBITS : COMPRESSION_LZW;
  if (attributes) {
    // The record counts 1 inch, 2 centimetre, 3 metre; TIFF knows inches and centimetres, so
    // metres are written as centimetres, a hundredth of the count.
    const uint16_t units[4] = {RESUNIT_NONE, RESUNIT_INCH, RESUNIT_CENTIMETER, RESUNIT_CENTIMETER};
    const uint16_t unit = attributes->m_ResolutionUnit <= 3 ? attributes->m_ResolutionUnit : 0;
    float x = float(attributes->m_XResolution), y = float(attributes->m_YResolution);
    if (unit == 3) x /= 100, y /= 100;
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, units[unit]);
    if (x > 0) TIFFSetField(tiff, TIFFTAG_XRESOLUTION, x);
    if (y > 0) TIFFSetField(tiff, TIFFTAG_YRESOLUTION, y);
    if (attributes->m_Author.GetLength()) TIFFSetField(tiff, TIFFTAG_SOFTWARE, attributes->m_Author.c_str());
    if (attributes->m_Time[0]) {
      char time[21] = {};
      CoreMemCopy(time, attributes->m_Time, 20);
      TIFFSetField(tiff, TIFFTAG_DATETIME, time);
    }
    const uint32_t asked = attributes->m_TiffCompression;
    if (bits == 1) {
      compression = asked == COMPRESSION_NONE || asked == COMPRESSION_CCITTFAX3 || asked == COMPRESSION_CCITTFAX4 ||
                            asked == COMPRESSION_LZW || asked == COMPRESSION_ADOBE_DEFLATE
                        ? uint16_t(asked)
                        : uint16_t(COMPRESSION_CCITTFAX4);
    } else {
      compression = asked == COMPRESSION_NONE || asked == COMPRESSION_LZW || asked == COMPRESSION_ADOBE_DEFLATE ||
                            (asked == COMPRESSION_JPEG && !palette)
                        ? uint16_t(asked)
                        : uint16_t(COMPRESSION_LZW);
    }
  }
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, uint16_t(bits == 1 || palette ? 1 : 2));
  if (compression == COMPRESSION_JPEG) {
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, int(attributes->m_TiffJpegQuality ? attributes->m_TiffJpegQuality : 75));
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, int(JPEGCOLORMODE_RGB));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  }
  uint16_t* map = nullptr;
  if (palette) {
    const uint32_t entries = 1u << bits;
    map = static_cast<uint16_t*>(CoreMemAllocArray(entries * 3, sizeof(uint16_t), kCoreMemQuietFailure));
    if (!map) return fail();
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t color = bitmap->m_pPalette[i];
      map[i] = uint16_t(((color >> 16) & 0xFF) << 8);
      map[entries + i] = uint16_t(((color >> 8) & 0xFF) << 8);
      map[2 * entries + i] = uint16_t((color & 0xFF) << 8);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map, map + entries, map + 2 * entries);
  }
  const uint32_t outBytes = bits == 1 ? uint32_t(bitmap->m_Width + 7) / 8 : uint32_t(bitmap->m_Width) * samples;
  auto* row = static_cast<uint8_t*>(CoreMemAlloc(outBytes ? outBytes : 1, kCoreMemQuietFailure));
  int32_t ok = row != nullptr;
  for (int32_t y = 0; ok && y < bitmap->m_Height; ++y) {
    const uint8_t* source = bitmap->m_pBuffer + int64_t(y) * bitmap->m_Pitch;
    if (bits <= 8 || cmyk) {
      CoreMemCopy(row, source, outBytes);
    } else {
      const uint32_t step = bits / 8;
      for (int32_t x = 0; x < bitmap->m_Width; ++x) {
        const uint8_t* p = source + x * step;
        uint8_t* q = row + x * samples;
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
        if (alpha) q[3] = p[3];
      }
    }
    ok = TIFFWriteScanline(tiff, row, uint32_t(y), 0) >= 0;
  }
  CoreMemFree(row);
  CoreMemFree(map);
  if (ok) ok = TIFFWriteDirectory(tiff);
  if (!ok) return fail();
  ++context->m_FrameIndex;
  return 1;
}

int32_t CCodec_TiffModule::Encode(IQV_FileStream* file, const CCodec_BitmapView* const* bitmaps, int32_t count,
                                  const CCodec_ImageAttributes* const* attributes) {
  CCodec_TiffContext* context = CreateEncoder(file, count);
  if (!context) return 0;
  for (int32_t i = 0; i < count; ++i)
    if (!EncodeFrame(context, bitmaps[i], attributes ? attributes[i] : nullptr)) return 0;
  DestroyEncoder(context);
  return 1;
}
