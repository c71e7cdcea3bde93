/*
 * Reads PNG images through libpng, by scanline, as a whole or from pushed pieces of data, and
 * writes bitmaps as PNG. A pull decoder is opened, given its settings, passed through
 * ApplyTransformations and then read; a pushed image goes through Start, repeated Input calls and
 * Finish, with the module's callbacks choosing the output format and supplying row buffers. A
 * libpng error puts its text into the module's error buffer and jumps back to the setjmp of the
 * running method, which cleans up and returns failure. Decoders and contexts keep pointers into
 * the module, so it must outlive them.
 */
#include "core/codec/png_module.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "core/codec/image_attributes.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/memory_stream.h"

namespace {

// libpng compares this with its own version and returns no structure when the major or minor
// number differs.
constexpr char kLibpngVersion[] = "1.6.3";
// The largest width and height accepted; libpng refuses bigger headers before it allocates
// any row.
constexpr uint32_t kMaxDimension = 1000000;
// A chunk's length is the file's claim. No chunk of a real image, ICC profiles included, comes
// near kMaxChunkBytes, and the count cap bounds files of endless small text chunks.
constexpr png_alloc_size_t kMaxChunkBytes = 16 << 20;
constexpr png_uint_32 kMaxCachedChunks = 1000;
// libpng only warns about an ancillary chunk over the limit above and then allocates its claimed
// length anyway (a 49-byte file declaring a 2 GiB pCAL chunk took 2.4 GB), so the allocator it is
// given refuses any block larger than its biggest honest one: a row of a million 64-bit pixels,
// twice over, or a chunk under the limit. A refused chunk is skipped with a warning.
constexpr png_alloc_size_t kMaxLibpngBlock = 32 << 20;
// The neutral screen gamma: no correction unless a caller asks for one.
constexpr double kNoGamma = 0;

// The text buffer must hold 256 bytes: strncpy pads a short message with zeros up to 255 bytes and
// leaves a longer one without a terminator, hence the last line.
void CopyError(char* text, const char* message) {
  std::strncpy(text, message, 255);
  text[255] = 0;
}

// libpng requires that an error handler never returns. The jump skips the frames in between, so
// functions that can be jumped over must hold no local objects that need a destructor.
void ErrorJump(png_structp png, png_const_charp message) {
  if (auto* text = static_cast<char*>(png_get_error_ptr(png))) CopyError(text, message);
  png_longjmp(png, 1);
}
// An empty function instead of null, because libpng's default handler prints warnings to stderr.
void WarningNothing(png_structp, png_const_charp) {}

png_voidp AllocCore(png_structp, png_alloc_size_t size) {
  if (size > kMaxLibpngBlock) return nullptr;
  return CoreMemAlloc(size, kCoreMemQuietFailure);
}
void FreeCore(png_structp, png_voidp pointer) {
  CoreMemFree(pointer);
}

// Both the pull decoder and the pushed one start here, so the limits are in force before either
// reads a byte.
png_structp CreateReadStruct(char* errorText) {
  png_structp png = png_create_read_struct_2(kLibpngVersion, errorText, ErrorJump, WarningNothing, nullptr,
                                             AllocCore, FreeCore);
  if (png) {
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
  }
  return png;
}

// An sRGB chunk wins over gAMA. Without a usable value the file counts as encoded with 0.45455,
// which is 1 / 2.2.
double FileGamma(png_structp png, png_infop info) {
  if (png_get_valid(png, info, PNG_INFO_sRGB)) return 0.45455;
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma) && gamma > 0) return gamma;
  return 0.45455;
}

