// Font files handed to the font mapper besides the system's fonts: each file is scanned once
// into one record per face (family, scripts, style, the raw table directory and the name-table
// names), and a substitution request is answered with the best-scoring record before the system
// is asked. Also the name-table reading that the mapper and the system font info share.
#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/graphics/font/string_list.h"
#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/stream.h"
#include "core/runtime/wide_string.h"

// Where scanned font files come from. The mapper does not own it: its owner keeps it alive
// while it is installed.
class IQV_FontFileProvider {
 public:
  virtual int32_t CountFontFiles() = 0;
  // A new reference to the file of index (released by the caller), or null.
  virtual IQV_FileRead* OpenFontFile(int32_t index) = 0;

 protected:
  ~IQV_FontFileProvider() = default;
};

// A growable list of wide strings.
using CQV_WideStringList = CQV_StringList<CQV_WideString>;

// One font file shared by the records of its faces: each record holds a reference, and the
// provider's stream is released with the last one.
class CQV_SharedFontFile final : public IQV_FileRead, public CQV_Object {
 public:
  // Takes over the caller's reference to file; null when memory runs out (file released).
  static CQV_SharedFontFile* Create(IQV_FileRead* file);
  CQV_SharedFontFile* Retain();

  void Release() override;
  int32_t IsEOF() override { return m_pFile->IsEOF(); }
  int64_t GetPosition() override { return m_pFile->GetPosition(); }
  uint64_t ReadBlock(void* buffer, uint64_t size) override { return m_pFile->ReadBlock(buffer, size); }
  int64_t GetSize() override { return m_pFile->GetSize(); }
  int32_t SetRange(int64_t offset, int64_t size) override { return m_pFile->SetRange(offset, size); }
  void ClearRange() override { m_pFile->ClearRange(); }
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override {
    return m_pFile->ReadBlockAt(buffer, offset, size);
  }

 private:
  explicit CQV_SharedFontFile(IQV_FileRead* file) : m_pFile(file) {}
  ~CQV_SharedFontFile() = default;

  IQV_FileRead* m_pFile;
  uint32_t m_nReferences = 1;
};

class CQV_ScannedFace : public CQV_Object {
 public:
  CQV_ScannedFace() = default;
  ~CQV_ScannedFace();
  CQV_ScannedFace(const CQV_ScannedFace&) = delete;
  CQV_ScannedFace& operator=(const CQV_ScannedFace&) = delete;

  // The record's map key: family, directory bytes, code-page bits, face offset, file size,
  // I or N, weight and fixed pitch, the numbers in decimal, without separators.
  CQV_ByteString Key() const;
  // Opens the face from the stream (once); false when FreeType refuses it.
  bool LoadFace();

  IQV_FileRead* m_pStream = nullptr;  // one reference, kept for loading the face later
  FT_Face m_Face = nullptr;           // null until the face is first chosen
  FT_Stream m_pFaceStream = nullptr;  // FreeType's record over m_pStream, freed with the face
  CQV_ByteString m_Family;            // with the style appended
  uint32_t m_CodePageBits = 0;
  uint32_t m_FileSize = 0;
  uint32_t m_FaceOffset = 0;  // the face's table directory in a collection, else 0
  int32_t m_FaceIndex = 0;    // the face's place in a collection, else 0
  int32_t m_Weight = 400;
  int32_t m_Italic = 0;
  int32_t m_FixedPitch = 0;
  CQV_ByteString m_Directory;  // the raw table directory (empty for other formats)
  CQV_WideStringList m_Names;  // family and PostScript names of the name table
};

// The Windows code page of a charset, 65535 for a charset the table does not hold.
int CodePageOfCharset(int charset);
// The OS/2 ulCodePageRange1 bits of the Unicode block that holds the code point; range2
// receives the ulCodePageRange2 bits (none are set). A code point past the last block (above
// U+FFEF) answers the Latin 1 bit, 1.
uint32_t CodePageRangeOfUnicode(uint32_t codePoint, uint32_t* range2);
// The mapper's code-page bits of an OS/2 ulCodePageRange1.
uint32_t CodePageBitsFromRange(uint32_t codePageRange1);
// The code-page bits the face's charmaps stand for (Unicode charmaps stand for none).
uint32_t CodePageBitsFromCharmaps(FT_Face face);
// The table of tag (big-endian) found in the 16-byte entries of directory; empty when the
// table is absent, runs past the file or cannot be read.
CQV_ByteString ReadTableFromDirectory(IQV_FileRead* stream, const CQV_ByteString& directory, uint32_t count,
                                      uint32_t tag);
// Appends the family and PostScript names (ids 1 and 6) of a name table that are not in names.
void CollectNameTableNames(const uint8_t* table, uint32_t size, CQV_WideStringList* names);
// A record's score against a request: normalizedFamily is the mapper's normalised family,
// charsetBit the request charset's code-page bit and cjkFamily the family decoded in the code
// page of a CJK charset (empty otherwise).
int ScoreScannedFace(const CQV_ScannedFace& face, const CQV_ByteString& normalizedFamily, uint32_t charsetBit,
                     const CQV_WideString& cjkFamily, int weight, bool italic, int pitchFamily);
