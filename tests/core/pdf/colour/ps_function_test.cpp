// Calculator functions against Ghostscript: each program of the table runs in gs as plain
// PostScript on the same inputs, and its whole operand stack must be the function's outputs (a
// gs error, such as a division by zero, must be a failed evaluation). Then the behaviours where
// the calculator is defined apart from PostScript: logical not, the 100-value stack, lenient
// operands, words outside the table, rounding, and malformed programs.
#include "core/pdf/colour/ps_function.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/runtime/text_number.h"
#include "tests/core/pdf/colour/colour_test_support.h"

namespace {

class PsFunctionTest : public ColourEngineTest {
 protected:
  // A calculator function of the given program with inputs and outputs over wide ranges.
  static std::string FunctionText(int inputs, int outputs, const std::string& program) {
    // Each input adds one Domain pair and each output one Range pair, so two inputs give a Domain
    // of four numbers. The number of Range pairs is what tells the function how many results it
    // has, and the limits are wide enough that no operand or result of the Ghostscript table is
    // clipped.
    std::string domain, range;
    for (int i = 0; i < inputs; ++i) domain += "-1000000 1000000 ";
    for (int i = 0; i < outputs; ++i) range += "-1000000000 1000000000 ";
    return PlainStreamText("/FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]", program);
  }
};

// The inputs are operands in push order, so the last one is on top of the stack. The same text is
// pasted into the gs script and parsed into floats for Call. The number of outputs is not stored,
// because it is read off the depth of the stack that gs leaves.
struct GsCase {
  const char* inputs;
  const char* program;
};

// Many cases sit where implementations tend to differ. idiv and mod truncate toward zero, so -7 2
// gives -3 and -1. atan answers from 0 to 360 degrees, so -1 0 gives 270. A roll count wraps
// around the group, so 1000000 places in a group of 3 is one place and 1 2 3 becomes 3 1 2. The
// division cases by zero have to fail on both sides.
const GsCase kGsCases[] = {
    {"0.3", "{ 2 mul }"},
    {"0.7", "{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }"},
    {"0.2", "{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }"},
    {"3 -2", "{ bitshift }"},
    {"1 4", "{ bitshift }"},
    {"45", "{ sin }"},
    {"90", "{ cos }"},
    {"0 -1", "{ atan }"},
    {"-1 0", "{ atan }"},
    {"1 1", "{ atan }"},
    {"2 3", "{ exp }"},
    {"4 0.5", "{ exp }"},
    {"10", "{ log }"},
    {"7.389056", "{ ln }"},
    {"7 2", "{ idiv }"},
    {"-7 2", "{ idiv }"},
    {"-7 2", "{ mod }"},
    {"7 -2", "{ mod }"},
    {"1 2 3", "{ 3 1 roll }"},
    {"1 2 3", "{ 3 -1 roll }"},
    {"1 2 3", "{ 3 1000000 roll }"},
    {"1 2 3", "{ 2 copy }"},
    {"1 2 3", "{ 0 index 2 index }"},
    {"4", "{ sqrt }"},
    {"-3.7", "{ abs neg ceiling }"},
    {"2.5", "{ floor }"},
    {"-2.5", "{ truncate }"},
    {"2.5", "{ round }"},
    {"-3.7", "{ cvi }"},
    {"3.9", "{ cvr }"},
    {"1 2", "{ exch sub }"},
    {"1 2", "{ lt }"},
    {"1 2", "{ eq not }"},
    {"1 1", "{ ne }"},
    {"3 2", "{ ge }"},
    {"2 2", "{ le }"},
    {"5 3", "{ and }"},
    {"5 3", "{ or }"},
    {"5 3", "{ xor }"},
    {"0.25", "{ true { 2 mul } if }"},
    {"0.25", "{ false { 2 mul } if }"},
    {"3 4", "{ 2 copy gt { exch } if pop }"},
    {"0.6 0.8", "{ exch dup mul exch dup mul add sqrt }"},
    {"0.3 0.9", "{ 2 copy lt { 1 index 0.5 lt { add } { sub } ifelse } { mul } ifelse }"},
    {"0.5", "{ dup dup 1 exch sub 3 1 roll pop pop }"},
    {"2", "{ dup dup mul mul neg abs }"},
    {"1 0", "{ div }"},
    {"1 0", "{ idiv }"},
    {"5 0", "{ mod }"},
    {"0.5", "{ 0.5 sub dup 0 eq { pop 1 } { 1 exch div } ifelse }"},
};

TEST_F(PsFunctionTest, ProgramsAgreeWithGhostscript) {
  ASSERT_TRUE(RequireTool("gs", "ghostscript"));
  // One gs run for the table: per case a line with the whole stack as an array, or ERROR.
  std::string script;
  // The mark puts a floor under the inputs, so counttomark counts just this case's values. After
  // an error stopped gives true, ERROR is printed and cleartomark drops the leftovers. Otherwise
  // astore packs the stack into an array, == prints it on one line and the last pop removes the
  // mark. For 1 2 3 { 3 1 roll } the line is [3 1 2].
  for (const GsCase& c : kGsCases)
    script += std::string("mark ") + c.inputs + " " + c.program +
              " stopped { (ERROR) = cleartomark } { counttomark array astore == pop } ifelse\n";
  TestTempDir dir;
  WriteFileBytes(dir.File("table.ps"), ToBytes(script));
  int status = 0;
  // Without -dBATCH gs would wait for more input after the file. Error output is merged in so that
  // the failure messages below show it.
  const Bytes output =
      RunCommand("gs -q -dNODISPLAY -dNOSAFER -dBATCH " + dir.File("table.ps") + " 2>&1", &status);
  ASSERT_EQ(status, 0) << std::string(output.begin(), output.end());
  std::vector<std::string> lines;
  std::istringstream text(std::string(output.begin(), output.end()));
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) lines.push_back(line);
  const size_t count = sizeof(kGsCases) / sizeof(kGsCases[0]);
  // Lines and cases are paired by position, so one extra or missing line would shift the
  // comparisons after it. The test stops here instead.
  ASSERT_EQ(lines.size(), count) << std::string(output.begin(), output.end());

