/*
 * Turns colours and borders into PDF content-stream text, and reads colours from a default
 * appearance string or a number array. Both readers fill a CPVT_ColorValue whose type says how
 * many of its components count. BuildColorOperator turns that into an operator, with an empty
 * string for transparent, and BuildBorder relies on the emptiness to decide which parts to draw.
 * The operators change colour and line state without saving it, so any q and Q around them are up
 * to the caller.
 */
#include "core/pdf/form/appearance_colors.h"

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/word_scanner.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/text_number.h"

namespace {

CQV_ByteString TextOf(const CQV_ByteTextBuffer& buffer) {
  return CQV_ByteString(buffer.GetByteView());
}

// "x y op\n" with the numbers separated by spaces.
void AppendPoint(CQV_ByteTextBuffer& out, float x, float y, const char* op) {
  out << x << CQV_ByteStringView(" ") << y << CQV_ByteStringView(op);
}

void AppendRect(CQV_ByteTextBuffer& out, float x, float y, float w, float h, const char* op) {
  out << x << CQV_ByteStringView(" ") << y << CQV_ByteStringView(" ") << w << CQV_ByteStringView(" ") << h
      << CQV_ByteStringView(op);
}

}  // namespace

CPVT_ColorValue ParseColorFromDA(const CQV_ByteString& da) {
  // PDF runs the string from the start, so the colour in force at the end is that of the last
  // colour operator with its operands; each operand word is remembered in a small ring.
  CPVT_ColorValue color;
  RIRE_WordScanner scanner(da.AsView());
  CQV_ByteStringView words[4];
  int32_t count = 0;
  for (;;) {
    const CQV_ByteStringView word = scanner.ReadWord();
    if (word.GetLength() == 0) break;
    const CQV_ByteString text(word);
    // The operator is not yet in the ring here, so back counts from the word just before it. For
    // "0 0 1 rg" count is 3: operand(3) is words[0], the red 0, and operand(1) is words[2], the
    // blue 1. The mask acts as modulo because the ring has four slots, as many as k needs.
    auto operand = [&](int32_t back) { return TextToFloat(words[(count - back) & 3]); };
    if (text == "g" && count >= 1) {
      color = CPVT_ColorValue{kPVTColorGray, operand(1), 0, 0, 0};
    } else if (text == "rg" && count >= 3) {
      color = CPVT_ColorValue{kPVTColorRGB, operand(3), operand(2), operand(1), 0};
    } else if (text == "k" && count >= 4) {
      color = CPVT_ColorValue{kPVTColorCMYK, operand(4), operand(3), operand(2), operand(1)};
    }
    words[count & 3] = word;
    ++count;
  }
  return color;
}

CPVT_ColorValue ColorFromArray(const RIRE_Array* array) {
  CPVT_ColorValue color;
  if (!array) return color;
  switch (array->GetCount()) {
    case 1:
      color = CPVT_ColorValue{kPVTColorGray, array->GetNumber(0), 0, 0, 0};
      break;
    case 3:
      color = CPVT_ColorValue{kPVTColorRGB, array->GetNumber(0), array->GetNumber(1), array->GetNumber(2), 0};
      break;
    case 4:
      color = CPVT_ColorValue{kPVTColorCMYK, array->GetNumber(0), array->GetNumber(1), array->GetNumber(2),
                              array->GetNumber(3)};
      break;
    default:
      break;
  }
  return color;
}

CQV_ByteString BuildColorOperator(const CPVT_ColorValue& color, bool fill) {
  CQV_ByteTextBuffer out;
  const CQV_ByteStringView space(" ");
  switch (color.nColorType) {
    case kPVTColorGray:
      out << color.fColor1 << CQV_ByteStringView(fill ? " g\n" : " G\n");
      break;
    case kPVTColorRGB:
      out << color.fColor1 << space << color.fColor2 << space << color.fColor3
          << CQV_ByteStringView(fill ? " rg\n" : " RG\n");
      break;
    case kPVTColorCMYK:
      out << color.fColor1 << space << color.fColor2 << space << color.fColor3 << space << color.fColor4
          << CQV_ByteStringView(fill ? " k\n" : " K\n");
      break;
    default:
      break;
  }
  return TextOf(out);
}

