// Excel's objects as an add-in on Windows meets them: the stand-in objects behind an IDispatch that
// answers QueryInterface only for IUnknown, IDispatch and IConnectionPointContainer (whose vtable
// COM fixes). Asked for any other interface the object has, a proxy hands out a token that has
// nothing but IUnknown, so the add-in may learn the object's kind but can call nothing through the
// answer. Objects coming out of Invoke, and those the events hand to the add-in's sinks, are
// proxied in turn (one proxy per object, as Excel keeps one object); proxies going in reach the
// object as what they stand for.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/com/dispatch.h"

class CDispatchOnlyProxy;

// The proxies over one set of objects, and what went through them. It must outlive them.
struct CDispatchOnlyWorld {
  std::recursive_mutex lock;
  std::map<IUnknown*, CDispatchOnlyProxy*> proxies;  // by the object's identity
  int liveTokens = 0;
  int tokensHandedOut = 0;
  // Object arguments of an Invoke that were no proxy of this world (reached the object as given).
  int foreignArguments = 0;
  std::vector<DISPID> invoked;
};

// The proxy of `object` (a new reference): the one it has while that lives, else a new one.
IDispatch* KtwDispatchOnly(IDispatch* object, CDispatchOnlyWorld* world);
