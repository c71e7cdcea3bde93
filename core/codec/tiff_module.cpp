/*
 * Reads and writes TIFF images through libtiff, with the caller's stream behind libtiff's I/O
 * callbacks and a CCodec_TiffContext carrying the state between calls. For reading, LoadFrameInfo
 * selects a frame and builds its CMYK transform, and Decode then converts the selected frame:
 * 32-bit bitmaps go through the RGBA reader, with a scanline reader as fallback, and smaller
 * depths go row by row with a palette or as B, G, R. For writing, EncodeFrame is called once per
 * frame in order and adds one directory each time. A failed EncodeFrame destroys the context,
 * which callers have to respect.
 */
#include "core/codec/tiff_module.h"

#include <tiffio.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cmath>
#include <cstring>

#include "core/codec/cmyk_to_rgb.h"
#include "core/codec/image_attributes.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/vector_switch.h"

// Reading: m_pRead is set; writing: m_pWrite. m_pCmykTransform (from the frame's embedded
// CMYK profile to sRGB) belongs to the frame last given to LoadFrameInfo.
struct CCodec_TiffContext {
  IQV_FileRead* m_pRead;
  IQV_FileStream* m_pWrite;
  // The streams are read and written at absolute offsets, so the file position that libtiff
  // expects is kept here. The callbacks move it only after a transfer that succeeded.
  uint64_t m_Position;
  TIFF* m_pTiff;
  // Set by CreateEncoder alone; above 1, EncodeFrame marks its frames as pages of a set.
  int32_t m_FrameCount;
  // Frames written so far, which is also the zero-based page number of the next one.
  int32_t m_FrameIndex;
  // Set by CreateDecoder alone. In an encoder's context it stays null, and DestroyDecoder tests it
  // for that reason.
  ICodec_IccModule* m_pIccModule;
  CCodec_IccTransform* m_pCmykTransform;
  // A file being read does not change size; asking the stream costs a system call per seek.
  int64_t m_ReadSize;
};

