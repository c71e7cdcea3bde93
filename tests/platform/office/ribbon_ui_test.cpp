#include "platform/office/ribbon_ui.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/office/office_com_util.h"
#include "platform/win32/thread_api.h"

namespace {

TEST(RibbonUiTest, RecordsInvalidationsWithTheCallingThread) {
  ATL::CComPtr<CRibbonUI> ribbon;
  ASSERT_EQ(KtwCreateObject(ribbon), S_OK);
  IRibbonUIPtr ui(static_cast<IRibbonUI*>(ribbon.p));
  EXPECT_EQ(ui->Invalidate(), S_OK);
  DWORD worker = 0;
  std::thread([&] {
    worker = GetCurrentThreadId();
    ui->InvalidateControl(_bstr_t(u"VarneSignInButton"));
  }).join();
  EXPECT_EQ(ui->InvalidateControl(nullptr), E_INVALIDARG);
  auto seen = ribbon->Invalidations();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].controlId, "");
  EXPECT_EQ(seen[0].threadId, GetCurrentThreadId());
  EXPECT_EQ(seen[1].controlId, "VarneSignInButton");
  EXPECT_EQ(seen[1].threadId, worker);
  EXPECT_NE(worker, GetCurrentThreadId());
}

TEST(RibbonUiTest, ControlAnswersIdAndTagByNameThroughDispatch) {
  IRibbonControlPtr control(CRibbonControl::Create("VarneCreateButton", "create"), false);
  ASSERT_TRUE(control);
  IDispatchPtr dispatch(control);
  std::u16string name = u"Tag";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  _variant_t tag;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &tag, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::string(_bstr_t(tag)), "create");
  EXPECT_EQ(std::string(control->GetId()), "VarneCreateButton");
}

}  // namespace
