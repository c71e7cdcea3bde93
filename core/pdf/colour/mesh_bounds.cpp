// The area a mesh shading (types 4 to 7) covers: every vertex and control point of its data,
// read as the shading dictionary describes it.
#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/binary_buffer.h"

namespace {

// Sets the length of the per-component arrays; CheckMeshBits refuses larger counts before Load
// writes to them.
constexpr int32_t kMaxMeshComponents = 8;
// Keeps the bit count within 32 bits; data beyond it is not read.
constexpr uint64_t kMaxMeshBytes = 0x1FFFFFFF;

// Reads mesh data as one run of bits. Load must succeed before anything is read, because it sets
// the field widths and the end of the data; after that each read moves the shared position in
// m_Bits forward.
class MeshDataReader {
 public:
  bool Load(RIRE_Stream* stream, int32_t functionCount, RIRE_ColorSpace* colorSpace);
  bool CheckMeshBits(int32_t colorComponents) const;

  // The count is 64 bits wide, so the sum cannot wrap and let a read past the end through.
  bool HasBits(uint64_t count) const { return m_Bits.GetPosition() + count <= m_BitCount; }
  bool AtEnd() const { return m_Bits.GetPosition() >= m_BitCount; }
  // Only the two low bits of the flag count, so an 8-bit flag of 5 reads as 1.
  uint32_t ReadFlag() { return m_Bits.GetBits(static_cast<uint32_t>(m_BitsPerFlag)) & 3; }
  bool ReadCoords(float& x, float& y);
  // Colours only take room in the data here.
  bool SkipColor();
  void ByteAlign() { m_Bits.ByteAlign(); }
  int32_t GetFlagBits() const { return m_BitsPerFlag; }

 private:
  void Skip(uint64_t count);

  int32_t m_BitsPerCoordinate = 0;
  int32_t m_BitsPerComponent = 0;
  int32_t m_BitsPerFlag = 0;
  int32_t m_bHasFlagKey = 0;
  int32_t m_nComponents = 0;
  // The largest raw value of a coordinate, which ReadCoords maps onto the upper end of the Decode
  // range.
  uint32_t m_CoordMax = 0;
  uint32_t m_CompMax = 0;
  float m_xmin = 0, m_xmax = 0, m_ymin = 0, m_ymax = 0;
  float m_CompMin[kMaxMeshComponents] = {};
  float m_CompMaxValue[kMaxMeshComponents] = {};
  RIRE_StreamLoader m_Data;
  CQV_BitReader m_Bits;
  uint64_t m_BitCount = 0;
};

// The flag width is checked only when the dictionary has the key. The count passed in is that of
// the colour space, even when functions reduce the data to one value per vertex.
bool MeshDataReader::CheckMeshBits(int32_t colorComponents) const {
  switch (m_BitsPerCoordinate) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  switch (m_BitsPerComponent) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 16:
      break;
    default:
      return false;
  }
  if (m_bHasFlagKey && m_BitsPerFlag != 2 && m_BitsPerFlag != 4 && m_BitsPerFlag != 8) return false;
  return colorComponents <= kMaxMeshComponents;
}

bool MeshDataReader::Load(RIRE_Stream* stream, int32_t functionCount, RIRE_ColorSpace* colorSpace) {
  if (!m_Data.Load(stream)) return false;
  uint64_t size = m_Data.GetSize();
  if (size > kMaxMeshBytes) size = kMaxMeshBytes;
  m_Bits.Init(m_Data.GetData(), static_cast<uint32_t>(size));
  // The largest size accepted, 0x1FFFFFFF bytes, gives 0xFFFFFFF8 bits.
  m_BitCount = size * 8;
  RIRE_Dictionary* dict = stream->GetDict();
  m_BitsPerCoordinate = dict->GetInteger("BitsPerCoordinate");
  m_BitsPerComponent = dict->GetInteger("BitsPerComponent");
  m_bHasFlagKey = dict->HasKey("BitsPerFlag");
  m_BitsPerFlag = m_bHasFlagKey ? dict->GetInteger("BitsPerFlag") : 0;
  const int32_t colorComponents = colorSpace->CountComponents();
  if (!CheckMeshBits(colorComponents)) return false;
  // With functions present a vertex carries a single parameter in place of a full set of colour
  // components.
  m_nComponents = functionCount > 0 ? 1 : colorComponents;
  // Shifting a 32-bit value by 32 is undefined, hence the separate case. 12 bits give 4095.
  m_CoordMax = m_BitsPerCoordinate == 32 ? 0xFFFFFFFFu : (1u << m_BitsPerCoordinate) - 1;
  m_CompMax = (1u << m_BitsPerComponent) - 1;
  RIRE_Array* decode = dict->GetArray("Decode");
  // Two pairs for x and y, then one pair per component: three components need exactly 10 numbers.
  if (!decode || decode->GetCount() != 4 + 2 * m_nComponents) return false;
  m_xmin = decode->GetNumber(0);
  m_xmax = decode->GetNumber(1);
  m_ymin = decode->GetNumber(2);
  m_ymax = decode->GetNumber(3);
  for (int32_t i = 0; i < m_nComponents; ++i) {
    m_CompMin[i] = decode->GetNumber(4 + 2 * i);
    m_CompMaxValue[i] = decode->GetNumber(5 + 2 * i);
  }
  return true;
}

