// Drives the variable-text engine with arbitrary settings, metrics, text and edits: every
// layout must finish, walking the laid-out text must reach its end in as many steps as it has
// places, and (outside comb layout, whose later sections have no lines) every index must come
// back from its place.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/pdf/text/variable_text.h"

namespace {

// Aborts rather than asserts, so a broken rule stops the fuzzer in builds with NDEBUG as well.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Hands out the fuzz input piece by piece. Past the end each byte reads as 0, so callers need no
// length checks and a short input still gives a complete, repeatable setup. The data is borrowed,
// not copied.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
  uint16_t Unit() {
    // The low byte needs its own statement: the operands of | have no fixed order of evaluation.
    // Bytes 0x34, 0x12 give 0x1234.
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  int32_t Int() {
    const uint32_t low = Unit();
    return static_cast<int32_t>(low | static_cast<uint32_t>(Unit()) << 16);
  }
  // Mostly ordinary sizes, now and then zero, negative, huge or not a number.
  float Size() {
    // Kind and value are both read before the switch, so a size takes three bytes whichever case
    // is chosen. Ordinary values go from 0 to just under 1024 in steps of 1/64.
    const uint8_t kind = Byte();
    const float value = static_cast<float>(Unit()) / 64.0f;
    switch (kind % 16) {
      case 0:
        return 0;
      case 1:
        return -value;
      case 2:
        return 1e30f;
      case 3:
        return __builtin_nanf("");
      default:
        return value;
    }
  }
  bool AtEnd() const { return m_At >= m_Size; }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_At = 0;
};

// Metrics come from the first 37 input bytes. They are signed 16-bit numbers, so negative widths,
// ascents and descents occur too.
class TableProvider : public IPDF_VariableText_Provider {
 public:
  explicit TableProvider(Reader& in) {
    for (int32_t& width : m_Widths) width = static_cast<int16_t>(in.Unit());
    m_Ascent = static_cast<int16_t>(in.Unit());
    m_Descent = static_cast<int16_t>(in.Unit());
    // Gives -1, 0 or 1; the metric methods answer 0 for the negative index.
    m_Default = in.Byte() % 3 - 1;
  }
  int32_t GetCharWidth(int32_t fontIndex, uint16_t word, int32_t) override {
    return fontIndex < 0 ? 0 : m_Widths[word % 16];
  }
  int32_t GetAscent(int32_t fontIndex) override { return fontIndex < 0 ? 0 : m_Ascent; }
  int32_t GetDescent(int32_t fontIndex) override { return fontIndex < 0 ? 0 : m_Descent; }
  // Characters divisible by 7 have no font: 14 gives -1, 15 gives 0.
  int32_t GetFontIndexForChar(uint16_t word, int32_t, int32_t) override { return word % 7 == 0 ? -1 : 0; }
  bool IsLatinLetter(uint16_t) override { return false; }
  int32_t GetDefaultFontIndex() override { return m_Default; }

 private:
  int32_t m_Widths[16];
  int32_t m_Ascent;
  int32_t m_Descent;
  int32_t m_Default;
};

std::vector<WCHAR> Text(Reader& in, size_t most) {
  std::vector<WCHAR> text;
  // The length is a multiple of 8 reduced to at most `most`: byte 255 gives 2040 units for a limit
  // of 2048, but 2040 % 65 = 25 for a limit of 64.
  const size_t length = in.Byte() * 8u % (most + 1);
  for (size_t i = 0; i < length && !in.AtEnd(); ++i) {
    WCHAR unit = in.Unit();
    // A zero from the input becomes a line break, which leaves the terminator as the only 0 in the
    // buffer.
    if (unit == 0) unit = u'\n';
    text.push_back(unit);
  }
  text.push_back(0);
  return text;
}

CPVT_Place AnyPlace(RIRE_VariableText& vt, Reader& in) {
  // One time in eight the place is made of raw numbers that need not exist in the text.
  if (in.Byte() % 8 == 0) return CPVT_Place(in.Int(), in.Int(), in.Int());
  // Indexes run from -1 to one past the total, so both ends are overstepped: with 5 words, from -1
  // to 6.
  return vt.IndexToPlace(static_cast<int32_t>(in.Unit() % (vt.GetTotalWords() + 3)) - 1);
}

void CheckLayout(RIRE_VariableText& vt) {
  vt.RearrangeAll();
  const int32_t total = vt.GetTotalWords();
  // Every character and line start is a place, and a line holds a character or is its
  // section's only line; the walk may visit no more.
  const int64_t sections = vt.GetSectionCount();
  IPDF_VariableText_Iterator* it = vt.GetIterator();
  it->SetAt(vt.GetBeginPlace());
  int64_t steps = 0;
  // With 10 words in 2 sections the walk may take 2 * 12 + 4 = 28 steps. Counting in 64 bits keeps
  // the bound from overflowing.
  const int64_t most = 2 * (static_cast<int64_t>(total) + 2) + 2 * sections;
  while (it->NextWord()) Check(++steps <= most);
  if (vt.GetCombCells() < 1) {
    for (int32_t i = 0; i <= total; ++i) Check(vt.PlaceToIndex(vt.IndexToPlace(i)) == i);
  }
  CPVT_WordRecord word;
  // Neither the place nor the word is checked here; the calls only have to return.
  it->SetAt(vt.PlaceFromPoint(CQV_FloatPoint(vt.GetLayoutRect().left + 1, vt.GetLayoutRect().top - 1)));
  it->GetWord(word);
}

}  // namespace

