// Turns a font that a document names but does not embed into a FreeType face and a record of
// what to simulate: built-in Symbol and ZapfDingbats, scanned font files, the system's installed
// fonts after name normalisation and substitution rules, then the built-in faces.
#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/graphics/font/string_list.h"
#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"
#include "core/runtime/stream.h"

class CQV_FontManager;
class CQV_SubstituteFont;
class IQV_SystemFontInfo;
class IQV_FontFileProvider;
class CQV_ScannedFace;
class CQV_SharedFontFile;

// A growable list of byte strings.
using CQV_ByteStringList = CQV_StringList<CQV_ByteString>;

class CQV_LockObject : public CQV_Object {
 public:
  CQV_LockObject() { m_Lock.Init(); }
  virtual ~CQV_LockObject() { m_Lock.Destroy(); }
  CQV_Lock m_Lock;
};

class IQV_FontMapper : public CQV_LockObject {
 public:
  virtual FT_Face FindSubstituteFace(const CQV_ByteString& name, bool trueType, uint32_t flags, int weight,
                                     int italicAngle, int codePage, CQV_SubstituteFont* subst) = 0;
  // A face for text of a Windows charset (1, the default charset, takes the code page's); a
  // mapper that cannot choose by charset answers null.
  virtual FT_Face FindSubstituteFaceByCharset(int charset, int codePage, int weight,
                                              CQV_SubstituteFont* subst) {
    (void)charset, (void)codePage, (void)weight, (void)subst;
    return nullptr;
  }
};

int CodePageToCharset(int codePage);
uint32_t CharsetToCodePageBit(int charset);

class CQV_FontMapper : public IQV_FontMapper {
 public:
  explicit CQV_FontMapper(CQV_FontManager* manager);
  ~CQV_FontMapper() override;

  FT_Face FindSubstituteFace(const CQV_ByteString& name, bool trueType, uint32_t flags, int weight,
                             int italicAngle, int codePage, CQV_SubstituteFont* subst) override;
  // The system's best face for the charset, else its match for the first installed face listed
  // under the charset;
  // without system fonts the built-in sans face for the Latin charset only.
  FT_Face FindSubstituteFaceByCharset(int charset, int codePage, int weight,
                                      CQV_SubstituteFont* subst) override;

  void SetSystemFontInfo(IQV_SystemFontInfo* info);
  void LoadInstalledFontList();
  void AddInstalledFont(const CQV_ByteString& family, int charset);
  CQV_ByteString FindInstalledFont(const CQV_ByteString& normalizedName);
  static CQV_ByteString NormalizeFontName(const CQV_ByteString& name);
  CQV_ByteString GetPostScriptName(void* handle);
  void CollectFontNames(void* handle, CQV_ByteStringList* names);
  FT_Face UseBuiltinSubstitute(CQV_SubstituteFont* subst, int baseIndex, int italicAngle, int weight,
                               int pitchFamily);

  // Scanned font files (scanned_face.cpp). The provider is not owned; null removes it, and
  // the faces scanned so far stay until the mapper goes.
  void SetFontFileProvider(IQV_FontFileProvider* provider);
  bool RefreshScannedFaces();
  void RescanFontFiles();
  // Takes over the caller's reference to stream.
  void ScanFontFile(IQV_FileRead* stream);
  void ScanFace(CQV_SharedFontFile* stream, uint32_t fileSize, uint32_t faceOffset, int faceIndex);
  // The best record (its face loaded) for a request, or null.
  CQV_ScannedFace* MatchScannedFace(int weight, bool italic, int charset, int pitchFamily,
                                    const CQV_ByteString& family);
  void DestroyScannedFaces();

  CQV_FontManager* m_pManager;
  CQV_ByteStringList m_InstalledFonts;
  bool m_bListLoaded = false;
  FT_Face m_SansMMFace = nullptr;
  FT_Face m_SerifMMFace = nullptr;
  CQV_ByteString m_LastFamily;
  CQV_TypedArray<uint32_t> m_Charsets;
  CQV_ByteStringList m_CharsetFaces;
  IQV_FontFileProvider* m_pFontFileProvider = nullptr;
  CQV_ByteStringMap m_ScannedFaces{10};  // key to CQV_ScannedFace
  int64_t m_ProviderCount = -1;          // the provider's file count at the last scan, -1 before
  IQV_SystemFontInfo* m_pSystemFontInfo = nullptr;
  FT_Face m_BuiltinFaces[14] = {};
  void* m_pEnumListener = nullptr;

 private:
  FT_Face BuiltinFace(int index);
  FT_Face FaceFromSystemHandle(void* handle, CQV_ByteString substName, int w, bool i, int angle, int c,
                               CQV_SubstituteFont* subst);
};

// The bytes of the first Macintosh (platform 1, encoding 0) name record with that id.
CQV_ByteString GetNameTableString(const uint8_t* table, uint32_t size, int nameId);
