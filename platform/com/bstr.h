// BSTR: a UTF-16 text whose byte length (without the terminator) is the 32-bit value just before
// the pointer, followed by a 16-bit zero terminator, as OLE Automation lays it out.
#pragma once

#include "platform/com/com_types.h"

// Null text gives a null BSTR.
BSTR SysAllocString(const OLECHAR* psz);
// `ui` units; with a null `strIn` the units are zero-filled. Null when the size cannot be held.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// `len` bytes (odd lengths allowed); with a null `psz` the bytes are zero-filled.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replace *pbstr with a copy of psz (which may point into the old text). TRUE on success; on
// failure the old text is kept.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);
