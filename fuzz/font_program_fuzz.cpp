// Embedded font programs through FreeType as the font layer loads them: the face, its
// encodings, glyph names and advances; and the same bytes as a scanned font file (collections
// included), chosen and loaded for a request by the family it was recorded under.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/graphics/font/font.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/font_mapper.h"
#include "core/graphics/font/scanned_face.h"
#include "core/graphics/graphics_root.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/memory_stream.h"

namespace {

// Presents the input to the mapper as a font folder of one file: any index opens the same stream.
class OneFileProvider : public IQV_FontFileProvider {
 public:
  explicit OneFileProvider(CQV_MemoryStream* file) : m_pFile(file) {}
  int32_t CountFontFiles() override { return 1; }
  // Each open hands out a reference of its own; the one from Create stays with ScanAsFontFile,
  // which drops it last.
  IQV_FileRead* OpenFontFile(int32_t) override { return m_pFile->Retain(); }

 private:
  CQV_MemoryStream* m_pFile;
};

void ScanAsFontFile(uint8_t* data, size_t size) {
  CQV_MemoryStream* file = CQV_MemoryStream::Create(data, size, false, nullptr);
  if (!file) return;
  CQV_FontMapper* mapper = GetGraphicsRoot()->m_pFontManager->m_pBuiltinMapper;
  OneFileProvider provider(file);
  // The provider lives on this stack frame while the mapper outlasts the call, so it must be
  // detached again before returning.
  mapper->SetFontFileProvider(&provider);
  if (mapper->RefreshScannedFaces()) {
    void* position = mapper->m_ScannedFaces.FirstPosition();
    if (position) {
      auto* first = static_cast<CQV_ScannedFace*>(mapper->m_ScannedFaces.NextValue(position));
      // Asking with the first face's own weight, slant, pitch and family gives the match a
      // recorded face to find, whatever names the input holds.
      mapper->MatchScannedFace(first->m_Weight, first->m_Italic, 0, first->m_FixedPitch, first->m_Family);
    }
  }
  mapper->SetFontFileProvider(nullptr);
  // The mapper is shared by all runs; faces left here would still be listed when the next input is
  // scanned.
  mapper->DestroyScannedFaces();
  file->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  // Runs once per process; later inputs reuse the same graphics root and font manager.
  static bool started = [] {
    CreateGraphicsRoot();
    GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
    return true;
  }();
  (void)started;
  auto* copy = static_cast<uint8_t*>(CoreMemAlloc(size));
  if (!copy) return 0;
  std::memcpy(copy, data, size);
  {
    // The inner block destroys the font before the buffer it was loaded from is scanned and freed.
    CQV_Font font;
    if (font.LoadEmbedded(copy, static_cast<uint32_t>(size))) {
      font.GetPostScriptName();
      font.IsItalic();
      font.IsCffFace();
      const uint32_t glyphs = static_cast<uint32_t>(font.m_Face->num_glyphs);
      if (CQV_FontEncodingEX* encoding = CreateFontEncodingEx(&font)) {
        for (uint32_t code = 0; code < 64; ++code) {
          const uint32_t glyph = encoding->GlyphFromCharCode(code);
          encoding->GlyphName(glyph);
          font.GetGlyphAdvance(glyph);
        }
        encoding->CharCodeFromUnicode(0x41);
        // Without the check, a face of no glyphs would wrap the index to 4294967295.
        if (glyphs) encoding->CharCodeFromGlyphIndex(glyphs - 1);
        delete encoding;
      }
    }
  }
  ScanAsFontFile(copy, size);
  CoreMemFree(copy);
  return 0;
}
