/*
 * Reads and writes JPEG data held in memory through libjpeg: decoding row by row, reading only the
 * header, encoding a bitmap, and decoding incrementally as data arrives. The reading paths share
 * one memory source, whose mode decides what happens when the bytes run out. Fatal libjpeg errors
 * arrive as a longjmp, so an entry point sets its own jump target before the calls that can fail.
 * Row decoding runs Create, RewindSource, then DecodeNextRow. Incremental decoding runs Start,
 * Input, ReadHeader, StartScanline, ReadScanline and Finish, with more Input whenever a step
 * reports that it lacks data.
 */
#include "core/codec/jpeg_module.h"

#include <csetjmp>
#include <cstdio>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "core/codec/cmyk_to_rgb.h"
#include "core/codec/image_attributes.h"

namespace {

// How the memory source behaves when the data runs out.
enum SourceMode {
  kSupplyEndMarker,  // row decoding: an end-of-image marker follows the data
  kSuspendNoResync,  // header reading
  kSuspend,          // incremental decoding: the caller gives more data later
};

// libjpeg only knows the jpeg_source_mgr; the callbacks cast that pointer back to the whole
// struct, so pub must stay the first member.
struct MemorySource {
  jpeg_source_mgr pub;
  SourceMode mode;
  // Bytes libjpeg asked to skip beyond the data it had. Input drops them from the front of the
  // following blocks.
  uint32_t pendingSkip;
  int32_t suppliedEnd;  // the data is used up and the end marker is being read
};

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

void SourceNothing(j_decompress_ptr) {}

// Called when the buffer is empty. Returning FALSE makes libjpeg suspend: the header and
// incremental paths see that as "not finished" instead of an error. In row mode the two marker
// bytes let a truncated image come to a regular end.
boolean SourceFill(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<MemorySource*>(cinfo->src);
  if (source->mode != kSupplyEndMarker) return FALSE;
  // The caller's buffer is never written: the marker that ends truncated data comes from here.
  source->pub.next_input_byte = kEndMarker;
  source->pub.bytes_in_buffer = 2;
  source->suppliedEnd = 1;
  return TRUE;
}

// A skip cannot suspend, because the callback returns nothing. In incremental mode the part that
// lies past the buffer is therefore remembered: skipping 100 bytes with 30 buffered leaves
// pendingSkip at 70 and an empty buffer. In the other modes no more data will come, so such a skip
// is an error.
void SourceSkip(j_decompress_ptr cinfo, long count) {
  auto* source = reinterpret_cast<MemorySource*>(cinfo->src);
  if (count <= 0) return;
  if (size_t(count) <= source->pub.bytes_in_buffer) {
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= size_t(count);
    return;
  }
  if (source->mode != kSuspend) ERREXIT(cinfo, JERR_INPUT_EOF);
  source->pendingSkip += uint32_t(size_t(count) - source->pub.bytes_in_buffer);
  source->pub.next_input_byte += source->pub.bytes_in_buffer;
  source->pub.bytes_in_buffer = 0;
}

boolean SourceNoResync(j_decompress_ptr, int) {
  return FALSE;
}

// Points libjpeg straight at the caller's bytes without copying them, so they must stay valid
// while the decompressor reads. The fields are filled here, which is why init_source has nothing
// to do. It has to run after jpeg_CreateDecompress, which clears the struct and with it
// cinfo->src.
void InstallSource(j_decompress_ptr cinfo, MemorySource* source, SourceMode mode, const uint8_t* data,
                   uint32_t size) {
  source->pub.init_source = SourceNothing;
  source->pub.fill_input_buffer = SourceFill;
  source->pub.skip_input_data = SourceSkip;
  source->pub.resync_to_restart = mode == kSuspendNoResync ? SourceNoResync : jpeg_resync_to_restart;
  source->pub.term_source = SourceNothing;
  source->pub.next_input_byte = data;
  source->pub.bytes_in_buffer = size;
  source->mode = mode;
  source->pendingSkip = 0;
  source->suppliedEnd = 0;
  cinfo->src = &source->pub;
}

// Errors jump back to the guarded entry point; messages are dropped.
void ErrorJump(j_common_ptr cinfo) {
  // libjpeg requires that error_exit does not return. client_data holds the address of the jump
  // buffer that lies beside cinfo in its state struct.
  std::longjmp(*static_cast<std::jmp_buf*>(cinfo->client_data), -1);
}
void MessageNothing(j_common_ptr) {}
void EmitNothing(j_common_ptr, int) {}

// jpeg_std_error fills the whole table first; doing it after the three assignments would put back
// the default handlers, whose error_exit ends the process.
void InstallErrors(jpeg_error_mgr* errors) {
  jpeg_std_error(errors);
  errors->error_exit = ErrorJump;
  errors->output_message = MessageNothing;
  errors->emit_message = EmitNothing;
}

// Data before the start-of-image marker is ignored.
void LocateData(const uint8_t** data, uint32_t* size) {
  // Writing the bound as i + 1 < size keeps the second byte in range and also copes with sizes 0
  // and 1. Without a marker both values stay as they were, and libjpeg reports the bad data
  // itself.
  for (uint32_t i = 0; i + 1 < *size; ++i) {
    if ((*data)[i] == 0xFF && (*data)[i + 1] == 0xD8) {
      *data += i;
      *size -= i;
      return;
    }
  }
}

// Gathers the value from its lowest byte upwards, taking the bytes in reverse for big-endian
// input. The bytes 01 02 give 0x0102 = 258 when littleEndian is false and 0x0201 = 513 when it is
// true.
uint32_t ReadBigEndian(const uint8_t* p, uint32_t bytes, bool littleEndian) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value |= uint32_t(p[littleEndian ? i : bytes - 1 - i]) << (8 * i);
  return value;
}

