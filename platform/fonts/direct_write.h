// The DirectWrite custom font-file loading the engine's system font access uses: a loader that
// makes streams from reference keys, font-file references over a registered loader, and the
// factory that registers loaders. Here the factory's file reference reads the whole font through
// the loader's stream once, keeps the bytes, and opens them in FreeType, where DirectWrite would
// build its own font face.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

struct IDWriteFontFileStream : IUnknown {
  STDMETHOD(ReadFileFragment)
  (const void** fragmentStart, UINT64 fileOffset, UINT64 fragmentSize, void** fragmentContext) = 0;
  STDMETHOD_(void, ReleaseFileFragment)(void* fragmentContext) = 0;
  STDMETHOD(GetFileSize)(UINT64* fileSize) = 0;
  STDMETHOD(GetLastWriteTime)(UINT64* lastWriteTime) = 0;
};
KTW_DEFINE_UUID(IDWriteFontFileStream, "6d4865fe-0ab8-4d91-8f62-5dd6be34a3e0");

struct IDWriteFontFileLoader : IUnknown {
  STDMETHOD(CreateStreamFromKey)(const void* referenceKey, UINT keySize, IDWriteFontFileStream** stream) = 0;
};
KTW_DEFINE_UUID(IDWriteFontFileLoader, "727cad4e-d6af-4c9e-8a08-d695b11caa49");

struct IDWriteFontFile : IUnknown {
  STDMETHOD(GetReferenceKey)(const void** referenceKey, UINT* keySize) = 0;
  STDMETHOD(GetLoader)(IDWriteFontFileLoader** loader) = 0;
  // The stand-in's font face: face faceIndex of the kept bytes, which live as long as the file
  // reference (keep a reference until FT_Done_Face). E_FAIL when FreeType cannot open them.
  STDMETHOD(OpenFreeTypeFace)(FT_Library library, int faceIndex, FT_Face* face) = 0;
};
KTW_DEFINE_UUID(IDWriteFontFile, "739d886a-cef5-47dc-8769-1a8b41bebbb0");

struct IDWriteFactory : IUnknown {
  // E_INVALIDARG for a null loader or one registered already.
  STDMETHOD(RegisterFontFileLoader)(IDWriteFontFileLoader* loader) = 0;
  // E_INVALIDARG for a loader that is not registered.
  STDMETHOD(UnregisterFontFileLoader)(IDWriteFontFileLoader* loader) = 0;
  // Reads the font the loader's stream gives for the key; E_INVALIDARG for an unregistered
  // loader, the stream's failure when it cannot be made or read.
  STDMETHOD(CreateCustomFontFileReference)
  (const void* referenceKey, UINT keySize, IDWriteFontFileLoader* loader, IDWriteFontFile** fontFile) = 0;
};
KTW_DEFINE_UUID(IDWriteFactory, "b859ee5a-d838-4b5b-a2e8-1adc7d93db48");

inline constexpr IID IID_IDWriteFontFileStream = KtwUuidOf<IDWriteFontFileStream>();
inline constexpr IID IID_IDWriteFontFileLoader = KtwUuidOf<IDWriteFontFileLoader>();
inline constexpr IID IID_IDWriteFactory = KtwUuidOf<IDWriteFactory>();

enum DWRITE_FACTORY_TYPE { DWRITE_FACTORY_TYPE_SHARED = 0, DWRITE_FACTORY_TYPE_ISOLATED = 1 };

// A new factory (one reference) for IID_IDWriteFactory; E_NOINTERFACE for another interface.
HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory);
