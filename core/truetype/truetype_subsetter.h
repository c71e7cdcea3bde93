// Cuts a TrueType font (read through its FreeType face's stream) down to chosen glyphs,
// renumbered densely from 0 in the order asked for, composite glyphs pulling in their
// components after them. A fixed list of table steps copies each table and patches what the
// renumbering changes; a new cmap maps the source's codes of the kept glyphs.
#pragma once

#include <cstdint>

#include "core/runtime/binary_buffer.h"
#include "core/truetype/sfnt_file.h"

class CQV_Font;

class CQV_TrueTypeSubsetter {
 public:
  // Step results.
  static constexpr int kStepDone = 0;
  static constexpr int kStepFailed = -1;
  static constexpr int kStepAbsent = -2;

  explicit CQV_TrueTypeSubsetter(CQV_Font* font);
  ~CQV_TrueTypeSubsetter();
  CQV_TrueTypeSubsetter(const CQV_TrueTypeSubsetter&) = delete;
  CQV_TrueTypeSubsetter& operator=(const CQV_TrueTypeSubsetter&) = delete;

  // Appends to file a font holding glyphs (source indexes; repeats count once) and their
  // components. The new cmap comes from the face's charmap with encodingTag (0: the first known
  // tag it has). False, with file as it was, when the source is no TrueType font with glyf,
  // loca, head and maxp, a glyph index or a component lies past the source's glyph count, a
  // glyph's composite data runs past its end, glyphs overlap, a table reaches past the file, or
  // memory runs out. One subsetter makes one subset.
  bool Subset(const uint32_t* glyphs, uint32_t count, uint32_t encodingTag, CQV_BinaryBuffer* file);

  uint32_t GetKeptCount() const { return m_KeptCount; }
  // The source index of kept glyph newIndex.
  uint32_t GetSourceGlyph(uint32_t newIndex) const { return m_pKept[newIndex].source; }

  int StepGlyf();
  int StepCmap();
  int StepHead();
  int StepHhea();
  int StepHmtx();
  int StepVhea();
  int StepVmtx();
  int StepLoca();
  int StepMaxp();
  int StepPost();
  int StepCopy();

 private:
  struct DirectoryEntry {
    uint32_t tag;
    uint32_t offset;
    uint32_t length;
  };
  struct KeptGlyph {
    uint32_t source;
    uint32_t offset;  // into the new glyf
  };

  bool ReadSource(uint64_t offset, uint32_t length, uint8_t* destination) const;
  bool ReadDirectory();
  const DirectoryEntry* FindTable(uint32_t tag) const;
  // The new index of a source glyph, kept now if it was not; -1 when it lies past the count.
  int64_t AddGlyph(uint32_t source);
  uint32_t LocaEntry(uint32_t glyph) const;
  // Copies the current step's table into the body; its bytes start at *at. -1 or -2 on failure.
  int CopyTable(int32_t* at, uint32_t minimumLength);
  int StepMetrics(uint32_t headerTag, uint32_t metricsTag, uint32_t metricCount);
  int StepMetricsHeader();

  CQV_Font* m_pFont;
  uint32_t m_StepTag = 0;
  uint32_t m_EncodingTag = 0;
  DirectoryEntry* m_pDirectory = nullptr;
  uint32_t m_TableCount = 0;
  uint32_t m_SfntVersion = 0;
  uint32_t m_SourceGlyphCount = 0;
  uint32_t* m_pNewIndex = nullptr;  // source glyph -> new index + 1; 0 while not kept
  KeptGlyph* m_pKept = nullptr;
  uint32_t m_KeptCount = 0;
  uint8_t* m_pLoca = nullptr;
  uint32_t m_LocaLength = 0;
  bool m_bLongLoca = false;
  bool m_bLongLocaOut = false;
  uint32_t m_GlyfLength = 0;  // the source's
  uint32_t m_NewGlyfLength = 0;
  uint32_t m_HMetricCount = 0;
  uint32_t m_VMetricCount = 0;
  CQV_FontBuffer m_Body;
  CQV_SfntTable m_Tables[15];
  uint32_t m_WrittenCount = 0;
};