// The resolution of an Exif block, where it has one, overrides the JFIF density.
void ApplyExifResolution(CCodec_ImageAttributes* attributes) {
  CCodec_ExifTags* exif = attributes->m_pExif;
  void* value = nullptr;
  // Stored values keep the byte order of the Exif block.
  auto readValue = [&](uint32_t tag, uint32_t* out) {
    // On each false return *out is left alone, so a missing or unusable tag keeps the JFIF value
    // that ReadAttributes stored before.
    if (!exif->GetTagValue(tag, &value) || !value) return false;
    auto* stored = static_cast<CCodec_ExifValue*>(value);
    const bool little = exif->IsLittleEndian();
    // Type 3 is a 16-bit number in Exif, type 5 a fraction of two 32-bit numbers. The size is
    // checked before the bytes are read.
    if (stored->type == 3 && stored->size >= 2) {
      *out = ReadBigEndian(stored->Data(), 2, little);
      return true;
    }
    if (stored->type == 5 && stored->size >= 8) {
      // The fraction is cut to a whole number: 2999/10 becomes 299. A zero denominator counts as
      // no value.
      const uint32_t numerator = ReadBigEndian(stored->Data(), 4, little);
      const uint32_t denominator = ReadBigEndian(stored->Data() + 4, 4, little);
      if (!denominator) return false;
      *out = numerator / denominator;
      return true;
    }
    return false;
  };
  uint32_t unit = 0, x = 0, y = 0;
  // Exif numbers its units differently from JFIF: 2 (inch) becomes 1, 3 (centimetre) becomes 2,
  // and other values become 0, meaning no unit.
  if (readValue(296, &unit)) attributes->m_ResolutionUnit = uint16_t(unit == 2 ? 1 : unit == 3 ? 2 : 0);
  // The mask clears the top bit, so a large unsigned value cannot turn negative in the signed
  // field.
  if (readValue(282, &x)) attributes->m_XResolution = int32_t(x & 0x7FFFFFFF);
  if (readValue(283, &y)) attributes->m_YResolution = int32_t(y & 0x7FFFFFFF);
}

// Needs a finished header, and finds APP1 and APP3 only if jpeg_save_markers asked for them before
// the header was read. The JFIF density goes in first so that an Exif block can replace it.
void ReadAttributes(j_decompress_ptr cinfo, CCodec_ImageAttributes* attributes) {
  attributes->m_XResolution = cinfo->X_density;
  attributes->m_YResolution = cinfo->Y_density;
  attributes->m_ResolutionUnit = cinfo->density_unit;
  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 7 &&
        CoreMemCompare(marker->data, "Exif\0\0", 6) == 0) {
      // An existing tag object is loaded again instead of being replaced. A new one is left in
      // attributes, which holds it from then on.
      if (!attributes->m_pExif) attributes->m_pExif = new CCodec_ExifTags;
      if (attributes->m_pExif && attributes->m_pExif->Load(marker->data + 6, marker->data_length - 6))
        ApplyExifResolution(attributes);
    } else if (marker->marker == JPEG_APP0 + 3 && marker->data_length > 21) {
      uint32_t authorLength = marker->data[0];
      // The stored length byte is not taken at its word. With 30 bytes of data and a length byte
      // of 200 the author is cut to 29 bytes, timeStart becomes 30 and timeLength 0, so nothing
      // past the marker is read.
      if (authorLength > marker->data_length - 1) authorLength = marker->data_length - 1;
      attributes->m_Author = CQV_ByteString(marker->data + 1, int32_t(authorLength));
      const uint32_t timeStart = 1 + authorLength;
      uint32_t timeLength = marker->data_length - timeStart;
      if (timeLength > 20) timeLength = 20;
      // Clearing first leaves zeros behind a short time field instead of remains of an earlier
      // one.
      CoreMemSet(attributes->m_Time, 0, sizeof(attributes->m_Time));
      CoreMemCopy(attributes->m_Time, marker->data + timeStart, timeLength);
    }
  }
}

// The profile from the APP2 chunks, when they form one complete set.
void ReadIccProfile(j_decompress_ptr cinfo, uint8_t** icc, uint32_t* iccSize) {
  // Indexed by the sequence number, which starts at 1 and fits a byte; 256 entries cover the range
  // and slot 0 stays unused.
  jpeg_saved_marker_ptr chunks[256] = {};
  uint32_t count = 0;
  uint32_t found = 0;
  uint64_t total = 0;
  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 2 || marker->data_length < 14 ||
        CoreMemCompare(marker->data, "ICC_PROFILE\0", 12) != 0) {
      continue;
    }
    const uint32_t sequence = marker->data[12];
    const uint32_t chunkCount = marker->data[13];
    // The first chunk fixes the expected count. A later chunk that disagrees, lies outside
    // 1..count or repeats a number gives up the whole profile, leaving the caller's outputs
    // untouched.
    if (found == 0) count = chunkCount;
    if (chunkCount != count || sequence < 1 || sequence > count || chunks[sequence]) return;
    chunks[sequence] = marker;
    found++;
    total += marker->data_length - 14;
  }
  // With duplicates already refused, found == count means that each number from 1 to count is
  // present, so the copy loop meets no null entry.
  if (found == 0 || found != count || total == 0) return;
  auto* profile = static_cast<uint8_t*>(CoreMemAlloc(total, kCoreMemQuietFailure));
  if (!profile) return;
  uint64_t at = 0;
  // Joins by sequence number, so the order of the chunks in the file does not matter.
  for (uint32_t i = 1; i <= count; ++i) {
    CoreMemCopy(profile + at, chunks[i]->data + 14, chunks[i]->data_length - 14);
    at += chunks[i]->data_length - 14;
  }
  *icc = profile;
  *iccSize = uint32_t(total);
}

