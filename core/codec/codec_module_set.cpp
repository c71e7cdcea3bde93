/*
 * Builds the engine's table of codec modules in zeroed raw memory, with one heap object behind
 * each codec pointer, and later releases those objects before the table that points to them.
 */
#include "core/codec/codec_module_set.h"

#include "core/codec/ascii_hex_module.h"
#include "core/codec/basic_module.h"
#include "core/codec/bmp_module.h"
#include "core/codec/fax_module.h"
#include "core/codec/flate_module.h"
#include "core/codec/gif_module.h"
#include "core/codec/icc_module.h"
#include "core/codec/jbig2/jbig2_codec_module.h"
#include "core/codec/jpeg_module.h"
#include "core/codec/jpx_module.h"
#include "core/codec/png_module.h"
#include "core/codec/tiff_module.h"

CCodec_ModuleSet* CreateCodecModuleSet() {
  // The table comes from CoreMemAlloc, not new, so no constructor runs on it and it has to go back
  // through CoreMemFree.
  auto* set = static_cast<CCodec_ModuleSet*>(CoreMemAlloc(sizeof(CCodec_ModuleSet)));
  if (!set) return nullptr;
  // Every slot starts null: the modules that are not built here must read as unavailable.
  CoreMemSet(set, 0, sizeof(CCodec_ModuleSet));
  set->m_pBasicModule = new CCodec_BasicModule;
  set->m_pASCIIHexModule = new CCodec_ASCIIHexModule;
  set->m_pFaxModule = new CCodec_FaxModule;
  set->m_pJpegModule = new CCodec_JpegModule;
  set->m_pJpxModule = new CCodec_JpxModule;
  set->m_pJbig2Module = new CCodec_Jbig2Module;
  set->m_pIccModule = new CCodec_IccModule;
  set->m_pPngModule = new CCodec_PngModule;
  set->m_pGifModule = new CCodec_GifModule;
  set->m_pBmpModule = new CCodec_BmpModule;
  set->m_pTiffModule = new CCodec_TiffModule;
  set->m_pFlateModule = new CCodec_FlateModule;
  return set;
}

void DestroyCodecModuleSet(CCodec_ModuleSet* set) {
  if (!set) return;
  // Null slots need no test, since delete on a null pointer does nothing. A module added to the
  // creation above needs its delete here too, before the table is freed.
  delete set->m_pBasicModule;
  delete set->m_pASCIIHexModule;
  delete set->m_pFaxModule;
  delete set->m_pJpegModule;
  delete set->m_pFlateModule;
  delete set->m_pIccModule;
  delete set->m_pJpxModule;
  delete set->m_pJbig2Module;
  delete set->m_pTiffModule;
  delete set->m_pPngModule;
  delete set->m_pGifModule;
  delete set->m_pBmpModule;
  CoreMemFree(set);
}