namespace {

// The most one allocation of libtiff may take: a header claiming a huge image is refused
// before its strip buffers are made.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(256) << 20;

// Writing reads too: each directory after the first is linked in by reading back the one before.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* context = static_cast<CCodec_TiffContext*>(handle);
  IQV_FileRead* source = context->m_pRead ? context->m_pRead : static_cast<IQV_FileRead*>(context->m_pWrite);
  if (!source || size <= 0) return 0;
  // A transfer is all or nothing: when the block cannot be read in full, libtiff is told 0 bytes
  // and the position stays where it was.
  if (!source->ReadBlockAt(buffer, int64_t(context->m_Position), uint64_t(size))) return 0;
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

// While writing, the file grows with each block, so its size is asked for every time; only a file
// being read has a remembered size.
int64_t StreamSize(CCodec_TiffContext* context) {
  return context->m_pRead ? context->m_ReadSize : context->m_pWrite->GetSize();
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* context = static_cast<CCodec_TiffContext*>(handle);
  // An absolute seek keeps this value. The offset is unsigned, so a negative step from the current
  // position arrives as a huge number, and the addition below wraps round to the right place:
  // position 100 with an offset of -20 gives 80.
  uint64_t target = offset;
  if (whence == SEEK_CUR)
    target = context->m_Position + offset;
  else if (whence == SEEK_END) {
    const int64_t size = StreamSize(context);
    // A negative offset from the end also arrives as a huge number and is refused here.
    if (offset > uint64_t(size)) return toff_t(-1);
    target = uint64_t(size) + offset;
  }
  // A file being read cannot be positioned behind its end, though exactly at the end is allowed.
  // When writing there is no such limit, since the file may still grow to that point.
  if (context->m_pRead && target > uint64_t(context->m_ReadSize)) return toff_t(-1);
  context->m_Position = target;
  return target;
}

// TIFFClose calls this, but the stream belongs to the caller and stays open.
int CloseProc(thandle_t) {
  return 0;
}
toff_t SizeProc(thandle_t handle) {
  return toff_t(StreamSize(static_cast<CCodec_TiffContext*>(handle)));
}
// Returning 0 says that the file cannot be mapped into memory, so libtiff does all its reading
// through ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// A result other than 0 tells libtiff that the message is dealt with, which keeps its global
// handlers from printing it.
int SilentHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Opens the handle for either direction. libtiff takes over the settings while opening, so the
// options can be freed straight away whether or not that worked. The callbacks already run during
// the open, which means the context must have its stream, and for reading its size, set
// beforehand.
TIFF* OpenTiff(CCodec_TiffContext* context, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, SilentHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, SilentHandler, nullptr);
  TIFF* tiff = TIFFClientOpenExt("Tiff Image", mode, context, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

// Makes the frame the handle's current directory. Decode takes no frame number and reads whichever
// frame was selected last, so a GetTag, GetStripInfo or ReadRawData call for another frame in
// between changes what Decode will read.
bool SelectFrame(CCodec_TiffContext* context, int32_t frame) {
  return context && context->m_pTiff && frame >= 0 && TIFFSetDirectory(context->m_pTiff, tdir_t(frame));
}

CCodec_TiffContext* NewContext() {
  auto* context =
      static_cast<CCodec_TiffContext*>(CoreMemAlloc(sizeof(CCodec_TiffContext), kCoreMemQuietFailure));
  // The zeroes matter: whether m_pRead is null tells the callbacks the direction, and a null
  // transform selects the built-in CMYK conversion.
  if (context) CoreMemSet(context, 0, sizeof(*context));
  return context;
}

// Clears the pointer as well, so it may be called again for the next frame or at destruction. The
// colour module is touched only if there is a transform.
void DropCmykTransform(CCodec_TiffContext* context) {
  if (context->m_pCmykTransform) context->m_pIccModule->DestroyTransform(context->m_pCmykTransform);
  context->m_pCmykTransform = nullptr;
}

// The RGBA reader with this module's CMYK conversion in place of libtiff's naive one; the
// reader's state comes first so that its put routines can find the context.
struct CmykRgbaReader {
  TIFFRGBAImage image;
  CCodec_TiffContext* context;
};

// Red goes into the lowest byte and alpha is always opaque: r 0x11, g 0x22, b 0x33 give
// 0xFF332211, the packing of libtiff's own raster words.
uint32_t PackRgba(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16) | 0xFF000000u;
}

// count pixels of 4 ink bytes (c, m, y, k) each, stride bytes apart, into the reader's packed
// R, G, B, A words.
void ConvertCmykRun(CCodec_TiffContext* context, const uint8_t* inks, uint32_t stride, uint32_t count,
                    uint32_t* out) {
  if (!context->m_pCmykTransform) {
    for (uint32_t i = 0; i < count; ++i, inks += stride) {
      uint8_t r = 0, g = 0, b = 0;
      CmykToRgb(inks[0], inks[1], inks[2], inks[3], &r, &g, &b);
      out[i] = PackRgba(r, g, b);
    }
    return;
  }
  // Through the profile in runs, which the colour engine converts far faster than one by one.
  constexpr uint32_t kRun = 256;
  uint8_t packed[kRun * 4];
  uint8_t bgr[kRun * 3];
  while (count) {
    const uint32_t n = count < kRun ? count : kRun;
    const uint8_t* source = inks;
    // The transform takes pixels of exactly 4 bytes. With further samples behind the inks (a
    // stride of 5, say) the inks are first gathered without the gaps.
    if (stride != 4) {
      for (uint32_t i = 0; i < n; ++i) CoreMemCopy(packed + 4 * i, inks + i * stride, 4);
      source = packed;
    }
    context->m_pIccModule->TranslateScanline(context->m_pCmykTransform, bgr, source, int32_t(n));
    // The transform writes blue first, hence the reversed indexes.
    for (uint32_t i = 0; i < n; ++i) out[i] = PackRgba(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
    inks += n * stride, out += n, count -= n;
  }
}

// Same contract as libtiff's contiguous put routines: fromskew counts pixels, toskew words.
void PutCmykContig(TIFFRGBAImage* image, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                   int32_t fromskew, int32_t toskew, unsigned char* pp) {
  CCodec_TiffContext* context = reinterpret_cast<CmykRgbaReader*>(image)->context;
  const uint32_t stride = image->samplesperpixel;
  for (; h > 0; --h) {
    ConvertCmykRun(context, pp, stride, w, cp);
    // The skew is added in 64 bits with its sign, because toskew is negative when the raster is
    // filled from the bottom up: with w 100 and toskew -200, cp goes back 100 words, which is one
    // row up.
    pp += (int64_t(w) + fromskew) * stride;
    cp += int64_t(w) + toskew;
  }
}

// Separate planes: c, m, y, k arrive as the red, green, blue and alpha planes.
void PutCmykSeparate(TIFFRGBAImage* image, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                     int32_t fromskew, int32_t toskew, unsigned char* c, unsigned char* m, unsigned char* y,
                     unsigned char* k) {
  CCodec_TiffContext* context = reinterpret_cast<CmykRgbaReader*>(image)->context;
  constexpr uint32_t kRun = 256;
  uint8_t inks[kRun * 4];
  for (; h > 0; --h) {
    for (uint32_t done = 0; done < w;) {
      // The planes are woven into c, m, y, k pixels in pieces of at most 256, so the stack buffer
      // is enough for a row of any width. A width of 600 takes pieces of 256, 256 and 88.
      const uint32_t n = w - done < kRun ? w - done : kRun;
      for (uint32_t i = 0; i < n; ++i) {
        inks[4 * i] = *c++, inks[4 * i + 1] = *m++, inks[4 * i + 2] = *y++, inks[4 * i + 3] = *k++;
      }
      ConvertCmykRun(context, inks, 4, n, cp);
      cp += n, done += n;
    }
    // Each plane holds one byte per pixel, so fromskew applies without a factor, unlike in
    // PutCmykContig.
    c += fromskew, m += fromskew, y += fromskew, k += fromskew;
    cp += toskew;
  }
}

// Four pixels at a time as three words, which runs several times faster than byte by byte.
// Words are read and written as little-endian values.
uint32_t LoadLittle(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void StoreLittle(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

#if defined(__x86_64__)
// Five pixels per byte shuffle. Each step loads and stores 16 bytes but moves on by 15, so a
// sixth pixel must follow; the 16th byte written is rewritten by the next step.
__attribute__((target("ssse3"))) uint32_t RgbToBgrSsse3(uint8_t* out, const uint8_t* in, uint32_t pixels) {
  // Reverses each group of three bytes; byte 15, the first of the sixth pixel, is passed through
  // unchanged.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  uint32_t done = 0;
  // Eleven pixels take two steps, at 11 and at 6 left, and return 10. At least one pixel always
  // remains for the caller, whose scalar code then overwrites the stray 16th byte of the last
  // step.
  for (; pixels - done >= 6; done += 5, in += 15, out += 15)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order));
  return done;
}

// Asked per row: the processor once, the scalar switch each time.
bool UseSsse3() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported && !CoreScalarForced();
}
#endif

// Works in up to three stages, each taking what the one before left: the vector shuffle, groups of
// four pixels, then single pixels. The buffers must not overlap, which __restrict promises to the
// compiler.
void RgbToBgr(uint8_t* __restrict out, const uint8_t* __restrict in, uint32_t pixels) {
#if defined(__x86_64__)
  if (pixels >= 6 && UseSsse3()) {
    const uint32_t done = RgbToBgrSsse3(out, in, pixels);
    out += 3 * done, in += 3 * done, pixels -= done;
  }
#endif
  for (; pixels >= 4; pixels -= 4, in += 12, out += 12) {
    // a = R0 G0 B0 R1, b = G1 B1 R2 G2, c = B2 R3 G3 B3 (lowest byte first).
    const uint32_t a = LoadLittle(in), b = LoadLittle(in + 4), c = LoadLittle(in + 8);
    // The words written are, lowest byte first, B0 G0 R0 B1, then G1 R1 B2 G2, then R2 B3 G3 R3.
    StoreLittle(out, ((a >> 16) & 0xFF) | (a & 0xFF00) | (a & 0xFF) << 16 | ((b >> 8) & 0xFF) << 24);
    StoreLittle(out + 4, (b & 0xFF) | (a >> 24) << 8 | (c & 0xFF) << 16 | (b & 0xFF000000u));
    StoreLittle(out + 8, ((b >> 16) & 0xFF) | (c >> 24) << 8 | (c & 0xFF0000) | ((c >> 8) & 0xFF) << 24);
  }
  for (; pixels; --pixels, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
}

void SwapRedAndBlue(uint8_t* pixels, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i, pixels += 4) {
    const uint32_t v = LoadLittle(pixels);
    // Green and alpha stay in place while bytes 0 and 2 change sides: 0xFF332211 becomes
    // 0xFF112233.
    StoreLittle(pixels, (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | (v & 0xFF) << 16);
  }
}

// The kind of the first extra sample, 0 when there is none.
uint16_t FirstExtraSample(TIFF* tiff, uint16_t* count = nullptr) {
  uint16_t extras = 0;
  uint16_t* kinds = nullptr;
  // The array of kinds belongs to libtiff and must not be freed. A failed query counts as having
  // no extra samples.
  if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds) || !extras || !kinds) extras = 0;
  if (count) *count = extras;
  return extras ? kinds[0] : 0;
}

