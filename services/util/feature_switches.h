// Feature switches of the add-in, read from the registry values other runs, the installed
// product or an administrator leave behind. Every switch is a 32-bit value whose default is
// what its buffer holds before the read; none of these reports an error. The switches that group
// policy can override read the policy store and live with it (services/settings/policy_switches.h).
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

// EnableLog of the add-in key; when absent the key is created with EnableLog = 0.
bool IsLogEnabled();
// Puts the host program into the browser control's IE10 mode (10000), unless it already is.
void SetBrowserEmulation();
int GetIEMajorVersion();

int GetHasShowOPDFLoginTipDlg(int32_t appType);
void SetHasShowOPDFLoginTipDlg(int32_t appType, DWORD value);
int GetHasShowOPDFDRMCntTipDlg(int32_t appType);
void SetHasShowOPDFDRMCntTipDlg(int32_t appType, DWORD value);

// The first place that says exactly 1 wins: the user key, then the machine's 32-bit view key,
// then its native key.
bool IsOPDFDisabled(int32_t appType);

bool IsFIPSMode(int32_t readerFlag);
bool IsRmsV1Off();
bool AreRmsLibrariesPresent(const int32_t* appType);
bool CheckRmsAvailable(int32_t appType, HMODULE rmsEncryption);