// ---- encoding ---------------------------------------------------------------------------------

struct MemoryDestination {
  // Must stay first, for the same cast as in MemorySource.
  jpeg_destination_mgr pub;
  uint8_t* buffer;
  // Capacity of buffer, not the number of bytes encoded; DestinationTerm works that out into
  // written.
  uint64_t size;
  uint64_t written;
};

constexpr uint64_t kGrowthStep = 0x100000;

void DestinationInit(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = destination->size;
}

// A full buffer grows and encoding goes on where it stopped; no memory ends the encode.
boolean DestinationGrow(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // libjpeg calls this when the whole buffer is full, so output resumes exactly at the old size.
  // Growth stops at what a 32-bit size can express, because Encode returns the length as uint32_t.
  const uint64_t grown = destination->size + kGrowthStep;
  auto* buffer = grown <= 0xFFFFFFFFu
                     ? static_cast<uint8_t*>(CoreMemRealloc(destination->buffer, grown, kCoreMemQuietFailure))
                     : nullptr;
  if (!buffer) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  destination->buffer = buffer;
  destination->pub.next_output_byte = buffer + destination->size;
  destination->pub.free_in_buffer = kGrowthStep;
  destination->size = grown;
  return TRUE;
}

void DestinationTerm(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<MemoryDestination*>(cinfo->dest);
  // Runs from jpeg_finish_compress. Capacity less free space is the output length: 5000 bytes with
  // 1200 free means 3800 written.
  destination->written = destination->size - destination->pub.free_in_buffer;
}

// Lives on the heap, not in locals of RunEncode, so that what changes after setjmp keeps its value
// across a jump. Encode relies on this to find the current buffer, which DestinationGrow may have
// moved.
struct EncodeJob {
  std::jmp_buf jump;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  MemoryDestination destination;
  uint8_t* row;
};

// Splits the profile over APP2 markers with a 14-byte head: the signature, a sequence number from
// 1, and the count. It must run after jpeg_start_compress and before the first row, the only
// stretch where libjpeg accepts extra markers.
void WriteProfile(j_compress_ptr cinfo, const uint8_t* icc, uint32_t iccSize) {
  // 65519 + 14 = 65533 is the most a marker can carry, since its 16-bit length also counts its own
  // two bytes.
  constexpr uint32_t kChunkData = 65519;
  // The count has to fit one byte. A quotient of at most 254 rounds up to at most 255 chunks; a
  // larger profile is left out and the image is still encoded.
  if (!icc || !iccSize || iccSize / kChunkData >= 255) return;
  // Rounds up: 100000 bytes give 2 chunks, of 65519 and 34481 bytes.
  const uint32_t count = (iccSize + kChunkData - 1) / kChunkData;
  uint8_t* chunk = static_cast<uint8_t*>(CoreMemAlloc(14 + kChunkData, kCoreMemQuietFailure));
  if (!chunk) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = i * kChunkData;
    const uint32_t length = iccSize - offset < kChunkData ? iccSize - offset : kChunkData;
    CoreMemCopy(chunk, "ICC_PROFILE\0", 12);
    chunk[12] = uint8_t(i + 1);
    chunk[13] = uint8_t(count);
    CoreMemCopy(chunk + 14, icc + offset, length);
    jpeg_write_marker(cinfo, JPEG_APP0 + 2, chunk, 14 + length);
  }
  CoreMemFree(chunk);
}

void WriteAttributeMarkers(j_compress_ptr cinfo, const CCodec_ImageAttributes* attributes) {
  // With the 6-byte signature this again makes 65533, the largest marker payload.
  constexpr uint32_t kExifData = 65527;
  const CCodec_ExifTags* exif = attributes->m_pExif;
  if (exif && exif->GetRawSize()) {
    const uint8_t* data = exif->GetRawData();
    uint32_t size = exif->GetRawSize();
    // The loop puts the signature in front of each segment, so one already in the raw data is
    // dropped to avoid having it twice.
    if (size >= 6 && CoreMemCompare(data, "Exif\0\0", 6) == 0) {
      data += 6;
      size -= 6;
    }
    uint8_t* segment = static_cast<uint8_t*>(CoreMemAlloc(6 + kExifData, kCoreMemQuietFailure));
    if (!segment) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    for (uint32_t offset = 0; offset < size; offset += kExifData) {
      const uint32_t length = size - offset < kExifData ? size - offset : kExifData;
      CoreMemCopy(segment, "Exif\0\0", 6);
      CoreMemCopy(segment + 6, data + offset, length);
      jpeg_write_marker(cinfo, JPEG_APP0 + 1, segment, 6 + length);
    }
    CoreMemFree(segment);
  }
  // Sized for the longest author: 1 + 255 + 1 + 20 = 277, equal to 22 + 255 in the write below.
  // The author is cut to 255 bytes because its length is stored in one byte.
  uint8_t marker[1 + 255 + 1 + 20];
  uint32_t authorLength = uint32_t(attributes->m_Author.GetLength());
  if (authorLength > 255) authorLength = 255;
  marker[0] = uint8_t(authorLength);
  if (authorLength) CoreMemCopy(marker + 1, attributes->m_Author.GetPtr(), authorLength);
  marker[1 + authorLength] = 0x14;
  CoreMemCopy(marker + 2 + authorLength, attributes->m_Time, 20);
  jpeg_write_marker(cinfo, JPEG_APP0 + 3, marker, 22 + authorLength);
}

