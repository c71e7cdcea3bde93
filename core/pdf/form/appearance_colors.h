// Colours and borders of widget appearances as content-stream operators: the colour of a
// default appearance string or of an MK colour array, the colour-setting operator, and the
// operators of the five border styles.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/geometry.h"

class RIRE_Array;

constexpr int32_t kPVTColorTransparent = 0;
constexpr int32_t kPVTColorGray = 1;
constexpr int32_t kPVTColorRGB = 2;
constexpr int32_t kPVTColorCMYK = 3;

struct CPVT_ColorValue {
  int32_t nColorType = kPVTColorTransparent;
  float fColor1 = 0;
  float fColor2 = 0;
  float fColor3 = 0;
  float fColor4 = 0;
};

struct CPVT_DashPattern {
  int32_t nDash = 3;
  int32_t nGap = 0;
  int32_t nPhase = 0;
};

enum BorderStyle : int32_t {
  kBorderSolid = 0,
  kBorderDashed = 1,
  kBorderBeveled = 2,
  kBorderInset = 3,
  kBorderUnderline = 4,
};

// The colour the last g, rg or k of the string sets (as a viewer running it would end up
// with); transparent when none has its operands.
CPVT_ColorValue ParseColorFromDA(const CQV_ByteString& da);
// One element gray, three RGB, four CMYK; any other count (or no array) transparent.
CPVT_ColorValue ColorFromArray(const RIRE_Array* array);
// "c1 ... op\n" with g/rg/k for filling and G/RG/K for stroking; empty for transparent.
CQV_ByteString BuildColorOperator(const CPVT_ColorValue& color, bool fill);
// Empty when there is nothing to draw (no width, or the colours the style needs are missing).
CQV_ByteString BuildBorder(const CQV_FloatRect& rect, float width, const CPVT_ColorValue& color,
                           const CPVT_ColorValue& leftTop, const CPVT_ColorValue& rightBottom, int32_t style,
                           const CPVT_DashPattern& dash);