// libtiff's RGBA reader multiplies unassociated alpha into the colours, while the bitmap keeps
// alpha unassociated. Told for the read that the alpha is associated, it copies the samples as
// they are; the frame's own value comes back afterwards.
class UnassociatedAlphaAsStored {
 public:
  explicit UnassociatedAlphaAsStored(TIFF* tiff) : m_pTiff(tiff) {
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    // Frames without unassociated alpha, or with more extra samples than the array holds, are left
    // alone; m_bChanged stays false and the destructor does nothing.
    if (FirstExtraSample(tiff) != EXTRASAMPLE_UNASSALPHA ||
        !TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds) || extras > kMaxExtras)
      return;
    // The old kinds have to be copied before the field is set, because libtiff then frees the
    // array that kinds points to.
    CoreMemCopy(m_Kinds, kinds, extras * sizeof(uint16_t));
    m_Count = extras;
    uint16_t changed[kMaxExtras];
    CoreMemCopy(changed, kinds, extras * sizeof(uint16_t));
    // Only the first extra sample is declared differently; the count and the other kinds stay as
    // they were.
    changed[0] = EXTRASAMPLE_ASSOCALPHA;
    m_bChanged = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, m_Count, changed) == 1;
  }
  ~UnassociatedAlphaAsStored() {
    if (m_bChanged) TIFFSetField(m_pTiff, TIFFTAG_EXTRASAMPLES, m_Count, m_Kinds);
  }
  UnassociatedAlphaAsStored(const UnassociatedAlphaAsStored&) = delete;
  UnassociatedAlphaAsStored& operator=(const UnassociatedAlphaAsStored&) = delete;

 private:
  static constexpr uint16_t kMaxExtras = 16;
  TIFF* m_pTiff;
  uint16_t m_Kinds[kMaxExtras] = {};
  uint16_t m_Count = 0;
  bool m_bChanged = false;
};

