/*
 * Turns a font supplied by a caller's loader into bytes that FreeType can open. The caller creates
 * a factory, registers a loader with it and asks for a file reference by key; the factory then
 * pulls the whole font through one stream from that loader and moves the bytes into the new
 * reference. Faces open straight from that copy, so the stream is needed only during creation. The
 * factory and the file references each hold their own reference on the loader.
 */
#include "platform/fonts/direct_write.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace {

// The IUnknown part the stand-in's objects share: one interface besides IUnknown, a count.
template <class Interface>
class CountedObject : public Interface {
 public:
  virtual ~CountedObject() = default;
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, KtwUuidOf<Interface>())) {
      *object = this;
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_Count; }
  STDMETHOD_(ULONG, Release)() override {
    // The new count is kept in a local because the object may be deleted before the return, when
    // m_Count can no longer be read.
    const ULONG count = --m_Count;
    if (count == 0) delete this;
    return count;
  }

 private:
  // Starts at 1, so the pointer from new already carries the caller's reference.
  std::atomic<ULONG> m_Count{1};
};

class FontFile : public CountedObject<IDWriteFontFile> {
 public:
  FontFile(IDWriteFontFileLoader* loader, const void* key, UINT keySize, std::vector<uint8_t> bytes)
      : m_pLoader(loader),
        m_Key(static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(key) + keySize),
        m_Bytes(std::move(bytes)) {
    // This reference keeps the loader alive for GetLoader even after the factory has unregistered
    // it.
    m_pLoader->AddRef();
  }
  ~FontFile() override { m_pLoader->Release(); }

  STDMETHOD(GetReferenceKey)(const void** key, UINT* keySize) override {
    if (!key || !keySize) return E_POINTER;
    *key = m_Key.data();
    *keySize = static_cast<UINT>(m_Key.size());
    return S_OK;
  }
  STDMETHOD(GetLoader)(IDWriteFontFileLoader** loader) override {
    if (!loader) return E_POINTER;
    *loader = m_pLoader;
    m_pLoader->AddRef();
    return S_OK;
  }
  STDMETHOD(OpenFreeTypeFace)(FT_Library library, int faceIndex, FT_Face* face) override {
    if (!face) return E_POINTER;
    *face = nullptr;
    if (!library || m_Bytes.empty()) return E_FAIL;
    // FreeType reads from this buffer without copying it, so m_Bytes must not change or move while
    // a face is open.
    return FT_New_Memory_Face(library, m_Bytes.data(), static_cast<FT_Long>(m_Bytes.size()), faceIndex,
                              face) == 0
               ? S_OK
               : E_FAIL;
  }

 private:
  IDWriteFontFileLoader* m_pLoader;
  std::vector<uint8_t> m_Key;
  std::vector<uint8_t> m_Bytes;
};

class Factory : public CountedObject<IDWriteFactory> {
 public:
  ~Factory() override {
    for (IDWriteFontFileLoader* loader : m_Loaders) loader->Release();
  }
  STDMETHOD(RegisterFontFileLoader)(IDWriteFontFileLoader* loader) override {
    if (!loader || Registered(loader)) return E_INVALIDARG;
    m_Loaders.push_back(loader);
    loader->AddRef();
    return S_OK;
  }
  STDMETHOD(UnregisterFontFileLoader)(IDWriteFontFileLoader* loader) override {
    auto found = std::find(m_Loaders.begin(), m_Loaders.end(), loader);
    if (found == m_Loaders.end()) return E_INVALIDARG;
    // Erased before the release, so the list never holds a pointer whose reference is gone.
    m_Loaders.erase(found);
    loader->Release();
    return S_OK;
  }
  STDMETHOD(CreateCustomFontFileReference)
  (const void* key, UINT keySize, IDWriteFontFileLoader* loader, IDWriteFontFile** fontFile) override {
    if (!fontFile) return E_POINTER;
    *fontFile = nullptr;
    if (!loader || !Registered(loader)) return E_INVALIDARG;
    IDWriteFontFileStream* stream = nullptr;
    HRESULT result = loader->CreateStreamFromKey(key, keySize, &stream);
    if (FAILED(result)) return result;
    if (!stream) return E_FAIL;
    UINT64 size = 0;
    std::vector<uint8_t> bytes;
    result = stream->GetFileSize(&size);
    const void* start = nullptr;
    void* context = nullptr;
    // Keeps the later cast to FT_Long in range where long has 32 bits: 0x80000000 bytes fail here,
    // before anything is read.
    if (SUCCEEDED(result) && size > 0x7FFFFFFF) result = E_FAIL;
    if (SUCCEEDED(result)) result = stream->ReadFileFragment(&start, 0, size, &context);
    if (SUCCEEDED(result)) {
      // The copy must precede ReleaseFileFragment, after which the stream may drop the memory
      // behind start.
      bytes.assign(static_cast<const uint8_t*>(start), static_cast<const uint8_t*>(start) + size);
      stream->ReleaseFileFragment(context);
    }
    stream->Release();
    if (FAILED(result)) return result;
    *fontFile = new (std::nothrow) FontFile(loader, key, keySize, std::move(bytes));
    return *fontFile ? S_OK : E_OUTOFMEMORY;
  }

 private:
  bool Registered(IDWriteFontFileLoader* loader) const {
    return std::find(m_Loaders.begin(), m_Loaders.end(), loader) != m_Loaders.end();
  }

  std::vector<IDWriteFontFileLoader*> m_Loaders;
};

}  // namespace

// The factory type is ignored: even a shared request gets a separate factory with its own loader
// list.
HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE, REFIID iid, IUnknown** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!IsEqualIID(iid, IID_IDWriteFactory) && !IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
  *factory = new (std::nothrow) Factory;
  return *factory ? S_OK : E_OUTOFMEMORY;
}
