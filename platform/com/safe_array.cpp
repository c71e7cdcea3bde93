/*
 * Builds and serves arrays whose descriptor and elements are two separate heap blocks, the
 * descriptor being preceded by a prefix that records the element kind. Creation and copying both
 * go through CreateDescriptor, and later operations ask KindOf for the kind to decide whether an
 * element is plain bytes, a string, an interface pointer or a VARIANT. Element access turns
 * indices into an address first, then copies the value with its ownership. The lock count in the
 * descriptor is shared state: while it is above zero, SafeArrayDestroy refuses to free anything.
 */
#include "platform/com/safe_array.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/com/dispatch.h"

namespace {

// The block before the descriptor carries, as on Windows, the interface identifier of an array of
// interfaces (FADF_HAVEIID, 16 bytes) or the element kind of any other (FADF_HAVEVARTYPE, in the
// last 4 bytes).
constexpr size_t kPrefix = 16;

// Returns the bytes one element takes, and 0 for a kind that cannot be stored. CreateDescriptor
// relies on that 0 to refuse the kind, so a kind added here also needs its ownership handled in
// ReleaseElements, CopyElement and SafeArrayPutElement.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

USHORT KindFeature(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_BSTR;
    case VT_UNKNOWN:
      return FADF_UNKNOWN;
    case VT_DISPATCH:
      return FADF_DISPATCH;
    case VT_VARIANT:
      return FADF_VARIANT;
    default:
      return 0;
  }
}

// Reads the kind back from what CreateDescriptor stored. It looks at memory in front of psa, so it
// works only for descriptors allocated here with their prefix.
VARTYPE KindOf(const SAFEARRAY* psa) {
  if (psa->fFeatures & FADF_HAVEIID) return (psa->fFeatures & FADF_DISPATCH) ? VT_DISPATCH : VT_UNKNOWN;
  VARTYPE vt;
  std::memcpy(&vt, reinterpret_cast<const BYTE*>(psa) - 4, sizeof(vt));
  return vt;
}

// Multiplies the bounds of all dimensions, giving false if the product does not fit size_t. A
// dimension of 0 makes the total 0, and the n != 0 test also keeps the division from dividing by
// zero.
bool CountElements(const SAFEARRAY* psa, size_t* count) {
  size_t total = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    size_t n = psa->rgsabound[i].cElements;
    if (n != 0 && total > SIZE_MAX / n) return false;
    total *= n;
  }
  *count = total;
  return true;
}

// Gives up what the elements own and nulls the pointers; numbers own nothing and are passed over.
// The storage itself stays allocated until FreeDescriptor.
void ReleaseElements(SAFEARRAY* psa) {
  size_t count = 0;
  if (!psa->pvData || !CountElements(psa, &count)) return;
  VARTYPE vt = KindOf(psa);
  auto* data = static_cast<BYTE*>(psa->pvData);
  for (size_t i = 0; i < count; ++i) {
    BYTE* element = data + i * psa->cbElements;
    if (vt == VT_BSTR) {
      BSTR* s = reinterpret_cast<BSTR*>(element);
      SysFreeString(*s);
      *s = nullptr;
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      IUnknown** p = reinterpret_cast<IUnknown**>(element);
      if (*p) (*p)->Release();
      *p = nullptr;
    } else if (vt == VT_VARIANT) {
      VariantClear(reinterpret_cast<VARIANT*>(element));
    }
  }
}

// Copies one element from `from` to the fresh storage `to`.
HRESULT CopyElement(VARTYPE vt, ULONG size, const BYTE* from, BYTE* to) {
  // The target is overwritten without being released, so it must not hold a live value. Copying by
  // byte length keeps zeros inside the string, and a null string stays null.
  if (vt == VT_BSTR) {
    BSTR source = *reinterpret_cast<const BSTR*>(from);
    BSTR copy = nullptr;
    if (source) {
      copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source), SysStringByteLen(source));
      if (!copy) return E_OUTOFMEMORY;
    }
    std::memcpy(to, &copy, sizeof(copy));
    return S_OK;
  }
  if (vt == VT_VARIANT) {
    VARIANT* dest = reinterpret_cast<VARIANT*>(to);
    VariantInit(dest);
    return VariantCopy(dest, reinterpret_cast<const VARIANT*>(from));
  }
  // The pointer bits are copied first and then counted, so the source and the copy each hold their
  // own reference.
  std::memcpy(to, from, size);
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* p = *reinterpret_cast<IUnknown* const*>(from);
    if (p) p->AddRef();
  }
  return S_OK;
}

