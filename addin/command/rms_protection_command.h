// The rights-management protection settings: the printer plug-in's property sheet, in which
// the user sets the protection the plug-in applies to later PDFs.
#pragma once

#include "core/runtime/wide_string.h"

class CBL_PropertySheet;

// Shows the sheet when the rights-management library can work and the printer plug-in is
// installed; a missing plug-in is reported ("Missing VarnePrinterPlugin_x64.dll."), a missing or
// unusable rights-management library ends the command silently. Always 0.
int ShowRmsProtectionSettings(CQV_WideString exchangePath);

// The sheet being shown by ShowRmsProtectionSettings; null otherwise.
CBL_PropertySheet* CurrentRmsSettingsSheet();
