// Typed access to a PDF action dictionary: its type by the S name, its script, the actions that
// follow it through Next, and the making of new action dictionaries.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

class RIRE_Dictionary;
class RIRE_ObjectHolder;

// Action types: the index into the S-name table.
constexpr int32_t kActionUnknown = 0;
constexpr int32_t kActionGoTo = 1;
constexpr int32_t kActionURI = 6;
constexpr int32_t kActionJavaScript = 14;
constexpr int32_t kActionTypeCount = 19;

// Scripts this long or longer are stored as a stream, shorter ones as a string.
constexpr int32_t kActionScriptStreamThreshold = 65;

// The S name of an action type, or null outside 0 to 18.
const char* GetActionTypeName(int32_t type);

class RIRE_ActionHandle {
 public:
  RIRE_ActionHandle() : m_pDict(nullptr) {}
  explicit RIRE_ActionHandle(RIRE_Dictionary* dict) : m_pDict(dict) {}

  RIRE_Dictionary* GetDict() const { return m_pDict; }
  int32_t IsNull() const { return m_pDict == nullptr; }

  int32_t GetActionType() const;
  CQV_WideString GetJavaScript() const;
  // An empty script removes JS; holder may be null (a long script is then a string as well).
  void SetJavaScript(RIRE_ObjectHolder* holder, const CQV_ByteString& script);
  int32_t CountSubActions() const;
  RIRE_ActionHandle GetSubAction(int32_t index) const;

  // A null handle when the type is outside 0 to 18 or memory runs out.
  static RIRE_ActionHandle CreateAction(RIRE_ObjectHolder* holder, int32_t type);

 private:
  RIRE_Dictionary* m_pDict;  // not owned
};
