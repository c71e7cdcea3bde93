// The font mapper's window on the fonts installed in the system, and its GDI implementation
// (fonts reach it through the platform layer's GDI stand-in).
#pragma once

#include <cstdint>

#include "core/graphics/font/dw_font_loader.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "platform/fonts/font_data.h"

class CQV_FontMapper;
class CQV_GraphicsRoot;

class IQV_SystemFontInfo : public CQV_Object {
 public:
  virtual void Release() = 0;
  virtual bool EnumerateInstalledFonts(CQV_FontMapper* mapper) = 0;
  virtual void* MatchFont(int weight, bool italic, int charset, int pitchFamily, const char* face,
                          bool* exact) = 0;
  virtual void* FindFontByName(const char* face) = 0;
  // tag as a big-endian number (0: the whole font file); a null buffer measures.
  virtual uint32_t ReadFontTable(void* handle, uint32_t tag, uint8_t* buffer, uint32_t size) = 0;
  virtual bool QueryFaceName(void* handle, CQV_ByteString* name) = 0;
  virtual bool QueryCharset(void* handle, int* charset) = 0;
  virtual int QueryFaceIndex(void* handle) = 0;
  virtual void ReleaseFontHandle(void* handle) = 0;
  virtual void* RetainFontHandle(void* handle) = 0;

 protected:
  virtual ~IQV_SystemFontInfo() = default;
};

class CWin32FontInfo : public IQV_SystemFontInfo {
 public:
  CWin32FontInfo();

  void Release() override;
  bool EnumerateInstalledFonts(CQV_FontMapper* mapper) override;
  void* MatchFont(int weight, bool italic, int charset, int pitchFamily, const char* face,
                  bool* exact) override;
  void* FindFontByName(const char* face) override;
  uint32_t ReadFontTable(void* handle, uint32_t tag, uint8_t* buffer, uint32_t size) override;
  bool QueryFaceName(void* handle, CQV_ByteString* name) override;
  bool QueryCharset(void* handle, int* charset) override;
  int QueryFaceIndex(void* handle) override;
  void ReleaseFontHandle(void* handle) override;
  void* RetainFontHandle(void* handle) override;

  void OnEnumeratedFont(const LOGFONTA* logFont, DWORD fontType);
  bool IsSupportedFontFormat(const LOGFONTA* logFont);
  HFONT CreateMatchingFont(int weight, bool italic, int charset, int pitchFamily, const char* face,
                           bool check);
  CQV_ByteString DefaultFaceForCharset(int charset);
  CQV_ByteString FindInstalledName(const char* name, bool exact);
  // Font bytes held in memory (not copied: they must outlive the file) as a DirectWrite font
  // file, through the memory font loader; the first call makes the factory and registers the
  // loader with it. E_NOTIMPL where no factory can be made.
  HRESULT CreateMemoryFontFile(const void* data, uint32_t size, IDWriteFontFile** file);

  HDC m_hDC;
  CQV_FontMapper* m_pMapper = nullptr;
  CQV_ByteString m_LastFamily;
  CQV_ByteString m_KaiTiFace;
  CQV_ByteString m_FangSongFace;
  CQV_DwContext m_DwContext;
  CQV_PlatformFunctionTable m_Functions;

 private:
  ~CWin32FontInfo() override;
};

void InitPlatformFonts(CQV_GraphicsRoot* root);
void ReleasePlatformFonts(CQV_GraphicsRoot* root);