// Fields whose chunk is absent keep their old values. The pull decoder calls this right after
// png_read_info, which stops at the image data, so text chunks behind the pixels are not seen
// there. A tIME chunk takes precedence over a "Time" text.
void FillAttributes(png_structp png, png_infop info, CCodec_ImageAttributes* attributes) {
  if (!attributes) return;
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit)) {
    attributes->m_XResolution = int32_t(x);
    attributes->m_YResolution = int32_t(y);
    attributes->m_ResolutionUnit = unit == PNG_RESOLUTION_METER ? 3 : 0;
  }
  png_timep time = nullptr;
  const bool hasTime = png_get_tIME(png, info, &time) && time;
  if (hasTime) {
    char text[64];
    // With a four-digit year this gives 19 characters and a null, the 20 bytes copied below. Short
    // numbers are padded with spaces, not zeros.
    std::snprintf(text, sizeof(text), "%4d:%2d:%2d %2d:%2d:%2d", time->year, time->month, time->day,
                  time->hour, time->minute, time->second);
    CoreMemCopy(attributes->m_Time, text, 20);
  }
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i) {
    if (!texts[i].key || !texts[i].text) continue;
    // For an iTXt chunk libpng leaves text_length at zero and gives the length in itxt_length.
    const size_t length = texts[i].text_length ? texts[i].text_length : texts[i].itxt_length;
    if (!hasTime && std::strcmp(texts[i].key, "Time") == 0) {
      CoreMemSet(attributes->m_Time, 0, 20);
      CoreMemCopy(attributes->m_Time, texts[i].text, length < 20 ? length : 20);
    } else if (std::strcmp(texts[i].key, "Author") == 0) {
      attributes->m_Author = CQV_ByteString(texts[i].text, int32_t(length));
    }
  }
}

void ReadFromFile(png_structp png, png_bytep data, png_size_t length) {
  auto* decoder = static_cast<CCodec_PngDecoder*>(png_get_io_ptr(png));
  if (!decoder->ReadAt(data, length)) png_error(png, "Read Error, Not Enough Buffer");
}

// The pointer comes back from libpng as void*, so Encode must register exactly an
// IQV_StreamWrite*; a pointer to another base of the same object would be misread here.
void WriteToStream(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<IQV_StreamWrite*>(png_get_io_ptr(png));
  if (!stream->WriteBlock(data, length)) png_error(png, "Write Error, Not Enough Buffer");
}
void FlushStream(png_structp png) {
  auto* stream = static_cast<IQV_StreamWrite*>(png_get_io_ptr(png));
  if (!stream->Flush()) png_error(png, "Flush Error");
}

}  // namespace

// ---- decoder ----

CCodec_PngDecoder::CCodec_PngDecoder(IQV_FileRead* file, bool ownsFile, char* errorText)
    : m_pFile(file), m_bOwnsFile(ownsFile), m_pErrorText(errorText) {}

CCodec_PngDecoder::~CCodec_PngDecoder() {
  DestroyStructures();
  CoreMemFree(m_pImage);
  if (m_bOwnsFile && m_pFile) m_pFile->Release();
}

bool CCodec_PngDecoder::ReadAt(uint8_t* data, size_t length) {
  if (!m_pFile->ReadBlockAt(data, m_ReadOffset, length)) return false;
  m_ReadOffset += length;
  return true;
}

// The 0 serves as false in the methods that return bool.
int32_t CCodec_PngDecoder::Fail(const char* message) {
  CopyError(m_pErrorText, message);
  return 0;
}

void CCodec_PngDecoder::DestroyStructures() {
  if (m_pPng) png_destroy_read_struct(&m_pPng, m_pInfo ? &m_pInfo : nullptr, nullptr);
  m_pPng = nullptr;
  m_pInfo = nullptr;
}

bool CCodec_PngDecoder::Open(CCodec_ImageAttributes* attributes) {
  uint8_t signature[8];
  if (!m_pFile || !m_pFile->ReadBlockAt(signature, 0, 8)) return Fail("Read Error");
  if (png_sig_cmp(signature, 0, 8)) return Fail("Not A PNG File");
  return CreateStructures(attributes);
}

