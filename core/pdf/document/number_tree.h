// Reading and removing keys of a PDF number tree (leaves with "Nums", inner nodes with "Kids",
// "Limits" on every node but the root).
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"

class RIRE_Object;
class RIRE_Dictionary;

// Number trees deeper than this are not searched further.
constexpr int32_t kMaxNumberTreeDepth = 32;

class RIRE_NumTreeView {
 public:
  RIRE_NumTreeView(RIRE_Dictionary* holder, const CQV_ByteStringView& key);

  RIRE_Object* Lookup(int32_t key) const;
  int32_t Remove(int32_t key);
  // relation: 1 when key lies above what was searched, -1 below, 0 otherwise. path (may be null)
  // collects the nodes from the root down.
  RIRE_Object* FindInTree(RIRE_Dictionary* node, int32_t key, int32_t& relation,
                          CQV_TypedArray<RIRE_Dictionary*>* path, int32_t depth) const;
  int32_t RemoveAlongPath(CQV_TypedArray<RIRE_Dictionary*>& path, int32_t key);

 private:
  RIRE_Dictionary* m_pHolder;
  RIRE_Dictionary* m_pRoot;
  CQV_ByteString m_Key;
};
