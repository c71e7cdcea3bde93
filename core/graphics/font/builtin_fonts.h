// The font programs the font manager hands out by index, generated at build time by
// make_builtin_fonts.py: 0-13 bare CFF font sets of the standard fonts (Courier x4,
// Helvetica x4, Times x4, Symbol, ZapfDingbats, in kStandardFontNames' order), 14 and 15
// multiple-master Type 1 programs in PFB form (serif, sans) with a weight axis (0) and a width
// axis (1).
#pragma once

#include <cstdint>

struct CQV_BuiltinFontProgram {
  const uint8_t* data;
  uint32_t size;
};

extern const CQV_BuiltinFontProgram kBuiltinFontPrograms[16];