// Runs once for Open and again for each Restart. Failures inside libpng land in the setjmp branch,
// where the message is already stored by ErrorJump and only the structures are left to free.
bool CCodec_PngDecoder::CreateStructures(CCodec_ImageAttributes* attributes) {
  m_pPng = CreateReadStruct(m_pErrorText);
  if (!m_pPng) return Fail("Not Enough Memory");
  m_pInfo = png_create_info_struct(m_pPng);
  if (!m_pInfo) {
    DestroyStructures();
    return Fail("Not Enough Memory");
  }
  if (setjmp(png_jmpbuf(m_pPng))) {
    DestroyStructures();
    return false;
  }
  // These two belong together: Open has already checked the 8 signature bytes, so reading starts
  // behind them and libpng is told not to expect them.
  m_ReadOffset = 8;
  png_set_read_fn(m_pPng, this, ReadFromFile);
  png_set_sig_bytes(m_pPng, 8);
  png_read_info(m_pPng, m_pInfo);
  FillAttributes(m_pPng, m_pInfo, attributes);
  // Yields 7 for an interlaced image and 1 otherwise. It must come before png_read_update_info,
  // and it makes libpng expect the full number of rows in each pass.
  m_Passes = png_set_interlace_handling(m_pPng);
  ReadGeometry();
  m_RowsRead = -1;
  return true;
}

// Before the transformations this gives the layout stored in the file, after them the layout of
// the output rows. Buffers must be sized from the second, since m_RowBytes can grow, for example
// when gray becomes RGB.
void CCodec_PngDecoder::ReadGeometry() {
  m_Width = int32_t(png_get_image_width(m_pPng, m_pInfo));
  m_Height = int32_t(png_get_image_height(m_pPng, m_pInfo));
  m_BitDepth = png_get_bit_depth(m_pPng, m_pInfo);
  m_ColorType = png_get_color_type(m_pPng, m_pInfo);
  m_RowBytes = int32_t(png_get_rowbytes(m_pPng, m_pInfo));
  m_Channels = png_get_channels(m_pPng, m_pInfo);
}

// The setting is only stored here; ApplyTransformations passes it to libpng, and can do so again
// for the fresh structure after a Restart.
void CCodec_PngDecoder::SetFiller(int32_t flags, uint32_t value) {
  m_bFiller = 1;
  m_FillerFlags = flags;
  m_FillerValue = value;
}

void CCodec_PngDecoder::SetBackground(uint32_t packed) {
  m_bBackground = 1;
  m_Background = packed;
}

