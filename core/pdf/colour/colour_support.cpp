/*
 * Counts nesting per thread, so loads on different threads do not use up each other's bounds.
 */
#include "core/pdf/colour/colour_support.h"

namespace {

thread_local int32_t t_ColorSpaceDepth = 0;
thread_local int32_t t_FunctionDepth = 0;
thread_local int32_t t_FunctionBudget = 0;

}  // namespace

RIRE_ColorSpaceNesting::RIRE_ColorSpaceNesting() : m_bEntered(t_ColorSpaceDepth < kMaxColorSpaceNesting) {
  if (m_bEntered) ++t_ColorSpaceDepth;
}

RIRE_ColorSpaceNesting::~RIRE_ColorSpaceNesting() {
  if (m_bEntered) --t_ColorSpaceDepth;
}

RIRE_FunctionNesting::RIRE_FunctionNesting() : m_bEntered(false) {
  // Only an outermost load refills the budget. Leaving a scope lowers the depth but returns no
  // budget, so sibling functions draw on the same 4096.
  if (t_FunctionDepth == 0) t_FunctionBudget = kMaxFunctionsPerLoad;
  if (t_FunctionDepth >= kMaxFunctionNesting || t_FunctionBudget <= 0) return;
  --t_FunctionBudget;
  ++t_FunctionDepth;
  m_bEntered = true;
}

RIRE_FunctionNesting::~RIRE_FunctionNesting() {
  if (m_bEntered) --t_FunctionDepth;
}
