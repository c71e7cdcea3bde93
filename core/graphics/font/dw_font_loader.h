// Font bytes held in memory, handed to DirectWrite: a custom font-file loader whose reference key
// is the memory block itself, the stream it makes over that block, the one process-wide loader,
// the release of the system font access's DirectWrite context (which unregisters that loader),
// and the table of platform functions loaded at run time.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/runtime/engine_object.h"
#include "platform/fonts/direct_write.h"
#include "platform/win32/library_loader.h"

class CDwFontFileLoader : public IDWriteFontFileLoader, public CQV_Object {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  // The last reference clears the process-wide loader.
  STDMETHOD_(ULONG, Release)() override;
  // A stream over keySize bytes at key (not copied: they must outlive the stream).
  STDMETHOD(CreateStreamFromKey)(const void* key, UINT keySize, IDWriteFontFileStream** stream) override;

  // The process-wide loader, made when there is none; the caller gets no reference of its own.
  static CDwFontFileLoader* GetLoader();

 private:
  CDwFontFileLoader() = default;
  virtual ~CDwFontFileLoader() = default;

  std::atomic<ULONG> m_RefCount{1};
};

class CDwFontFileStream : public IDWriteFontFileStream, public CQV_Object {
 public:
  CDwFontFileStream(const void* data, UINT size) : m_pData(static_cast<const uint8_t*>(data)), m_Size(size) {}

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  // Inside the bytes (an empty fragment at the very end included) or E_FAIL.
  STDMETHOD(ReadFileFragment)(const void** start, UINT64 offset, UINT64 size, void** context) override;
  STDMETHOD_(void, ReleaseFileFragment)(void* context) override;
  STDMETHOD(GetFileSize)(UINT64* size) override;
  // Memory has no write time: 0 and E_NOTIMPL.
  STDMETHOD(GetLastWriteTime)(UINT64* time) override;

 private:
  virtual ~CDwFontFileStream() = default;

  std::atomic<ULONG> m_RefCount{1};
  const uint8_t* m_pData;
  UINT m_Size;
};

// What the system font access keeps of DirectWrite: the factory, a flag (set: the loader was
// never registered with it) and a companion object holding a second interface pointer.
struct CQV_DwCompanion : CQV_Object {
  IUnknown* m_pInterface = nullptr;
};

struct CQV_DwContext {
  IDWriteFactory* m_pFactory = nullptr;
  bool m_bLoaderUnregistered = false;
  CQV_DwCompanion* m_pCompanion = nullptr;
};

// Unregisters the process-wide loader from the factory (making the loader when there is none)
// unless the flag says not to, releases the factory, and frees the companion after releasing its
// pointer. The context is left empty.
void ReleaseDwContext(CQV_DwContext* context);

// The platform functions the system font access loads at run time, and the two libraries they
// come from.
struct CQV_PlatformFunctionTable {
  uint8_t m_Functions[720];
  void* m_pExtra[2];
  HMODULE m_Libraries[2];
};

void ConstructPlatformFunctionTable(CQV_PlatformFunctionTable* table);
// Frees each library that is loaded and clears its handle.
void ReleasePlatformFunctionTable(CQV_PlatformFunctionTable* table);
