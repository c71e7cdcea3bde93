/*
 * Builds evaluators from PDF function objects: sampled tables, exponential curves, stitched pieces
 * and PostScript calculators. RIRE_Function::Load picks the class by FunctionType, and
 * InitFunction reads Domain and Range before the class's InitFromObject, which relies on them and
 * may change the number of outputs. Values are computed through Call, which clips the inputs, runs
 * the class's Evaluate and clips the results. A stitching function loads and calls its pieces
 * through the same two entry points, so the pieces apply their own clipping as well.
 */
#include "core/pdf/colour/pdf_function.h"

#include <cmath>

#include "core/pdf/colour/colour_support.h"
#include "core/pdf/colour/ps_function.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"

namespace {

// Inputs whose interpolation is weighed corner by corner; beyond this many the neighbours of
// each input are added one by one, so an evaluation never reads more than 2^16 samples.
constexpr int32_t kMaxMultilinearInputs = 16;

// A null array gives zeros; a null result means the memory could not be had. The caller owns the
// block and frees it with CoreMemFree.
float* CopyNumbers(RIRE_Array* array, int32_t count) {
  auto* numbers = static_cast<float*>(
      CoreMemAllocArray(static_cast<uint64_t>(count), sizeof(float), kCoreMemQuietFailure));
  if (numbers)
    for (int32_t i = 0; i < count; ++i) numbers[i] = array ? array->GetNumber(i) : 0.0f;
  return numbers;
}

// NaN fails both comparisons and comes back unchanged.
float Clip(float value, float minimum, float maximum) {
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return value;
}

}  // namespace

// Equal ends give ymin instead of a division by zero. Nothing is clamped, so an x outside its
// range extrapolates. Mapping 0.25 from 0..1 onto 0..3 gives 0.75.
float Interpolate(float x, float xmin, float xmax, float ymin, float ymax) {
  if (xmax == xmin) return ymin;
  return (x - xmin) * (ymax - ymin) / (xmax - xmin) + ymin;
}

// ---- base -----------------------------------------------------------------------------------

RIRE_Function::RIRE_Function() : m_nInputs(0), m_nOutputs(0), m_pDomains(nullptr), m_pRanges(nullptr) {
  m_Lock.Init();
}

RIRE_Function::~RIRE_Function() {
  CoreMemFree(m_pDomains);
  CoreMemFree(m_pRanges);
  m_Lock.Destroy();
}

// The caller owns the result. Null stands for an object of the wrong type, an unknown
// FunctionType, nesting that is too deep or a failed initialisation.
RIRE_Function* RIRE_Function::Load(RIRE_Document* document, RIRE_Object* object) {
  if (object) object = object->Resolve();
  if (!object || (object->GetType() != kPDFObjDictionary && object->GetType() != kPDFObjStream))
    return nullptr;
  // Stays in scope while InitFunction runs, because a stitching function calls Load again for each
  // piece. Functions that name one another in a circle would otherwise recurse without end.
  RIRE_FunctionNesting nesting;
  if (!nesting.Entered()) return nullptr;
  RIRE_Function* function = nullptr;
  switch (object->GetDict()->GetInteger("FunctionType")) {
    case 0:
      function = new RIRE_SampledFunc;
      break;
    case 2:
      function = new RIRE_ExpIntFunc;
      break;
    case 3:
      function = new RIRE_StitchFunc(document);
      break;
    case 4:
      function = new RIRE_CachedPSFunc;
      break;
    default:
      return nullptr;
  }
  // Initialisation can stop halfway, so the destructors have to cope with members that were never
  // filled.
  if (function && !function->InitFunction(object)) {
    delete function;
    function = nullptr;
  }
  return function;
}

bool RIRE_Function::InitFunction(RIRE_Object* object) {
  RIRE_Dictionary* dict = object->GetDict();
  RIRE_Array* domain = dict->GetArray("Domain");
  if (!domain) return false;
  // Two numbers make one input, and an odd number at the end is ignored: five numbers give two
  // inputs.
  m_nInputs = domain->GetCount() / 2;
  if (m_nInputs == 0) return false;
  m_pDomains = CopyNumbers(domain, 2 * m_nInputs);
  if (!m_pDomains) return false;
  int32_t rangePairs = 0;
  if (RIRE_Array* range = dict->GetArray("Range")) {
    rangePairs = range->GetCount() / 2;
    // A provisional count. Exponential and stitching functions replace it in InitFromObject, and 0
    // means there was no Range.
    m_nOutputs = rangePairs;
    m_pRanges = CopyNumbers(range, 2 * rangePairs);
    if (!m_pRanges) return false;
  }
  // Must follow the reading of Domain and Range: a sampled function sizes its table by m_nOutputs
  // and falls back on m_pRanges for Decode.
  if (!InitFromObject(object)) return false;
  // Call reads one pair per output, so the array has to grow with the outputs. An exponential
  // function with one Range pair and two inputs ends up with two outputs, and its array grows from
  // 2 to 4 numbers.
  if (m_pRanges && m_nOutputs > rangePairs) {
    // Outputs beyond the Range's pairs are held to 0.
    float* grown = static_cast<float*>(CoreMemReallocArray(m_pRanges, static_cast<uint64_t>(m_nOutputs),
                                                           2 * sizeof(float), kCoreMemQuietFailure));
    if (!grown) return false;
    for (int32_t i = 2 * rangePairs; i < 2 * m_nOutputs; ++i) grown[i] = 0.0f;
    m_pRanges = grown;
  }
  return true;
}