// Input is used in a fixed order: metrics, flags, settings, attributes, text, edits. Moving or
// adding a read changes what saved inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  // Declared before vt, so it is destroyed after the engine that was given its address.
  TableProvider provider(in);
  RIRE_VariableText vt;
  vt.SetProvider(&provider);
  // The low four bits switch layout modes, 16 sets a password character, 32 initializes early, and
  // 64 and 128 pass section and word attributes with the text. For example, 0x41 is multi-line
  // text with section attributes.
  const uint8_t flags = in.Byte();
  vt.SetMultiLine(flags & 1);
  vt.SetAutoWrap(flags & 2);
  vt.SetAutoFontSize(flags & 4);
  vt.SetRichText(flags & 8);
  if (flags & 16) vt.SetPasswordChar(in.Unit());
  vt.SetAlignment(in.Byte() % 4);
  vt.SetCombCells(static_cast<int8_t>(in.Byte()));
  // The signed byte gives limits from -512 to 508 in steps of 4.
  vt.SetCharLimit(static_cast<int8_t>(in.Byte()) * 4);
  vt.SetFontSize(in.Size());
  vt.SetCharSpacing(in.Size() * 0.01f);
  vt.SetHorizontalScale(static_cast<int16_t>(in.Unit()));
  vt.SetLineLeading(in.Size() * 0.1f);
  const float width = in.Size();
  const float height = in.Size();
  vt.SetLayoutRect(CQV_FloatRect(10, 10 + width, 10, 10 + height));
  CPVT_WordAttrs attrs;
  attrs.nFontIndex = in.Byte() % 2;
  attrs.fFontSize = in.Size();
  attrs.nScriptType = in.Byte() % 3;
  attrs.nHorzScale = in.Byte();
  CPVT_SectionAttrs secAttrs;
  secAttrs.fLineLeading = in.Size() * 0.1f;
  secAttrs.fLineIndent = in.Size();
  secAttrs.nAlignment = in.Byte() % 3;

  // With this bit the text is set on an engine already initialized, without it on a fresh one.
  if (flags & 32) vt.Initialize();
  const std::vector<WCHAR> text = Text(in, 2048);
  vt.SetText(text.data(), 0, flags & 64 ? &secAttrs : nullptr, flags & 128 ? &attrs : nullptr);
  vt.Initialize();
  CheckLayout(vt);

  // The cap bounds the work per input. Stopping at the end of the data avoids repeating an
  // operation made of zeros.
  for (int op = 0; op < 48 && !in.AtEnd(); ++op) {
    const uint8_t kind = in.Byte();
    const CPVT_Place place = AnyPlace(vt, in);
    // The same byte picks the operation and its options: 36 inserts a word (36 % 9 = 0) without
    // attributes (bit 16 clear) and checks the layout afterwards (bit 32 set).
    switch (kind % 9) {
      case 0:
        vt.InsertWord(place, in.Unit(), 0, kind & 16 ? &attrs : nullptr);
        break;
      case 1:
        vt.InsertSection(place, &secAttrs, &attrs);
        break;
      case 2: {
        const std::vector<WCHAR> more = Text(in, 64);
        vt.InsertText(place, more.data(), 0, nullptr, kind & 16 ? &attrs : nullptr);
        break;
      }
      case 3:
        // The two places are drawn independently, so a range may run backwards.
        vt.DeleteRange(CPVT_Range(place, AnyPlace(vt, in)));
        break;
      case 4:
        vt.DeleteNextWord(place);
        break;
      case 5:
        vt.BackspaceWord(place);
        break;
      case 6: {
        // Coordinates lie between -118 and 137, around the layout corner at 10, 10.
        const CQV_FloatPoint point(static_cast<float>(static_cast<int8_t>(in.Byte())) + 10,
                                   static_cast<float>(static_cast<int8_t>(in.Byte())) + 10);
        vt.GetUpPlace(place, point);
        vt.GetDownPlace(place, point);
        vt.PlaceFromPoint(point);
        // NormalizePlace gets a copy because `place` is const.
        CPVT_Place normal = place;
        vt.NormalizePlace(normal);
        vt.GetPrevPlace(place);
        vt.GetNextPlace(place);
        break;
      }
      case 7:
        vt.RearrangeRange(CPVT_Range(place, AnyPlace(vt, in)));
        break;
      default: {
        IPDF_VariableText_Iterator* it = vt.GetIterator();
        it->SetAt(place);
        CPVT_WordRecord word;
        CPVT_LineRecord line;
        CPVT_SectionRecord section;
        // Records are written back only after a successful read, so the setters get filled ones.
        if (it->GetWord(word)) it->SetWord(word);
        it->GetLine(line);
        if (it->GetSection(section)) it->SetSection(section);
        it->NextLine();
        it->PrevLine();
        it->NextSection();
        it->PrevSection();
        break;
      }
    }
    // Without this bit, edits pile up with no full rearrangement from here before the next one;
    // the check after the loop covers whatever remains.
    if (kind & 32) CheckLayout(vt);
  }
  CheckLayout(vt);
  return 0;
}