  for (size_t i = 0; i < count; ++i) {
    const GsCase& c = kGsCases[i];
    SCOPED_TRACE(std::string(c.inputs) + " " + c.program + " -> gs " + lines[i]);
    std::vector<float> inputs;
    std::istringstream words(c.inputs);
    for (double v; words >> v;) inputs.push_back(float(v));
    const bool gsError = lines[i] == "ERROR";
    std::string stack = lines[i];
    // With the brackets blanked, the array line is a plain row of numbers for NumberLines.
    for (char& ch : stack)
      if (ch == '[' || ch == ']') ch = ' ';
    const auto numbers = NumberLines(ToBytes(stack));
    const std::vector<double> expected = gsError || numbers.empty() ? std::vector<double>() : numbers[0];

    // A failed gs run leaves no stack to count. One output is declared all the same, because the
    // function must still load and it is Call that has to fail.
    const int outputs = gsError ? 1 : int(expected.size());
    TestPdf pdf({{10, FunctionText(int(inputs.size()), outputs, c.program)}});
    RIRE_Function* function = RIRE_Function::Load(pdf.Document(), pdf.Object(10));
    ASSERT_NE(function, nullptr);
    std::vector<float> results(size_t(outputs), 0.0f);
    int32_t resultCount = 0;
    const bool ok = function->Call(inputs.data(), int32_t(inputs.size()), results.data(), resultCount);
    EXPECT_EQ(ok, !gsError);
    if (!gsError) {
      // The tolerance grows with the value, from 1e-5 near zero to 1.7e-4 for an expected 16,
      // since results are floats and gs prints a limited number of digits.
      for (size_t j = 0; j < expected.size(); ++j)
        EXPECT_NEAR(results[j], expected[j], 1e-5 * (1 + std::fabs(expected[j]))) << "output " << j;
    }
    delete function;
  }
}