// Clips the inputs in place, so the caller's array changes. The results array needs room for every
// output. A wrong input count fails before anything is written.
bool RIRE_Function::Call(float* inputs, int32_t count, float* results, int32_t& outCount) {
  if (count != m_nInputs) return false;
  outCount = m_nOutputs;
  for (int32_t i = 0; i < m_nInputs; ++i)
    inputs[i] = Clip(inputs[i], m_pDomains[2 * i], m_pDomains[2 * i + 1]);
  const bool evaluated = Evaluate(inputs, results);
  if (m_pRanges)
    for (int32_t j = 0; j < m_nOutputs; ++j)
      results[j] = Clip(results[j], m_pRanges[2 * j], m_pRanges[2 * j + 1]);
  return evaluated;
}

// ---- sampled --------------------------------------------------------------------------------

RIRE_SampledFunc::RIRE_SampledFunc()
    : m_pInputs(nullptr), m_pOutputs(nullptr), m_BitsPerSample(0), m_SampleMax(0), m_SampleBits(0) {}

RIRE_SampledFunc::~RIRE_SampledFunc() {
  CoreMemFree(m_pInputs);
  CoreMemFree(m_pOutputs);
}

bool RIRE_SampledFunc::InitFromObject(RIRE_Object* object) {
  if (object->GetType() != kPDFObjStream) return false;
  RIRE_Dictionary* dict = object->GetDict();
  RIRE_Array* size = dict->GetArray("Size");
  RIRE_Array* encode = dict->GetArray("Encode");
  RIRE_Array* decode = dict->GetArray("Decode");
  const int32_t bits = dict->GetInteger("BitsPerSample");
  // Samples are read at most 32 bits at a time.
  if (bits < 1 || bits > 32) return false;
  m_BitsPerSample = static_cast<uint32_t>(bits);
  // The largest raw sample: 8 bits shift by 24 and leave 255, while 32 bits shift by 0 and keep
  // all the bits.
  m_SampleMax = 0xFFFFFFFFu >> ((32 - m_BitsPerSample) % 32);

  if (!m_Samples.Load(object)) return false;

  const int32_t m = m_nInputs;
  m_pInputs = static_cast<InputInfo*>(
      CoreMemAllocArray(static_cast<uint64_t>(m), sizeof(InputInfo), kCoreMemQuietFailure));
  if (!m_pInputs) return false;
  uint32_t product = 1;
  for (int32_t i = 0; i < m; ++i) {
    // Size may be a plain number instead of an array, but that serves the first input only.
    // Further inputs then get 0, which the check of the total refuses.
    const uint32_t count =
        static_cast<uint32_t>(size ? size->GetInteger(i) : (i == 0 ? dict->GetInteger("Size") : 0));
    // Tested before multiplying, so the product cannot wrap. A product that is already 0 is let
    // through to avoid dividing by it.
    if (product && count > 0xFFFFFFFFu / product) return false;
    product *= count;
    InputInfo& input = m_pInputs[i];
    input.size = count;
    if (encode) {
      input.encodeMin = encode->GetNumber(2 * i);
      input.encodeMax = encode->GetNumber(2 * i + 1);
    } else {
      input.encodeMin = 0.0f;
      // By default an input runs over its sample positions, 0 to size - 1. With a single sample it
      // runs from 0 to 1, because Evaluate multiplies the value by that position.
      input.encodeMax = count == 1 ? 1.0f : static_cast<float>(count) - 1.0f;
    }
  }
  // Counts the bits of the whole table: sizes 4 and 4 with 8 bits and 3 outputs need 16 * 8 * 3 =
  // 384 bits, or 48 bytes. Limiting the first product to 32 bits keeps the second within 64.
  const uint64_t perSample = static_cast<uint64_t>(product) * m_BitsPerSample;
  if (perSample > 0xFFFFFFFFu) return false;
  const uint64_t total = perSample * static_cast<uint64_t>(m_nOutputs > 0 ? m_nOutputs : 0);
  // Without a Range there are no outputs and the total is 0, so such a function is refused here.
  // The default Decode below can therefore read m_pRanges without a check.
  if (total > 0xFFFFFFFFu || total == 0) return false;
  if (m_Samples.GetSize() * 8 < total) return false;
  m_SampleBits = total;

  const int32_t n = m_nOutputs;
  m_pOutputs = static_cast<OutputInfo*>(
      CoreMemAllocArray(static_cast<uint64_t>(n), sizeof(OutputInfo), kCoreMemQuietFailure));
  if (!m_pOutputs) return false;
  for (int32_t j = 0; j < n; ++j) {
    if (decode) {
      m_pOutputs[j].decodeMin = decode->GetNumber(2 * j);
      m_pOutputs[j].decodeMax = decode->GetNumber(2 * j + 1);
    } else {
      m_pOutputs[j].decodeMin = m_pRanges[2 * j];
      m_pOutputs[j].decodeMax = m_pRanges[2 * j + 1];
    }
  }
  return true;
}