// One row of the bitmap as the encoder takes it: grey as it is, CMYK inverted (the Adobe
// convention libjpeg writes with), palette indices through their colours.
void ConvertRow(const CCodec_BitmapView* bitmap, const uint8_t* source, uint8_t* row, int32_t components) {
  // The low byte of m_Format is the bit depth; the bits above it are flags, where 4 stands for
  // CMYK.
  const int32_t bpp = int32_t(bitmap->m_Format & 0xFF);
  const int32_t width = bitmap->m_Width;
  if (components == 1) {
    CoreMemCopy(row, source, size_t(width));
  } else if (components == 4) {
    for (int32_t i = 0; i < width * 4; ++i) row[i] = uint8_t(~source[i]);
  } else if (bpp == 8) {
    // The palette entries of a CMYK bitmap are CMYK as well and are turned into RGB here, so a
    // palette image reaches libjpeg with three components either way.
    const bool cmyk = (bitmap->m_Format >> 8) & 4;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t colour = bitmap->m_pPalette[source[x]];
      if (cmyk) {
        CmykToRgb(uint8_t(colour >> 24), uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                  &row[x * 3], &row[x * 3 + 1], &row[x * 3 + 2]);
      } else {
        row[x * 3] = uint8_t(colour >> 16);
        row[x * 3 + 1] = uint8_t(colour >> 8);
        row[x * 3 + 2] = uint8_t(colour);
      }
    }
  }
}

// Blue-green-red rows go to libjpeg-turbo as they are: its own colour conversion reads them.
bool TakesRowsAsStored(const CCodec_BitmapView* bitmap, int32_t components) {
  const int32_t bpp = int32_t(bitmap->m_Format & 0xFF);
  return components == 3 && (bpp == 24 || bpp == 32);
}

// Returns 1 on success and 0 after a libjpeg error. It frees nothing itself: Encode destroys the
// compressor and settles the buffers on both paths.
int32_t RunEncode(EncodeJob* job, const CCodec_BitmapView* bitmap, int32_t components, int32_t quality,
                  const uint8_t* icc, uint32_t iccSize, const CCodec_ImageAttributes* attributes) {
  j_compress_ptr cinfo = &job->cinfo;
  if (setjmp(job->jump)) return 0;
  jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  // Set only now because jpeg_CreateCompress clears the struct, keeping just err and client_data,
  // which Encode has filled in already.
  cinfo->dest = &job->destination.pub;
  cinfo->image_width = JDIMENSION(bitmap->m_Width);
  cinfo->image_height = JDIMENSION(bitmap->m_Height);
  const bool asStored = TakesRowsAsStored(bitmap, components);
  const int32_t bpp = int32_t(bitmap->m_Format & 0xFF);
  // For rows passed as stored this is the byte distance between pixels, 3 or 4; the X in BGRX
  // tells libjpeg-turbo to ignore the fourth byte.
  cinfo->input_components = asStored ? bpp / 8 : components;
  cinfo->in_color_space = asStored          ? (bpp == 24 ? JCS_EXT_BGR : JCS_EXT_BGRX)
                          : components == 4 ? JCS_CMYK
                          : components == 3 ? JCS_RGB
                                            : JCS_GRAYSCALE;
  // Needs in_color_space to be set, and resets density, sampling and quality, so the changes to
  // those have to follow it.
  jpeg_set_defaults(cinfo);
  if (attributes) {
    uint32_t unit = attributes->m_ResolutionUnit;
    int32_t x = attributes->m_XResolution;
    int32_t y = attributes->m_YResolution;
    if (unit == 3) {  // JFIF knows no metres
      unit = 2;
      // Per metre to per centimetre, cut to a whole number: 11811 becomes 118.
      x /= 100;
      y /= 100;
    }
    // A unit JFIF does not have is written as 0, and the densities are held within 16 bits, so
    // 70000 is stored as 65535.
    cinfo->density_unit = UINT8(unit <= 2 ? unit : 0);
    cinfo->X_density = UINT16(x < 0 ? 0 : x > 65535 ? 65535 : x);
    cinfo->Y_density = UINT16(y < 0 ? 0 : y > 65535 ? 65535 : y);
  }
  // By default libjpeg gives the brightness component of a YCbCr image 2x2 sampling, which halves
  // the colour resolution both ways. Factors of 1 keep colour at full resolution.
  cinfo->comp_info[0].h_samp_factor = 1;
  cinfo->comp_info[0].v_samp_factor = 1;
  // jpeg_set_defaults has already set quality 75. TRUE keeps the quantisation tables within
  // baseline limits.
  if (quality != 75) jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  WriteProfile(cinfo, icc, iccSize);
  if (attributes) WriteAttributeMarkers(cinfo, attributes);
  for (int32_t line = 0; line < bitmap->m_Height; ++line) {
    // The 64-bit product keeps the offset of a late row in a large bitmap from overflowing.
    const uint8_t* source = bitmap->m_pBuffer + int64_t(line) * bitmap->m_Pitch;
    if (!asStored) ConvertRow(bitmap, source, job->row, components);
    // libjpeg only reads the rows it is given.
    JSAMPROW row = asStored ? const_cast<JSAMPROW>(source) : job->row;
    // The returned count can be ignored: the destination either grows or jumps out, so the encoder
    // does not suspend and takes the row.
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return 1;
}

}  // namespace

