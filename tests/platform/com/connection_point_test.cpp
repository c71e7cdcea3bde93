/*
 * Connects event sinks to a COM source and checks what reaches them. A listener advises on the
 * source's connection point and keeps the returned cookie; FireEvent then hands the arguments to
 * the connected sinks, whose sink map picks a handler by DISPID. The fixture owns one reference to
 * the source and expects it to be the last one at the end, so a reference left behind by a sink or
 * an enumerator fails the test.
 */
#include "platform/com/atl_connection_point.h"

#include <gtest/gtest.h>

#include "platform/com/atl_object.h"

struct IBookEvents : IDispatch {};
KTW_DEFINE_UUID(IBookEvents, "00024412-0000-0000-C000-000000000046");

namespace {

constexpr DISPID kPing = 0x619;
constexpr DISPID kBeforeClose = 0x622;
// Fired by a test but absent from the sink map.
constexpr DISPID kUnhandled = 0x700;

class CBook : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
              public ATL::IConnectionPointContainerImpl<CBook>,
              public ATL::IConnectionPointImpl<CBook, &KtwUuidTraits<IBookEvents>::value> {
 public:
  BEGIN_COM_MAP(CBook)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CBook)
  CONNECTION_POINT_ENTRY(KtwUuidTraits<IBookEvents>::value)
  END_CONNECTION_POINT_MAP()
};

// Listens on a book as sink 2, the way an add-in follows a workbook.
class CListener : public ATL::IDispEventSimpleImpl<2, CListener, &KtwUuidTraits<IBookEvents>::value> {
 public:
  BEGIN_SINK_MAP(CListener)
  SINK_ENTRY_INFO(2, KtwUuidTraits<IBookEvents>::value, kPing, OnPing, &kPingInfo)
  SINK_ENTRY_INFO(2, KtwUuidTraits<IBookEvents>::value, kBeforeClose, OnBeforeClose, &kCloseInfo)
  END_SINK_MAP()

  void STDMETHODCALLTYPE OnPing(IDispatch* sheet, LONG n) {
    // Kept without a reference and only compared, not called through.
    lastSheet = sheet;
    pings += n;
  }
  void STDMETHODCALLTYPE OnBeforeClose(VARIANT_BOOL* cancel) {
    *cancel = cancelClose ? VARIANT_TRUE : VARIANT_FALSE;
  }

  // Calling convention, return type, parameter count and parameter types. It has to agree with
  // OnPing's signature, because the call is built from this description.
  static constexpr ATL::_ATL_FUNC_INFO kPingInfo = {ATL::CC_STDCALL, VT_EMPTY, 2, {VT_DISPATCH, VT_I4}};
  static constexpr ATL::_ATL_FUNC_INFO kCloseInfo = {ATL::CC_STDCALL, VT_EMPTY, 1, {VT_BOOL | VT_BYREF}};
  LONG pings = 0;
  bool cancelClose = false;
  IDispatch* lastSheet = nullptr;
};

class ConnectionPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ATL::CComObject<CBook>* book = nullptr;
    ASSERT_EQ(ATL::CComObject<CBook>::CreateInstance(&book), S_OK);
    // CreateInstance returns an object with a count of 0; this reference is the one TearDown gives
    // back.
    book->AddRef();
    m_book = book;
    m_source = book->GetUnknown();
  }
  void TearDown() override { EXPECT_EQ(m_source->Release(), 0u); }

  void Fire(DISPID id, std::vector<VARIANT> args) {
    // The arguments go out in the order given, and COM wants the last parameter first, so callers
    // list them reversed.
    DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    static_cast<ATL::IConnectionPointImpl<CBook, &KtwUuidTraits<IBookEvents>::value>*>(m_book)->FireEvent(
        id, &params);
  }
  // Counts through the public interfaces: container, point, enumerator. Next adds a reference to
  // each sink it returns, so it is released here, as are the three interfaces.
  size_t ConnectionCount() {
    IConnectionPointContainer* container = nullptr;
    m_source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    IConnectionPoint* point = nullptr;
    container->FindConnectionPoint(KtwUuidOf<IBookEvents>(), &point);
    IEnumConnections* connections = nullptr;
    point->EnumConnections(&connections);
    size_t count = 0;
    CONNECTDATA data;
    while (connections->Next(1, &data, nullptr) == S_OK) {
      data.pUnk->Release();
      ++count;
    }
    connections->Release();
    point->Release();
    container->Release();
    return count;
  }

  CBook* m_book = nullptr;
  IUnknown* m_source = nullptr;
};