// The outputs of one sample lie side by side, with no padding between samples. Sample 2, output 1
// of 3 at 8 bits starts at bit (2 * 3 + 1) * 8 = 56.
float RIRE_SampledFunc::ReadSample(uint64_t sampleIndex, int32_t output) const {
  const uint64_t bit =
      (sampleIndex * static_cast<uint64_t>(m_nOutputs) + static_cast<uint64_t>(output)) * m_BitsPerSample;
  return static_cast<float>(ReadBitsBE(m_Samples.GetData(), bit, m_BitsPerSample));
}

// Finds the sample at or below each input, then blends it with its neighbours for one output after
// another.
bool RIRE_SampledFunc::Evaluate(float* inputs, float* results) {
  if (!m_Samples.GetData() || m_Samples.GetSize() == 0) return false;
  const int32_t m = m_nInputs;
  RIRE_FloatBuffer encoded(m);
  RIRE_FloatBuffer fractions(m);  // 0 for an input without a sample beyond its own
  if (!encoded.Valid() || !fractions.Valid()) return false;
  // The inputs that have a sample beyond their own, with their step through the samples.
  int32_t moving[kMaxMultilinearInputs];
  uint64_t movingStride[kMaxMultilinearInputs];
  int32_t movingCount = 0;
  bool additive = false;
  uint64_t position = 0;
  uint64_t stride = 1;
  for (int32_t i = 0; i < m; ++i) {
    const InputInfo& input = m_pInputs[i];
    float e =
        Interpolate(inputs[i], m_pDomains[2 * i], m_pDomains[2 * i + 1], input.encodeMin, input.encodeMax);
    // Within the samples (ISO 32000-1, 7.10.2): an Encode reaching past them reads the edge.
    if (input.size > 1) {
      const float last = static_cast<float>(input.size - 1);
      if (!(e > 0.0f)) e = 0.0f;
      if (e > last) e = last;
    }
    int64_t index = TruncateToInt32(e);
    if (index > static_cast<int64_t>(input.size) - 1) index = static_cast<int64_t>(input.size) - 1;
    if (index < 0) index = 0;
    encoded[i] = e;
    position += static_cast<uint64_t>(index) * stride;
    // An input on its last sample has no neighbour and counts as fixed, which keeps reads inside
    // the table. With 4 samples, 1.25 gives index 1 and fraction 0.25, while 3 gives index 3 and
    // no fraction.
    if (index < static_cast<int64_t>(input.size) - 1) {
      fractions[i] = e - static_cast<float>(index);
      if (movingCount < kMaxMultilinearInputs) {
        moving[movingCount] = i;
        movingStride[movingCount] = stride;
        ++movingCount;
      } else {
        additive = true;
      }
    }
    // The first input varies fastest: sizes 4 and 3 give strides 1 and 4.
    stride *= input.size;
  }

  const uint32_t corners = additive ? 1u : 1u << movingCount;
  RIRE_FloatBuffer corner(corners);
  if (!corner.Valid()) return false;
  for (int32_t j = 0; j < m_nOutputs; ++j) {
    float v;
    if (!additive) {
      // Multilinear: the samples at the corners of the cell, folded one input at a time.
      for (uint32_t c = 0; c < corners; ++c) {
        uint64_t at = position;
        // Bit k of c chooses between the input's own sample and its neighbour. With strides 1 and
        // 4, corner 3 lies at position + 5.
        for (int32_t k = 0; k < movingCount; ++k)
          if (c & (1u << k)) at += movingStride[k];
        corner[c] = ReadSample(at, j);
      }
      // Goes from the highest bit down, since the two halves of the array differ in exactly that
      // bit. Corners 10, 20, 30, 40 with fractions 0.5 and 0.25 first become 15 and 25, then 20.
      for (int32_t k = movingCount - 1; k >= 0; --k) {
        const float f = fractions[moving[k]];
        const uint32_t half = 1u << k;
        for (uint32_t c = 0; c < half; ++c) corner[c] = corner[c] + (corner[c + half] - corner[c]) * f;
      }
      v = corner[0];
    } else {
      // Too many inputs to weigh every corner: each input's neighbour adds its own step.
      const float s = ReadSample(position, j);
      v = s;
      uint64_t inputStride = 1;
      for (int32_t i = 0; i < m; ++i) {
        // The test also prevents a read past the edge, because an input on its last sample keeps
        // the fraction 0.
        if (fractions[i] != 0.0f) v += (ReadSample(position + inputStride, j) - s) * fractions[i];
        inputStride *= m_pInputs[i].size;
      }
    }
    // An input of one sample scales the value by its encoded position.
    for (int32_t i = 0; i < m; ++i)
      if (m_pInputs[i].size == 1) v *= encoded[i];
    // Maps 0..m_SampleMax onto the Decode range: an 8-bit 51 with Decode 0 to 1 gives 0.2.
    results[j] = Interpolate(v, 0.0f, static_cast<float>(m_SampleMax), m_pOutputs[j].decodeMin,
                             m_pOutputs[j].decodeMax);
  }
  return true;
}

