/*
 * Turns the text of a calculator program into a tree of procedures, then runs that tree for each
 * evaluation on one shared operand stack. Parsing resolves every word to an operator code, a
 * constant or a nested procedure, so running never looks at text again. Evaluation clears the
 * stack, pushes the inputs in order, walks the tree and pops the outputs from the top. Stack,
 * fault flag and the cached last result live in the function object, so two evaluations of one
 * object must not overlap.
 */
#include "core/pdf/colour/ps_function.h"

#include <cmath>

#include "core/pdf/colour/colour_support.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/word_scanner.h"
#include "core/runtime/geometry.h"
#include "core/runtime/text_number.h"

namespace {

// The values index kOperatorNames and share PSEntry::m_Code with the markers. The last operator is
// 41 and the procedure marker is 42, so one more operator would collide with it unless the markers
// move too.
enum PSOperator : int32_t {
  kAdd = 0,
  kSub,
  kMul,
  kDiv,
  kIdiv,
  kMod,
  kNeg,
  kAbs,
  kCeiling,
  kFloor,
  kRound,
  kTruncate,
  kSqrt,
  kSin,
  kCos,
  kAtan,
  kExp,
  kLn,
  kLog,
  kCvi,
  kCvr,
  kEq,
  kNe,
  kGt,
  kGe,
  kLt,
  kLe,
  kAnd,
  kOr,
  kXor,
  kNot,
  kBitshift,
  kTrue,
  kFalse,
  kIf,
  kIfelse,
  kPop,
  kExch,
  kDup,
  kCopy,
  kIndex,
  kRoll,
  kOperatorCount
};

// Must keep the order of PSOperator, because PSOperatorCode returns the position of the matching
// name as the code.
const char* const kOperatorNames[kOperatorCount] = {
    "add",      "sub",  "mul",    "div", "idiv", "mod", "neg",  "abs",   "ceiling", "floor",    "round",
    "truncate", "sqrt", "sin",    "cos", "atan", "exp", "ln",   "log",   "cvi",     "cvr",      "eq",
    "ne",       "gt",   "ge",     "lt",  "le",   "and", "or",   "xor",   "not",     "bitshift", "true",
    "false",    "if",   "ifelse", "pop", "exch", "dup", "copy", "index", "roll"};

// Decides which operators take two operands off the stack and leave one result. A code listed here
// also needs its case in Binary, whose default quietly yields 0.
bool IsBinary(int32_t code) {
  switch (code) {
    case kAdd:
    case kSub:
    case kMul:
    case kDiv:
    case kIdiv:
    case kMod:
    case kAtan:
    case kExp:
    case kEq:
    case kNe:
    case kGt:
    case kGe:
    case kLt:
    case kLe:
    case kAnd:
    case kOr:
    case kXor:
    case kBitshift:
      return true;
    default:
      return false;
  }
}

// One operand replaced by one result. cvr is absent because every stack value is already a float,
// so it needs no work and no operand.
bool IsUnary(int32_t code) {
  switch (code) {
    case kNeg:
    case kAbs:
    case kCeiling:
    case kFloor:
    case kRound:
    case kTruncate:
    case kCvi:
    case kSqrt:
    case kSin:
    case kCos:
    case kLn:
    case kLog:
    case kNot:
      return true;
    default:
      return false;
  }
}

// False for a division by zero, the one error of the calculator's arithmetic.
bool Binary(int32_t code, float a, float b, float& result) {
  const int64_t ia = TruncateToInt32(a);
  const int64_t ib = TruncateToInt32(b);
  switch (code) {
    case kAdd:
      result = a + b;
      return true;
    case kSub:
      result = a - b;
      return true;
    case kMul:
      result = a * b;
      return true;
    case kDiv:
      if (b == 0.0f) return false;
      result = a / b;
      return true;
    case kIdiv:
      // The test is on the truncated divisor, so idiv by 0.5 counts as a division by zero although
      // b itself is not zero.
      if (ib == 0) return false;
      // 64-bit, so that the smallest integer divided by -1 has its value.
      result = static_cast<float>(ia / ib);
      return true;
    case kMod:
      if (ib == 0) return false;
      // The remainder takes the sign of the dividend: -5 mod 3 gives -2.
      result = static_cast<float>(ia % ib);
      return true;
    case kExp:
      result = std::pow(a, b);
      return true;
    case kAtan: {
      double degrees =
          std::atan2(static_cast<double>(a), static_cast<double>(b)) * 180.0 / 3.1415927410125732;
      // atan2 returns -180 to 180 degrees, while the result here runs from 0 to 360: a = -1, b = 0
      // gives -90, which becomes 270.
      if (degrees < 0.0) degrees += 360.0;
      result = static_cast<float>(degrees);
      return true;
    }
    case kEq:
      result = a == b ? 1.0f : 0.0f;
      return true;
    case kNe:
      result = a != b ? 1.0f : 0.0f;
      return true;
    case kGt:
      result = a > b ? 1.0f : 0.0f;
      return true;
    case kGe:
      result = a >= b ? 1.0f : 0.0f;
      return true;
    case kLt:
      result = a < b ? 1.0f : 0.0f;
      return true;
    case kLe:
      result = a <= b ? 1.0f : 0.0f;
      return true;
    case kAnd:
      // Comparisons leave 1.0 or 0.0, so the bitwise forms also serve as logical ones on their
      // results: 1 and 0 gives 0.
      result = static_cast<float>(static_cast<int32_t>(ia) & static_cast<int32_t>(ib));
      return true;
    case kOr:
      result = static_cast<float>(static_cast<int32_t>(ia) | static_cast<int32_t>(ib));
      return true;
    case kXor:
      result = static_cast<float>(static_cast<int32_t>(ia) ^ static_cast<int32_t>(ib));
      return true;
    case kBitshift: {
      // Shifting left as unsigned keeps bits that reach the sign position from being a signed
      // overflow. A positive count shifts left, others shift right with the sign kept: -8 by -1
      // gives -4. Counts are reduced modulo 32, so 33 shifts by 1.
      const uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(ia));
      int32_t shifted;
      if (ib > 0)
        shifted = static_cast<int32_t>(value << (ib % 32));
      else
        shifted = static_cast<int32_t>(value) >> ((-ib) % 32);
      result = static_cast<float>(shifted);
      return true;
    }
    default:
      result = 0.0f;
      return true;
  }
}

