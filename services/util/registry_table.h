// Every registry key and value the add-in services read or write, listed once. The product key
// is GetProductUserKey (HKCU); the machine product key is GetProductMachineKey (HKLM).
#pragma once

#include "platform/win32/types.h"

namespace RegistryTable {

// HKCU: logging switch, written as 0 when absent.
inline constexpr const WCHAR* kAddinKey = u"SOFTWARE\\Varne Software\\Varne PDF Rivider";
inline constexpr const WCHAR* kEnableLog = u"EnableLog";

// HKCU: browser emulation mode of the host, value named after the host program's file name.
inline constexpr const WCHAR* kBrowserEmulationKey =
    u"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
inline constexpr DWORD kBrowserEmulationMode = 10000;

// HKLM: Internet Explorer version.
inline constexpr const WCHAR* kInternetExplorerKey = u"SOFTWARE\\Microsoft\\Internet Explorer";
inline constexpr const WCHAR* kSvcVersion = u"svcVersion";
inline constexpr const WCHAR* kVersion = u"Version";

// HKCU product key + these sub-keys.
inline constexpr const WCHAR* kOstrelPDFSubKey = u"\\OstrelPDF";
inline constexpr const WCHAR* kRividerSubKey = u"\\Rivider";
inline constexpr const WCHAR* kHasShowOPDFLoginTipDlg = u"HasShowOPDFLoginTipDlg";
inline constexpr const WCHAR* kHasShowOPDFDRMCntTipDlg = u"HasShowOPDFDRMCntTipDlg";
inline constexpr const WCHAR* kDisableoPDF = u"DisableoPDF";
inline constexpr const WCHAR* kAutoConvertOstrelPDF = u"AutoConvertOstrelPDF";
inline constexpr const WCHAR* kOfficeAutoConvertOstrelPDF = u"OfficeAutoConvertOstrelPDF";

// HKLM machine product key of the add-in's product + kOstrelPDFSubKey: the cloud glue's trust and
// cipher settings, written by the installation (absent or empty: the built-in defaults).
inline constexpr const WCHAR* kServicePublicKey = u"ServicePublicKey";
inline constexpr const WCHAR* kDeviceCipherIV = u"DeviceCipherIV";

// HKLM: the machine-wide cloud switch, 32-bit view first.
inline constexpr const WCHAR* kMachineSoftware32 = u"SOFTWARE\\Wow6432Node\\Varne Software\\";
inline constexpr const WCHAR* kMachineSoftware = u"SOFTWARE\\Varne Software\\";

// HKCU: append mode of PDF creation.
inline constexpr const WCHAR* kCreatePDFKey =
    u"Software\\Varne Software\\Varne CorvanePDF 9.0\\Preferences\\CreatePDF";
inline constexpr const WCHAR* kAppendMode = u"AppendMode";

// HKCU: SOFTWARE\Varne Software\Varne Reader <n>.0 (or Varne CorvanePDF <n>.0).
inline constexpr const WCHAR* kFIPSMode = u"bFIPSMode";

// HKLM then HKCU, 32-bit view first: the first RMS generation.
inline constexpr const WCHAR* kRmsPolicyKey32 =
    u"SOFTWARE\\Wow6432Node\\Policies\\Varne\\CorvanePDF\\RMS\\Preferences";
inline constexpr const WCHAR* kRmsPolicyKey = u"SOFTWARE\\Policies\\Varne\\CorvanePDF\\RMS\\Preferences";
inline constexpr const WCHAR* kUseMicrosoftIRMV1 = u"UseMicrosoftIRMV1";

// HKLM then HKCU, 32-bit view first: group policies, by product ("CorvanePDF 8.0\" for
// application type 1, else "Reader 8.0\") and section ("Preferences", "OPDF\Preferences",
// "OPDF"); the value is named by the policy.
inline constexpr const WCHAR* kPolicyBase32 = u"SOFTWARE\\Wow6432Node\\Policies\\Varne\\";
inline constexpr const WCHAR* kPolicyBase = u"SOFTWARE\\Policies\\Varne\\";

// HKLM product key: the key the installation enciphers its policy store with (text; the
// product's standing key when absent or empty).
inline constexpr const WCHAR* kProfStoreKey = u"ProfStoreKey";

}  // namespace RegistryTable
