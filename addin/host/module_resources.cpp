// The module's registry scripts and type library description, declared in code because Linux
// modules carry no resource section.
#include "addin/host/addin_identities.h"
#include "platform/com/atl_module.h"

namespace {

// NoRemove keeps the keys shared with other software, such as CLSID and Software, when the script
// is undone, while ForceRemove drops an old class key with its subkeys before writing it anew. The
// class id stands in three places, under both ProgIDs and as the key below CLSID, and the copies
// must agree. The key below Addins has to be a ProgID registered above, because Excel finds the
// class through it.
const char16_t kClassScript[] =
    u"HKCR\n"
    u"{\n"
    u"  ExcelAddin.ExcelAddinZK.1 = s 'ExcelAddinZK Class'\n"
    u"  {\n"
    u"    CLSID = s '{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}'\n"
    u"  }\n"
    u"  ExcelAddin.ExcelAddinZK = s 'ExcelAddinZK Class'\n"
    u"  {\n"
    u"    CLSID = s '{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}'\n"
    u"    CurVer = s 'ExcelAddin.ExcelAddinZK.1'\n"
    u"  }\n"
    u"  NoRemove CLSID\n"
    u"  {\n"
    u"    ForceRemove {BD1F4C11-5491-4DD3-9BC0-758FF07081C0} = s 'ExcelAddinZK Class'\n"
    u"    {\n"
    u"      Programmable\n"
    u"      InprocServer32 = s '%MODULE%'\n"
    u"      {\n"
    u"        val ThreadingModel = s 'Apartment'\n"
    u"      }\n"
    u"      TypeLib = s '{EC0AA958-5A2C-4425-8E93-96F3A744DD66}'\n"
    u"      Version = s '1.0'\n"
    u"    }\n"
    u"  }\n"
    u"}\n"
    u"HKLM\n"
    u"{\n"
    u"  NoRemove Software\n"
    u"  {\n"
    u"    NoRemove Microsoft\n"
    u"    {\n"
    u"      NoRemove Office\n"
    u"      {\n"
    u"        NoRemove Excel\n"
    u"        {\n"
    u"          NoRemove Addins\n"
    u"          {\n"
    u"            ExcelAddin.ExcelAddinZK\n"
    u"            {\n"
    u"              val FriendlyName = s 'VarneReader PDF Rivider COM Add-in'\n"
    u"              val Description = s 'VarneReader PDF Rivider COM Add-in'\n"
    u"              val LoadBehavior = d 3\n"
    u"              val CommandLineSafe = d 1\n"
    u"            }\n"
    u"          }\n"
    u"        }\n"
    u"      }\n"
    u"    }\n"
    u"  }\n"
    u"}\n";

// An empty block, so this script itself writes no key; the class script carries all the
// registration data.
const char16_t kModuleScript[] = u"HKCR\n{\n}\n";

// The pair of nulls ends the list, which is handed on without a count, so a new interface goes
// above it.
const ATL::KtwTypeLibInterface kTypeLibInterfaces[] = {
    {&IID_IExcelAddinZK, u"IExcelAddinZK"},
    {&IID_IMSOfficeAddin, u"IMSOfficeAddin"},
    {nullptr, nullptr},
};

const ATL::KtwTypeLibrary kTypeLibrary = {&LIBID_ExcelAddin_ZKLib, u"ExcelAddin_ZKLib", 1, 0,
                                          kTypeLibInterfaces};

}  // namespace

// The number is the id a script is filed under, so it has to equal the id that the registering
// code asks for.
KTW_REGISTRY_RESOURCE(815, kClassScript)
KTW_REGISTRY_RESOURCE(101, kModuleScript)
KTW_TYPELIB_RESOURCE(1, kTypeLibrary)
