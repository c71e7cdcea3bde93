// The engine's one owner of FreeType: the library, font files held in memory and shared through
// counted face records, the built-in font programs, and substitution through the font mapper.
#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"

class CQV_Font;
class CQV_FontMapper;
class CQV_SubstituteFont;
class IQV_FontMapper;
class IQV_SystemFontInfo;

// The fourteen standard PDF font names, by standard index.
extern const char* const kStandardFontNames[14];

class CQV_FaceRecord : public CQV_Object {
 public:
  ~CQV_FaceRecord();

  uint32_t m_Kind = 1;  // 1 single face, 2 TrueType collection
  int32_t m_Italic = 0;
  int32_t m_Weight = 0;
  FT_Face m_Faces[16] = {};    // kind 1 uses slot 0
  uint8_t* m_pData = nullptr;  // owned
  uint32_t m_RefCount = 0;
};

class CQV_FontManager : public CQV_Object {
 public:
  CQV_FontManager();
  ~CQV_FontManager();
  CQV_FontManager(const CQV_FontManager&) = delete;
  CQV_FontManager& operator=(const CQV_FontManager&) = delete;

  void InitFreeType();
  void SetSystemFontInfo(IQV_SystemFontInfo* info);
  FT_Face FindSubstituteFace(const CQV_ByteString& name, bool trueType, uint32_t flags, int weight,
                             int italicAngle, int codePage, CQV_SubstituteFont* subst);
  // The installed mapper's face for the charset, else the built-in mapper's.
  FT_Face FindSubstituteFaceByCharset(int charset, int codePage, int weight, CQV_SubstituteFont* subst);
  FT_Face GetMultipleMasterSubstitute(uint32_t flags, int weight, int italicAngle, CQV_SubstituteFont* subst);

  FT_Face GetCachedFace(const CQV_ByteString& name, int weight, bool italic, uint8_t** data);
  // Takes data (engine allocator) in every case.
  FT_Face AddCachedFace(const CQV_ByteString& name, int weight, bool italic, uint8_t* data, uint32_t size,
                        int faceIndex);
  FT_Face GetCachedCollectionFace(uint32_t collectionSize, uint32_t checksum, uint32_t fontOffset,
                                  uint8_t** data);
  FT_Face AddCachedCollectionFace(uint32_t collectionSize, uint32_t checksum, uint8_t* data,
                                  uint32_t dataSize, uint32_t fontOffset);
  static int FindCollectionFaceIndex(const uint8_t* data, uint32_t size, uint32_t fontOffset);
  FT_Face LoadFixedFace(const uint8_t* data, uint32_t size, int faceIndex);
  void ReleaseFace(FT_Face face);

  bool GetBuiltinFontData(int index, const uint8_t** data, uint32_t* size) const;
  // The standard index 0-13 of a name or alias (replaced by the standard name), or -1.
  static int LookupStandardFontName(CQV_ByteString* name);
  void FitMultipleMasterWidth(CQV_Font* font, uint32_t glyphIndex, int wantedWidth, int weight);

  CQV_Lock m_Lock;
  CQV_FontMapper* m_pBuiltinMapper;
  IQV_FontMapper* m_pExternalMapper;
  CQV_ByteStringMap m_FaceRecords;
  FT_Library m_Library;
  struct {
    const uint8_t* data;
    uint32_t size;
  } m_BuiltinOverrides[16];

 private:
  void ClearFaceRecords();
};