// The jump buffer and the error table sit beside the decompressor because cinfo points at both;
// the block must stay in place while cinfo exists.
struct CCodec_JpegDecodeState {
  std::jmp_buf jump;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  MemorySource source;
};

struct CCodec_JpegContext {
  std::jmp_buf jump;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  MemorySource source;
};

// ---- row decoder --------------------------------------------------------------------------------

CCodec_JpegDecoder::~CCodec_JpegDecoder() {
  // Has to come before m_pState is freed, as the decompressor lies inside that block.
  DestroyDecompressor();
  CoreMemFree(m_pState);
  CoreMemFree(m_pScanline);
}

void CCodec_JpegDecoder::DestroyDecompressor() {
  // The flag makes repeated calls harmless, which the failure paths and the destructor rely on.
  // m_pState itself stays allocated for another InitDecompressor.
  if (m_bDecompressorExists) jpeg_destroy_decompress(&m_pState->cinfo);
  m_bDecompressorExists = 0;
}

// Builds a decompressor from nothing and reads the header. RewindSource calls it again to restart
// from the first row, so m_pSource must stay valid as long as the decoder is used.
bool CCodec_JpegDecoder::InitDecompressor() {
  CCodec_JpegDecodeState* state = m_pState;
  j_decompress_ptr cinfo = &state->cinfo;
  // A zeroed decompressor is safe to destroy even when creating it fails half-way.
  CoreMemSet(state, 0, sizeof(*state));
  if (setjmp(state->jump)) {
    DestroyDecompressor();
    return false;
  }
  InstallErrors(&state->errors);
  cinfo->err = &state->errors;
  cinfo->client_data = &state->jump;
  // Raised before the creating call, since DestroyDecompressor does nothing while it is 0 and an
  // error inside that call would otherwise leave memory behind.
  m_bDecompressorExists = 1;
  jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  InstallSource(cinfo, &state->source, kSupplyEndMarker, m_pSource, m_SourceSize);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    DestroyDecompressor();
    return false;
  }
  // An Adobe marker in the file outranks the caller's colour transform: 0 means RGB or CMYK
  // samples, other values YCbCr or YCCK. Images with one or two components keep the colour space
  // libjpeg chose.
  if (cinfo->saw_Adobe_marker) m_bColorTransform = cinfo->Adobe_transform;
  if (cinfo->num_components == 3)
    cinfo->jpeg_color_space = m_bColorTransform ? JCS_YCbCr : JCS_RGB;
  else if (cinfo->num_components == 4)
    cinfo->jpeg_color_space = m_bColorTransform ? JCS_YCCK : JCS_CMYK;
  // The size in the file replaces the one passed to Create, which then compares the width.
  m_SrcWidth = int32_t(cinfo->image_width);
  m_SrcHeight = int32_t(cinfo->image_height);
  m_DefaultScaleDenom = int32_t(cinfo->scale_denom);
  return true;
}

bool CCodec_JpegDecoder::Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                                int32_t components, int32_t colorTransform) {
  // m_SourceSize is the length after this trimming, so ConsumedInputSize counts from the
  // start-of-image marker.
  LocateData(&source, &size);
  m_pSource = source;
  m_SourceSize = size;
  m_SrcWidth = m_OutputWidth = width;
  m_SrcHeight = m_OutputHeight = height;
  m_bColorTransform = colorTransform;
  m_pState = static_cast<CCodec_JpegDecodeState*>(
      CoreMemAlloc(sizeof(CCodec_JpegDecodeState), kCoreMemQuietFailure));
  // A false return may leave the object half built; CreateDecoder then deletes it and the
  // destructor releases what exists.
  if (!m_pState || !InitDecompressor()) return false;
  const int32_t fileComponents = m_pState->cinfo.num_components;
  // The file may have more components or a greater width than asked for, but not less, so callers
  // get at least the samples they expect.
  if (fileComponents < components || m_SrcWidth < width) return false;
  // Rows are padded to a multiple of 4 bytes: 101 pixels of 3 components take 303 bytes and get a
  // pitch of 304. The sum is made in 64 bits so that an oversized row is caught before it is
  // narrowed.
  const int64_t pitch = (int64_t(m_SrcWidth) * fileComponents + 3) & ~int64_t(3);
  if (pitch <= 0 || pitch > 0x7FFFFFFF) return false;
  m_Pitch = int32_t(pitch);
  m_pScanline = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(pitch), kCoreMemQuietFailure));
  if (!m_pScanline) return false;
  m_bpc = 8;
  m_bColorTransformed = 0;
  m_nComps = fileComponents;
  return true;
}

