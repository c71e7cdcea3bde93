// Sampled functions against a python3 reference of ISO 32000-1 (sampled_function_reference.py),
// at and between samples, for every sample width and one to three inputs; exponential and
// stitching functions; the domain and range clipping of Call and its failures.
#include "core/pdf/colour/pdf_function.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/pdf/colour/colour_test_support.h"

namespace {

// Loads functions from small PDFs, calls them and compares the outputs with a script's results or
// with values worked out by hand. Load returns a function that the test owns and deletes, or null
// when the dictionary cannot be used. Call clips the inputs in place and reports the number of
// outputs through its last argument, so inputs are set again or copied before each call that
// depends on them.
class PdfFunctionTest : public ColourEngineTest {};

std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Reading stops at the first token that is not a number, so "0.5 1" gives two values and an empty
// text gives none.
std::vector<float> Floats(const std::string& text) {
  std::istringstream values(text);
  std::vector<float> numbers;
  double v;
  while (values >> v) numbers.push_back(float(v));
  return numbers;
}

TEST_F(PdfFunctionTest, SampledFunctionsAgreeWithThePythonReference) {
  ASSERT_TRUE(RequireTool("/usr/bin/python3", "python3"));
  int status = 0;
  const Bytes output = RunCommand(std::string("/usr/bin/python3 ") + KTW_SOURCE_DIR +
                                      "/tests/core/pdf/colour/sampled_function_reference.py 17",
                                  &status);
  ASSERT_EQ(status, 0);
  std::istringstream lines(std::string(output.begin(), output.end()));
  std::string line, entries;
  // The document lives outside the loop because one function is called for many later lines, and
  // it was loaded from that document.
  std::unique_ptr<TestPdf> pdf;
  RIRE_Function* function = nullptr;
  std::vector<float> inputs;
  int functions = 0, points = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("FUNCTION ", 0) == 0) {
      // The entries are only kept here; the function is built when the DATA line brings its
      // samples. In the same way an IN line waits for its OUT line.
      entries = line.substr(9);
    } else if (line.rfind("DATA ", 0) == 0) {
      // The function goes before the document it came from. On the first DATA line the pointer is
      // null, and deleting null does nothing.
      delete function;
      // Resetting first destroys the old document before the new one is built; the next line alone
      // would construct the new one while the old still existed.
      pdf.reset();
      pdf.reset(new TestPdf({{10, StreamText(entries, HexBytes(line.substr(5)))}}));
      function = RIRE_Function::Load(pdf->Document(), pdf->Object(10));
      ASSERT_NE(function, nullptr) << entries;
      ++functions;
    } else if (line.rfind("IN ", 0) == 0) {
      inputs = Floats(line.substr(3));
    } else if (line.rfind("OUT ", 0) == 0) {
      const std::vector<float> expected = Floats(line.substr(4));
      // This must hold before the call, because results is sized from the expected values and Call
      // writes as many floats as the function has outputs.
      ASSERT_EQ(function->CountOutputs(), int32_t(expected.size())) << entries;
      std::vector<float> results(expected.size());
      int32_t count = 0;
      // Call clips its inputs to the Domain in the array it is given, so it gets a copy and inputs
      // keeps the values as read.
      std::vector<float> in = inputs;
      ASSERT_TRUE(function->Call(in.data(), int32_t(in.size()), results.data(), count)) << entries;
      EXPECT_EQ(count, int32_t(expected.size()));
      // The tolerance grows with the value: 0.0002 for an expected 0 and about 0.02 for an
      // expected 100.
      for (size_t j = 0; j < expected.size(); ++j)
        EXPECT_NEAR(results[j], expected[j], 2e-4 * (1 + std::fabs(expected[j])))
            << entries << "\ninput " << line << " output " << j;
      ++points;
    }
  }
  delete function;
  EXPECT_EQ(functions, 56);
  // Twelve points for each function, 672 in all; output that ends early cannot pass.
  EXPECT_EQ(points, 56 * 12);
}

// 32 pairs in a Range mean 32 outputs, which multiplies the amount of sample data that object 13
// claims to have.
std::string ThirtyTwoPairs() {
  std::string pairs;
  for (int i = 0; i < 32; ++i) pairs += "0 1 ";
  return pairs;
}