// Cannot report an error: the square root of a negative number or the logarithm of 0 goes on as
// the NaN or infinity of the maths library.
float Unary(int32_t code, float a) {
  switch (code) {
    case kNeg:
      return -a;
    case kAbs:
      return std::fabs(a);
    case kCeiling:
      return std::ceil(a);
    case kFloor:
      return std::floor(a);
    case kRound:
      return static_cast<float>(RoundToInt(a));
    case kTruncate:
    case kCvi:
      return static_cast<float>(TruncateToInt32(a));
    case kSqrt:
      return std::sqrt(a);
    case kSin:
      return std::sin(a * 3.1415927f / 180.0f);
    case kCos:
      return std::cos(a * 3.1415927f / 180.0f);
    case kLn:
      return std::log(a);
    case kLog:
      return std::log10(a);
    case kNot:
      return TruncateToInt32(a) == 0 ? 1.0f : 0.0f;
    default:
      return a;
  }
}

// Reads entries up to the matching "}", the opening "{" having been consumed by the caller. An
// empty word means the text ended first, which fails the parse.
bool ParseProc(RIRE_WordScanner& words, PSProcedure* procedure, int32_t depth) {
  for (;;) {
    const CQV_ByteStringView word = words.ReadWord();
    if (word.IsEmpty()) return false;
    if (word.GetLength() == 1 && word[0] == '}') return true;
    PSEntry entry = {0, 0.0f, nullptr};
    if (word.GetLength() == 1 && word[0] == '{') {
      // The outermost procedure has depth 0, so depths 0 to 63 are accepted. The limit also bounds
      // the recursion of running and destroying the tree.
      if (depth + 1 >= kMaxPSProcedureNesting) return false;
      PSProcedure* nested = new PSProcedure;
      if (!nested) return false;
      entry.m_Code = kPSMarkerProcedure;
      entry.m_pProcedure = nested;
      // The nested procedure joins its parent before it is filled, so if its own parse fails it is
      // freed with the rest of the tree. Only when the add fails must it be deleted here.
      if (!procedure->m_Entries.Add(entry)) {
        delete nested;
        return false;
      }
      if (!ParseProc(words, nested, depth + 1)) return false;
      continue;
    }
    const int32_t code = PSOperatorCode(word);
    if (code >= 0) {
      entry.m_Code = code;
    } else {
      entry.m_Code = kPSMarkerConstant;
      // Any word that is not an operator name is taken as a number; there is no separate check for
      // unknown words.
      entry.m_Value = TextToFloat(word);
    }
    if (!procedure->m_Entries.Add(entry)) return false;
  }
}

}  // namespace