// Picks a reduced decoding size that still covers the request. Images of up to 90000 pixels, such
// as 300 x 300, are left alone.
void CCodec_JpegDecoder::ApplyOutputSize(int32_t width, int32_t height) {
  if (int64_t(m_SrcWidth) * m_SrcHeight <= 90000) return;
  const int32_t previous = m_ScaleFactor;
  // The smaller of the two ratios counts, so neither side falls below the request. For 2000 x 1000
  // shown at 300 x 200 the ratios are 6 and 5; 5 gives factor 4 and an output of 500 x 250. A zero
  // width or height gives 1.
  const int32_t ratio = width && height ? (m_SrcWidth / width < m_SrcHeight / height ? m_SrcWidth / width
                                                                                     : m_SrcHeight / height)
                                        : 1;
  m_ScaleFactor = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
  // Rounds up as libjpeg does for its own output size: 2001 pixels at factor 4 give 501.
  m_OutputWidth = (m_SrcWidth + m_ScaleFactor - 1) / m_ScaleFactor;
  m_OutputHeight = (m_SrcHeight + m_ScaleFactor - 1) / m_ScaleFactor;
  m_Pitch = int32_t(((int64_t(m_nComps) * m_OutputWidth + 3) & ~int64_t(3)));
  // A running decompressor keeps its old scale, because the factor is handed to libjpeg only in
  // RewindSource.
  if (m_ScaleFactor != previous) m_NextLine = -1;
}

// Makes the decoder ready for the first row, returning 1 on success. Straight after Create the
// header is already read and that decompressor is used; once rows have been started, a new one is
// built, as libjpeg cannot go backwards here.
int32_t CCodec_JpegDecoder::RewindSource() {
  if (m_bStarted || !m_bDecompressorExists) {
    DestroyDecompressor();
    if (!InitDecompressor()) return 0;
  }
  j_decompress_ptr cinfo = &m_pState->cinfo;
  // The target set in InitDecompressor died when that function returned; jumping to it would be
  // undefined, so a new one is needed.
  if (setjmp(m_pState->jump)) {
    DestroyDecompressor();
    return 0;
  }
  // Scale and output colour must be set between reading the header and starting. Multiplying the
  // header's default denominator by 4, say, gives a quarter of the size.
  cinfo->scale_denom = unsigned(m_DefaultScaleDenom * m_ScaleFactor);
  if (m_bForceGray) cinfo->out_color_space = JCS_GRAYSCALE;
  m_bStarted = 1;
  if (!jpeg_start_decompress(cinfo)) {
    DestroyDecompressor();
    return 0;
  }
  // m_pScanline was allocated for m_SrcWidth pixels, so a wider output row is refused.
  return int32_t(cinfo->output_width) <= m_SrcWidth ? 1 : 0;
}

// Hands out the same buffer on each call, so a row is valid only until the next one is decoded.
// Null means not started, an error, or no rows left.
uint8_t* CCodec_JpegDecoder::DecodeNextRow() {
  if (!m_bDecompressorExists || !m_bStarted) return nullptr;
  if (setjmp(m_pState->jump)) return nullptr;
  JSAMPROW row = m_pScanline;
  if (jpeg_read_scanlines(&m_pState->cinfo, &row, 1) != 1) return nullptr;
  return m_pScanline;
}

// What is no longer in the source buffer counts as consumed: 1000 bytes with 300 left give 700.
// The supplied marker needs its own case, because its two bytes would otherwise be subtracted from
// a size they are not part of.
uint32_t CCodec_JpegDecoder::ConsumedInputSize() {
  if (!m_bDecompressorExists) return 0;
  const jpeg_source_mgr& source = m_pState->source.pub;
  // Once the supplied end marker is being read, the whole data is behind.
  if (m_pState->source.suppliedEnd) return m_SourceSize;
  return m_SourceSize - uint32_t(source.bytes_in_buffer);
}

// The choice reaches libjpeg in RewindSource, so it takes effect with the next start, not in the
// middle of an image.
void CCodec_JpegDecoder::ForceGrayOutput() {
  m_bForceGray = 1;
  m_nComps = 1;
  // Rows already decoded in colour must not be handed out again.
  DropRowCache();
  m_NextLine = -1;
}

// ---- module -------------------------------------------------------------------------------------

ICodec_ScanlineDecoder* CCodec_JpegModule::CreateDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                                         int32_t height, int32_t components,
                                                         int32_t colorTransform) {
  // The decoder returned belongs to the caller and keeps pointing into source, which must outlive
  // it.
  if (!source || !size) return nullptr;
  auto* decoder = new CCodec_JpegDecoder;
  if (!decoder) return nullptr;
  if (!decoder->Create(source, size, width, height, components, colorTransform)) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}

