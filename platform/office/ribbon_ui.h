// The ribbon of the stand-in host: the IRibbonUI handed to an add-in's onLoad callback, which
// records every invalidation with the calling thread, and the IRibbonControl passed to control
// callbacks.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/office/office_dispatch.h"
#include "platform/office/office_interfaces.h"
#include "platform/win32/types.h"

struct CRibbonInvalidation {
  std::string controlId;  // empty for Invalidate (the whole ribbon)
  DWORD threadId = 0;
};

class CRibbonUI : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                  public ATL::IDispatchImpl<CRibbonUI, IRibbonUI> {
 public:
  BEGIN_COM_MAP(CRibbonUI)
  COM_INTERFACE_ENTRY(IRibbonUI)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CRibbonUI)
  DISP_METHOD_ENTRY(DISPID_RibbonUI_Invalidate, Invalidate)
  DISP_METHOD_ENTRY(DISPID_RibbonUI_InvalidateControl, InvalidateControl)
  END_DISPATCH_MAP()

  STDMETHOD(Invalidate)() override;
  STDMETHOD(InvalidateControl)(BSTR ControlID) override;

  std::vector<CRibbonInvalidation> Invalidations() const;
  void ClearInvalidations();

 private:
  mutable std::mutex m_lock;
  std::vector<CRibbonInvalidation> m_invalidations;
};

class CRibbonControl : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                       public ATL::IDispatchImpl<CRibbonControl, IRibbonControl> {
 public:
  BEGIN_COM_MAP(CRibbonControl)
  COM_INTERFACE_ENTRY(IRibbonControl)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CRibbonControl)
  KTW_OFFICE_PROPGET(DISPID_RibbonControl_Id, u"Id", get_Id)
  KTW_OFFICE_PROPGET(DISPID_RibbonControl_Context, u"Context", get_Context)
  KTW_OFFICE_PROPGET(DISPID_RibbonControl_Tag, u"Tag", get_Tag)
  END_DISPATCH_MAP()

  STDMETHOD(get_Id)(BSTR* RHS) override;
  // The window the ribbon belongs to; null here (the host has no windows).
  STDMETHOD(get_Context)(IDispatch** RHS) override;
  STDMETHOD(get_Tag)(BSTR* RHS) override;

  // A control with the id and tag the ribbon XML gives it; one reference, or null.
  static IRibbonControl* Create(const std::string& id, const std::string& tag);

  std::string m_id;
  std::string m_tag;
};
