// FunctionType 4: a small PostScript calculator program, parsed once into a tree of procedures
// and run on an operand stack of 100 floats kept in the function object. Each operator runs
// first in a checked form that works in place; when that form lacks operands it runs again in
// a lenient form in which missing operands read as 0. Division, idiv and mod by zero are errors
// that stop the run and fail the evaluation.
#pragma once

#include <cstdint>

#include "core/pdf/colour/pdf_function.h"
#include "core/runtime/array.h"

constexpr int32_t kPSStackSize = 100;
// Procedures nest at most this deep; a deeper program fails to load.
constexpr int32_t kMaxPSProcedureNesting = 64;
constexpr int32_t kPSMarkerProcedure = 42;
constexpr int32_t kPSMarkerConstant = 43;

class PSProcedure;

// One step of a procedure: an operator code, or a marker with its nested procedure or constant.
struct PSEntry {
  int32_t m_Code;
  float m_Value;
  PSProcedure* m_pProcedure;
};

class PSProcedure : public CQV_Object {
 public:
  PSProcedure() = default;
  ~PSProcedure();
  PSProcedure(const PSProcedure&) = delete;
  PSProcedure& operator=(const PSProcedure&) = delete;

  CQV_TypedArray<PSEntry> m_Entries;
};

class PSCalculator {
 public:
  PSCalculator() = default;
  ~PSCalculator();
  PSCalculator(const PSCalculator&) = delete;
  PSCalculator& operator=(const PSCalculator&) = delete;

  // Words of the program text; false for a program that does not start with "{", is not
  // closed, or nests too deep.
  bool Parse(const uint8_t* text, uint32_t size);
  // True when the whole program ran; a malformed if or ifelse stops it early, and an error
  // (division by zero) stops it with Faulted() set.
  bool Run();

  void Reset() {
    m_nCount = 0;
    m_bFault = false;
  }
  void Push(float value) {
    if (m_nCount < kPSStackSize) m_Stack[m_nCount++] = value;
  }
  float Pop() { return m_nCount > 0 ? m_Stack[--m_nCount] : 0.0f; }
  int32_t GetCount() const { return m_nCount; }
  bool Faulted() const { return m_bFault; }

 private:
  enum class Result { kDone, kLacking, kFault };
  bool ExecuteProc(const PSProcedure* procedure);
  Result ExecuteOperator(int32_t code);
  Result ExecuteOperatorLenient(int32_t code);
  void StackOperator(int32_t code);

  float m_Stack[kPSStackSize] = {};
  int32_t m_nCount = 0;
  bool m_bFault = false;
  PSProcedure* m_pProgram = nullptr;
};

class RIRE_PSFunc : public RIRE_Function {
 public:
  RIRE_PSFunc() = default;
  ~RIRE_PSFunc() override = default;

 protected:
  bool InitFromObject(RIRE_Object* object) override;
  bool Evaluate(float* inputs, float* results) override;

  PSCalculator m_Calculator;
};

// The calculator with a one-entry cache of the last inputs and their outputs.
class RIRE_CachedPSFunc : public RIRE_PSFunc {
 public:
  RIRE_CachedPSFunc() = default;
  ~RIRE_CachedPSFunc() override;

 protected:
  bool Evaluate(float* inputs, float* results) override;

 private:
  float* m_pCache = nullptr;  // m inputs, then n outputs; null until the first success
};

// The operator code of a word, or -1.
int32_t PSOperatorCode(const CQV_ByteStringView& word);