namespace {

// The guarded part of LoadInfo; kept apart so that nothing it changes lives across the jump.
int32_t ReadHeaderInto(CCodec_JpegDecodeState* state, const uint8_t* source, uint32_t size, int32_t* width,
                       int32_t* height, int32_t* components, int32_t* bitsPerComponent,
                       int32_t* colorTransform, uint8_t** iccBuffer, uint32_t* iccSize,
                       CCodec_ImageAttributes* attributes) {
  j_decompress_ptr cinfo = &state->cinfo;
  if (setjmp(state->jump)) {
    // Works even when the error came early, because LoadInfo zeroed the state.
    jpeg_destroy_decompress(cinfo);
    return 0;
  }
  InstallErrors(&state->errors);
  cinfo->err = &state->errors;
  cinfo->client_data = &state->jump;
  jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  InstallSource(cinfo, &state->source, kSuspendNoResync, source, size);
  // libjpeg throws these markers away unless told beforehand to keep them, so this must precede
  // jpeg_read_header. 0xFFFF keeps them at full length.
  if (iccBuffer && iccSize) jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  if (attributes) {
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 3, 0xFFFF);
  }
  int32_t result = 0;
  // Data that ends inside the header gives a suspended result here, which counts as failure. The
  // outputs for size and format are written only on success, and each may be null.
  if (jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK) {
    if (width) *width = int32_t(cinfo->image_width);
    if (height) *height = int32_t(cinfo->image_height);
    if (components) *components = cinfo->num_components;
    if (bitsPerComponent) *bitsPerComponent = cinfo->data_precision;
    if (colorTransform)
      *colorTransform = cinfo->jpeg_color_space == JCS_YCbCr || cinfo->jpeg_color_space == JCS_YCCK ? 1 : 0;
    // Both readers walk the saved marker list, which libjpeg frees in jpeg_destroy_decompress, so
    // they have to run before it.
    if (attributes) ReadAttributes(cinfo, attributes);
    if (iccBuffer && iccSize) ReadIccProfile(cinfo, iccBuffer, iccSize);
    result = 1;
  }
  jpeg_destroy_decompress(cinfo);
  return result;
}

}  // namespace

int32_t CCodec_JpegModule::LoadInfo(const uint8_t* source, uint32_t size, int32_t* width, int32_t* height,
                                    int32_t* components, int32_t* bitsPerComponent, int32_t* colorTransform,
                                    uint8_t** iccBuffer, uint32_t* iccSize,
                                    CCodec_ImageAttributes* attributes) {
  // Cleared before anything can fail, so a null buffer tells the caller that there is no profile.
  // A profile that is returned comes from CoreMemAlloc and is the caller's to free.
  if (iccBuffer) *iccBuffer = nullptr;
  if (iccSize) *iccSize = 0;
  if (!source || !size) return 0;
  LocateData(&source, &size);
  auto* state = static_cast<CCodec_JpegDecodeState*>(
      CoreMemAlloc(sizeof(CCodec_JpegDecodeState), kCoreMemQuietFailure));
  if (!state) return 0;
  CoreMemSet(state, 0, sizeof(*state));
  const int32_t result = ReadHeaderInto(state, source, size, width, height, components, bitsPerComponent,
                                        colorTransform, iccBuffer, iccSize, attributes);
  CoreMemFree(state);
  return result;
}

int32_t CCodec_JpegModule::Encode(const CCodec_BitmapView* bitmap, uint8_t** out, uint32_t* outSize,
                                  int32_t quality, const uint8_t* icc, uint32_t iccSize,
                                  const CCodec_ImageAttributes* attributes) {
  *out = nullptr;
  *outSize = 0;
  if (!bitmap || !bitmap->m_pBuffer || bitmap->m_Width <= 0 || bitmap->m_Height <= 0 ||
      bitmap->m_Width > JPEG_MAX_DIMENSION || bitmap->m_Height > JPEG_MAX_DIMENSION) {
    return 0;
  }
  const int32_t bpp = int32_t(bitmap->m_Format & 0xFF);
  const uint32_t flags = bitmap->m_Format >> 8;
  if (bpp < 8 || (bpp != 8 && bpp != 24 && bpp != 32)) return 0;
  if (bitmap->m_pPalette && bpp != 8) return 0;
  // 32 bits with the CMYK flag give 4 components, other 24 and 32-bit bitmaps 3, 8 bits with a
  // palette 3, and plain 8 bits 1.
  const int32_t components = bpp >= 24 ? ((flags & 4) && bpp == 32 ? 4 : 3) : (bitmap->m_pPalette ? 3 : 1);
  // A row must hold all its pixels, as the encoder reads width times bytes per pixel from each row
  // start.
  if (int64_t(bitmap->m_Pitch) < int64_t(bitmap->m_Width) * (bpp / 8)) return 0;

  // Only a starting estimate: the raw samples plus room for headers. If the output turns out
  // longer, DestinationGrow enlarges the buffer.
  uint64_t size = uint64_t(bitmap->m_Width) * uint64_t(bitmap->m_Height) * uint64_t(components) + 1024;
  if (icc && iccSize) size += uint64_t(iccSize) + 4590;
  // Leaves room for one growth step below the 32-bit limit.
  if (size > 0xFFFFFFFFu - kGrowthStep) size = 0xFFFFFFFFu - kGrowthStep;
  // If the estimate cannot be had, half of it is tried, and so on; a small start is enough because
  // the buffer can grow.
  uint8_t* buffer = nullptr;
  while (size && !(buffer = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure)))) size /= 2;
  // Left as allocated: only the bytes the encoder writes are handed out, and touching the whole
  // estimate would cost a page fault per page of it.
  if (!buffer) return 0;

  auto* job = static_cast<EncodeJob*>(CoreMemAlloc(sizeof(EncodeJob), kCoreMemQuietFailure));
  // Four bytes per pixel cover the widest row ConvertRow writes.
  uint8_t* row = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(bitmap->m_Width) * 4, kCoreMemQuietFailure));
  if (!job || !row) {
    CoreMemFree(job);
    CoreMemFree(row);
    CoreMemFree(buffer);
    return 0;
  }
  // Zeroing lets jpeg_destroy_compress run even if RunEncode failed while creating the compressor.
  CoreMemSet(job, 0, sizeof(*job));
  InstallErrors(&job->errors);
  job->cinfo.err = &job->errors;
  job->cinfo.client_data = &job->jump;
  job->destination.pub.init_destination = DestinationInit;
  job->destination.pub.empty_output_buffer = DestinationGrow;
  job->destination.pub.term_destination = DestinationTerm;
  job->destination.buffer = buffer;
  job->destination.size = size;
  job->destination.written = 0;
  job->row = row;
  const int32_t ok = RunEncode(job, bitmap, components, quality, icc, iccSize, attributes);
  jpeg_destroy_compress(&job->cinfo);
  // The local buffer may be out of date after growth, so both branches use the pointer in the job.
  // On success the caller takes it over; on failure it is freed here.
  if (ok) {
    *out = job->destination.buffer;
    *outSize = uint32_t(job->destination.written);
  } else {
    CoreMemFree(job->destination.buffer);
  }
  CoreMemFree(row);
  CoreMemFree(job);
  return ok;
}