// Both coordinates are checked for at once, so a point is never half read. With 8 bits and a
// Decode range of 0 to 100, raw 51 gives 51 * 100 / 255 = 20.
bool MeshDataReader::ReadCoords(float& x, float& y) {
  if (!HasBits(2 * static_cast<uint64_t>(m_BitsPerCoordinate))) return false;
  const uint32_t rawX = m_Bits.GetBits(static_cast<uint32_t>(m_BitsPerCoordinate));
  const uint32_t rawY = m_Bits.GetBits(static_cast<uint32_t>(m_BitsPerCoordinate));
  // A float holds 24 significant bits, too few for a 32-bit raw value, so the product is formed in
  // double.
  if (m_BitsPerCoordinate == 32) {
    x = m_xmin + static_cast<float>(static_cast<double>(rawX) * (m_xmax - m_xmin) / m_CoordMax);
    y = m_ymin + static_cast<float>(static_cast<double>(rawY) * (m_ymax - m_ymin) / m_CoordMax);
  } else {
    x = m_xmin + static_cast<float>(rawX) * (m_xmax - m_xmin) / static_cast<float>(m_CoordMax);
    y = m_ymin + static_cast<float>(rawY) * (m_ymax - m_ymin) / static_cast<float>(m_CoordMax);
  }
  return true;
}

// Moves forward in steps of at most 32 bits, the most one uint32_t result can hold. A colour of
// three 16-bit components takes 48 bits, read as 32 and then 16.
void MeshDataReader::Skip(uint64_t count) {
  while (count > 0) {
    const uint32_t step = count > 32 ? 32 : static_cast<uint32_t>(count);
    m_Bits.GetBits(step);
    count -= step;
  }
}

bool MeshDataReader::SkipColor() {
  const uint64_t bits = static_cast<uint64_t>(m_nComponents) * static_cast<uint64_t>(m_BitsPerComponent);
  if (!HasBits(bits)) return false;
  Skip(bits);
  return true;
}

}  // namespace

// Walks the data vertex by vertex or patch by patch, gathers the box in decoded coordinates and
// transforms it once at the end. Of the functions only their number matters, because it decides
// how many colour values follow the points.
CQV_FloatRect GetMeshBBox(RIRE_Object* object, int32_t shadingType, const CQV_Matrix& matrix,
                          RIRE_Function* const* functions, int32_t functionCount,
                          RIRE_ColorSpace* colorSpace) {
  (void)functions;
  CQV_FloatRect rect;
  if (object) object = object->Resolve();
  if (!object || object->GetType() != kPDFObjStream || !colorSpace) return rect;
  if (shadingType < 4 || shadingType > 7) return rect;
  MeshDataReader reader;
  if (!reader.Load(static_cast<RIRE_Stream*>(object), functionCount, colorSpace)) return rect;

  bool started = false;
  auto add = [&](float x, float y) {
    // The first point replaces the rectangle, so its initial value has no share in the box.
    if (!started) {
      rect = CQV_FloatRect(x, x, y, y);
      started = true;
    } else {
      rect.Extend(x, y);
    }
  };
  // Reads count points and colours colours; false when the data ends inside them.
  auto readPoints = [&](int32_t points, int32_t colours) {
    for (int32_t i = 0; i < points; ++i) {
      float x = 0.0f, y = 0.0f;
      if (!reader.ReadCoords(x, y)) return false;
      add(x, y);
    }
    for (int32_t i = 0; i < colours; ++i)
      if (!reader.SkipColor()) return false;
    return true;
  };
  // CheckMeshBits refuses a coordinate width of 0, so each pass either consumes data or breaks
  // off, and the loop ends.
  while (!reader.AtEnd()) {
    uint32_t flag = 0;
    // Type 5 arranges its vertices in rows and stores no edge flag.
    if (shadingType != 5) {
      if (!reader.HasBits(static_cast<uint64_t>(reader.GetFlagBits()))) break;
      flag = reader.ReadFlag();
    }
    bool complete;
    switch (shadingType) {
      case 4:
      case 5:
        complete = readPoints(1, 1);
        // In types 4 and 5 each vertex is padded to a whole byte, so the next one starts on a byte
        // boundary.
        reader.ByteAlign();
        break;
      case 6:
        // A patch with a non-zero flag takes one edge from the patch before it, so 4 points and 2
        // colours are left out: 8 points instead of 12, 2 colours instead of 4. The shared points
        // are already in the box. Type 7 below differs by its 4 extra inner points.
        complete = flag ? readPoints(8, 2) : readPoints(12, 4);
        break;
      default:
        complete = flag ? readPoints(12, 2) : readPoints(16, 4);
        break;
    }
    // Data that ends inside a vertex or patch stops the walk, but the points read so far stay in
    // the box.
    if (!complete) break;
  }
  if (started) matrix.TransformRect(rect);
  return rect;
}
