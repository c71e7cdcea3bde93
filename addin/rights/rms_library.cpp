/*
 * Binds the plug-in library to the command base on an all-or-nothing basis: either the base ends
 * up with a module handle and a usable set of entry points, or the handle is null again and the
 * entry points are reset, so that a later call starts afresh. The handle must be stored before the
 * look-ups, because LookUpRmsEntry reads it from the base.
 */
#include "addin/rights/rms_library.h"

#include "platform/win32/library_loader.h"
#include "services/util/product_identity.h"

int LoadRmsHelper(ICommonInterface& base) {
  if (base.m_bRmsLoaded) return 1;
  base.m_hRmsModule = LoadPluginLibrary(u"RMSEncryption.dll", 2, 1);
  if (!base.m_hRmsModule) return 0;
  base.m_pfnCheckRMSIsAvailable = LookUpRmsEntry<PFN_CheckRMSIsAvailable>(base, "CheckRMSIsAvailable");
  base.m_pfnGetIssuerCount = LookUpRmsEntry<PFN_GetIssuerCount>(base, "GetIssuerCount");
  base.m_pfnGetIssuer = LookUpRmsEntry<PFN_GetIssuer>(base, "GetIssuer");
  base.m_pfnGetTemplateCount = LookUpRmsEntry<PFN_GetTemplateCount>(base, "GetTemplateCount");
  base.m_pfnGetTemplateName = LookUpRmsEntry<PFN_GetTemplateName>(base, "GetTemplateName");
  base.m_pfnGetCustomTemplateCount =
      LookUpRmsEntry<PFN_GetCustomTemplateCount>(base, "GetCustomTemplateCount");
  base.m_pfnGetCustomTemplateInfo = LookUpRmsEntry<PFN_GetCustomTemplateInfo>(base, "GetCustomTemplateInfo");
  if (base.m_pfnCheckRMSIsAvailable && base.m_pfnGetIssuerCount && base.m_pfnGetIssuer &&
      base.m_pfnGetTemplateCount && base.m_pfnGetTemplateName && base.m_pfnGetCustomTemplateInfo) {
    base.m_bRmsLoaded = true;
    return 1;
  }
  // Handle and pointers go together: a handle left behind would make LookUpRmsEntry query a freed
  // module.
  FreeLibrary(base.m_hRmsModule);
  base.m_hRmsModule = nullptr;
  base.ResetRmsEntryPoints();
  return 0;
}

std::u16string RmsClientPath() {
  return std::u16string(GetInstallPath(AddinAppType).c_str()) + u"\\plugins\\Rivider\\x64\\VPDFRMS.dll";
}
