// Memory fonts through the DirectWrite loader: fragment bounds, interfaces, a font handed over
// and opened in FreeType as the file itself opens, and the context release that unregisters
// the process-wide loader, and the system font access that owns the DirectWrite context.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/graphics/font/dw_font_loader.h"
#include "core/graphics/font/system_font_info.h"
#include "testing/test_files.h"

namespace {

// The caller owns the one reference and must release it. The stream hands out pointers into data
// itself, as the fragment test shows, so the bytes have to outlive it.
IDWriteFontFileStream* StreamOver(const void* data, UINT size) {
  IDWriteFontFileStream* stream = nullptr;
  EXPECT_EQ(CDwFontFileLoader::GetLoader()->CreateStreamFromKey(data, size, &stream), S_OK);
  return stream;
}

// The caller owns the reference. The cast down from IUnknown holds because the interface asked for
// is IDWriteFactory itself.
IDWriteFactory* NewFactory() {
#ifdef _WIN32
  return nullptr;  // the tests that need a factory skip on Windows (see kNoFactoryOnWindows)
#else
  IUnknown* factory = nullptr;
  EXPECT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory, &factory), S_OK);
  return static_cast<IDWriteFactory*>(factory);
#endif
}

// DejaVu Sans held in memory, and a FreeType library to open it with.
struct MemoryFont {
  // FreeType reads a memory font in place, so the bytes must stay here until the faces opened on
  // them are closed.
  Bytes bytes = ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  FT_Library library = nullptr;
  // A failed start leaves library null, which the tests check before they use it and the
  // destructor before it releases it.
  MemoryFont() { FT_Init_FreeType(&library); }
  ~MemoryFont() {
    if (library) FT_Done_FreeType(library);
  }
  UINT Size() const { return static_cast<UINT>(bytes.size()); }
};

[[maybe_unused]] constexpr const char kNoFactoryOnWindows[] =
    "held against the platform layer's DirectWrite stand-in; the Windows build of the engine has no "
    "DirectWrite factory yet (dwrite.dll comes with the add-in's Windows build)";

}  // namespace