int32_t PSOperatorCode(const CQV_ByteStringView& word) {
  for (int32_t code = 0; code < kOperatorCount; ++code) {
    const char* name = kOperatorNames[code];
    int32_t length = 0;
    while (name[length]) ++length;
    // Lengths are compared first, so a prefix such as "in" does not match "index" and the
    // comparison stays within the word.
    if (word.GetLength() == length && CoreMemCompare(word.GetPtr(), name, static_cast<size_t>(length)) == 0)
      return code;
  }
  return -1;
}

// ---- procedures and the calculator ----------------------------------------------------------

PSProcedure::~PSProcedure() {
  // Each procedure owns its nested ones, and deletion recurses through them. Operator and constant
  // entries hold null, for which delete does nothing.
  for (int32_t i = 0; i < m_Entries.GetSize(); ++i) delete m_Entries[i].m_pProcedure;
}

PSCalculator::~PSCalculator() {
  delete m_pProgram;
}

// May be called again: the earlier tree is dropped first. After a failure the partly built tree
// stays owned by the calculator until the next Parse or the destructor. Text after the closing
// brace of the program is not read.
bool PSCalculator::Parse(const uint8_t* text, uint32_t size) {
  delete m_pProgram;
  m_pProgram = nullptr;
  RIRE_WordScanner words(text, size);
  const CQV_ByteStringView first = words.ReadWord();
  if (first.GetLength() != 1 || first[0] != '{') return false;
  m_pProgram = new PSProcedure;
  return m_pProgram && ParseProc(words, m_pProgram, 0);
}

bool PSCalculator::Run() {
  return m_pProgram && ExecuteProc(m_pProgram);
}

// Nested procedures run on the same stack as their caller, and a false return ends every enclosing
// procedure as well. Only an operator fault sets m_bFault; a malformed if or ifelse just stops.
bool PSCalculator::ExecuteProc(const PSProcedure* procedure) {
  const int32_t count = procedure->m_Entries.GetSize();
  const PSEntry* entries = procedure->m_Entries.GetData();
  for (int32_t i = 0; i < count; ++i) {
    const PSEntry& entry = entries[i];
    switch (entry.m_Code) {
      case kPSMarkerConstant:
        Push(entry.m_Value);
        break;
      case kPSMarkerProcedure:
        // Run only by a following if or ifelse.
        break;
      case kIf: {
        if (i < 1 || entries[i - 1].m_Code != kPSMarkerProcedure) return false;
        // The procedure sits in the entry before the operator, not on the stack, so the top of the
        // stack is the condition. It is popped whether or not the procedure runs.
        if (TruncateToInt32(Pop()) != 0 && !ExecuteProc(entries[i - 1].m_pProcedure)) return false;
        break;
      }
      case kIfelse: {
        if (i < 2 || entries[i - 1].m_Code != kPSMarkerProcedure ||
            entries[i - 2].m_Code != kPSMarkerProcedure)
          return false;
        // For "1 {5} {6} ifelse" the operator is entry 3: the condition 1 picks entry 1 and pushes
        // 5, a condition of 0 picks entry 2 and pushes 6.
        const PSProcedure* chosen =
            TruncateToInt32(Pop()) != 0 ? entries[i - 2].m_pProcedure : entries[i - 1].m_pProcedure;
        if (!ExecuteProc(chosen)) return false;
        break;
      }
      default: {
        Result result = ExecuteOperator(entry.m_Code);
        // The checked form returns kLacking before touching the stack, so the lenient form starts
        // from the same operands.
        if (result == Result::kLacking) result = ExecuteOperatorLenient(entry.m_Code);
        if (result == Result::kFault) {
          m_bFault = true;
          return false;
        }
        break;
      }
    }
  }
  return true;
}

