// The add-in class of the Windows module. The add-in object stands on the Office, convert and
// ribbon libraries, which do not build for Windows yet; until they do, the class registers exactly
// as the add-in does and its factory refuses to create it with E_NOTIMPL, so Office reports a
// failed load rather than talking to half an add-in.
#include "addin/host/addin_identities.h"
#include "platform/com/atl_module.h"

namespace {

class CExcelAddinNotBuilt : public ATL::CComObjectRootBase {
 public:
  DECLARE_REGISTRY_RESOURCEID(IDR_EXCELADDINZK)
  DECLARE_CLASSFACTORY()
  using _CreatorClass = ATL::CComFailCreator<E_NOTIMPL>;
};

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_ExcelAddinZK, CExcelAddinNotBuilt)
