// The text operators of a laid-out field value inside BT ... ET: relative moves (Td), font
// selections (Tf) and literal strings (Tj), walked with the variable text's iterator.
#pragma once

#include <cstdint>

#include "core/pdf/text/variable_text.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/geometry.h"

class IPVT_FontMap;

// continuous: a line's characters share strings; otherwise each character gets its own move
// (comb cells). password: non-zero replaces every character. range: null for the whole text.
CQV_ByteString BuildEditContent(IPVT_FontMap* fontMap, IPDF_VariableText_Iterator* iterator,
                                const CQV_FloatPoint& offset, bool continuous, uint16_t password,
                                const CPVT_Range* range);
// "/Name size Tf\n", the resource name written as an escaped PDF name; empty without an alias
// or a positive size.
CQV_ByteString BuildFontSetting(IPVT_FontMap* fontMap, int32_t fontIndex, float fontSize);
CQV_ByteString BuildWordCodes(IPVT_FontMap* fontMap, int32_t fontIndex, uint16_t word, uint16_t password);
// "(codes) Tj\n", empty for no codes.
CQV_ByteString BuildShowText(const CQV_ByteString& codes);