// Operators that do their own bounds checks, shared by both forms. Unusable counts are still
// popped, but the rest of the stack stays as it was.
void PSCalculator::StackOperator(int32_t code) {
  switch (code) {
    case kCopy: {
      const int32_t n = TruncateToInt32(Pop());
      // n is limited before it is added to m_nCount, so the sum cannot overflow. With 1 2 3 on the
      // stack, "2 copy" gives 1 2 3 2 3.
      if (n < 0 || n > kPSStackSize || m_nCount + n > kPSStackSize || n > m_nCount) return;
      for (int32_t i = 0; i < n; ++i) m_Stack[m_nCount + i] = m_Stack[m_nCount - n + i];
      m_nCount += n;
      return;
    }
    case kIndex: {
      const int32_t n = TruncateToInt32(Pop());
      // Counted from the top after n is popped: with 7 8 9, "1 index" pushes 8.
      if (n >= 0 && n < m_nCount) Push(m_Stack[m_nCount - 1 - n]);
      return;
    }
    case kRoll: {
      const int32_t j = TruncateToInt32(Pop());
      const int32_t n = TruncateToInt32(Pop());
      // Also keeps n positive for the remainder below and small enough for the window buffer.
      if (m_nCount == 0 || n <= 0 || n > m_nCount) return;
      // Toward the top by j steps: the window's last element moves to its front each step.
      int32_t steps = j % n;
      if (steps < 0) steps += n;
      if (steps == 0) return;
      float window[kPSStackSize];
      float* base = m_Stack + m_nCount - n;
      // With 1 2 3, "3 1 roll" gives 3 1 2. For j = -1 steps becomes 2, giving 2 3 1.
      for (int32_t i = 0; i < n; ++i) window[(i + steps) % n] = base[i];
      for (int32_t i = 0; i < n; ++i) base[i] = window[i];
      return;
    }
    case kPop:
      if (m_nCount > 0) --m_nCount;
      return;
    case kTrue:
      Push(1.0f);
      return;
    case kFalse:
      Push(0.0f);
      return;
    default:
      return;
  }
}

PSCalculator::Result PSCalculator::ExecuteOperator(int32_t code) {
  if (IsBinary(code)) {
    if (m_nCount < 2) return Result::kLacking;
    float result = 0.0f;
    if (!Binary(code, m_Stack[m_nCount - 2], m_Stack[m_nCount - 1], result)) return Result::kFault;
    m_Stack[m_nCount - 2] = result;
    --m_nCount;
    return Result::kDone;
  }
  if (IsUnary(code)) {
    if (m_nCount < 1) return Result::kLacking;
    m_Stack[m_nCount - 1] = Unary(code, m_Stack[m_nCount - 1]);
    return Result::kDone;
  }
  switch (code) {
    case kCvr:
      return Result::kDone;
    case kExch: {
      if (m_nCount < 2) return Result::kLacking;
      const float top = m_Stack[m_nCount - 1];
      m_Stack[m_nCount - 1] = m_Stack[m_nCount - 2];
      m_Stack[m_nCount - 2] = top;
      return Result::kDone;
    }
    case kDup:
      // A full stack also counts as lacking; the lenient form then pops the value and pushes it
      // twice, the second push being dropped, so the stack ends unchanged.
      if (m_nCount < 1 || m_nCount >= kPSStackSize) return Result::kLacking;
      m_Stack[m_nCount] = m_Stack[m_nCount - 1];
      ++m_nCount;
      return Result::kDone;
    case kCopy:
    case kIndex:
    case kRoll:
    case kPop:
    case kTrue:
    case kFalse:
      StackOperator(code);
      return Result::kDone;
    default:
      return Result::kLacking;
  }
}

