// The IRM permission objects of a document: whether it is protected, its author and its
// per-user entries. A test sets the fields; the add-in reads them through the interfaces.
#pragma once

#include <string>
#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/office_dispatch.h"
#include "platform/office/office_interfaces.h"

enum MsoPermission : int { msoPermissionExtract = 8, msoPermissionPrint = 16, msoPermissionFullControl = 64 };

struct UserPermission : IDispatch {
  STDMETHOD(get_UserId)(BSTR* RHS) = 0;
  STDMETHOD(get_Permission)(LONG* RHS) = 0;  // MsoPermission bits
};
KTW_DEFINE_UUID(UserPermission, "000C0375-0000-0000-C000-000000000046");

struct Permission : IDispatch {
  STDMETHOD(get_Enabled)(VARIANT_BOOL* RHS) = 0;
  STDMETHOD(get_Count)(LONG* RHS) = 0;
  // Index: 1-based; DISP_E_BADINDEX outside.
  STDMETHOD(Item)(VARIANT Index, UserPermission** RHS) = 0;
  STDMETHOD(get_DocumentAuthor)(BSTR* RHS) = 0;
};
KTW_DEFINE_UUID(Permission, "000C0376-0000-0000-C000-000000000046");
_COM_SMARTPTR_TYPEDEF(Permission, __uuidof(Permission));
_COM_SMARTPTR_TYPEDEF(UserPermission, __uuidof(UserPermission));

class CUserPermission : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                        public ATL::IDispatchImpl<CUserPermission, UserPermission> {
 public:
  BEGIN_COM_MAP(CUserPermission)
  COM_INTERFACE_ENTRY(UserPermission)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  // The stand-in's own numbers: callers bind these members by name.
  BEGIN_DISPATCH_MAP(CUserPermission)
  KTW_OFFICE_PROPGET(1, u"UserId", get_UserId)
  KTW_OFFICE_PROPGET(2, u"Permission", get_Permission)
  END_DISPATCH_MAP()
  STDMETHOD(get_UserId)(BSTR* RHS) override;
  STDMETHOD(get_Permission)(LONG* RHS) override;
  std::u16string m_userId;
  LONG m_rights = 0;
};

class CPermission : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                    public ATL::IDispatchImpl<CPermission, Permission> {
 public:
  BEGIN_COM_MAP(CPermission)
  COM_INTERFACE_ENTRY(Permission)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  // The stand-in's own numbers: callers bind these members by name.
  BEGIN_DISPATCH_MAP(CPermission)
  KTW_OFFICE_PROPGET(1, u"Enabled", get_Enabled)
  KTW_OFFICE_PROPGET(2, u"Count", get_Count)
  KTW_OFFICE_PROPGET(3, u"Item", Item)
  KTW_OFFICE_PROPGET(4, u"DocumentAuthor", get_DocumentAuthor)
  END_DISPATCH_MAP()
  STDMETHOD(get_Enabled)(VARIANT_BOOL* RHS) override;
  STDMETHOD(get_Count)(LONG* RHS) override;
  STDMETHOD(Item)(VARIANT Index, UserPermission** RHS) override;
  STDMETHOD(get_DocumentAuthor)(BSTR* RHS) override;
  // Adds an entry of that user and those rights.
  void Grant(const std::u16string& userId, LONG rights);

  bool m_enabled = false;
  std::u16string m_author;
  std::vector<ATL::CComPtr<CUserPermission>> m_entries;
};
