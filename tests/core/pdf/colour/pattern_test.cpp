// Tiling and shading patterns as the page caches build them, and the bounds of mesh shadings
// (types 4 to 7) against a python3 computation on the same data (mesh_bounds_reference.py).
#include "core/pdf/colour/pattern.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/pdf_function.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "tests/core/pdf/colour/colour_test_support.h"

namespace {

// Acquires patterns from the page caches, loads their shadings and compares what they report with
// the dictionaries they came from. Mesh bounds are checked twice, against boxes computed by a
// script and against a single triangle whose box is plain to see. Acquired patterns are given back
// by object, not by pointer, and the second argument of AcquirePattern is 1 where the object is a
// bare shading and 0 where it is a pattern dictionary.
class PatternTest : public ColourEngineTest {};

std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // Two digits make one byte, so "00FF80" gives 0, 255, 128. Writing the bound as i + 1 < size
  // keeps an empty string from underflowing and drops an odd last digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST_F(PatternTest, MeshBoundsEqualThePythonComputation) {
  ASSERT_TRUE(RequireTool("/usr/bin/python3", "python3"));
  int status = 0;
  const Bytes output = RunCommand(std::string("/usr/bin/python3 ") + KTW_SOURCE_DIR +
                                      "/tests/core/pdf/colour/mesh_bounds_reference.py 23",
                                  &status);
  ASSERT_EQ(status, 0);
  std::istringstream lines(std::string(output.begin(), output.end()));
  std::string mesh, data, matrix, box;
  int cases = 0;
  // Each case is four lines in a fixed order. A group cut short at the end of the output ends the
  // loop, and the count after it then shows the loss.
  while (std::getline(lines, mesh) && std::getline(lines, data) && std::getline(lines, matrix) &&
         std::getline(lines, box)) {
    ASSERT_EQ(mesh.rfind("MESH ", 0), 0u);
    // "MESH " takes five characters, the type digit is at position 5 and the stream's dictionary
    // entries start at position 7.
    const std::string entries = mesh.substr(7);
    SCOPED_TRACE(entries + "\n" + data);
    TestPdf pdf({{10, StreamText(entries, HexBytes(data.substr(5)))}});
    RIRE_PageCaches* caches = pdf.Document()->GetPageCaches();
    auto* shading =
        static_cast<RIRE_ShadingPattern*>(caches->AcquirePattern(pdf.Object(10), 1, CQV_Matrix()));
    ASSERT_NE(shading, nullptr);
    // Load has to come first: it fills in the type, functions and colour space that are passed to
    // GetMeshBBox below.
    ASSERT_TRUE(shading->Load());
    EXPECT_EQ(shading->GetShadingType(), std::stoi(mesh.substr(5, 1)));
    ASSERT_NE(shading->GetColorSpace(), nullptr);
    std::istringstream m(matrix.substr(7));
    float a, b, c, d, e, f;
    m >> a >> b >> c >> d >> e >> f;
    const CQV_FloatRect rect =
        GetMeshBBox(shading->GetShadingObject(), shading->GetShadingType(), CQV_Matrix(a, b, c, d, e, f),
                    shading->GetFunctions(), shading->CountFunctions(), shading->GetColorSpace());
    // An empty box is reported as four zeros, not as a separate result.
    if (box == "BOX EMPTY") {
      EXPECT_EQ(rect.left, 0.0f);
      EXPECT_EQ(rect.right, 0.0f);
      EXPECT_EQ(rect.bottom, 0.0f);
      EXPECT_EQ(rect.top, 0.0f);
    } else {
      std::istringstream values(box.substr(4));
      double left, right, bottom, top;
      values >> left >> right >> bottom >> top;
      // The tolerance is absolute near zero and relative for large values: 0.001 for an expected 0
      // and 0.101 for an expected 100. It leaves room for float results compared with doubles.
      for (auto [ours, theirs] : {std::pair{rect.left, left}, std::pair{rect.right, right},
                                  std::pair{rect.bottom, bottom}, std::pair{rect.top, top}})
        EXPECT_NEAR(ours, theirs, 1e-3 * (1 + std::fabs(theirs)));
    }
    // The pattern goes back while the document and its caches still exist, as pdf is destroyed at
    // the end of each pass.
    caches->ReleasePattern(pdf.Object(10));
    ++cases;
  }
  // Without the exact count, a script that printed nothing or stopped early would pass.
  EXPECT_EQ(cases, 48);
}