// Pop supplies 0 for what is missing, and the right-hand operand is popped first: with only 5 on
// the stack, sub computes 0 - 5 = -5 and exch leaves 5 0.
PSCalculator::Result PSCalculator::ExecuteOperatorLenient(int32_t code) {
  if (IsBinary(code)) {
    const float b = Pop();
    const float a = Pop();
    float result = 0.0f;
    if (!Binary(code, a, b, result)) return Result::kFault;
    Push(result);
    return Result::kDone;
  }
  if (IsUnary(code)) {
    Push(Unary(code, Pop()));
    return Result::kDone;
  }
  switch (code) {
    case kExch: {
      const float b = Pop();
      const float a = Pop();
      Push(b);
      Push(a);
      return Result::kDone;
    }
    case kDup: {
      const float a = Pop();
      Push(a);
      Push(a);
      return Result::kDone;
    }
    case kCopy:
    case kIndex:
    case kRoll:
    case kPop:
    case kTrue:
    case kFalse:
      StackOperator(code);
      return Result::kDone;
    default:
      // if, ifelse, cvr and codes outside the table.
      return Result::kDone;
  }
}

// ---- the functions --------------------------------------------------------------------------

bool RIRE_PSFunc::InitFromObject(RIRE_Object* object) {
  RIRE_StreamLoader program;
  // Parse takes a 32-bit size, so larger programs are refused instead of being cut by the cast.
  // The entries keep no pointer into the text, so the loader can go when parsing ends.
  if (!program.Load(object) || program.GetSize() > 0xFFFFFFFFu) return false;
  return m_Calculator.Parse(program.GetData(), static_cast<uint32_t>(program.GetSize()));
}

bool RIRE_PSFunc::Evaluate(float* inputs, float* results) {
  m_Calculator.Reset();
  for (int32_t i = 0; i < m_nInputs; ++i) m_Calculator.Push(inputs[i]);
  // The return value is left aside on purpose of the checks below: a run stopped by a malformed if
  // still succeeds when enough values are on the stack, and only a fault or too few values fails.
  m_Calculator.Run();
  if (m_Calculator.Faulted()) return false;
  if (m_Calculator.GetCount() < m_nOutputs) return false;
  // The top of the stack is the last output, so results fill backwards. Surplus values beneath
  // them are ignored and cleared by the next Reset.
  for (int32_t j = m_nOutputs - 1; j >= 0; --j) results[j] = m_Calculator.Pop();
  return true;
}

RIRE_CachedPSFunc::~RIRE_CachedPSFunc() {
  CoreMemFree(m_pCache);
}

bool RIRE_CachedPSFunc::Evaluate(float* inputs, float* results) {
  const size_t inputBytes = static_cast<size_t>(m_nInputs) * sizeof(float);
  const size_t outputBytes = static_cast<size_t>(m_nOutputs) * sizeof(float);
  // Inputs are compared as bytes, so 0.0 and -0.0 count as different and merely cause a new run.
  // Reuse is valid because a run depends on the inputs alone.
  if (m_pCache && CoreMemCompare(m_pCache, inputs, inputBytes) == 0) {
    CoreMemCopy(results, m_pCache + m_nInputs, outputBytes);
    return true;
  }
  // A failed run returns before the cache is written, so the last successful entry stays usable.
  if (!RIRE_PSFunc::Evaluate(inputs, results)) return false;
  if (!m_pCache) {
    m_pCache = static_cast<float*>(
        CoreMemAllocArray(static_cast<uint64_t>(m_nInputs) + static_cast<uint64_t>(m_nOutputs), sizeof(float),
                          kCoreMemQuietFailure));
    // The results are already in place, so a failed allocation costs only the caching, and the
    // next call tries again.
    if (!m_pCache) return true;
  }
  CoreMemCopy(m_pCache, inputs, inputBytes);
  CoreMemCopy(m_pCache + m_nInputs, results, outputBytes);
  return true;
}
