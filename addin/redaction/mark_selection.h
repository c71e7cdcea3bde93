// Marking the selection of the active worksheet for redaction: a grey rectangle over every
// selected cell area, or over every selected drawing object that is not a mark already.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/office/excel_interfaces.h"

constexpr float kMaxMarkExtent = 169000.0f;
constexpr LONG kRedactionGrey = 0x999999;

// What marking needs of the command base.
struct CMarkSelectionHost {
  int hostVersion = 16;                                            // g_nVbaVersion
  std::function<int32_t(_Workbook*, IDispatch*)> sheetId;          // -1 when the sheet has none
  std::function<bool(int32_t shapeId, int32_t sheetId)> isMarked;  // the active workbook's marks
  int32_t* markingFlag = nullptr;                                  // cleared at the start, -1 per mark
};

// 0 when the selection was handled (also when nothing was marked); 2 without an active
// workbook, window, worksheet or shapes, when a mark over an object failed, or on a COM error.
int MarkSelectionForRedaction(_Application* app, const CMarkSelectionHost& host);
// Draws and formats one mark; false when Excel made no shape.
bool AddRedactionRect(IDispatch* shapes, float left, float top, float width, float height, float rotation,
                      const CMarkSelectionHost& host);
// The mark's look: no line, a solid grey fill (half transparent after Excel 2007), no shadow,
// reflection, glow, soft edge or 3-D.
void FormatRedactionMark(IDispatch* shape, int hostVersion);

// The shapes behind a window selection, kept until its next use.
class SelectionShapeFinder {
 public:
  static SelectionShapeFinder& Instance();
  const std::vector<IDispatchPtr>& CollectSelectedShapes(IDispatch* selection, IDispatch* shapes);
  // The shape behind a selected drawing object (found by the object's name) or behind the
  // active embedded chart; null for none.
  IDispatchPtr FindShapeOfDrawingObject(IDispatch* selection);
  IDispatchPtr FindShapeByName(const _bstr_t& name);

  // The application the chart case asks, taken from the active window on every use.
  _ApplicationPtr m_app;

 private:
  IDispatchPtr m_shapes;
  std::vector<IDispatchPtr> m_found;
};
