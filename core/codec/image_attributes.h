// The optional attribute record of the image codecs (resolution, author, time, per-format
// options) and the Exif tags read from an image. The caller owns the record; the record owns
// its Exif tags.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/map.h"

// A stored tag value: its TIFF field type, its count and its bytes as found in the file.
struct CCodec_ExifValue {
  uint16_t type;
  uint32_t count;
  uint32_t size;
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

class CCodec_ExifTags : public CQV_Object {
 public:
  CCodec_ExifTags() = default;
  virtual ~CCodec_ExifTags();
  CCodec_ExifTags(const CCodec_ExifTags&) = delete;
  CCodec_ExifTags& operator=(const CCodec_ExifTags&) = delete;

  // The stored value of a tag (a CCodec_ExifValue), looked up in the main image's tags first.
  virtual bool GetTagValue(uint32_t tag, void** value);

  // Keeps a copy of the Exif bytes (a TIFF structure, optionally after "Exif\0\0") and reads
  // the tags of its first directory and of the Exif directory. Malformed parts are skipped.
  bool Load(const uint8_t* bytes, uint32_t size);
  void Clear();

  // The bytes given to Load, and the byte order of the stored values.
  const uint8_t* GetRawData() const { return m_pRawData; }
  uint32_t GetRawSize() const { return m_RawSize; }
  bool IsLittleEndian() const { return m_bLittleEndian; }

 private:
  void ReadDirectory(const uint8_t* tiff, uint32_t tiffSize, uint32_t offset, bool littleEndian,
                     CQV_PtrMap* into, uint32_t* exifOffset);

  uint8_t* m_pRawData = nullptr;
  uint32_t m_RawSize = 0;
  bool m_bLittleEndian = false;
  CQV_PtrMap m_ImageTags;
  CQV_PtrMap m_ExifTags;
};

struct CCodec_ImageAttributes {
  CCodec_ImageAttributes() = default;
  ~CCodec_ImageAttributes();
  CCodec_ImageAttributes(const CCodec_ImageAttributes&) = delete;
  CCodec_ImageAttributes& operator=(const CCodec_ImageAttributes&) = delete;

  int32_t m_XResolution = 0;
  int32_t m_YResolution = 0;
  float m_PixelRatio = 0;         // pixel width to height
  uint16_t m_ResolutionUnit = 0;  // 0 none, 1 per inch, 2 per centimetre, 3 per metre
  CQV_ByteString m_Author;
  uint8_t m_Time[20] = {};  // "year:month:day hour:minute:second"
  int32_t m_GifLeft = 0;
  int32_t m_GifTop = 0;
  uint32_t m_BmpCompression = 0;
  uint32_t m_TiffCompression = 0;
  uint32_t m_TiffCcittOptions = 0;
  uint32_t m_TiffFillOrder = 0;
  uint32_t m_TiffJpegQuality = 0;
  CCodec_ExifTags* m_pExif = nullptr;
};