TEST(DwFontLoaderTest, FragmentsInsideTheBytesOnly) {
  static const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  IDWriteFontFileStream* stream = StreamOver(bytes, 8);
  ASSERT_NE(stream, nullptr);
  struct Case {
    UINT64 offset;
    UINT64 size;
    HRESULT result;
  };
  // An empty read at the very end is allowed, one byte past it is not. The last two cases catch a
  // check on the plain sum: ~0ull + 2 wraps to 1 and 1 + ~0ull to 0, and both look smaller than 8.
  for (const Case& c : {Case{7, 1, S_OK}, Case{8, 0, S_OK}, Case{8, 1, E_FAIL}, Case{0, 8, S_OK},
                        Case{0, 9, E_FAIL}, Case{~0ull, 2, E_FAIL}, Case{1, ~0ull, E_FAIL}}) {
    // Both start non-null, so a null found afterwards was written by the call, on failure as well.
    const void* start = reinterpret_cast<const void*>(1);
    void* context = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->ReadFileFragment(&start, c.offset, c.size, &context), c.result)
        << c.offset << "+" << c.size;
    EXPECT_EQ(start, c.result == S_OK ? static_cast<const void*>(bytes + c.offset) : nullptr);
    EXPECT_EQ(context, nullptr);
  }
  UINT64 value = 5;
  EXPECT_EQ(stream->GetFileSize(&value), S_OK);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(stream->GetLastWriteTime(&value), E_NOTIMPL);
  EXPECT_EQ(value, 0u);
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(stream->QueryInterface(IID_IDWriteFontFileLoader, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(stream->QueryInterface(IID_IDWriteFontFileStream, &other), S_OK);
  // QueryInterface added a second reference, so this release leaves 1 and the next one ends the
  // stream.
  EXPECT_EQ(static_cast<IDWriteFontFileStream*>(other)->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);
  IDWriteFontFileStream* none = reinterpret_cast<IDWriteFontFileStream*>(1);
  EXPECT_EQ(CDwFontFileLoader::GetLoader()->CreateStreamFromKey(nullptr, 8, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
}

TEST(DwFontLoaderTest, MemoryFontOpensInFreeTypeAndReleaseUnregistersTheLoader) {
#ifdef _WIN32
  GTEST_SKIP() << kNoFactoryOnWindows;
#endif
  const MemoryFont font;
  ASSERT_FALSE(font.bytes.empty()) << "apt-get install fonts-dejavu-core";
  ASSERT_NE(font.library, nullptr);
  FT_Library library = font.library;
  FT_Face direct = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, font.bytes.data(), static_cast<FT_Long>(font.Size()), 0, &direct), 0);

  IDWriteFactory* factory = NewFactory();
  ASSERT_NE(factory, nullptr);
  CDwFontFileLoader* loader = CDwFontFileLoader::GetLoader();
  // Registration comes first: the factory refuses a font file reference for a loader it doesn't
  // know, as the E_INVALIDARG near the end of the test shows.
  ASSERT_EQ(factory->RegisterFontFileLoader(loader), S_OK);
  IDWriteFontFile* file = nullptr;
  ASSERT_EQ(factory->CreateCustomFontFileReference(font.bytes.data(), font.Size(), loader, &file), S_OK);
  FT_Face face = nullptr;
  ASSERT_EQ(file->OpenFreeTypeFace(library, 0, &face), S_OK);
  EXPECT_EQ(face->num_glyphs, direct->num_glyphs);
  EXPECT_STREQ(face->family_name, direct->family_name);
  FT_Done_Face(face);
  file->Release();

  // The context release unregisters the loader: the factory (still held here) refuses it after.
  factory->AddRef();
  CQV_DwContext context;
  // The context takes over one reference to the factory, and its release drops it. The one added
  // above keeps the pointer valid for the calls that follow.
  context.m_pFactory = factory;
  // The companion is handed over to the context along with the factory reference it carries, so
  // the test itself frees neither.
  context.m_pCompanion = new CQV_DwCompanion;
  context.m_pCompanion->m_pInterface = NewFactory();
  ReleaseDwContext(&context);
  EXPECT_EQ(context.m_pFactory, nullptr);
  EXPECT_EQ(context.m_pCompanion, nullptr);
  EXPECT_EQ(factory->CreateCustomFontFileReference(font.bytes.data(), font.Size(), loader, &file),
            E_INVALIDARG);
  factory->Release();
  FT_Done_Face(direct);
}

TEST(DwFontLoaderTest, ReleasingTheLastLoaderReferenceLetsTheNextReleaseMakeAFreshOne) {
#ifdef _WIN32
  GTEST_SKIP() << kNoFactoryOnWindows;
#endif
  CDwFontFileLoader* first = CDwFontFileLoader::GetLoader();
  // The 0 means that no other reference was left, so first is a dead pointer from here on and must
  // not be used again.
  EXPECT_EQ(first->Release(), 0u);
  IDWriteFactory* factory = NewFactory();
  factory->AddRef();
  // One factory reference goes to the context and one stays with the test, which is why the last
  // Release returns 0.
  CQV_DwContext context;
  context.m_pFactory = factory;
  ReleaseDwContext(&context);  // makes a loader, which was never registered with this factory
  CDwFontFileLoader* second = CDwFontFileLoader::GetLoader();
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(factory->RegisterFontFileLoader(second), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
}

TEST(DwFontLoaderTest, SystemFontAccessHandsMemoryFontsToItsFactoryAndUnregistersTheLoaderAtRelease) {
#ifdef _WIN32
  GTEST_SKIP() << kNoFactoryOnWindows;
#endif
  const MemoryFont font;
  ASSERT_FALSE(font.bytes.empty()) << "apt-get install fonts-dejavu-core";
  ASSERT_NE(font.library, nullptr);
  FT_Library library = font.library;
  // Made with new but ended by Release, not by delete.
  CWin32FontInfo* info = new CWin32FontInfo;
  IDWriteFontFile* file = nullptr;
  ASSERT_EQ(info->CreateMemoryFontFile(font.bytes.data(), font.Size(), &file), S_OK);
  // Borrowed from the context, without a reference of its own. That is why AddRef has to come
  // before info is released further down.
  IDWriteFactory* factory = info->m_DwContext.m_pFactory;
  ASSERT_NE(factory, nullptr);
  EXPECT_FALSE(info->m_DwContext.m_bLoaderUnregistered);
  FT_Face face = nullptr;
  ASSERT_EQ(file->OpenFreeTypeFace(library, 0, &face), S_OK);
  EXPECT_STREQ(face->family_name, "DejaVu Sans");
  FT_Done_Face(face);
  file->Release();

  // A second font goes through the same factory; bytes that are not there are refused.
  ASSERT_EQ(info->CreateMemoryFontFile(font.bytes.data(), font.Size(), &file), S_OK);
  EXPECT_EQ(info->m_DwContext.m_pFactory, factory);
  file->Release();
  file = reinterpret_cast<IDWriteFontFile*>(1);
  EXPECT_EQ(info->CreateMemoryFontFile(nullptr, 8, &file), E_FAIL);
  EXPECT_EQ(file, nullptr);

  // Releasing the font access unregisters the loader: the factory, kept alive here, takes it again.
  factory->AddRef();
  info->Release();
  CDwFontFileLoader* loader = CDwFontFileLoader::GetLoader();
  EXPECT_EQ(factory->RegisterFontFileLoader(loader), S_OK);
  // Taken out again so that the factory doesn't end with the loader still registered. The
  // reference dropped next is then the last one.
  EXPECT_EQ(factory->UnregisterFontFileLoader(loader), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
}
