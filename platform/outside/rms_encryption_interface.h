// The calling interface of the outside rights-management library "RMSEncryption.dll": its ten
// exports, as the add-in looks them up by name. Wide strings are NUL-terminated UTF-16; a
// yes/no answer is a 32-bit value of which only the low byte counts. Texts handed out by the
// library belong to it. The library's stand-in builds against this header and the add-in calls
// through it.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

// Non-zero when the rights-management client can be used; flag 1 asks without user interface.
using PFN_CheckRMSIsAvailable = int32_t (*)(const WCHAR* vpdfRmsPath, int32_t appType, HWND owner,
                                            int32_t flag);
using PFN_GetIssuerCount = int32_t (*)(int32_t silent, HWND owner, int32_t* count);
// The name stays valid while that issuer's templates are read.
using PFN_GetIssuer = int32_t (*)(int32_t issuer, HWND owner, const WCHAR** name);
using PFN_GetTemplateCount = int32_t (*)(int32_t useCache, const WCHAR* issuerName, int32_t issuer,
                                         int32_t refresh, HWND owner, int32_t* count);
using PFN_GetTemplateName = int32_t (*)(int32_t number, const WCHAR* issuerName, int32_t issuer, HWND owner,
                                        const WCHAR** name);
using PFN_GetCustomTemplateCount = void (*)(int32_t* count);
// A null name: no usable template under that number.
using PFN_GetCustomTemplateInfo = void (*)(int32_t number, int32_t* value, const WCHAR** name,
                                           const WCHAR** text, HWND owner);
using PFN_SetProtectionMode = void (*)(int32_t mode);
using PFN_SetWrapperPath = void (*)(const WCHAR* wrapperPath);
// Protects the PDF at outputPath (a buffer of kRmsOutputPathLength units) in place: the file there
// becomes the wrapper PDF set before, carrying the protected original. Non-zero: protected.
using PFN_RMSEncrypt = int32_t (*)(const WCHAR* issuerName, int32_t issuer, const WCHAR* templateName,
                                   int32_t templateIndex, int32_t custom, WCHAR* outputPath, HWND owner);

constexpr int32_t kRmsOutputPathLength = 260;
