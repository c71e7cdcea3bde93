// Which printed pages a redaction mark lies on: the page where the shape starts, from the
// worksheet's page breaks and page order, and the further pages it reaches across the first
// break below and the first break to the right of its start.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "platform/office/excel_interfaces.h"
#include "services/convert/post_process.h"

// Writes the shape's first page within its worksheet (1-based) and adds `markName` to `areas`
// under pageBase + every further page. False, with nothing written, when the application, the
// shape, the worksheet, its page setup or its page breaks are missing, or a break has no
// location. Excel's failures raise _com_error.
bool PlaceShapeOnPages(_Application* app, IDispatch* shape, _Worksheet* worksheet, uint32_t pageBase,
                       int32_t& firstPage, const CQV_ByteString& markName, MarkedAreaMap& areas);

// Built per worksheet by the page-and-tags step; holds everything by reference, so it must not
// outlive that step.
class ShapePageLocator {
 public:
  ShapePageLocator(_Application* app, _Worksheet* const& worksheet, Shapes* const& shapes,
                   const uint32_t& pageBase, MarkedAreaMap& areas)
      : m_app(app), m_worksheet(worksheet), m_shapes(shapes), m_pageBase(pageBase), m_areas(areas) {}
  // The page base plus the shape's first page; the page base alone when it cannot be placed;
  // -1 when the collection has no shape at that 1-based index.
  int32_t operator()(int32_t& index) const;

 private:
  _Application* m_app;
  _Worksheet* const& m_worksheet;
  Shapes* const& m_shapes;
  const uint32_t& m_pageBase;
  MarkedAreaMap& m_areas;
};