// Type and depth describe the file, because they are read before png_read_update_info. The order
// of the png_set calls is not the order of the work: libpng runs the requested steps in its own
// fixed sequence.
int32_t CCodec_PngDecoder::ApplyTransformations() {
  if (!m_pPng) return 0;
  if (setjmp(png_jmpbuf(m_pPng))) return 0;
  png_structp png = m_pPng;
  png_infop info = m_pInfo;
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (m_bStrip16) png_set_strip_16(png);
  if (m_bStripAlpha) png_set_strip_alpha(png);
  if (m_bExpandGray && (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (m_bExpand) {
    // An 8-bit palette image therefore stays as indices under m_bExpand alone; m_bPaletteToRgb is
    // the switch that turns it into colours.
    if (depth < 8) png_set_expand(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  }
  if (m_bPaletteToRgb && type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (m_bBgr) png_set_bgr(png);
  if (m_bSwapAlpha) png_set_swap_alpha(png);
  if (m_bInvertAlpha) png_set_invert_alpha(png);
  if (m_bTrnsToAlpha && png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (m_bFiller) png_set_filler(png, m_FillerValue, m_FillerFlags);
  const double fileGamma = FileGamma(png, info);
  if (m_ScreenGamma != kNoGamma) png_set_gamma(png, m_ScreenGamma, fileGamma);
  if (m_bBackground) {
    // From the low byte up, the packed value holds gray, red, green and blue: 0x30201080 means
    // gray 0x80, red 0x10, green 0x20 and blue 0x30. It is already in output form, so need_expand
    // is 0 below, while the file's own bKGD colour is in the file's format and passes 1.
    png_color_16 color = {};
    color.gray = png_uint_16(m_Background & 0xFF);
    color.red = png_uint_16((m_Background >> 8) & 0xFF);
    color.green = png_uint_16((m_Background >> 16) & 0xFF);
    color.blue = png_uint_16(m_Background >> 24);
    png_set_background(png, &color, PNG_BACKGROUND_GAMMA_SCREEN, 0,
                       m_ScreenGamma != kNoGamma ? m_ScreenGamma : 1.0);
  } else {
    png_color_16p file = nullptr;
    if (png_get_bKGD(png, info, &file) && file)
      png_set_background(png, file, PNG_BACKGROUND_GAMMA_FILE, 1, fileGamma);
  }
  // Must follow the requests above, as it fixes the output format that ReadGeometry then picks up.
  // m_bStarted makes a later Restart repeat all of this.
  png_read_update_info(png, info);
  ReadGeometry();
  m_bStarted = 1;
  return 1;
}

// The compressed data can only be read forwards, so going back means new structures and a second
// pass from the start of the file. Pointers handed out by GetPalette and GetTransparency die with
// the old structures.
bool CCodec_PngDecoder::Restart() {
  DestroyStructures();
  if (!CreateStructures(nullptr)) return false;
  return !m_bStarted || ApplyTransformations();
}

int32_t CCodec_PngDecoder::ReadScanline(int32_t pass, int32_t line, uint8_t* destination) {
  if (!destination) return Fail("Input Buffer Should Not Null");
  if (pass < 0 || pass >= m_Passes) return Fail("Error Input Pass Number");
  if (line < 0 || line >= m_Height) return Fail("Error Input Line Number");
  const int64_t target = int64_t(pass) * m_Height + line;
  if (target == m_RowsRead) return Fail("The Same Scanline You Read Last Time");
  if ((target < m_RowsRead || !m_pPng) && !Restart()) {
    m_RowsRead = -1;
    return 0;
  }
  if (setjmp(png_jmpbuf(m_pPng))) {
    m_RowsRead = -1;
    return 0;
  }
  while (m_RowsRead + 1 < target) {
    // Skipped rows still have to be decoded, since the data behind them cannot be reached
    // otherwise.
    png_read_row(m_pPng, nullptr, nullptr);
    ++m_RowsRead;
  }
  png_read_row(m_pPng, destination, nullptr);
  m_RowsRead = target;
  return 1;
}

// The result is kept and belongs to the decoder: later calls return the same pointer, even after a
// change of settings, and it is valid until the decoder is deleted. The Restart makes the call
// independent of scanlines read before.
uint8_t* CCodec_PngDecoder::ReadWholeImage() {
  if (m_pImage) return m_pImage;
  if (!Restart()) return nullptr;
  const uint64_t size = uint64_t(m_Height) * uint64_t(m_RowBytes);
  if (size > 0xFFFFFFFFu || !size) {
    Fail("Not Enough Memory");
    return nullptr;
  }
  m_pImage = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
  auto** rows =
      static_cast<png_bytep*>(CoreMemAllocArray(uint64_t(m_Height), sizeof(png_bytep), kCoreMemQuietFailure));
  if (!m_pImage || !rows) {
    CoreMemFree(m_pImage);
    CoreMemFree(rows);
    m_pImage = nullptr;
    Fail("Not Enough Memory");
    return nullptr;
  }
  CoreMemSet(m_pImage, 0, size);
  for (int32_t y = 0; y < m_Height; ++y) rows[y] = m_pImage + uint64_t(y) * uint64_t(m_RowBytes);
  // Set after both allocations, so that rows has its final value and can still be freed after a
  // jump.
  if (setjmp(png_jmpbuf(m_pPng))) {
    CoreMemFree(m_pImage);
    CoreMemFree(rows);
    m_pImage = nullptr;
    m_RowsRead = -1;
    return nullptr;
  }
  png_read_image(m_pPng, rows);
  // Reads on to the end of the file's chunks; an error there also discards the finished image.
  png_read_end(m_pPng, nullptr);
  CoreMemFree(rows);
  // With the structures gone, the next ReadScanline restarts from the top, and GetPalette reports
  // null and 0.
  m_RowsRead = -1;
  DestroyStructures();
  return m_pImage;
}

// The entries are libpng's own memory, three bytes each in the order red, green, blue. They must
// not be freed, and must be copied if needed after a restart or a whole-image read.
void CCodec_PngDecoder::GetPalette(const uint8_t** entries, int32_t* count) {
  png_colorp palette = nullptr;
  int number = 0;
  if (!m_pPng || !png_get_PLTE(m_pPng, m_pInfo, &palette, &number)) palette = nullptr, number = 0;
  if (entries) *entries = reinterpret_cast<const uint8_t*>(palette);
  if (count) *count = number;
}

// A palette image has an alpha table with one byte per entry; gray and RGB images have a single
// transparent colour instead and a null table.
void CCodec_PngDecoder::GetTransparency(const uint8_t** alpha, int32_t* count, CCodec_PngColor* color) {
  png_bytep table = nullptr;
  int number = 0;
  png_color_16p values = nullptr;
  if (!m_pPng || !png_get_tRNS(m_pPng, m_pInfo, &table, &number, &values)) table = nullptr, number = 0;
  if (alpha) *alpha = table;
  if (count) *count = number;
  if (color) {
    *color = CCodec_PngColor{};
    if (values)
      *color = CCodec_PngColor{values->index, values->red, values->green, values->blue, values->gray};
  }
}

// ---- module: decoders ----

ICodec_PngDecoder* CCodec_PngModule::CreateDecoder(IQV_FileRead* file, int32_t ownsFile,
                                                   CCodec_ImageAttributes* attributes) {
  m_ErrorText[0] = 0;
  auto* decoder = new CCodec_PngDecoder(file, ownsFile != 0, m_ErrorText);
  if (!decoder) {
    if (ownsFile && file) file->Release();
    return nullptr;
  }
  // Deleting the decoder also releases a file it owns, so after a null result the caller must not
  // release that file again.
  if (!decoder->Open(attributes)) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}

ICodec_PngDecoder* CCodec_PngModule::CreateDecoder(const uint8_t* data, uint32_t size,
                                                   CCodec_ImageAttributes* attributes) {
  CQV_MemoryStream* stream = CQV_MemoryStream::Create(const_cast<uint8_t*>(data), size, false, nullptr);
  if (!stream) return nullptr;
  // Passes ownership, as the stream was made here and nobody else could release it.
  return CreateDecoder(stream, 1, attributes);
}

ICodec_PngDecoder* CCodec_PngModule::CreateDecoder(const WCHAR* fileName,
                                                   CCodec_ImageAttributes* attributes) {
  IQV_FileRead* file = CreateFileRead(fileName);
  if (!file) {
    CopyError(m_ErrorText, "File Open Failed!");
    return nullptr;
  }
  return CreateDecoder(file, 1, attributes);
}

ICodec_PngDecoder* CCodec_PngModule::CreateDecoder(const char* fileName, CCodec_ImageAttributes* attributes) {
  IQV_FileRead* file = CreateFileRead(fileName);
  if (!file) {
    CopyError(m_ErrorText, "File Open Failed!");
    return nullptr;
  }
  return CreateDecoder(file, 1, attributes);
}

// ---- module: encoding ----

int32_t CCodec_PngModule::Encode(const CCodec_BitmapView* bitmap, IQV_StreamWrite* stream, int32_t interlace,
                                 int32_t releaseStream, const CCodec_ImageAttributes* attributes) {
  m_ErrorText[0] = 0;
  // Both are set between setjmp and a possible longjmp.
  volatile int32_t ok = 0;
  png_colorp volatile palette = nullptr;
  png_structp png = png_create_write_struct_2(kLibpngVersion, m_ErrorText, ErrorJump, WarningNothing, nullptr,
                                              AllocCore, FreeCore);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    CopyError(m_ErrorText, "Not Enough Memory");
  } else if (!setjmp(png_jmpbuf(png))) {
    png_set_write_fn(png, stream, WriteToStream, FlushStream);
    // The low byte is the number of bits per pixel and the rest are flags: 0x220 is 32 bits with
    // flag 2 and is written with alpha, 0x20 is 32 bits without it and is written as plain RGB.
    // Combinations not listed leave type at -1 and end in an error.
    const uint32_t bits = bitmap->m_Format & 0xFF;
    const uint32_t flags = bitmap->m_Format >> 8;
    int type = -1;
    if ((bits == 1 || bits == 8) && flags == 0) {
      type = bitmap->m_pPalette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
    } else if ((bits == 1 || bits == 8) && flags == 1) {
      type = PNG_COLOR_TYPE_GRAY;
    } else if ((bits == 24 || bits == 32) && flags == 0) {
      type = PNG_COLOR_TYPE_RGB;
    } else if (bits == 32 && flags == 2) {
      type = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    if (type < 0) png_error(png, "Source DIB Format Error");
    const int depth = bits >= 24 ? 8 : int(bits);
    png_set_IHDR(png, info, uint32_t(bitmap->m_Width), uint32_t(bitmap->m_Height), depth, type,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (type == PNG_COLOR_TYPE_PALETTE) {
      const int entries = bits == 1 ? 2 : 256;
      png_colorp colors = static_cast<png_colorp>(
          CoreMemAllocArray(uint64_t(entries), sizeof(png_color), kCoreMemQuietFailure));
      if (!colors) png_error(png, "Not Enough Memory");
      palette = colors;
      for (int i = 0; i < entries; ++i) {
        // Palette entries hold red in bits 16 to 23, green in 8 to 15 and blue in the lowest byte.
        const uint32_t color = bitmap->m_pPalette[i];
        colors[i] = png_color{png_byte(color >> 16), png_byte(color >> 8), png_byte(color)};
      }
      png_set_PLTE(png, info, colors, entries);
    } else {
      // A white background; palette images would need a white entry, so they carry none.
      png_color_16 white = {};
      white.gray = png_uint_16(bits == 1 ? 1 : 255);
      white.red = white.green = white.blue = 255;
      png_set_bKGD(png, info, &white);
    }
    if (attributes) {
      // PNG stores pixels per metre. Unit 1 is per inch, so 72 becomes 72 * 39.37 + 0.5, cut to
      // 2835; unit 2 is per centimetre. Unit 3, which FillAttributes sets, is per metre already.
      double scale = 1;
      if (attributes->m_ResolutionUnit == 1)
        scale = 39.37;
      else if (attributes->m_ResolutionUnit == 2)
        scale = 100;
      png_set_pHYs(png, info, uint32_t(attributes->m_XResolution * scale + 0.5),
                   uint32_t(attributes->m_YResolution * scale + 0.5),
                   attributes->m_ResolutionUnit ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
      // One byte more than m_Time, because a long "Time" text can fill all 20 bytes there and
      // leave no terminator for strlen.
      char time[21] = {};
      CoreMemCopy(time, attributes->m_Time, 20);
      png_text texts[2] = {};
      texts[0].compression = texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
      texts[0].key = const_cast<char*>("Time");
      texts[0].text = time;
      texts[0].text_length = std::strlen(time);
      texts[1].key = const_cast<char*>("Author");
      texts[1].text = const_cast<char*>(attributes->m_Author.c_str());
      texts[1].text_length = size_t(attributes->m_Author.GetLength());
      png_set_text(png, info, texts, 2);
    }
    png_write_info(png, info);
    // Bitmap rows hold blue first. For 32 bits without alpha, the filler request makes libpng drop
    // the fourth byte of each pixel.
    png_set_bgr(png);
    if (bits == 32 && flags == 0) png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (bitmap->m_Height > 0x1FFFFFFF) png_error(png, "Image Too Large");
    const int passes = png_set_interlace_handling(png);
    // An interlaced image needs all rows offered again in each pass; libpng picks out the pixels
    // that belong to it.
    for (int pass = 0; pass < passes; ++pass)
      for (int32_t y = 0; y < bitmap->m_Height; ++y)
        png_write_row(png, bitmap->m_pBuffer + int64_t(y) * bitmap->m_Pitch);
    png_write_end(png, info);
    ok = 1;
  }
  // Success and failure both come through here. The stream is released even after an error when
  // releaseStream is set.
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  CoreMemFree(palette);
  if (releaseStream) stream->Release();
  return ok;
}

// Encodes into a memory stream, which stays unreleased until its bytes are copied out. On success
// the caller owns *out. If the encoding itself fails, *out and *outSize are not touched.
int32_t CCodec_PngModule::Encode(const CCodec_BitmapView* bitmap, uint8_t** out, uint32_t* outSize,
                                 int32_t interlace, const CCodec_ImageAttributes* attributes) {
  CQV_MemoryStream* stream = CQV_MemoryStream::Create(true, nullptr);
  if (!stream) return 0;
  int32_t ok = Encode(bitmap, static_cast<IQV_FileWrite*>(stream), interlace, 0, attributes);
  const int64_t size = stream->GetSize();
  if (ok && size > 0 && size <= 0xFFFFFFFF) {
    *out = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(size), kCoreMemQuietFailure));
    if (*out && stream->ReadBlockAt(*out, 0, uint64_t(size))) {
      *outSize = uint32_t(size);
    } else {
      CoreMemFree(*out);
      *out = nullptr;
      ok = 0;
    }
  } else {
    ok = 0;
  }
  stream->Release();
  return ok;
}

int32_t CCodec_PngModule::Encode(const CCodec_BitmapView* bitmap, const WCHAR* fileName, int32_t interlace,
                                 const CCodec_ImageAttributes* attributes) {
  IQV_FileWrite* file = CreateFileWrite(fileName);
  if (!file) {
    CopyError(m_ErrorText, "File Open Failed!");
    return 0;
  }
  // The file was opened here, so Encode is told to release it, whatever the outcome.
  return Encode(bitmap, file, interlace, 1, attributes);
}

int32_t CCodec_PngModule::Encode(const CCodec_BitmapView* bitmap, const char* fileName, int32_t interlace,
                                 const CCodec_ImageAttributes* attributes) {
  IQV_FileWrite* file = CreateFileWrite(fileName);
  if (!file) {
    CopyError(m_ErrorText, "File Open Failed!");
    return 0;
  }
  return Encode(bitmap, file, interlace, 1, attributes);
}

// ---- module: incremental decoding ----

struct CCodec_PngContext {
  png_structp m_pPng;
  png_infop m_pInfo;
  CCodec_PngModule* m_pModule;
  void* m_pClient;
  // Set when the header callback is absent or refuses the image; Input then still delivers the
  // attributes.
  int32_t m_bHeaderFailed;
};

namespace {

// Agrees the output format with the client. The callback gets the size, 8 bits per sample, the
// passes and the file's type and gamma, and may change the last two; the transformations are then
// chosen to get from sourceType to type.
void ProgressiveHeader(png_structp png, png_infop info) {
  auto* context = static_cast<CCodec_PngContext*>(png_get_progressive_ptr(png));
  CCodec_PngModule* module = context->m_pModule;
  const int sourceType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  // Keeps the promise of 8 bits per sample: deep samples are cut, small palette indices get a byte
  // each, and small gray samples are scaled up.
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) {
    if (sourceType == PNG_COLOR_TYPE_PALETTE)
      png_set_packing(png);
    else
      png_set_expand_gray_1_2_4_to_8(png);
  }
  const int passes = png_set_interlace_handling(png);
  const double fileGamma = FileGamma(png, info);
  int32_t type = sourceType;
  double gamma = 1 / fileGamma;
  if (!module->ReadHeaderCallback ||
      !module->ReadHeaderCallback(context->m_pClient, int32_t(png_get_image_width(png, info)),
                                  int32_t(png_get_image_height(png, info)), 8, passes, &type, &gamma)) {
    context->m_bHeaderFailed = 1;
    png_error(png, "Read Header Callback Error");
  }
  // The client starts from 1 / fileGamma, so an unchanged value gives a product of 1 and no
  // correction. For a file gamma of 0.45455, an answer of 1.8 gives about 0.82 and is corrected;
  // zero or less also turns correction off.
  if (gamma > 0 && (gamma * fileGamma < 0.99 || gamma * fileGamma > 1.01))
    png_set_gamma(png, gamma, fileGamma);
  // The palette type includes the colour bit, so palette images count as colour here.
  const bool sourceColor = sourceType & PNG_COLOR_MASK_COLOR;
  const bool sourceAlpha = (sourceType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      if (sourceType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
      // Red and green weights; blue gets the remaining 0.114.
      if (sourceColor) png_set_rgb_to_gray(png, PNG_ERROR_ACTION_NONE, 0.299, 0.587);
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      if (sourceType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
      if (!sourceColor) png_set_gray_to_rgb(png);
      png_set_bgr(png);
      break;
    case PNG_COLOR_TYPE_PALETTE:
      if (sourceType != PNG_COLOR_TYPE_PALETTE) png_error(png, "Not Support Output Palette Now");
      png_set_bgr(png);
      break;
    default:
      png_error(png, "Read Header Callback Error");
  }
  // Alpha is settled last: dropped if the client wants none, built from tRNS if the file has that,
  // and otherwise filled with opaque 0xFF when the source has no alpha of its own.
  if (type == PNG_COLOR_TYPE_PALETTE) {
    // Indices as they are.
  } else if (!(type & PNG_COLOR_MASK_ALPHA)) {
    png_set_strip_alpha(png);
  } else if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
  } else if (!sourceAlpha) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_read_update_info(png, info);
}

// Runs for rows of each pass. The client may leave buffer null to skip a row, and still gets the
// completion callback.
void ProgressiveRow(png_structp png, png_bytep row, png_uint_32 number, int pass) {
  auto* context = static_cast<CCodec_PngContext*>(png_get_progressive_ptr(png));
  CCodec_PngModule* module = context->m_pModule;
  uint8_t* buffer = nullptr;
  if (!module->AskScanlineBufferCallback ||
      !module->AskScanlineBufferCallback(context->m_pClient, int32_t(number), &buffer))
    png_error(png, "Ask Scanline buffer Callback Error");
  // Merges only the new pixels, so the client's buffer must still hold this row from earlier
  // passes. row is null when the pass brings nothing new for it.
  if (buffer && row) png_progressive_combine_row(png, buffer, row);
  if (module->ScanlineCompleteCallback)
    module->ScanlineCompleteCallback(context->m_pClient, pass, int32_t(number));
}

void ProgressiveEnd(png_structp, png_infop) {}

}  // namespace

CCodec_PngContext* CCodec_PngModule::Start(void* client) {
  auto* context =
      static_cast<CCodec_PngContext*>(CoreMemAlloc(sizeof(CCodec_PngContext), kCoreMemQuietFailure));
  if (!context) return nullptr;
  // Zeroing lets Finish handle a context that was only partly built.
  CoreMemSet(context, 0, sizeof(*context));
  context->m_pModule = this;
  context->m_pClient = client;
  context->m_pPng = CreateReadStruct(m_ErrorText);
  context->m_pInfo = context->m_pPng ? png_create_info_struct(context->m_pPng) : nullptr;
  if (!context->m_pInfo) {
    Finish(context);
    return nullptr;
  }
  png_set_progressive_read_fn(context->m_pPng, context, ProgressiveHeader, ProgressiveRow, ProgressiveEnd);
  m_ErrorText[0] = 0;
  return context;
}

void CCodec_PngModule::Finish(CCodec_PngContext* context) {
  if (!context) return;
  if (context->m_pPng)
    png_destroy_read_struct(&context->m_pPng, context->m_pInfo ? &context->m_pInfo : nullptr, nullptr);
  CoreMemFree(context);
}

int32_t CCodec_PngModule::Input(CCodec_PngContext* context, const uint8_t* data, uint32_t size,
                                CCodec_ImageAttributes* attributes) {
  // The jump target must be set anew in each call, since the frame of the previous Input is gone.
  // Data may be cut at any byte; libpng keeps an unfinished piece for the next call. Attributes
  // are filled only when the header step was refused, and the result is 0 even then.
  if (setjmp(png_jmpbuf(context->m_pPng))) {
    if (context->m_bHeaderFailed && attributes) FillAttributes(context->m_pPng, context->m_pInfo, attributes);
    return 0;
  }
  png_process_data(context->m_pPng, context->m_pInfo, const_cast<uint8_t*>(data), size);
  return 1;
}