// libtiff's TIFFReadRGBAImageOriented with 8-bit CMYK handed to the module's conversion.
int32_t ReadRgbaImage(CCodec_TiffContext* context, uint32_t width, uint32_t height, uint32_t* raster,
                      uint16_t orientation) {
  TIFF* tiff = context->m_pTiff;
  char message[1024] = "";
  CmykRgbaReader reader;
  CoreMemSet(&reader, 0, sizeof(reader));
  reader.context = context;
  // Has to exist before the reader is set up, since that is when libtiff looks at the kind of
  // alpha, and it lasts until the function returns.
  UnassociatedAlphaAsStored asStored(tiff);
  // A result of 0 for an image the reader does not support is what sends Decode to
  // ReadColorScanlines.
  if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader.image, tiff, 1, message)) return 0;
  TIFFRGBAImage& image = reader.image;
  // TIFFRGBAImageBegin has chosen libtiff's own put routine by now, so the exchange must come
  // after it and before TIFFRGBAImageGet. CMYK of other sample sizes keeps the routine libtiff
  // chose.
  if (image.photometric == PHOTOMETRIC_SEPARATED && image.bitspersample == 8 && image.samplesperpixel >= 4) {
    if (image.isContig)
      image.put.contig = PutCmykContig;
    else
      image.put.separate = PutCmykSeparate;
  }
  // Decode passes the frame's own orientation. As the requested and the stored orientation are
  // then the same, libtiff flips nothing and the rows come out in stored order.
  image.req_orientation = orientation;
  const int ok = TIFFRGBAImageGet(&image, raster, width, height);
  TIFFRGBAImageEnd(&image);
  return ok ? 1 : 0;
}

// count samples of bits each (1 to 16), stride values apart, from a row as libtiff gives it:
// 8- and 16-bit samples as bytes and native words, any other size packed from the high bit.
void UnpackSamples(const uint8_t* line, uint32_t count, uint32_t bits, uint16_t* out, uint32_t stride) {
  if (bits == 8) {
    for (uint32_t i = 0; i < count; ++i) out[size_t(i) * stride] = line[i];
  } else if (bits == 16) {
    // Copied as bytes because the row is only a byte buffer; libtiff has already put the words
    // into native order.
    for (uint32_t i = 0; i < count; ++i) CoreMemCopy(&out[size_t(i) * stride], line + 2 * size_t(i), 2);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t bit = uint64_t(i) * bits;
      const uint8_t* p = line + bit / 8;
      // Up to 16 bits from a 24-bit window; the bytes past the sample's last one are not read.
      const uint32_t last = uint32_t((bit % 8 + bits - 1) / 8);
      uint32_t window = uint32_t(p[0]) << 16;
      if (last >= 1) window |= uint32_t(p[1]) << 8;
      if (last >= 2) window |= p[2];
      out[size_t(i) * stride] = uint16_t((window >> (24 - bits - bit % 8)) & ((1u << bits) - 1));
    }
  }
}

// Grey or RGB strips of samples of any size up to 16 bits (which libtiff's RGBA reader refuses
// beside 1, 2, 4, 8 and 16, and in RGB beside 8 and 16), row by row into 3- or 4-byte pixels
// (B, G, R and alpha as stored; opaque without one).
int32_t ReadColorScanlines(TIFF* tiff, CCodec_BitmapTarget* bitmap, uint32_t pixelBytes) {
  uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || TIFFIsTiled(tiff)) return 0;
  const uint32_t colors = photometric == PHOTOMETRIC_RGB ? 3
                          : photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE
                              ? 1
                              : 0;
  // Palette, CMYK and other photometrics have no colour count here and are refused, as are tiled
  // frames above.
  if (!colors || bits < 1 || bits > 16 || samples < colors) return 0;
  uint16_t extras = 0;
  const uint16_t extra = FirstExtraSample(tiff, &extras);
  // An unspecified extra sample beside the colours is alpha to libtiff too.
  const bool alpha = samples > colors && extras &&
                     (extra == EXTRASAMPLE_ASSOCALPHA || extra == EXTRASAMPLE_UNASSALPHA ||
                      extra == EXTRASAMPLE_UNSPECIFIED);
  const uint32_t width = uint32_t(bitmap->m_Width), height = uint32_t(bitmap->m_Height);
  // With a single sample per pixel the planar setting makes no difference, so such frames take the
  // contiguous path.
  const bool separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
  const uint32_t perLine = separate ? width : width * uint32_t(samples);
  const tmsize_t lineSize = TIFFScanlineSize(tiff);
  // UnpackSamples does no bounds check of its own; this makes sure that one scanline holds all the
  // samples it will be asked for.
  if (lineSize <= 0 || uint64_t(perLine) * bits > uint64_t(lineSize) * 8) return 0;
  auto* line = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(lineSize), kCoreMemQuietFailure));
  // Room for every sample of a row, even for planes that are never read, so that pixel x starts at
  // x * samples in both layouts.
  auto* values = static_cast<uint16_t*>(
      CoreMemAllocArray(uint64_t(width) * samples, sizeof(uint16_t), kCoreMemQuietFailure));
  int32_t ok = line && values;
  const uint32_t top = (1u << bits) - 1;
  // Of separate planes only the colours and the alpha are read; later extra samples are skipped.
  const uint32_t used = alpha ? colors + 1 : colors;
  for (uint32_t y = 0; ok && y < height; ++y) {
    for (uint32_t plane = 0; ok && plane < (separate ? used : 1); ++plane) {
      ok = TIFFReadScanline(tiff, line, y, uint16_t(plane)) >= 0;
      // Contiguous rows are unpacked in one go. A separate plane goes to every samples-th value,
      // starting at its own index, which gives the same interleaved layout.
      if (ok) UnpackSamples(line, perLine, bits, values + (separate ? plane : 0), separate ? samples : 1);
    }
    uint8_t* out = bitmap->m_pBuffer + int64_t(y) * bitmap->m_Pitch;
    for (uint32_t x = 0; ok && x < width; ++x, out += pixelBytes) {
      const uint16_t* v = values + size_t(x) * samples;
      uint8_t level[4];
      // Scales to 0..255 with rounding: a 12-bit 2048 gives (2048 * 255 + 2047) / 4095 = 128. Even
      // 16-bit samples stay within 32 bits in this product.
      for (uint32_t c = 0; c < used; ++c) level[c] = uint8_t((uint32_t(v[c]) * 255 + top / 2) / top);
      // Only the grey level is inverted, never the alpha beside it.
      if (photometric == PHOTOMETRIC_MINISWHITE) level[0] = uint8_t(255 - level[0]);
      // Must be taken before the grey level is spread over level[1] and level[2], since for grey
      // with alpha the alpha sits in level[1].
      const uint8_t alphaLevel = alpha ? level[colors] : 255;
      if (colors == 1) level[1] = level[2] = level[0];
      out[0] = level[2], out[1] = level[1], out[2] = level[0];
      if (pixelBytes == 4) out[3] = alphaLevel;
    }
  }
  CoreMemFree(line);
  CoreMemFree(values);
  return ok;
}

}  // namespace

