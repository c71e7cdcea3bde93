/*
 * Parses a TIFF-structured Exif block into two maps from tag number to a heap-allocated value.
 * Load copies the input, checks the header, then reads the first directory and, when that one
 * points to it, the Exif directory; GetTagValue searches the maps in the same order. Value bytes
 * stay in the file's byte order, so their users need IsLittleEndian to interpret them. The maps'
 * values are owned here, and Clear frees them together with the copy.
 */
#include "core/codec/image_attributes.h"

namespace {

// Bytes of one item of each TIFF field type (1 to 12); 0 for unknown types.
uint32_t FieldTypeSize(uint16_t type) {
  static const uint8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 0;
}

uint32_t Read16(const uint8_t* p, bool littleEndian) {
  return littleEndian ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]);
}

uint32_t Read32(const uint8_t* p, bool littleEndian) {
  return littleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                      : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void FreeValues(CQV_PtrMap* map) {
  void* position = map->FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    map->NextEntry(position, key, value);
    CoreMemFree(value);
  }
  map->Clear();
}

constexpr uint32_t kExifDirectoryTag = 0x8769;

}  // namespace

CCodec_ExifTags::~CCodec_ExifTags() {
  Clear();
}

void CCodec_ExifTags::Clear() {
  FreeValues(&m_ImageTags);
  FreeValues(&m_ExifTags);
  CoreMemFree(m_pRawData);
  m_pRawData = nullptr;
  m_RawSize = 0;
}

bool CCodec_ExifTags::GetTagValue(uint32_t tag, void** value) {
  void* key = reinterpret_cast<void*>(uintptr_t(tag));
  return m_ImageTags.Find(key, *value) || m_ExifTags.Find(key, *value);
}

bool CCodec_ExifTags::Load(const uint8_t* bytes, uint32_t size) {
  Clear();
  if (!bytes || size == 0) return false;
  m_pRawData = static_cast<uint8_t*>(CoreMemAllocArray(size, 1, 0));
  if (!m_pRawData) return false;
  CoreMemCopy(m_pRawData, bytes, size);
  m_RawSize = size;
  // The base is 6 only when size is at least 6, so size - base cannot wrap. The 8 bytes then
  // required hold the byte order mark, the number 42 and the first directory's offset.
  uint32_t base = size >= 6 && CoreMemCompare(bytes, "Exif\0\0", 6) == 0 ? 6 : 0;
  if (size - base < 8) return false;
  const uint8_t* header = m_pRawData + base;
  bool littleEndian = header[0] == 'I' && header[1] == 'I';
  if (!littleEndian && !(header[0] == 'M' && header[1] == 'M')) return false;
  m_bLittleEndian = littleEndian;
  if (Read16(header + 2, littleEndian) != 42) return false;
  // Offsets inside the structure count from its header.
  uint32_t exifOffset = 0;
  ReadDirectory(header, size - base, Read32(header + 4, littleEndian), littleEndian, &m_ImageTags,
                &exifOffset);
  if (exifOffset) ReadDirectory(header, size - base, exifOffset, littleEndian, &m_ExifTags, nullptr);
  return true;
}

void CCodec_ExifTags::ReadDirectory(const uint8_t* tiff, uint32_t tiffSize, uint32_t offset,
                                    bool littleEndian, CQV_PtrMap* into, uint32_t* exifOffset) {
  if (offset > tiffSize || tiffSize - offset < 2) return;
  uint32_t entries = Read16(tiff + offset, littleEndian);
  for (uint32_t i = 0; i < entries; ++i) {
    // Computed in 64 bits so that an offset near the 32-bit limit cannot wrap past the check. With
    // offset 8, entry 1 starts at 8 + 2 + 12 = 22 and needs 34 bytes.
    uint64_t at = uint64_t(offset) + 2 + uint64_t(i) * 12;
    if (at + 12 > tiffSize) return;
    const uint8_t* entry = tiff + at;
    uint32_t tag = Read16(entry, littleEndian);
    uint16_t type = uint16_t(Read16(entry + 2, littleEndian));
    uint32_t count = Read32(entry + 4, littleEndian);
    uint64_t bytes = uint64_t(FieldTypeSize(type)) * count;
    // Zero means an unknown type or an empty value. The upper bound also keeps the later narrowing
    // to 32 bits lossless.
    if (bytes == 0 || bytes > tiffSize) continue;
    const uint8_t* data = entry + 8;
    // Up to four bytes sit in the entry itself: two 2-byte items stay inline, three take 6 bytes
    // and are found through an offset.
    if (bytes > 4) {
      uint32_t valueOffset = Read32(entry + 8, littleEndian);
      if (uint64_t(valueOffset) + bytes > tiffSize) continue;
      data = tiff + valueOffset;
    }
    if (exifOffset && tag == kExifDirectoryTag && type == 4) *exifOffset = Read32(data, littleEndian);
    // Header and bytes share one block, so a single CoreMemFree releases both.
    auto* value = static_cast<CCodec_ExifValue*>(CoreMemAlloc(sizeof(CCodec_ExifValue) + bytes));
    if (!value) return;
    value->type = type;
    value->count = count;
    value->size = uint32_t(bytes);
    CoreMemCopy(value + 1, data, size_t(bytes));
    void** slot = into->ValueSlot(reinterpret_cast<void*>(uintptr_t(tag)));
    if (!slot) {
      CoreMemFree(value);
      return;
    }
    CoreMemFree(*slot);  // a repeated tag keeps its last value
    *slot = value;
  }
}

CCodec_ImageAttributes::~CCodec_ImageAttributes() {
  delete m_pExif;
}
