// Embedded font programs through FreeType as the font layer loads them: the face, its
// encodings, glyph names and advances.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/graphics/font/font.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/graphics_root.h"
#include "core/runtime/memory_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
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
        if (glyphs) encoding->CharCodeFromGlyphIndex(glyphs - 1);
        delete encoding;
      }
    }
  }
  CoreMemFree(copy);
  return 0;
}