// ---- incremental decoding -------------------------------------------------------------------------

CCodec_JpegContext* CCodec_JpegModule::Start() {
  auto* context =
      static_cast<CCodec_JpegContext*>(CoreMemAlloc(sizeof(CCodec_JpegContext), kCoreMemQuietFailure));
  if (!context) return nullptr;
  CoreMemSet(context, 0, sizeof(*context));
  InstallErrors(&context->errors);
  context->cinfo.err = &context->errors;
  context->cinfo.client_data = &context->jump;
  if (setjmp(context->jump)) {
    jpeg_destroy_decompress(&context->cinfo);
    CoreMemFree(context);
    return nullptr;
  }
  jpeg_CreateDecompress(&context->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  // Starts with no data, so reading suspends until Input supplies some.
  InstallSource(&context->cinfo, &context->source, kSuspend, nullptr, 0);
  return context;
}

void CCodec_JpegModule::Finish(CCodec_JpegContext* context) {
  if (!context) return;
  jpeg_destroy_decompress(&context->cinfo);
  CoreMemFree(context);
}

// Replaces the source buffer and does not keep unread bytes of the previous block: the caller must
// get them from GetAvailableInput and pass them again ahead of the new data. The data is not
// copied and must stay valid while it is read.
void CCodec_JpegModule::Input(CCodec_JpegContext* context, const uint8_t* data, uint32_t size) {
  if (!context) return;
  MemorySource& source = context->source;
  // The whole block falls within the skip. With 70 bytes pending, a block of 50 leaves 20 pending
  // and nothing to read; a following block of 60 then starts at its byte 20 with 40 bytes.
  if (source.pendingSkip > size) {
    source.pendingSkip -= size;
    source.pub.next_input_byte = data + size;
    source.pub.bytes_in_buffer = 0;
    return;
  }
  data += source.pendingSkip;
  size -= source.pendingSkip;
  source.pendingSkip = 0;
  source.pub.next_input_byte = data;
  source.pub.bytes_in_buffer = size;
}

// Returns 0 when the header is complete, 1 on failure and 2 when more data is needed; after 2 the
// caller gives more Input and calls again. The width, height and components pointers must not be
// null.
int32_t CCodec_JpegModule::ReadHeader(CCodec_JpegContext* context, int32_t* width, int32_t* height,
                                      int32_t* components, CCodec_ImageAttributes* attributes) {
  if (!context) return 1;
  j_decompress_ptr cinfo = &context->cinfo;
  if (setjmp(context->jump)) return 1;
  if (attributes) {
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 3, 0xFFFF);
  }
  const int result = jpeg_read_header(cinfo, TRUE);
  if (result == JPEG_SUSPENDED) return 2;
  if (result != JPEG_HEADER_OK) return 1;
  *width = int32_t(cinfo->image_width);
  *height = int32_t(cinfo->image_height);
  *components = cinfo->num_components;
  if (attributes) ReadAttributes(cinfo, attributes);
  return 0;
}

// Returns 1 when started, 2 when libjpeg ran out of data and the call must be repeated after more
// Input, and 0 on error. It needs a finished ReadHeader, because the scale has to be set after the
// header and before the start.
int32_t CCodec_JpegModule::StartScanline(CCodec_JpegContext* context, int32_t scaleDenominator) {
  if (!context) return 0;
  if (setjmp(context->jump)) return 0;
  context->cinfo.scale_denom = unsigned(scaleDenominator);
  return jpeg_start_decompress(&context->cinfo) ? 1 : 2;
}

// Destination must hold a full output row at the chosen scale. The result 2 means that no row came
// out, which happens when data is lacking but also after the last row, so the caller has to count
// rows.
int32_t CCodec_JpegModule::ReadScanline(CCodec_JpegContext* context, uint8_t* destination) {
  if (!context || !destination) return 0;
  if (setjmp(context->jump)) return 0;
  JSAMPROW row = destination;
  return jpeg_read_scanlines(&context->cinfo, &row, 1) == 1 ? 1 : 2;
}

// Reports the bytes libjpeg has not consumed, for the caller to put in front of its next Input
// block. The pointer leads into the caller's own data and is null when nothing is left.
uint32_t CCodec_JpegModule::GetAvailableInput(CCodec_JpegContext* context, const uint8_t** next) {
  if (!context) {
    if (next) *next = nullptr;
    return 0;
  }
  const uint32_t left = uint32_t(context->source.pub.bytes_in_buffer);
  if (next) *next = left ? context->source.pub.next_input_byte : nullptr;
  return left;
}