TEST_F(PdfFunctionTest, SampledFunctionsCheckTheirSizesAndData) {
  TestPdf pdf(
      {{10, StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", {0, 255})},
       {11, StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 8", {200})},
       {12, StreamText("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [65536 65536] /BitsPerSample 8",
                       {0})},
       {13, StreamText("/FunctionType 0 /Domain [0 1 0 1] /Range [" + ThirtyTwoPairs() +
                           "] /Size [4096 4096] /BitsPerSample 16",
                       {0})},
       {14, StreamText("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8", {0, 255})},
       {15, StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8", {0, 1, 2})},
       {16, StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33",
                       {0, 0, 0, 0, 0, 0, 0, 0, 0})},
       {17, "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>"}});
  RIRE_Document* document = pdf.Document();
  RIRE_Function* ramp = RIRE_Function::Load(document, pdf.Object(10));
  ASSERT_NE(ramp, nullptr);
  float x = 0.25f, y = 0.0f;
  int32_t count = 0;
  ASSERT_TRUE(ramp->Call(&x, 1, &y, count));
  // Two samples put the input 0.25 a quarter of the way from 0 to 255, and dividing by 255 gives
  // 0.25 in the Range.
  EXPECT_FLOAT_EQ(y, 0.25f);
  x = 2.0f;
  ASSERT_TRUE(ramp->Call(&x, 1, &y, count));
  EXPECT_EQ(x, 1.0f) << "the input is clipped to the Domain in the caller's array";
  EXPECT_EQ(y, 1.0f);
  // The count starts at a value no call would store, so a write by the refused call would show.
  count = -1;
  float two[2] = {0.5f, 0.5f};
  EXPECT_FALSE(ramp->Call(two, 2, &y, count));
  EXPECT_EQ(count, -1) << "a wrong input count leaves the output count alone";
  delete ramp;

  // One sample: the sample scaled by the encoded input, Encode defaulting to [0 1].
  RIRE_Function* single = RIRE_Function::Load(document, pdf.Object(11));
  ASSERT_NE(single, nullptr);
  x = 0.5f;
  ASSERT_TRUE(single->Call(&x, 1, &y, count));
  // 200 / 255 is about 0.784, and the encoded input 0.5 halves it to about 0.392.
  EXPECT_FLOAT_EQ(y, 200.0f / 255.0f * 0.5f);
  delete single;

  // Sizes whose product reaches 2^32, a bit count beyond 32 bits, no Range (so no outputs),
  // too few samples, samples wider than 32 bits, a dictionary without data.
  for (uint32_t object : {12u, 13u, 14u, 15u, 16u, 17u}) {
    SCOPED_TRACE(object);
    EXPECT_EQ(RIRE_Function::Load(document, pdf.Object(object)), nullptr);
  }
}

TEST_F(PdfFunctionTest, ExponentialAndStitchingFunctions) {
  const std::map<int, std::string> objects = {
      {10, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>"},
      {11, "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [1] /N 2 >>"},
      {12, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [20 0 R 21 0 R] >>"},
      {13, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [13 0 R] >>"},
      {14, "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [20 0 R 22 0 R] >>"},
      {15, "<< /FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions [20 0 R] >>"},
      {16, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [1 0] /Functions [20 0 R] >>"},
      {17, "<< /FunctionType 5 /Domain [0 1] >>"},
      {18, "<< /FunctionType 2 /C0 [0] /C1 [1] /N 1 >>"},
      {20, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [10] /N 1 >>"},
      {21, "<< /FunctionType 2 /Domain [0 1] /C0 [100] /C1 [200] /N 1 >>"},
      {22, PlainStreamText("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 0 div }")}};
  // The same objects under two headers, so that a difference between the stitched results can come
  // only from the version.
  TestPdf old(objects, "%PDF-1.7\n");
  TestPdf current(objects, "%PDF-2.0\n");
  float in[2], out[6];
  int32_t count = 0;

  RIRE_Function* colour = RIRE_Function::Load(old.Document(), old.Object(10));
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->CountOutputs(), 3) << "C0 gives the output count without Range";
  in[0] = 0.5f;
  ASSERT_TRUE(colour->Call(in, 1, out, count));
  EXPECT_EQ(count, 3);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
  delete colour;

  RIRE_Function* perInput = RIRE_Function::Load(old.Document(), old.Object(11));
  ASSERT_NE(perInput, nullptr);
  // The dictionary has one C0 value and a Domain of two pairs, so there are two outputs: 0.5
  // squared is 0.25 and 0.1 squared is 0.01.
  EXPECT_EQ(perInput->CountOutputs(), 2) << "one set of outputs per input";
  in[0] = 0.5f;
  in[1] = 0.1f;
  ASSERT_TRUE(perInput->Call(in, 2, out, count));
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.01f);
  delete perInput;

  // x = 0.5 lies on the bound: the upper function before PDF 2.0, the lower one from it on.
  for (auto [pdf, expected] : {std::pair{&old, 100.0f}, std::pair{&current, 10.0f}}) {
    RIRE_Function* stitched = RIRE_Function::Load(pdf->Document(), pdf->Object(12));
    ASSERT_NE(stitched, nullptr);
    in[0] = 0.5f;
    ASSERT_TRUE(stitched->Call(in, 1, out, count));
    // On the bound, the upper function sees its interval's start, encoded to 0, and returns its C0
    // of 100. The lower function sees its interval's end, encoded to 1, and returns its C1 of 10.
    EXPECT_FLOAT_EQ(out[0], expected);
    in[0] = 0.75f;
    ASSERT_TRUE(stitched->Call(in, 1, out, count));
    // 0.75 is halfway through 0.5 to 1, so the sub-function gets 0.5 and returns 100 + 0.5 * 100.
    EXPECT_FLOAT_EQ(out[0], 150.0f) << "the upper interval re-encoded to 0..1";
    delete stitched;
  }
  RIRE_Function* reversed = RIRE_Function::Load(old.Document(), old.Object(16));
  // An empty Bounds array is right for a single function, whereas object 15, which has no Bounds
  // at all, is refused.
  ASSERT_NE(reversed, nullptr);
  in[0] = 0.25f;
  ASSERT_TRUE(reversed->Call(in, 1, out, count));
  // Encode [1 0] turns 0.25 into 0.75, and the sub-function scales that by 10.
  EXPECT_FLOAT_EQ(out[0], 7.5f);
  delete reversed;

  // A sub-function whose evaluation fails makes the stitching function's call fail.
  RIRE_Function* failing = RIRE_Function::Load(old.Document(), old.Object(14));
  // Loading does not evaluate the sub-functions. The division by zero in object 22 shows only when
  // an input falls in the upper interval, so 0.25 succeeds and 0.75 does not.
  ASSERT_NE(failing, nullptr);
  in[0] = 0.25f;
  EXPECT_TRUE(failing->Call(in, 1, out, count));
  in[0] = 0.75f;
  EXPECT_FALSE(failing->Call(in, 1, out, count));
  delete failing;

  // Listing itself, no Bounds, an unknown type, no Domain.
  for (uint32_t object : {13u, 15u, 17u, 18u}) {
    SCOPED_TRACE(object);
    EXPECT_EQ(RIRE_Function::Load(old.Document(), old.Object(object)), nullptr);
  }
}

TEST_F(PdfFunctionTest, DeepAndWideStitchingEndsPromptly) {
  // Each level lists the next one eight times: 8^40 loads if nothing bounded them.
  std::map<int, std::string> objects;
  for (int level = 0; level < 40; ++level) {
    // Level 0 is object 10 and lists object 11; level 39 is object 49 and lists object 50, the
    // exponential function at the bottom.
    std::string next = std::to_string(11 + level) + " 0 R ";
    std::string functions;
    for (int i = 0; i < 8; ++i) functions += next;
    // Eight functions need seven bounds and eight Encode pairs, so each level is well formed and
    // is not refused for its own entries.
    objects[10 + level] =
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0.1 0.2 0.3 0.4 0.5 0.6 0.7] "
        "/Encode [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Functions [" +
        functions + "] >>";
  }
  objects[50] = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  TestPdf pdf(objects);
  // No time is measured: a loader without a limit would show up as a test that never ends.
  EXPECT_EQ(RIRE_Function::Load(pdf.Document(), pdf.Object(10)), nullptr);
  // A shallow tree loads.
  RIRE_Function* shallow = RIRE_Function::Load(pdf.Document(), pdf.Object(47));
  // From object 47 there are three stitching levels above the leaf, so 8^3 = 512 loads of object
  // 50. Any limit on depth or on the number of loads has to leave room for this.
  ASSERT_NE(shallow, nullptr);
  float x = 0.55f, y = 0;
  int32_t count = 0;
  // 0.55 is the middle of the sixth interval and becomes about 0.5, which lies on a bound of the
  // next level. The output hinges on which side is taken, so only success is checked.
  EXPECT_TRUE(shallow->Call(&x, 1, &y, count));
  delete shallow;
}

}  // namespace
