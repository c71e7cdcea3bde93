// A composite font's CMap: how the bytes of a string split into character codes and which CID
// each code selects. Predefined CMaps take their code-to-CID data from the CJK data file of the
// registry; embedded CMap streams are parsed here.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"

class RIRE_CMapRegistry;
class RIRE_Object;

// Codings of a CMap.
constexpr int32_t kCMapCodingNone = 0;
constexpr int32_t kCMapCodingGB = 1;
constexpr int32_t kCMapCodingBig5 = 2;
constexpr int32_t kCMapCodingJIS = 3;
constexpr int32_t kCMapCodingKorean = 4;
constexpr int32_t kCMapCodingUCS2 = 5;
constexpr int32_t kCMapCodingCID = 6;
constexpr int32_t kCMapCodingUTF16 = 7;

// Code schemes: how many bytes make one code.
constexpr int32_t kCodeSchemeOneByte = 0;
constexpr int32_t kCodeSchemeTwoBytes = 1;
constexpr int32_t kCodeSchemeLeadBytes = 2;
constexpr int32_t kCodeSchemeRanges = 3;

class RIRE_CMapTable : public CQV_Object {
 public:
  struct CodespaceRange {
    int32_t length;
    uint8_t lower[4];
    uint8_t upper[4];
  };

  RIRE_CMapTable();
  ~RIRE_CMapTable();
  RIRE_CMapTable(const RIRE_CMapTable&) = delete;
  RIRE_CMapTable& operator=(const RIRE_CMapTable&) = delete;

  // Back to the state of a new table (the registry reloads its CMaps in place).
  void Reset();

  bool LoadPredefined(RIRE_CMapRegistry* registry, const CQV_ByteStringView& name, bool allowPrompt);
  // Parses the decoded stream; the writing mode comes from the stream dictionary's WMode.
  bool LoadEmbedded(const RIRE_Object* stream);
  // The parsing itself, over the decoded bytes; always succeeds.
  bool LoadEmbeddedData(const uint8_t* data, uint32_t size);

  uint16_t CIDFromCode(uint32_t code) const;
  uint32_t NextCode(const uint8_t* string, int32_t size, int32_t& offset) const;
  int32_t CountCodes(const uint8_t* string, int32_t size) const;
  int32_t CodeSize(uint32_t code) const;
  // Writes the code's bytes (at most 4) into buffer and returns how many.
  int32_t AppendCode(uint8_t* buffer, uint32_t code) const;

  const CQV_ByteString& GetName() const { return m_Name; }
  bool IsVertical() const { return m_Vertical != 0; }
  int32_t GetCharset() const { return m_Charset; }
  int32_t GetCoding() const { return m_Coding; }
  int32_t GetCodeScheme() const { return m_CodeScheme; }
  bool IsLoaded() const { return m_Loaded != 0; }
  bool HasDirectMap() const { return m_pDirectMap != nullptr; }
  void SetVertical(bool vertical) { m_Vertical = vertical ? 1 : 0; }

 private:
  bool LoadPredefinedAt(RIRE_CMapRegistry* registry, const CQV_ByteStringView& name, bool allowPrompt,
                        int32_t depth);
  void ReadRecord(RIRE_CMapRegistry* registry, const uint8_t* data, uint32_t size, bool allowPrompt,
                  int32_t depth);
  bool MakeDirectMap();
  // 0 no match, 1 partial, 2 complete, for the first count bytes of codeBytes.
  int32_t MatchRanges(const uint8_t* codeBytes, int32_t count) const;

  CQV_ByteString m_Name;
  int32_t m_Vertical = 0;
  int32_t m_Charset = 0;
  int32_t m_Coding = kCMapCodingNone;
  int32_t m_CodeScheme = kCodeSchemeTwoBytes;
  int32_t m_RangeCount = 0;
  uint8_t* m_pLeadBytes = nullptr;      // scheme 2: 256 flags
  CodespaceRange* m_pRanges = nullptr;  // scheme 3
  uint16_t* m_pDirectMap = nullptr;     // 65,536 CIDs by code, 0 = not mapped
  uint8_t* m_pExtraMap = nullptr;       // count, then {first code, first CID, span} entries
  int32_t m_Loaded = 0;
  RIRE_CMapTable* m_pParent = nullptr;
};