CCodec_TiffContext* CCodec_TiffModule::CreateDecoder(IQV_FileRead* file) {
  if (!file) return nullptr;
  CCodec_TiffContext* context = NewContext();
  if (!context) return nullptr;
  context->m_pRead = file;
  // The size must be known before the handle is opened: SeekProc checks against it while libtiff
  // reads the header and the first directory.
  context->m_ReadSize = file->GetSize();
  // The context points into this module, so the module must outlive it.
  context->m_pIccModule = &m_IccModule;
  context->m_pTiff = OpenTiff(context, "r");
  if (!context->m_pTiff) {
    CoreMemFree(context);
    return nullptr;
  }
  return context;
}

// Serves both directions. The file or stream itself is not released, as it belongs to the caller.
void CCodec_TiffModule::DestroyDecoder(CCodec_TiffContext* context) {
  if (!context) return;
  if (context->m_pIccModule) DropCmykTransform(context);
  // TIFFClose still calls back through the context, and for a written file it may flush data
  // there, so the context is freed last.
  if (context->m_pTiff) TIFFClose(context->m_pTiff);
  CoreMemFree(context);
}

// Gives the number both as the result and through count, which may be null. On failure count is
// left untouched.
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
  // Tiled and stripped frames keep their positions under different tags; the caller gets either
  // kind as one list of pieces in index order.
  const uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t* fileOffsets = nullptr;
  uint64_t* fileCounts = nullptr;
  const uint32_t offsetTag = TIFFIsTiled(tiff) ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
  const uint32_t countTag = TIFFIsTiled(tiff) ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
  if (!pieces || !TIFFGetField(tiff, offsetTag, &fileOffsets) || !TIFFGetField(tiff, countTag, &fileCounts))
    return 0;
  *offsets = static_cast<uint64_t*>(CoreMemAllocArray(pieces, sizeof(uint64_t), kCoreMemQuietFailure));
  *byteCounts = static_cast<uint64_t*>(CoreMemAllocArray(pieces, sizeof(uint64_t), kCoreMemQuietFailure));
  // Both arrays or neither: after a failure here the caller has nothing to free. On success it
  // owns the two copies and releases them with CoreMemFree, as ReadRawData does.
  if (!*offsets || !*byteCounts) {
    CoreMemFree(*offsets);
    CoreMemFree(*byteCounts);
    *offsets = *byteCounts = nullptr;
    return 0;
  }
  // Copies are handed out because the arrays from TIFFGetField belong to the handle and do not
  // survive a change of directory.
  CoreMemCopy(*offsets, fileOffsets, pieces * sizeof(uint64_t));
  CoreMemCopy(*byteCounts, fileCounts, pieces * sizeof(uint64_t));
  *count = pieces;
  return 1;
}