TEST_F(ConnectionPointTest, TwoSinksAdviseReceiveAndUnadvise) {
  CListener first, second;
  // 0xFEFEFEFE is the cookie of a sink that is not connected.
  EXPECT_EQ(first.m_dwEventCookie, 0xFEFEFEFEu);
  ASSERT_EQ(first.DispEventAdvise(m_source), S_OK);
  ASSERT_EQ(second.DispEventAdvise(m_source), S_OK);
  EXPECT_NE(first.m_dwEventCookie, 0xFEFEFEFEu);
  EXPECT_NE(first.m_dwEventCookie, second.m_dwEventCookie);
  EXPECT_EQ(ConnectionCount(), 2u);

  VARIANT n, sheet;
  VariantInit(&n);
  n.vt = VT_I4;
  n.lVal = 5;
  VariantInit(&sheet);
  sheet.vt = VT_DISPATCH;
  sheet.pdispVal = first.GetSinkDispatch();
  Fire(kPing, {n, sheet});  // last argument first
  // Neither sink has an entry for this event, so the counts below come from the ping alone.
  Fire(kUnhandled, {});
  EXPECT_EQ(first.pings, 5);
  EXPECT_EQ(second.pings, 5);
  EXPECT_EQ(first.lastSheet, first.GetSinkDispatch());

  ASSERT_EQ(first.DispEventUnadvise(m_source), S_OK);
  EXPECT_EQ(first.m_dwEventCookie, 0xFEFEFEFEu);
  Fire(kPing, {n, sheet});
  EXPECT_EQ(first.pings, 5);
  // 5 from the first ping and 5 from this one; first stays at 5.
  EXPECT_EQ(second.pings, 10);
  EXPECT_EQ(ConnectionCount(), 1u);

  // An out argument written by the handler reaches the source.
  second.cancelClose = true;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BOOL | VT_BYREF;
  ref.pboolVal = &cancel;
  Fire(kBeforeClose, {ref});
  EXPECT_EQ(cancel, VARIANT_TRUE);

  // The cookie was reset by the first unadvise, so there is no connection left to end.
  EXPECT_EQ(first.DispEventUnadvise(m_source), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(second.DispEventUnadvise(m_source), S_OK);
  EXPECT_EQ(ConnectionCount(), 0u);
}

TEST_F(ConnectionPointTest, AdvisingTwiceRaisesAndUnknownEventsHaveNoPoint) {
  CListener listener;
  ASSERT_EQ(listener.DispEventAdvise(m_source), S_OK);
  try {
    // The cookie still names a live connection; a second one would overwrite it and leave the
    // first impossible to end.
    listener.DispEventAdvise(m_source);
    FAIL() << "no error raised";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_FAIL);
  }
  EXPECT_EQ(ConnectionCount(), 1u);
  listener.DispEventUnadvise(m_source);

  IConnectionPointContainer* container = nullptr;
  m_source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  // Starts as a non-null value, so the check below proves that the call wrote null.
  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point, nullptr);
  container->Release();
  // A failed advise leaves the cookie in its unconnected state, so the listener can be used again.
  EXPECT_EQ(listener.DispEventAdvise(m_source, &IID_IDispatch), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(listener.m_dwEventCookie, 0xFEFEFEFEu);
}

}  // namespace
