// What the font mapper tells the renderer to simulate for a face that stands in for a font the
// document names but does not embed.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"

// Substitution flags of CQV_SubstituteFont::m_Flags.
constexpr uint32_t kSubstMultipleMaster = 0x01;
constexpr uint32_t kSubstNonSymbol = 0x20;
constexpr uint32_t kSubstExact = 0x40;
constexpr uint32_t kSubstStandard = 0x80;
constexpr uint32_t kSubstStandardAlias = 0x100;
constexpr uint32_t kSubstCallerFlag = 0x200;

// Font flags a caller gives the mapper: font descriptor bits and two of the engine's own.
constexpr uint32_t kFontFlagFixedPitch = 1;
constexpr uint32_t kFontFlagSerif = 2;
constexpr uint32_t kFontFlagSymbolic = 4;
constexpr uint32_t kFontFlagScript = 8;
constexpr uint32_t kFontFlagItalic = 0x40;
constexpr uint32_t kFontFlagUseWeight = 0x80000;
constexpr uint32_t kFontFlagCaller = 0x400000;

class CQV_SubstituteFont : public CQV_Object {
 public:
  CQV_SubstituteFont() = default;

  void* m_hHandle = nullptr;  // RetainFontHandle of the system font used
  CQV_ByteString m_Family;
  int32_t m_Charset = 0;
  uint32_t m_Flags = 0;
  int32_t m_Weight = 0;       // 0: the face's own weight is right
  int32_t m_ItalicAngle = 0;  // degrees to slant; 0 for none
  int32_t m_bSubstCJK = 0;
  int32_t m_WeightCJK = 0;
  int32_t m_bItalicCJK = 0;
  float m_WidthScale = 0;  // horizontal scale of glyph widths, 0 for none
};