// ---- exponential ----------------------------------------------------------------------------

RIRE_ExpIntFunc::RIRE_ExpIntFunc()
    : m_Exponent(0.0f), m_pBeginValues(nullptr), m_pEndValues(nullptr), m_nOrigOutputs(0) {}

RIRE_ExpIntFunc::~RIRE_ExpIntFunc() {
  CoreMemFree(m_pBeginValues);
  CoreMemFree(m_pEndValues);
}

bool RIRE_ExpIntFunc::InitFromObject(RIRE_Object* object) {
  RIRE_Dictionary* dict = object->GetDict();
  if (!dict) return false;
  RIRE_Array* c0 = dict->GetArray("C0");
  RIRE_Array* c1 = dict->GetArray("C1");
  // Range decides the number of values per input; without it the length of C0 does, and without C0
  // there is one.
  if (m_nOutputs == 0) m_nOutputs = c0 ? c0->GetCount() : 1;
  const int32_t c = m_nOutputs;
  // A count of 0 still asks for one float, so an empty request is not taken for a failure.
  m_pBeginValues = static_cast<float*>(
      CoreMemAllocArray(static_cast<uint64_t>(c ? c : 1), sizeof(float), kCoreMemQuietFailure));
  m_pEndValues = static_cast<float*>(
      CoreMemAllocArray(static_cast<uint64_t>(c ? c : 1), sizeof(float), kCoreMemQuietFailure));
  if (!m_pBeginValues || !m_pEndValues) return false;
  for (int32_t j = 0; j < c; ++j) {
    // Entries missing from C0 count as 0 and those missing from C1 as 1.
    m_pBeginValues[j] = c0 && j < c0->GetCount() ? c0->GetNumber(j) : 0.0f;
    m_pEndValues[j] = c1 && j < c1->GetCount() ? c1->GetNumber(j) : 1.0f;
  }
  m_Exponent = dict->GetNumber("N");
  m_nOrigOutputs = c;
  // Each input yields its own set of c values, so 2 inputs with 3 values make 6 outputs. The
  // product is checked in 64 bits before it is stored in 32.
  if (static_cast<int64_t>(m_nInputs) * c > INT32_MAX) return false;
  m_nOutputs = m_nInputs * c;
  return true;
}

bool RIRE_ExpIntFunc::Evaluate(float* inputs, float* results) {
  const int32_t c = m_nOrigOutputs;
  for (int32_t i = 0; i < m_nInputs; ++i) {
    const float power = std::pow(inputs[i], m_Exponent);
    for (int32_t j = 0; j < c; ++j)
      results[i * c + j] = m_pBeginValues[j] + power * (m_pEndValues[j] - m_pBeginValues[j]);
  }
  return true;
}

// ---- stitching ------------------------------------------------------------------------------

RIRE_StitchFunc::RIRE_StitchFunc(RIRE_Document* document)
    : m_nSubs(0),
      m_pSubFunctions(nullptr),
      m_pBounds(nullptr),
      m_pEncode(nullptr),
      m_pDocument(document),
      m_bFirstBound(0) {}