// Joins the stored bytes of all strips or tiles in index order, still compressed. The caller owns
// the buffer and frees it.
int32_t CCodec_TiffModule::ReadRawData(CCodec_TiffContext* context, int32_t frame, uint8_t** buffer,
                                       uint32_t* size) {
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
    // One short or failed piece fails the whole call, so the caller never gets a buffer with gaps.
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

// Selects the frame and reports its properties; each output pointer may be null. It should come
// before Decode for the same frame, because the CMYK transform that Decode uses is made here.
int32_t CCodec_TiffModule::LoadFrameInfo(CCodec_TiffContext* context, int32_t frame, int32_t* width,
                                         int32_t* height, int32_t* components, int32_t* bitsPerComponent,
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
  // Keeps the casts to int32_t at the end of the function from turning negative.
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return 0;
  // A single strip may be declared with a row count far above the height. It is lowered to the
  // height in the open handle only; the file is not written.
  if (TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) && rowsPerStrip > h)
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
  // The previous frame's transform goes first, so a frame without a usable profile cannot inherit
  // it.
  DropCmykTransform(context);
  uint32_t profileSize = 0;
  void* profile = nullptr;
  // A profile that is no 4-component one gives no transform: the built-in table converts then.
  if (samples == 4 && TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile &&
      profileSize)
    context->m_pCmykTransform = context->m_pIccModule->CreateTransformToSrgb(
        static_cast<const uint8_t*>(profile), profileSize, 4, 1, 0 /* perceptual */, 0);
  if (attributes) {
    attributes->m_TiffCompression = compression;
    uint32_t options = 0;
    // The option bits have a tag of their own for Group 3 and for Group 4; with any other
    // compression the record keeps the value it had.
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
    attributes->m_ResolutionUnit =
        TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) && unit ? uint16_t(unit - 1) : 1;
    float x = 0, y = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x)) attributes->m_XResolution = int32_t(std::lround(x));
    if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) attributes->m_YResolution = int32_t(std::lround(y));
    char* text = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_SOFTWARE, &text) && text) attributes->m_Author = CQV_ByteString(text);
    if (TIFFGetField(tiff, TIFFTAG_DATETIME, &text) && text) {
      // The usual TIFF date has 19 characters, which leaves a zero at the end of the 20 bytes. A
      // longer text is cut at 20 and has no terminator, so the field must not be read as a C
      // string without care.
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

// Fills the bitmap from the frame selected last. The bitmap's size must match the frame's exactly,
// and the low byte of its format, the bits per pixel, decides which conversion runs. After a
// failure partway the rows already converted stay in the buffer.
int32_t CCodec_TiffModule::Decode(CCodec_TiffContext* context, CCodec_BitmapTarget* bitmap) {
  if (!context || !context->m_pTiff || !bitmap || !bitmap->m_pBuffer) return 0;
  TIFF* tiff = context->m_pTiff;
  uint32_t subfile = 0, width = 0, height = 0;
  // Accepts ordinary images (0) and whatever has the page bit, such as 2 or 3. A reduced-size copy
  // (1) or a mask (4) on its own is refused.
  if (TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfile) && subfile && !(subfile & FILETYPE_PAGE)) return 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (int32_t(width) != bitmap->m_Width || int32_t(height) != bitmap->m_Height) return 0;
  const uint32_t bitmapBits = bitmap->m_Format & 0xFF;
  if (bitmapBits == 32) {
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // libtiff fills the raster as one array without gaps between rows, so a pitch with padding
    // cannot be used.
    if (bitmap->m_Pitch != int32_t(width) * 4) return 0;
    if (!ReadRgbaImage(context, width, height, reinterpret_cast<uint32_t*>(bitmap->m_pBuffer), orientation))
      return ReadColorScanlines(tiff, bitmap, 4);
    // The RGBA reader gives R, G, B, A bytes; the bitmap keeps B, G, R, A.
    SwapRedAndBlue(bitmap->m_pBuffer, uint64_t(width) * height);
    return 1;
  }
  uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return 0;
  const uint32_t depth = uint32_t(samples) * bits;
  // This path handles up to 24 bits per pixel. Deeper frames, such as RGB of 16 bits a sample, and
  // tiled or separate-plane ones need a 32-bit bitmap.
  if (depth == 0 || depth > 24 || TIFFIsTiled(tiff) || planar != PLANARCONFIG_CONTIG) return 0;
  // RGB of 1 or 2 bits a sample: each pixel's bits index a palette of every colour.
  const bool rgbIndexes = samples == 3 && photometric == PHOTOMETRIC_RGB && depth <= 8;
  // From here on the bitmap's depth must be the one that fits the frame: 1 for bilevel, 8 for
  // everything up to 8 bits a pixel, and 24 above that.
  if (depth == 1) {
    if (bitmapBits != 1 || samples != 1) return 0;
  } else if (depth <= 8) {
    if (bitmapBits != 8 || (samples != 1 && !rgbIndexes) ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK &&
         photometric != PHOTOMETRIC_PALETTE && !rgbIndexes))
      return 0;
  } else {
    if (bitmapBits != 24) return 0;
    // Plain 8-bit RGB goes on to the fast copy below; other depths from 9 to 24, such as 16-bit
    // grey or RGB of 5 bits a sample, are scaled sample by sample.
    if (samples != 3 || bits != 8 || photometric != PHOTOMETRIC_RGB)
      return ReadColorScanlines(tiff, bitmap, 3);
  }
  // The palette: the colour map, every RGB colour, or a grey ramp in the direction of the
  // photometric.
  bitmap->m_PaletteSize = 0;
  if (depth <= 8) {
    const uint32_t entries = 1u << depth;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (rgbIndexes) {
      const uint32_t top = (1u << bits) - 1;
      for (uint32_t i = 0; i < entries; ++i) {
        // The index holds red in its top bits and blue in its lowest. With 2 bits a sample, index
        // 39 (binary 10 01 11) is r 2, g 1, b 3 and gives 170, 85, 255.
        const uint32_t r = (i >> (2 * bits)) * 255 / top, g = ((i >> bits) & top) * 255 / top,
                       b = (i & top) * 255 / top;
        bitmap->m_Palette[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
      }
    } else if (photometric == PHOTOMETRIC_PALETTE &&
               TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) {
      // The colour map has 16 bits per channel, of which the high byte is kept: 0x8000 becomes
      // 0x80.
      for (uint32_t i = 0; i < entries; ++i)
        bitmap->m_Palette[i] =
            0xFF000000u | (uint32_t(red[i] >> 8) << 16) | (uint32_t(green[i] >> 8) << 8) | (blue[i] >> 8);
    } else {
      for (uint32_t i = 0; i < entries; ++i) {
        // A palette frame without a colour map ends up here too. Two bits give the levels 0, 85,
        // 170 and 255, reversed when zero means white. There are at least 2 entries, so the
        // divisor is never 0.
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
      // The scanline and the bitmap row may differ in length through padding; the shorter one
      // limits the copy.
      CoreMemCopy(out, line, size_t(std::min<tmsize_t>(lineSize, bitmap->m_Pitch)));
    } else if (depth == 8) {
      CoreMemCopy(out, line, width);
    } else if (depth <= 8) {
      // Samples of 3, 5, 6 or 7 bits may straddle a byte: read them through a 16-bit window.
      for (uint32_t x = 0; x < width; ++x) {
        // For 6-bit pixels, x = 1 starts at bit 6 of byte 0: the shift is 16 - 6 - 6 = 4, which
        // joins the last two bits of byte 0 to the first four of byte 1. Past the end of the line
        // the second byte counts as 0.
        const uint32_t bit = x * depth;
        const size_t at = bit / 8;
        const uint32_t window = uint32_t(line[at]) << 8 | (tmsize_t(at + 1) < lineSize ? line[at + 1] : 0);
        out[x] = uint8_t((window >> (16 - depth - bit % 8)) & ((1u << depth) - 1));
      }
    } else {
      RgbToBgr(out, line, width);
    }
  }
  CoreMemFree(line);
  return ok;
}

int32_t CCodec_TiffModule::GetTag(CCodec_TiffContext* context, int32_t frame, uint32_t tag, uint32_t* value) {
  if (!SelectFrame(context, frame) || !value) return 0;
  const TIFFField* field = TIFFFieldWithTag(context->m_pTiff, tag);
  // TIFFGetField writes through untyped arguments, so only tags that yield one plain value are let
  // through. A field with a count or an array would need other arguments.
  if (!field || TIFFFieldPassCount(field) || TIFFFieldReadCount(field) != 1) return 0;
  // The declared type fixes how many bytes libtiff stores, so the variable must match it: 16 bits
  // for a short, 32 for a long. Other types are reported as not available.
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
  // Must be set before OpenTiff, which writes the file header through WriteProc at once.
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

// Writes one bitmap as the next directory of the file. The tags describe the rows as they are laid
// out further down, so sample count, photometric and row conversion have to be changed together.
int32_t CCodec_TiffModule::EncodeFrame(CCodec_TiffContext* context, const CCodec_BitmapView* bitmap,
                                       const CCodec_ImageAttributes* attributes) {
  if (!context || !context->m_pTiff) return 0;
  TIFF* tiff = context->m_pTiff;
  // After a failure from here on the context is gone, and the caller must neither use it nor
  // destroy it again.
  auto fail = [&]() {
    DestroyEncoder(context);
    return int32_t(0);
  };
  // The low byte of the format is the bits per pixel and the rest are flags, where 4 selects CMYK
  // and 2 marks the fourth byte of a 32-bit pixel as alpha.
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
    // A 32-bit pixel without the alpha flag is written as three samples, and its fourth byte is
    // dropped.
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
  // A file of several frames marks each as a page with its zero-based number and the total; a
  // single image is tagged as an ordinary one.
  if (context->m_FrameCount > 1) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(context->m_FrameIndex), uint16_t(context->m_FrameCount));
  } else {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(0));
  }
  // The choice when the caller gives no attributes.
  uint16_t compression = bits == 1 ? COMPRESSION_PACKBITS : COMPRESSION_LZW;
  if (attributes) {
    // The record counts 1 inch, 2 centimetre, 3 metre; TIFF knows inches and centimetres, so
    // metres are written as centimetres, a hundredth of the count.
    const uint16_t units[4] = {RESUNIT_NONE, RESUNIT_INCH, RESUNIT_CENTIMETER, RESUNIT_CENTIMETER};
    const uint16_t unit = attributes->m_ResolutionUnit <= 3 ? attributes->m_ResolutionUnit : 0;
    float x = float(attributes->m_XResolution), y = float(attributes->m_YResolution);
    // 11811 dots per metre become 118.11 per centimetre, which is 300 per inch.
    if (unit == 3) x /= 100, y /= 100;
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, units[unit]);
    if (x > 0) TIFFSetField(tiff, TIFFTAG_XRESOLUTION, x);
    if (y > 0) TIFFSetField(tiff, TIFFTAG_YRESOLUTION, y);
    if (attributes->m_Author.GetLength()) TIFFSetField(tiff, TIFFTAG_SOFTWARE, attributes->m_Author.c_str());
    if (attributes->m_Time[0]) {
      // One byte more than the 20 copied, so the text ends in a zero even if m_Time is full.
      char time[21] = {};
      CoreMemCopy(time, attributes->m_Time, 20);
      TIFFSetField(tiff, TIFFTAG_DATETIME, time);
    }
    const uint32_t asked = attributes->m_TiffCompression;
    // Only compressions that suit the depth are taken over from the request. Anything else,
    // including an unset 0, becomes Group 4 for bilevel and LZW for the rest. JPEG is refused for
    // palette images because its losses would turn indexes into unrelated colours.
    if (bits == 1) {
      compression = asked == COMPRESSION_NONE || asked == COMPRESSION_CCITTFAX3 ||
                            asked == COMPRESSION_CCITTFAX4 || asked == COMPRESSION_LZW ||
                            asked == COMPRESSION_ADOBE_DEFLATE
                        ? uint16_t(asked)
                        : uint16_t(COMPRESSION_CCITTFAX4);
    } else {
      compression = asked == COMPRESSION_NONE || asked == COMPRESSION_LZW ||
                            asked == COMPRESSION_ADOBE_DEFLATE || (asked == COMPRESSION_JPEG && !palette)
                        ? uint16_t(asked)
                        : uint16_t(COMPRESSION_LZW);
    }
  }
  // Has to be set before the predictor and the JPEG tags, which libtiff knows only once the codec
  // is chosen.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  // Predictor 2 stores differences between neighbouring pixels, which helps with continuous tones.
  // For bilevel data and palette indexes it is set to 1, meaning none.
  if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, uint16_t(bits == 1 || palette ? 1 : 2));
  // JPEG is chosen only on request through the attributes, so the pointer is not null in this
  // branch.
  if (compression == COMPRESSION_JPEG) {
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY,
                 int(attributes->m_TiffJpegQuality ? attributes->m_TiffJpegQuality : 75));
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, int(JPEGCOLORMODE_RGB));
    // JPEG strips must be a whole number of block rows high; 16 also covers chroma halved
    // vertically.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  }
  uint16_t* map = nullptr;
  if (palette) {
    // The palette must have an entry for every possible index, 2 or 256 of them, since all are
    // read here.
    const uint32_t entries = 1u << bits;
    map = static_cast<uint16_t*>(CoreMemAllocArray(entries * 3, sizeof(uint16_t), kCoreMemQuietFailure));
    if (!map) return fail();
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t color = bitmap->m_pPalette[i];
      // The map holds all reds, then all greens, then all blues. Each 8-bit level moves into the
      // high byte, from which Decode takes it back unchanged.
      map[i] = uint16_t(((color >> 16) & 0xFF) << 8);
      map[entries + i] = uint16_t(((color >> 8) & 0xFF) << 8);
      map[2 * entries + i] = uint16_t((color & 0xFF) << 8);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map, map + entries, map + 2 * entries);
  }
  // Rows are written without the bitmap's padding: 10 pixels take 2 bytes at 1 bit and 30 as RGB.
  const uint32_t outBytes =
      bits == 1 ? uint32_t(bitmap->m_Width + 7) / 8 : uint32_t(bitmap->m_Width) * samples;
  // Rows pass through a buffer of their own even when nothing is converted, because libtiff's
  // predictor forms the differences inside the buffer it is given, and the bitmap must stay
  // unchanged.
  auto* row = static_cast<uint8_t*>(CoreMemAlloc(outBytes ? outBytes : 1, kCoreMemQuietFailure));
  int32_t ok = row != nullptr;
  for (int32_t y = 0; ok && y < bitmap->m_Height; ++y) {
    const uint8_t* source = bitmap->m_pBuffer + int64_t(y) * bitmap->m_Pitch;
    if (bits <= 8 || cmyk) {
      CoreMemCopy(row, source, outBytes);
    } else {
      // The step through the source follows the bitmap's depth and the step through the row
      // follows the sample count; for 32 bits without alpha they are 4 and 3.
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
  // Finishes this frame and starts an empty directory, which is why all the tags are set anew for
  // each frame.
  if (ok) ok = TIFFWriteDirectory(tiff);
  if (!ok) return fail();
  ++context->m_FrameIndex;
  return 1;
}

// Writes all the bitmaps as one file. The attributes array may be null, and so may its entries.
// When a frame fails there is nothing to clean up here, since EncodeFrame has destroyed the
// context, but what was already written stays in the stream.
int32_t CCodec_TiffModule::Encode(IQV_FileStream* file, const CCodec_BitmapView* const* bitmaps,
                                  int32_t count, const CCodec_ImageAttributes* const* attributes) {
  CCodec_TiffContext* context = CreateEncoder(file, count);
  if (!context) return 0;
  for (int32_t i = 0; i < count; ++i)
    if (!EncodeFrame(context, bitmaps[i], attributes ? attributes[i] : nullptr)) return 0;
  DestroyEncoder(context);
  return 1;
}
