// The command bars of the stand-in application: Excel's built-in commands by their Mso id.
// ExecuteMso switches a command's pressed state (as Excel's tools toggle) and every call is
// recorded; the enabled and pressed answers can be preset. Source of _CommandBarsEvents.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/atl_connection_point.h"
#include "platform/com/atl_dispatch.h"
#include "platform/com/atl_object.h"
#include "platform/office/office_interfaces.h"

class CCommandBarControl : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                           public ATL::IDispatchImpl<CCommandBarControl, CommandBarControl> {
 public:
  BEGIN_COM_MAP(CCommandBarControl)
  COM_INTERFACE_ENTRY(CommandBarControl)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CCommandBarControl)
  KTW_DISP_ENTRY(DISPID_CommandBarControl_Enabled, u"Enabled", DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                 get_Enabled)
  DISP_METHOD_ENTRY(DISPID_CommandBarControl_Execute, Execute)
  END_DISPATCH_MAP()
  STDMETHOD(get_Enabled)(VARIANT_BOOL* RHS) override;
  STDMETHOD(Execute)() override;
  std::function<bool()> m_enabled;
  std::function<HRESULT()> m_execute;
};

struct CCommandBarsCall {
  std::string method;  // "ExecuteMso", "GetEnabledMso" or "GetPressedMso"
  std::string idMso;
};

class CCommandBars : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                     public ATL::IDispatchImpl<CCommandBars, _CommandBars>,
                     public ATL::IConnectionPointContainerImpl<CCommandBars>,
                     public ATL::IConnectionPointImpl<CCommandBars, &DIID__CommandBarsEvents> {
 public:
  BEGIN_COM_MAP(CCommandBars)
  COM_INTERFACE_ENTRY(_CommandBars)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCommandBars)
  CONNECTION_POINT_ENTRY(DIID__CommandBarsEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCommandBars)
  DISP_METHOD_ENTRY(DISPID_CommandBars_FindControl, FindControl)
  DISP_METHOD_ENTRY(DISPID_CommandBars_ExecuteMso, ExecuteMso)
  DISP_METHOD_ENTRY(DISPID_CommandBars_GetEnabledMso, GetEnabledMso)
  DISP_METHOD_ENTRY(DISPID_CommandBars_GetPressedMso, GetPressedMso)
  END_DISPATCH_MAP()

  // One IUnknown for the several interface bases (CComObject implements it).
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override = 0;
  STDMETHOD_(ULONG, AddRef)() override = 0;
  STDMETHOD_(ULONG, Release)() override = 0;

  STDMETHOD(FindControl)
  (VARIANT Type, VARIANT Id, VARIANT Tag, VARIANT Visible, CommandBarControl** RHS) override;
  STDMETHOD(ExecuteMso)(BSTR idMso) override;
  STDMETHOD(GetEnabledMso)(BSTR idMso, VARIANT_BOOL* RHS) override;
  STDMETHOD(GetPressedMso)(BSTR idMso, VARIANT_BOOL* RHS) override;

  // Commands are enabled and not pressed until set otherwise.
  void SetEnabled(const std::string& idMso, bool enabled);
  void SetPressed(const std::string& idMso, bool pressed);
  std::vector<CCommandBarsCall> Calls() const;
  // Raises OnUpdate on every advised sink.
  void FireOnUpdate();
  size_t SinkCount() const { return Connections().size(); }

  // Set by the application: whether its active workbook is saved, and saving it.
  std::function<bool()> m_activeWorkbookSaved;
  std::function<HRESULT()> m_saveActiveWorkbook;

 private:
  mutable std::mutex m_lock;
  std::map<std::string, bool> m_enabled;
  std::map<std::string, bool> m_pressed;
  std::vector<CCommandBarsCall> m_calls;
};
