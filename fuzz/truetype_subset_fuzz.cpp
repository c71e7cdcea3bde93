// Arbitrary bytes as a TrueType font through the subsetter: the face FreeType opens is cut down
// to a spread of its glyphs (asked for out of order), and every subset that comes back must
// open in FreeType again, its glyphs loadable without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/graphics/font/font.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/graphics_root.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"
#include "core/truetype/truetype_subsetter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  static FT_Library library = [] {
    CreateGraphicsRoot();
    GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
    FT_Library own = nullptr;
    FT_Init_FreeType(&own);
    return own;
  }();
  auto* copy = static_cast<uint8_t*>(CoreMemAlloc(size));
  if (!copy) return 0;
  std::memcpy(copy, data, size);
  {
    CQV_Font font;
    if (font.LoadEmbedded(copy, static_cast<uint32_t>(size)) && font.GetFace()->num_glyphs > 0) {
      const uint32_t count = static_cast<uint32_t>(font.GetFace()->num_glyphs);
      uint32_t glyphs[40];
      uint32_t asked = 0;
      glyphs[asked++] = count - 1;
      for (uint32_t glyph = 0; glyph < count && asked < 40; glyph += 1 + count / 32) glyphs[asked++] = glyph;
      CQV_TrueTypeSubsetter subsetter(&font);
      CQV_BinaryBuffer subset;
      if (subsetter.Subset(glyphs, asked, 0, &subset)) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, subset.GetBuffer(), subset.GetSize(), 0, &face) != 0) abort();
        if (static_cast<uint32_t>(face->num_glyphs) != subsetter.GetKeptCount()) abort();
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph)
          FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE);
        FT_Done_Face(face);
      }
    }
  }
  CoreMemFree(copy);
  return 0;
}
