// COM identities of the add-in module: its type library, the coclass Excel creates, the two
// ribbon-callback interfaces the type library describes, and the ProgIDs.
#pragma once

#include "platform/com/guid.h"

inline constexpr GUID LIBID_ExcelAddin_ZKLib = KtwGuid("{EC0AA958-5A2C-4425-8E93-96F3A744DD66}");
inline constexpr CLSID CLSID_ExcelAddinZK = KtwGuid("{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}");
// The dual interface of the add-in object; it derives from IMSOfficeAddin and adds nothing.
inline constexpr IID IID_IExcelAddinZK = KtwGuid("{318874C9-F764-4AD4-99C8-B2979B16D83B}");
// The dispatch interface with the 20 ribbon callbacks, after the seven IDispatch slots.
inline constexpr IID IID_IMSOfficeAddin = KtwGuid("{0B7673B1-FAB0-48E5-904E-1A9FDBCE226B}");

inline constexpr const char16_t* kExcelAddinProgId = u"ExcelAddin.ExcelAddinZK";
inline constexpr const char16_t* kExcelAddinCurrentProgId = u"ExcelAddin.ExcelAddinZK.1";

// Module resources: the class registration script, the empty module script and the type library.
constexpr unsigned IDR_EXCELADDINZK = 815;
constexpr unsigned IDR_EXCELADDIN_ZK = 101;
constexpr unsigned IDR_TYPELIB = 1;

// The callback names of IMSOfficeAddin in slot order (the ribbon XML calls them by name).
inline constexpr const char16_t* kOfficeAddinMethods[] = {
    u"OnClickVarneCreate",    u"GetImage",
    u"OnLoadCustomUI",        u"OnVarneSettingGetState",
    u"OnClickVarneSetting",   u"OnClickVarneWebsit",
    u"OnClickHomePage",       u"OnClickRemoveOPDF",
    u"GetCommenInterfaceImp", u"OnClickVarneRedacted",
    u"OnVarneButtonEnable",   u"RedactedMenuContent",
    u"OnVarneCtrlVisible",    u"OnClickGalleryItem",
    u"OnClickVarneSignIn",    u"ChangeUserImage",
    u"GetUserName",           u"OnClickVarnePDFToWord",
    u"OnClickVarneTranslate", u"OnClickRMSProtect",
};