TEST_F(PatternTest, MeshDataThatCannotBeReadGivesAnEmptyBox) {
  // Three vertices (0, 0), (100, 0), (0, 50) of one triangle: flag, x, y and gray, a byte each.
  const std::vector<uint8_t> triangle = {0, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9};
  // Decode maps a byte of 0 to 255 onto x from 0 to 100 and y from 0 to 50, so 255 becomes 100 in
  // x. The last pair is for the single gray component.
  const std::string good =
      "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 100 0 50 0 1]";
  // Objects 11 to 13 each differ from the good stream in one entry, so the empty box can be put
  // down to that entry. Object 12 has four Decode numbers where x, y and one component need six.
  TestPdf pdf(
      {{10, StreamText(good, triangle)},
       {11, StreamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 10 /BitsPerComponent 8 "
                       "/BitsPerFlag 8 /Decode [0 100 0 50 0 1]",
                       triangle)},
       {12, StreamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                       "/BitsPerFlag 8 /Decode [0 100 0 50]",
                       triangle)},
       {13, StreamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                       "/BitsPerFlag 3 /Decode [0 100 0 50 0 1]",
                       triangle)},
       {14, "<< /ShadingType 4 >>"}});
  RIRE_ColorSpace* gray = GetStockColorSpace(kColorSpaceDeviceGray);
  const CQV_Matrix identity;
  // With no functions, each vertex carries the components of the colour space itself, here one
  // gray byte.
  const CQV_FloatRect rect = GetMeshBBox(pdf.Object(10), 4, identity, nullptr, 0, gray);
  EXPECT_EQ(rect.left, 0.0f);
  EXPECT_EQ(rect.right, 100.0f);
  EXPECT_EQ(rect.bottom, 0.0f);
  EXPECT_EQ(rect.top, 50.0f);
  struct Case {
    const char* why;
    RIRE_Object* object;
    int32_t type;
    RIRE_ColorSpace* space;
  };
  // The last four cases vary the arguments instead of the stream. Object 10 still says type 4 in
  // its dictionary, so the results for 2 and 8 show that the type passed in is the one that
  // counts.
  const Case cases[] = {{"10 bits per coordinate", pdf.Object(11), 4, gray},
                        {"a Decode array of the wrong length", pdf.Object(12), 4, gray},
                        {"3 bits per flag", pdf.Object(13), 4, gray},
                        {"no stream", pdf.Object(14), 4, gray},
                        {"no object", nullptr, 4, gray},
                        {"no colour space", pdf.Object(10), 4, nullptr},
                        {"not a mesh", pdf.Object(10), 2, gray},
                        {"no such type", pdf.Object(10), 8, gray}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const CQV_FloatRect empty = GetMeshBBox(c.object, c.type, identity, nullptr, 0, c.space);
    EXPECT_EQ(empty.left, 0.0f);
    EXPECT_EQ(empty.right, 0.0f);
    EXPECT_EQ(empty.bottom, 0.0f);
    EXPECT_EQ(empty.top, 0.0f);
  }
}

