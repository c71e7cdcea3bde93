#include "core/pdf/document/number_tree.h"

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"

RIRE_NumTreeView::RIRE_NumTreeView(RIRE_Dictionary* holder, const CQV_ByteStringView& key)
    : m_pHolder(holder), m_pRoot(holder ? holder->GetDict(key) : nullptr), m_Key(key) {}

RIRE_Object* RIRE_NumTreeView::FindInTree(RIRE_Dictionary* node, int32_t key, int32_t& relation,
                                          CQV_TypedArray<RIRE_Dictionary*>* path, int32_t depth) const {
  if (depth > kMaxNumberTreeDepth || !node) return nullptr;
  relation = 0;
  if (RIRE_Array* limits = node->GetArray("Limits")) {
    if (key > limits->GetInteger(1)) {
      relation = 1;
      return nullptr;
    }
    if (key < limits->GetInteger(0)) {
      relation = -1;
      if (!path) return nullptr;
    }
  }
  if (path) path->Add(node);
  if (RIRE_Array* nums = node->GetArray("Nums")) {
    const int32_t pairs = nums->GetCount() / 2;
    int32_t i = 0;
    for (; i < pairs; ++i) {
      const int32_t current = nums->GetInteger(2 * i);
      if (current > key) break;
      if (current == key) return nums->GetResolvedItem(2 * i + 1);
    }
    relation = i == pairs ? 1 : -1;
    return nullptr;
  }
  RIRE_Array* kids = node->GetArray("Kids");
  if (!kids) return nullptr;
  if (relation != -1) {
    for (int32_t i = 0; i < kids->GetCount(); ++i) {
      RIRE_Dictionary* kid = kids->GetDict(i);
      if (!kid || kid == node) continue;
      RIRE_Object* found = FindInTree(kid, key, relation, path, depth + 1);
      if (found) return found;
      if (relation <= 0) return nullptr;
    }
    return nullptr;
  }
  RIRE_Dictionary* first = kids->GetDict(0);
  if (first && first != node) FindInTree(first, key, relation, path, depth + 1);
  return nullptr;
}

RIRE_Object* RIRE_NumTreeView::Lookup(int32_t key) const {
  if (!m_pRoot) return nullptr;
  int32_t relation = 0;
  return FindInTree(m_pRoot, key, relation, nullptr, 0);
}

int32_t RIRE_NumTreeView::Remove(int32_t key) {
  if (!m_pRoot) return 0;
  CQV_TypedArray<RIRE_Dictionary*> path;
  int32_t relation = 0;
  if (!FindInTree(m_pRoot, key, relation, &path, 0)) return 0;
  if (!RemoveAlongPath(path, key)) return 0;
  if (!m_pRoot->HasKey("Nums") && !m_pRoot->HasKey("Kids")) {
    m_pHolder->RemoveAt(m_Key.AsView(), 1);
    m_pRoot = nullptr;
  }
  return 1;
}

int32_t RIRE_NumTreeView::RemoveAlongPath(CQV_TypedArray<RIRE_Dictionary*>& path, int32_t key) {
  RIRE_Dictionary* emptied = nullptr;
  int32_t limit = key;
  for (int32_t level = path.GetSize() - 1; level >= 0; --level) {
    RIRE_Dictionary* node = path[level];
    if (RIRE_Array* nums = node->GetArray("Nums")) {
      const int32_t pairs = nums->GetCount() / 2;
      int32_t found = -1;
      for (int32_t i = 0; i < pairs && found < 0; ++i)
        if (nums->GetInteger(2 * i) == key) found = i;
      if (found < 0) return 0;
      nums->RemoveAt(2 * found + 1, 1);
      nums->RemoveAt(2 * found, 1);
      const int32_t left = nums->GetCount() / 2;
      if (nums->GetCount() == 0) {
        node->RemoveAt("Nums");
        node->RemoveAt("Limits");
        emptied = node;
      } else if (found == 0) {
        limit = nums->GetInteger(0);
      } else if (found == left) {
        limit = nums->GetInteger(2 * (left - 1));
      }
    }
    if (RIRE_Array* kids = node->GetArray("Kids"); kids && emptied) {
      int32_t index = -1;
      for (int32_t i = 0; i < kids->GetCount() && index < 0; ++i)
        if (kids->GetDict(i) == emptied) index = i;
      emptied = nullptr;
      if (index >= 0) {
        kids->RemoveAt(index, 1);
        if (kids->GetCount() == 0) {
          node->RemoveAt("Limits");
          node->RemoveAt("Kids");
          emptied = node;
        } else if (index == 0) {
          RIRE_Dictionary* kid = kids->GetDict(0);
          RIRE_Array* kidLimits = kid ? kid->GetArray("Limits") : nullptr;
          limit = kidLimits ? kidLimits->GetInteger(0) : 0;
        } else if (index == kids->GetCount()) {
          RIRE_Dictionary* kid = kids->GetDict(kids->GetCount() - 1);
          RIRE_Array* kidLimits = kid ? kid->GetArray("Limits") : nullptr;
          limit = kidLimits ? kidLimits->GetInteger(1) : 0;
        }
      }
    }
    if (RIRE_Array* limits = node->GetArray("Limits")) {
      for (int32_t i = 0; i < 2; ++i) {
        if (limits->GetNumber(i) == static_cast<float>(key)) limits->SetAt(i, RIRE_Number::Create(limit));
      }
    }
  }
  return 1;
}
