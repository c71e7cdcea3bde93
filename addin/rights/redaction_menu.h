// The content of the ribbon's redaction menu: the standard redaction, and the rights-protected
// one as a plain item, or as a submenu of the rights-management templates once the client
// answered with issuers.
#pragma once

#include <string>

#include "addin/command/common_interface.h"

// The menu XML (the Office 2007 custom-UI namespace) for the ribbon's getContent callback. Works
// out m_bRMSSignInClient and m_bSilentRMS again; a ribbon the template menu must invalidate and
// cannot reach raises _com_error.
std::u16string BuildRedactionMenuContent(ICommonInterface& base);
