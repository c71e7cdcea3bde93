// Property sheets over the real common controls (sdk_windowing.h). Pages whose template the module
// registered reach the sheet as templates in memory (PSP_DLGINDIRECT, see dialogs.cpp).
#include "platform/win32/property_sheets.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/win32/windows/modal_runs.h"

static_assert(sizeof(PROPSHEETPAGEW) == KtwSdk::kPropSheetPageWSize);
static_assert(sizeof(PROPSHEETHEADERW) == KtwSdk::kPropSheetHeaderWSize);

namespace {

// The first version of the page record ends after pcRefParent; a shorter record is no page.
constexpr DWORD kPageV1Size = offsetof(PROPSHEETPAGEW, pszHeaderTitle);

// Points a page of registered template at its block. The record may be longer than the layer's
// (callers append their own data, which the sheet hands back in WM_INITDIALOG), so it is patched
// in place in a copy of all its bytes.
void UseRegisteredTemplate(unsigned char* page) {
  PROPSHEETPAGEW head;
  std::memcpy(&head, page, kPageV1Size);
  if (head.dwFlags & KtwSdk::kPspDlgIndirect) return;
  auto block = KtwWindowing::RegisteredTemplate(head.hInstance, head.pszTemplate);
  if (!block) return;
  head.dwFlags |= KtwSdk::kPspDlgIndirect;
  head.pszTemplate = reinterpret_cast<LPCWSTR>(block->data());  // the SDK's pResource
  std::memcpy(page, &head, kPageV1Size);
}

// Page records copied whole, eight-byte aligned, one after the other as the caller laid them.
std::vector<uint64_t> CopyPages(const unsigned char* first, UINT count, bool* valid) {
  size_t total = 0;
  std::vector<size_t> sizes;
  *valid = true;
  for (UINT i = 0; i < count; ++i) {
    DWORD size = 0;
    std::memcpy(&size, first + total, sizeof size);
    if (size < kPageV1Size) {
      *valid = false;
      return {};
    }
    sizes.push_back(size);
    total += size;
  }
  std::vector<uint64_t> copy((total + 7) / 8);
  auto* bytes = reinterpret_cast<unsigned char*>(copy.data());
  std::memcpy(bytes, first, total);
  for (size_t i = 0, offset = 0; i < sizes.size(); offset += sizes[i++])
    UseRegisteredTemplate(bytes + offset);
  return copy;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) {
  if (!page || page->dwSize < kPageV1Size)
    return static_cast<HPROPSHEETPAGE>(KtwSdk::CreatePropertySheetPageW(page));
  bool valid = false;
  std::vector<uint64_t> copy = CopyPages(reinterpret_cast<const unsigned char*>(page), 1, &valid);
  return static_cast<HPROPSHEETPAGE>(KtwSdk::CreatePropertySheetPageW(copy.data()));
}

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  if (!header || header->dwSize > sizeof(PROPSHEETHEADERW)) return KtwSdk::PropertySheetW(header);
  PROPSHEETHEADERW sheet = {};
  std::memcpy(&sheet, header, header->dwSize);
  std::vector<uint64_t> pages;
  if ((sheet.dwFlags & KtwSdk::kPshPropSheetPage) && sheet.ppsp && sheet.nPages) {
    bool valid = false;
    pages = CopyPages(reinterpret_cast<const unsigned char*>(sheet.ppsp), sheet.nPages, &valid);
    if (!valid) return -1;
    sheet.ppsp = reinterpret_cast<const PROPSHEETPAGEW*>(pages.data());
  }
  if (sheet.dwFlags & PSH_MODELESS) return KtwSdk::PropertySheetW(&sheet);
  KtwWindowing::ModalRun run(nullptr, (sheet.dwFlags & KtwSdk::kPshUseCallback) ? sheet.pfnCallback : nullptr,
                             true);
  if (run.Driven()) {
    sheet.dwFlags |= KtwSdk::kPshUseCallback;
    sheet.pfnCallback = run.Callback();
  }
  return KtwSdk::PropertySheetW(&sheet);
}