// bounds are in the callers' order (first dimension first), or with `stored` in the descriptor's
// own order (last dimension first), as a descriptor being copied holds them.
SAFEARRAY* CreateDescriptor(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds, bool stored = false) {
  ULONG size = ElementSize(vt);
  // The limit of 0xFFFF is what the USHORT field cDims can hold; a larger count would be cut off
  // by the cast below.
  if (size == 0 || cDims == 0 || cDims > 0xFFFF || !bounds) return nullptr;
  // Room for the prefix, the fixed fields and one bound per dimension. It counts from offsetof
  // because the struct already declares one bound: two dimensions need exactly two bounds after
  // the fixed fields.
  size_t header = kPrefix + offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) * cDims;
  // Zero-filled memory matters: it starts the lock count at 0, and zeroed elements are null
  // strings, null pointers or VT_EMPTY variants, so even an array that is only partly filled can
  // be destroyed.
  auto* block = static_cast<BYTE*>(std::calloc(1, header));
  if (!block) return nullptr;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  psa->cDims = static_cast<USHORT>(cDims);
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    std::memcpy(block, &iid, sizeof(iid));
    psa->fFeatures = static_cast<USHORT>(FADF_HAVEIID | KindFeature(vt));
  } else {
    std::memcpy(block + kPrefix - 4, &vt, sizeof(vt));
    psa->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | KindFeature(vt));
  }
  psa->cbElements = size;
  // Callers list the leftmost dimension first but it is stored last. With bounds {2, 3} the
  // descriptor holds {3, 2}; a copied descriptor is already reversed and is taken as it stands.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[stored ? i : cDims - 1 - i] = bounds[i];
  size_t count = 0;
  if (!CountElements(psa, &count) || count > (SIZE_MAX / 2) / size) {
    std::free(block);
    return nullptr;
  }
  // An array without elements has data too, as on Windows.
  psa->pvData = std::calloc(count > 0 ? count : 1, size);
  if (!psa->pvData) {
    std::free(block);
    return nullptr;
  }
  return psa;
}

// Frees the memory only, so ReleaseElements has to run first. The allocation began kPrefix bytes
// before psa, and that address must be handed to free.
void FreeDescriptor(SAFEARRAY* psa) {
  std::free(psa->pvData);
  std::free(reinterpret_cast<BYTE*>(psa) - kPrefix);
}

