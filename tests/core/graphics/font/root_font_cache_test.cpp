// The graphics root's font cache: made on first request, the same one afterwards, gone with the
// root (the leak checker holds the root to destroying it).
#include <gtest/gtest.h>

#include "core/graphics/font/font_cache.h"
#include "core/graphics/graphics_root.h"

namespace {

TEST(RootFontCache, IsMadeOnceAndDestroyedWithTheRoot) {
  ASSERT_EQ(GetGraphicsRoot(), nullptr);
  EXPECT_EQ(GetFontCache(), nullptr) << "no root, no cache";
  CreateGraphicsRoot();
  ASSERT_NE(GetGraphicsRoot(), nullptr);
  EXPECT_EQ(GetGraphicsRoot()->m_pFontCache, nullptr);
  CQV_FontCache* cache = GetFontCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(GetGraphicsRoot()->m_pFontCache, cache);
  EXPECT_EQ(GetFontCache(), cache);
  EXPECT_EQ(cache->m_Budget, 0x100000u);
  DestroyGraphicsRoot();
  EXPECT_EQ(GetFontCache(), nullptr);
}

}  // namespace