TEST_F(PsFunctionTest, CalculatorRulesApartFromPostScript) {
  std::string hundred;
  // The input is already on the stack, so these 100 numbers make 101 pushes.
  for (int i = 1; i <= 100; ++i) hundred += std::to_string(i) + " ";
  std::string deep, deepEnd, tooDeep, tooDeepEnd;
  // The program's own braces add one level, so the two cases reach 63 and 65 levels. They bracket
  // the limit and leave the depth between them open.
  for (int i = 0; i < 62; ++i) deep += "{ ", deepEnd += "} ";
  for (int i = 0; i < 64; ++i) tooDeep += "{ ", tooDeepEnd += "} ";
  // When loads is false the remaining fields are not looked at. expected may list fewer values
  // than outputs, and then just the leading ones are checked.
  struct Case {
    const char* why;
    std::string program;
    int outputs;
    float input;
    bool loads, evaluates;
    std::vector<float> expected;
  };
  // PostScript would give -6 for 5 not and -2 for -2.5 round, where 0 and -3 are wanted here. In
  // the 101 pushes, 7 as the first result shows that the oldest value stays. In { 1 if 2 } a
  // result of 2 would mean that the run went on after the if.
  const Case cases[] = {
      {"not is logical", "{ pop 0 not 5 not }", 2, 0, true, true, {1, 0}},
      {"round halves away from zero", "{ round }", 1, -2.5f, true, true, {-3}},
      {"101 pushes keep 100", "{ " + hundred + "}", 100, 7, true, true, {7, 1, 2}},
      {"a word outside the table is its number", "{ foo }", 2, 3, true, true, {3, TextToFloat("foo")}},
      {"missing operands read as 0", "{ pop 5 add }", 1, 9, true, true, {5}},
      {"an empty stack adds to 0", "{ pop add }", 1, 9, true, true, {0}},
      {"too few results fail", "{ pop }", 1, 1, true, false, {}},
      {"an if without a procedure stops the run", "{ 1 if 2 }", 1, 4, true, true, {1}},
      {"62 nested procedures load", "{ " + deep + deepEnd + "}", 1, 4, true, true, {4}},
      {"64 nested procedures do not", "{ " + tooDeep + tooDeepEnd + "}", 1, 4, false, false, {}},
      {"an unclosed program", "{ 2 mul", 1, 0, false, false, {}},
      {"a program must start with a brace", "2 mul }", 1, 0, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestPdf pdf({{10, FunctionText(1, c.outputs, c.program)}});
    RIRE_Function* function = RIRE_Function::Load(pdf.Document(), pdf.Object(10));
    EXPECT_EQ(function != nullptr, c.loads);
    if (!function) continue;
    // No case expects -99, so an output that was not written shows up in the comparison.
    std::vector<float> results(size_t(c.outputs), -99.0f);
    float input = c.input;
    int32_t count = 0;
    EXPECT_EQ(function->Call(&input, 1, results.data(), count), c.evaluates);
    for (size_t j = 0; j < c.expected.size(); ++j) EXPECT_EQ(results[j], c.expected[j]) << "output " << j;
    // The same input again gives the same answer, from the cache when it succeeded.
    std::vector<float> again(size_t(c.outputs), -99.0f);
    // Set again so that the second call starts from the same value whatever the first did through
    // the pointer.
    input = c.input;
    EXPECT_EQ(function->Call(&input, 1, again.data(), count), c.evaluates);
    // A failed call promises nothing about the result buffer, so the two buffers are compared
    // after a success alone. That comparison covers the outputs the case does not list.
    if (c.evaluates) {
      EXPECT_EQ(again, results);
    }
    delete function;
  }
}

}  // namespace