// Translates a dimension number counted from 1 at the left into the reversed storage. With two
// dimensions, nDim 1 reads rgsabound[1] and nDim 2 reads rgsabound[0].
HRESULT BoundOf(SAFEARRAY* psa, UINT nDim, SAFEARRAYBOUND** bound) {
  if (!psa) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *bound = &psa->rgsabound[psa->cDims - nDim];
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  return CreateDescriptor(vt, cDims, rgsabound);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound = {cElements, lLbound};
  SAFEARRAY* psa = CreateDescriptor(vt, 1, &bound);
  if (psa) psa->fFeatures |= FADF_CREATEVECTOR;
  return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // Checked before anything is released, so a refused call leaves the array whole and usable.
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  ReleaseElements(psa);
  FreeDescriptor(psa);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt = KindOf(psa);
  // The new array starts unlocked, whatever the lock count of the source, and its kind prefix is
  // written afresh from vt.
  SAFEARRAY* copy = CreateDescriptor(vt, psa->cDims, psa->rgsabound, true);
  if (!copy) return E_OUTOFMEMORY;
  size_t count = 0;
  CountElements(psa, &count);
  for (size_t i = 0; i < count; ++i) {
    HRESULT hr = CopyElement(vt, psa->cbElements, static_cast<const BYTE*>(psa->pvData) + i * psa->cbElements,
                             static_cast<BYTE*>(copy->pvData) + i * psa->cbElements);
    if (FAILED(hr)) {
      // Elements not yet reached are still zero, so destroying the half-filled copy releases just
      // what was copied.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
  return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
  return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = KindOf(psa);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  SAFEARRAYBOUND* bound = nullptr;
  if (!plLbound) return E_INVALIDARG;
  HRESULT hr = BoundOf(psa, nDim, &bound);
  if (FAILED(hr)) return hr;
  *plLbound = bound->lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  SAFEARRAYBOUND* bound = nullptr;
  if (!plUbound) return E_INVALIDARG;
  HRESULT hr = BoundOf(psa, nDim, &bound);
  // The sum is made in 64 bits so that it cannot overflow on the way. Lower bound 0 with 5
  // elements gives 4, and an empty dimension gives one less than its lower bound, here -1.
  if (FAILED(hr)) return hr;
  *plUbound = static_cast<LONG>(static_cast<LONGLONG>(bound->lLbound) + bound->cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // Wrapping the count to 0 would make a locked array look free to SafeArrayDestroy.
  if (psa->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// Takes a lock that SafeArrayUnaccessData must give back; until then the array cannot be
// destroyed. The output is written only once the lock is held.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  size_t offset = 0;
  size_t stride = 1;
  // Walks from the leftmost dimension, whose stride is 1, multiplying the stride by each size
  // passed. For sizes 2 and 3 with lower bounds 0, indices (1, 2) give 1*1 + 2*2 = element 5.
  for (USHORT i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - i];
    // Subtracting in 64 bits keeps a large index minus a negative lower bound from overflowing
    // before the range test.
    LONGLONG relative = static_cast<LONGLONG>(rgIndices[i]) - bound.lLbound;
    if (relative < 0 || relative >= static_cast<LONGLONG>(bound.cElements)) return DISP_E_BADINDEX;
    offset += static_cast<size_t>(relative) * stride;
    stride *= bound.cElements;
  }
  *ppvData = static_cast<BYTE*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!pv) return E_INVALIDARG;
  void* element = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &element);
  if (FAILED(hr)) return hr;
  // The caller owns what lands in pv. For strings and interfaces pv is the address of the caller's
  // pointer variable, unlike in SafeArrayPutElement, and its old content is not released.
  return CopyElement(KindOf(psa), psa->cbElements, static_cast<const BYTE*>(element), static_cast<BYTE*>(pv));
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  void* element = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &element);
  if (FAILED(hr)) return hr;
  VARTYPE vt = KindOf(psa);
  auto* slot = static_cast<BYTE*>(element);
  if (vt == VT_BSTR) {
    // The element kinds held by pointer are passed as the pointer itself.
    BSTR source = static_cast<BSTR>(pv);
    BSTR copy = nullptr;
    if (source) {
      // The copy is made before the old string is freed, so a failed allocation keeps the element,
      // and storing an element's own string back into it works.
      copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source), SysStringByteLen(source));
      if (!copy) return E_OUTOFMEMORY;
    }
    BSTR* s = reinterpret_cast<BSTR*>(slot);
    SysFreeString(*s);
    *s = copy;
    return S_OK;
  }
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* source = static_cast<IUnknown*>(pv);
    // AddRef comes before Release because both may be the same object; the other order could
    // destroy it in between.
    if (source) source->AddRef();
    IUnknown** p = reinterpret_cast<IUnknown**>(slot);
    if (*p) (*p)->Release();
    *p = source;
    return S_OK;
  }
  if (!pv) return E_INVALIDARG;
  if (vt == VT_VARIANT) {
    VARIANT copy;
    VariantInit(&copy);
    hr = VariantCopy(&copy, static_cast<const VARIANT*>(pv));
    if (FAILED(hr)) return hr;
    VariantClear(reinterpret_cast<VARIANT*>(slot));
    // The bytes move ownership from the local variant into the slot, so the local one is not
    // cleared afterwards.
    std::memcpy(slot, &copy, sizeof(copy));
    return S_OK;
  }
  std::memcpy(slot, pv, psa->cbElements);
  return S_OK;
}