RIRE_StitchFunc::~RIRE_StitchFunc() {
  for (int32_t i = 0; i < m_nSubs; ++i) delete m_pSubFunctions[i];
  CoreMemFree(m_pSubFunctions);
  CoreMemFree(m_pBounds);
  CoreMemFree(m_pEncode);
}

bool RIRE_StitchFunc::InitFromObject(RIRE_Object* object) {
  RIRE_Dictionary* dict = object->GetDict();
  if (!dict) return false;
  RIRE_Array* functions = dict->GetArray("Functions");
  if (!functions || functions->GetCount() < 1) return false;
  const int32_t k = functions->GetCount();
  m_pSubFunctions = static_cast<RIRE_Function**>(
      CoreMemAllocArray(static_cast<uint64_t>(k), sizeof(RIRE_Function*), kCoreMemQuietFailure));
  if (!m_pSubFunctions) return false;
  m_nOutputs = 0;
  for (int32_t i = 0; i < k; ++i) {
    RIRE_Object* element = functions->GetResolvedItem(i);
    // Catches a function that lists itself directly; longer circles are left to the nesting guard
    // in Load.
    if (element == object || element == dict) return false;
    RIRE_Function* sub = RIRE_Function::Load(m_pDocument, element);
    if (!sub) return false;
    // m_nSubs grows only after a piece has loaded, so after a failure the destructor deletes just
    // the slots that were filled.
    m_pSubFunctions[m_nSubs++] = sub;
    // The output count becomes that of the widest piece, replacing the one taken from Range.
    if (sub->CountOutputs() > m_nOutputs) m_nOutputs = sub->CountOutputs();
  }
  RIRE_Array* bounds = dict->GetArray("Bounds");
  if (!bounds) return false;
  m_pBounds = static_cast<float*>(
      CoreMemAllocArray(static_cast<uint64_t>(k) + 1, sizeof(float), kCoreMemQuietFailure));
  if (!m_pBounds) return false;
  // The ends of the domain are put around the inner bounds, so piece i covers m_pBounds[i] to
  // m_pBounds[i + 1]. Domain 0 to 1 with Bounds 0.4 gives 0, 0.4, 1 for two pieces.
  m_pBounds[0] = m_pDomains[0];
  for (int32_t i = 1; i < k; ++i) m_pBounds[i] = bounds->GetNumber(i - 1);
  m_pBounds[k] = m_pDomains[1];
  m_bFirstBound = m_pDocument && m_pDocument->GetFileVersion() >= 20 ? 1 : 0;
  RIRE_Array* encode = dict->GetArray("Encode");
  if (!encode) return false;
  m_pEncode = CopyNumbers(encode, 2 * k);
  return m_pEncode != nullptr;
}

bool RIRE_StitchFunc::Evaluate(float* inputs, float* results) {
  const float x = inputs[0];
  const int32_t k = m_nSubs;
  // The last piece is the default, so an x at or beyond the last inner bound, including the end of
  // the domain, lands there.
  int32_t i = k - 1;
  if (m_bFirstBound && x <= m_pBounds[1]) {
    // From PDF 2.0 the first bound itself belongs to the first function.
    i = 0;
  } else {
    // A piece excludes its upper bound, so with bounds 0, 0.4, 1 an x of 0.4 goes to the second
    // piece, unless m_bFirstBound has already given it to the first. In that case the search can
    // start at 1.
    for (int32_t candidate = m_bFirstBound ? 1 : 0; candidate <= k - 2; ++candidate) {
      if (x < m_pBounds[candidate + 1]) {
        i = candidate;
        break;
      }
    }
  }
  RIRE_Function* sub = m_pSubFunctions[i];
  if (!sub) return false;
  RIRE_FloatBuffer subInputs(m_nInputs);
  if (!subInputs.Valid()) return false;
  for (int32_t input = 1; input < m_nInputs; ++input) subInputs[input] = inputs[input];
  // Maps x from the piece's interval to its Encode pair: 0.7 in 0.4..1 with Encode 0 to 1 gives
  // 0.5. An interval of no width gives the lower Encode value.
  subInputs[0] = Interpolate(x, m_pBounds[i], m_pBounds[i + 1], m_pEncode[2 * i], m_pEncode[2 * i + 1]);
  int32_t outCount = 0;
  // Call clips its inputs in place, which is why the piece gets a copy. It fails when the piece
  // takes a different number of inputs from this function.
  return sub->Call(subInputs.Get(), m_nInputs, results, outCount);
}
