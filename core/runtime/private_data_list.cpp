/*
 * Releases attached data, through a virtual destructor or the entry's own function, when a list is
 * cleared or destroyed.
 */
#include "core/runtime/private_data_list.h"

void CQV_PrivateDataEntry::Release() {
  if (!data) return;
  if (selfDestroying)
    delete static_cast<CQV_SelfDestroyingData*>(data);
  else if (release)
    release(data);
}

CQV_PrivateDataList::~CQV_PrivateDataList() {
  Clear();
}

void CQV_PrivateDataList::Clear() {
  for (int32_t i = 0; i < GetSize(); ++i) GetData()[i].Release();
  SetSize(0);
}
