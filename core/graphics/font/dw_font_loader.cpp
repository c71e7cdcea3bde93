/*
 * Serves font bytes already in memory to DirectWrite through COM objects that count their own
 * references. The loader wraps the block it gets as a key in a stream, and the stream answers
 * reads with pointers straight into that block, so there is nothing to free per fragment. Both
 * objects start with a count of 1 and delete themselves when it reaches 0.
 */
#include "core/graphics/font/dw_font_loader.h"

#include <cstring>

namespace {

// Read and written on the thread that owns the system font access only.
CDwFontFileLoader* g_pLoader = nullptr;

}  // namespace

// The first reference is the one behind g_pLoader, so a caller that keeps the pointer must call
// AddRef.
CDwFontFileLoader* CDwFontFileLoader::GetLoader() {
  if (!g_pLoader) g_pLoader = new CDwFontFileLoader;
  return g_pLoader;
}

HRESULT CDwFontFileLoader::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDWriteFontFileLoader)) {
    AddRef();
    *object = static_cast<IDWriteFontFileLoader*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CDwFontFileLoader::AddRef() {
  return ++m_RefCount;
}

ULONG CDwFontFileLoader::Release() {
  const ULONG count = --m_RefCount;
  if (count == 0) {
    // Cleared before the delete, so that the next GetLoader builds a new loader instead of
    // returning a dead one.
    if (g_pLoader == this) g_pLoader = nullptr;
    delete this;
  }
  return count;
}

HRESULT CDwFontFileLoader::CreateStreamFromKey(const void* key, UINT keySize,
                                               IDWriteFontFileStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  auto* made = new CDwFontFileStream(key, keySize);
  if (!made) return E_OUTOFMEMORY;
  if (!key) {
    made->Release();
    return E_FAIL;
  }
  *stream = made;
  return S_OK;
}

HRESULT CDwFontFileStream::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDWriteFontFileStream)) {
    AddRef();
    *object = static_cast<IDWriteFontFileStream*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CDwFontFileStream::AddRef() {
  return ++m_RefCount;
}

ULONG CDwFontFileStream::Release() {
  const ULONG count = --m_RefCount;
  if (count == 0) delete this;
  return count;
}

HRESULT CDwFontFileStream::ReadFileFragment(const void** start, UINT64 offset, UINT64 size, void** context) {
  if (!start || !context) return E_POINTER;
  *context = nullptr;
  // Testing offset first keeps the subtraction from wrapping. With m_Size 100 and offset 90, size
  // 10 passes and 11 fails.
  if (offset <= m_Size && size <= m_Size - offset) {
    *start = m_pData + offset;
    return S_OK;
  }
  *start = nullptr;
  return E_FAIL;
}

void CDwFontFileStream::ReleaseFileFragment(void*) {}

HRESULT CDwFontFileStream::GetFileSize(UINT64* size) {
  if (!size) return E_POINTER;
  *size = m_Size;
  return S_OK;
}

HRESULT CDwFontFileStream::GetLastWriteTime(UINT64* time) {
  if (time) *time = 0;
  return E_NOTIMPL;
}

void ReleaseDwContext(CQV_DwContext* context) {
  if (context->m_pFactory) {
    // Unregistering needs a live factory, so it comes before Release.
    if (!context->m_bLoaderUnregistered)
      context->m_pFactory->UnregisterFontFileLoader(CDwFontFileLoader::GetLoader());
    context->m_pFactory->Release();
    context->m_pFactory = nullptr;
  }
  if (CQV_DwCompanion* companion = context->m_pCompanion) {
    if (companion->m_pInterface) companion->m_pInterface->Release();
    delete companion;
    context->m_pCompanion = nullptr;
  }
}

void ConstructPlatformFunctionTable(CQV_PlatformFunctionTable* table) {
  // Null handles tell ReleasePlatformFunctionTable that a library was not loaded.
  std::memset(table, 0, sizeof(*table));
}

void ReleasePlatformFunctionTable(CQV_PlatformFunctionTable* table) {
  for (HMODULE& library : table->m_Libraries) {
    if (library) FreeLibrary(library);
    library = nullptr;
  }
}