TEST_F(PatternTest, PatternsReadTheirDictionariesAndShadings) {
  TestPdf pdf(
      {{10, "<< /PatternType 1 /PaintType 2 /TilingType 3 /Matrix [1 0 0 1 10 0] >>"},
       {11, "<< /PatternType 1 /PaintType 1 >>"},
       {12, "<< /PatternType 2 /Matrix [0 1 -1 0 0 0] /Shading 20 0 R >>"},
       {13, "<< /PatternType 7 >>"},
       {20,
        "<< /ShadingType 2 /ColorSpace [/CalRGB << >>] /Function [30 0 R 30 0 R 30 0 R 30 0 R 30 0 R] >>"},
       {21, "<< /ShadingType 3 /Function 30 0 R >>"},
       {22, "<< /ShadingType 3 /ColorSpace /NoSuchSpace /Function 30 0 R >>"},
       {23, "<< /ColorSpace /DeviceRGB >>"},
       {30, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"}});
  RIRE_PageCaches* caches = pdf.Document()->GetPageCaches();
  const CQV_Matrix parent(2, 0, 0, 2, 0, 0);

  auto* uncoloured = static_cast<RIRE_TilingPattern*>(caches->AcquirePattern(pdf.Object(10), 0, parent));
  ASSERT_NE(uncoloured, nullptr);
  EXPECT_EQ(uncoloured->GetKind(), kPatternTiling);
  EXPECT_EQ(uncoloured->IsColored(), 0);
  EXPECT_EQ(uncoloured->GetTilingType(), 3);
  const CQV_Matrix& m = uncoloured->GetPatternMatrix();
  // The pattern's own matrix is applied first and the parent second: the translation of 10 is
  // doubled to 20 by the parent's scale.
  EXPECT_EQ(std::vector<float>({m.a, m.b, m.c, m.d, m.e, m.f}), std::vector<float>({2, 0, 0, 2, 20, 0}));
  EXPECT_EQ(caches->AcquirePattern(pdf.Object(10), 0, parent), uncoloured);
  // The cache's own reference and one for each of the two acquires; the second acquire returned
  // the same pattern instead of building another.
  EXPECT_EQ(caches->LookupPatternEntry(pdf.Object(10))->m_Count, 3u);
  auto* coloured = static_cast<RIRE_TilingPattern*>(caches->AcquirePattern(pdf.Object(11), 0, CQV_Matrix()));
  ASSERT_NE(coloured, nullptr);
  EXPECT_EQ(coloured->IsColored(), 1);
  // Nothing was acquired here, so object 13 is missing from the releases at the end.
  EXPECT_EQ(caches->AcquirePattern(pdf.Object(13), 0, CQV_Matrix()), nullptr) << "PatternType 7";

  // A shading pattern keeps at most four functions and counts its colour space in the caches.
  auto* shading = static_cast<RIRE_ShadingPattern*>(caches->AcquirePattern(pdf.Object(12), 0, CQV_Matrix()));
  ASSERT_NE(shading, nullptr);
  EXPECT_EQ(shading->GetShadingObject(), pdf.Object(20));
  ASSERT_TRUE(shading->Load());
  EXPECT_EQ(shading->GetShadingType(), 2);
  // The Function array lists five, and the fifth is dropped without making Load fail.
  EXPECT_EQ(shading->CountFunctions(), 4);
  ASSERT_NE(shading->GetColorSpace(), nullptr);
  RIRE_Object* spaceArray = pdf.Object(20)->GetDict()->GetItem("ColorSpace");
  EXPECT_EQ(caches->LookupColorSpaceEntry(spaceArray)->m_Count, 2u);
  EXPECT_TRUE(shading->Load()) << "loaded once";
  // A second Load that acquired the space again would make this 3.
  EXPECT_EQ(caches->LookupColorSpaceEntry(spaceArray)->m_Count, 2u);
  // ClearShading returns the colour space and resets the type, but the pattern itself stays
  // acquired and is released further down.
  shading->ClearShading();
  EXPECT_EQ(caches->LookupColorSpaceEntry(spaceArray)->m_Count, 1u);
  EXPECT_EQ(shading->GetShadingType(), 0);

  struct Case {
    uint32_t object;
    bool loads;
    bool hasSpace;
  };
  // A missing ColorSpace makes Load fail, while one that is present but unknown lets it succeed
  // with a null space. A caller therefore has to check GetColorSpace even after a successful Load.
  for (const Case& c : {Case{21, false, false}, Case{22, true, false}, Case{23, true, true}}) {
    SCOPED_TRACE(c.object);
    auto* bare =
        static_cast<RIRE_ShadingPattern*>(caches->AcquirePattern(pdf.Object(c.object), 1, CQV_Matrix()));
    ASSERT_NE(bare, nullptr);
    // A bare shading has no pattern dictionary, so the shading object itself serves as the cache
    // key.
    EXPECT_EQ(bare->GetPatternObject(), nullptr);
    EXPECT_EQ(bare->GetCacheKey(), pdf.Object(c.object));
    EXPECT_EQ(bare->Load(), c.loads);
    EXPECT_EQ(bare->GetColorSpace() != nullptr, c.hasSpace);
    if (c.object == 23) {
      EXPECT_EQ(bare->GetShadingType(), 0) << "no ShadingType: loaded again next time";
    }
    caches->ReleasePattern(pdf.Object(c.object));
  }
  // One release for each successful acquire above, which is why 10 appears twice.
  for (uint32_t object : {10u, 10u, 11u, 12u}) caches->ReleasePattern(pdf.Object(object));
  caches->Clear(0);
  // The entry for the key outlives the pattern: the lookup still returns an entry, and its
  // m_pObject is null.
  EXPECT_EQ(caches->LookupPatternEntry(pdf.Object(10))->m_pObject, nullptr);
}

}  // namespace
