// The one table of codec modules of the engine. Created once at engine start-up and shared by
// the PDF module manager and the graphics root, which both keep a pointer to it.
#pragma once

#include "core/codec/codec_interfaces.h"

struct CCodec_ModuleSet {
  ICodec_BasicModule* m_pBasicModule;
  ICodec_ASCIIHexModule* m_pASCIIHexModule;
  ICodec_FaxModule* m_pFaxModule;
  ICodec_JpegModule* m_pJpegModule;
  ICodec_JpxModule* m_pJpxModule;
  ICodec_Jbig2Module* m_pJbig2Module;
  ICodec_IccModule* m_pIccModule;
  ICodec_FlateModule* m_pFlateModule;
  ICodec_PngModule* m_pPngModule;
  ICodec_GifModule* m_pGifModule;
  ICodec_BmpModule* m_pBmpModule;
  ICodec_TiffModule* m_pTiffModule;
  void* m_pReserved;  // always null
};

// The set, or null when the set itself cannot be allocated. A module that cannot be created
// leaves its slot null.
CCodec_ModuleSet* CreateCodecModuleSet();
// Deletes every module present, then the set; null is ignored.
void DestroyCodecModuleSet(CCodec_ModuleSet* set);