CQV_ByteString BuildBorder(const CQV_FloatRect& rect, float width, const CPVT_ColorValue& color,
                           const CPVT_ColorValue& leftTop, const CPVT_ColorValue& rightBottom, int32_t style,
                           const CPVT_DashPattern& dash) {
  // Written as a negation so that a NaN width is refused along with zero and negative ones.
  if (!(width > 0)) return CQV_ByteString();
  const float l = rect.left, r = rect.right, b = rect.bottom, t = rect.top;
  // A stroke is centred on its path, so a path inset by half the width keeps the line inside the
  // rectangle: with width 2 the path runs 1 unit in and the line covers 0 to 2.
  const float w = width, h = width * 0.5f;
  CQV_ByteTextBuffer out;
  switch (style) {
    case kBorderDashed: {
      const CQV_ByteString c = BuildColorOperator(color, false);
      if (c.IsEmpty()) return c;
      out << c.AsView() << w << CQV_ByteStringView(" w [") << dash.nDash << CQV_ByteStringView(" ")
          << dash.nGap << CQV_ByteStringView("] ") << dash.nPhase << CQV_ByteStringView(" d\n");
      AppendPoint(out, l + h, b + h, " m\n");
      AppendPoint(out, l + h, t - h, " l\n");
      AppendPoint(out, r - h, t - h, " l\n");
      AppendPoint(out, r - h, b + h, " l\n");
      AppendPoint(out, l + h, b + h, " l S\n");
      break;
    }
    case kBorderBeveled:
    case kBorderInset: {
      // Beveled and inset differ only in the colours passed in, and a transparent colour drops
      // just its own part. This part is the left and top band between the insets h and w, a
      // six-corner polygon cut diagonally at the bottom-left and top-right corners; f closes it.
      const CQV_ByteString lt = BuildColorOperator(leftTop, true);
      if (!lt.IsEmpty()) {
        out << lt.AsView();
        AppendPoint(out, l + h, b + h, " m\n");
        AppendPoint(out, l + h, t - h, " l\n");
        AppendPoint(out, r - h, t - h, " l\n");
        AppendPoint(out, r - w, t - w, " l\n");
        AppendPoint(out, l + w, t - w, " l\n");
        AppendPoint(out, l + w, b + w, " l f\n");
      }
      const CQV_ByteString rb = BuildColorOperator(rightBottom, true);
      if (!rb.IsEmpty()) {
        out << rb.AsView();
        // The right and bottom band shares both diagonal cuts with the left and top one, so the
        // two meet without overlapping.
        AppendPoint(out, r - h, t - h, " m\n");
        AppendPoint(out, r - h, b + h, " l\n");
        AppendPoint(out, l + h, b + h, " l\n");
        AppendPoint(out, l + w, b + w, " l\n");
        AppendPoint(out, r - w, b + w, " l\n");
        AppendPoint(out, r - w, t - w, " l f\n");
      }
      const CQV_ByteString c = BuildColorOperator(color, true);
      if (!c.IsEmpty()) {
        out << c.AsView();
        AppendRect(out, l, b, r - l, t - b, " re\n");
        // The frame takes the outer half of the width. Under the even-odd rule of f* the inner
        // rectangle becomes a hole: for a 100 by 20 box and width 2 it is 98 by 18, at an offset
        // of 1.
        AppendRect(out, l + h, b + h, (r - l) - 2 * h, (t - b) - 2 * h, " re f*\n");
      }
      break;
    }
    case kBorderUnderline: {
      const CQV_ByteString c = BuildColorOperator(color, false);
      if (c.IsEmpty()) return c;
      out << c.AsView() << w << CQV_ByteStringView(" w\n");
      // Raised by half the width, the line fills the strip from b to b + w.
      AppendPoint(out, l, b + h, " m\n");
      AppendPoint(out, r, b + h, " l S\n");
      break;
    }
    default: {
      const CQV_ByteString c = BuildColorOperator(color, true);
      if (c.IsEmpty()) return c;
      out << c.AsView();
      AppendRect(out, l, b, r - l, t - b, " re\n");
      // Solid, and any style without a case: the inset is the full width here, so a 100 by 20 box
      // with width 2 leaves a 96 by 16 hole.
      AppendRect(out, l + w, b + w, (r - l) - 2 * w, (t - b) - 2 * w, " re\n");
      out << CQV_ByteStringView("f*\n");
      break;
    }
  }
  return TextOf(out);
}
