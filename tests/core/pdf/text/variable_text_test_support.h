// A provider of fixed metrics and an engine set up around it, so that every expected position
// can be worked out by hand: each character is 500 thousandths wide unless the table says
// otherwise, ascent 800, descent -200.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/pdf/text/variable_text.h"

class FixedMetricProvider : public IPDF_VariableText_Provider {
 public:
  int32_t GetCharWidth(int32_t fontIndex, uint16_t word, int32_t) override {
    if (fontIndex < 0) return 0;
    auto found = widths.find(word);
    return found == widths.end() ? 500 : found->second;
  }
  int32_t GetAscent(int32_t fontIndex) override { return fontIndex < 0 ? 0 : 800; }
  int32_t GetDescent(int32_t fontIndex) override { return fontIndex < 0 ? 0 : -200; }
  int32_t GetFontIndexForChar(uint16_t, int32_t, int32_t) override { return 0; }
  bool IsLatinLetter(uint16_t word) override {
    return (word >= 'a' && word <= 'z') || (word >= 'A' && word <= 'Z') || word == '-' || word == '\'';
  }
  int32_t GetDefaultFontIndex() override { return 0; }

  std::map<uint16_t, int32_t> widths;
};

struct LaidOutChar {
  char16_t word;
  CPVT_Place place;
  float x;
  float y;
};

class VariableTextTest : public ::testing::Test {
 protected:
  // Font size 10, so a default character advances by 5; the layout's top-left is (100, 200).
  void SetUp() override {
    vt.SetProvider(&provider);
    vt.SetFontSize(10);
  }
  void SetWidth(float width, float height = 100) {
    vt.SetLayoutRect(CQV_FloatRect(100, 100 + width, 200 - height, 200));
  }
  void Lay(const std::u16string& text) {
    vt.Initialize();
    vt.SetText(text.c_str(), 0, nullptr, nullptr);
    vt.RearrangeAll();
  }
  // Every character in text order with its page position, read through the iterator.
  std::vector<LaidOutChar> Chars() {
    std::vector<LaidOutChar> chars;
    IPDF_VariableText_Iterator* it = vt.GetIterator();
    it->SetAt(vt.GetBeginPlace());
    do {
      CPVT_WordRecord word;
      if (it->GetWord(word)) chars.push_back({word.Word, word.WordPlace, word.ptWord.x, word.ptWord.y});
    } while (it->NextWord());
    return chars;
  }
  // The text of every line that holds characters, in order.
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> lines;
    CPVT_Place last;
    for (const LaidOutChar& c : Chars()) {
      if (lines.empty() || c.place.nSecIndex != last.nSecIndex || c.place.nLineIndex != last.nLineIndex)
        lines.emplace_back();
      lines.back() += c.word;
      last = c.place;
    }
    return lines;
  }
  // The sections' texts joined by line feeds (an empty section shows as nothing between two).
  std::u16string Text() {
    std::vector<std::u16string> sections(static_cast<size_t>(std::max(vt.GetSectionCount(), 0)));
    for (const LaidOutChar& c : Chars()) sections[static_cast<size_t>(c.place.nSecIndex)] += c.word;
    std::u16string text;
    for (size_t s = 0; s < sections.size(); ++s) text += (s ? u"\n" : u"") + sections[s];
    return text;
  }

  FixedMetricProvider provider;
  RIRE_VariableText vt;
};

inline std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
