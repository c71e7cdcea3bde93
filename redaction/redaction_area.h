// One area to redact and the steps that redact it on a page: finding the area of a mark,
// cutting the page content under it, removing the annotations over it and drawing its cover.
#pragma once

#include <cstdint>

#include "core/graphics/path_data.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"
#include "core/runtime/pointer_list.h"

class CRedaction;
class RIRE_ContentOwner;
class RIRE_ImageObject;
class RIRE_Page;
class RIRE_PageObject;
class RIRE_PathObject;

// A mark turned into the rectangle to clear. The area frame is page space rotated about the
// mark's centre so that its first edge lies horizontal; the rectangle and the outline are in
// that frame, and frame maps page space into it.
struct CRedactionArea : public CQV_Object {
  CQV_FloatRect m_Rect;
  CQV_Matrix m_Frame;
  float m_Angle = 0;
  CQV_PathData m_Outline;
};

// Whether the object is a path filled in color (0x00BBGGRR).
bool IsRedactionMark(const RIRE_PageObject* object, uint32_t color);
// The area a mark covers; false when memory runs out or the mark encloses nothing.
bool AreaFromMark(const RIRE_PathObject* mark, CRedactionArea& area);

// Removes from the page's objects (and the forms they draw) everything in the area; the page's
// content is not regenerated here. False when something in the area could not be removed (the
// report of the redaction tells what).
bool RedactPageArea(CRedaction* redaction, RIRE_Page* page, const CRedactionArea& area);
// Repaints the pixels of the image under the area (toFrame maps the holder's space into the
// area frame) and hides them in its mask; shared: the object gets an image of its own first and
// takes the old object's place in the holder. A reason of CRedactionReport (kRedactionOk when
// nothing under the area is left).
int32_t RedactImageObject(CRedaction* redaction, RIRE_ContentOwner* holder, CQV_ListPosition pos,
                          RIRE_ImageObject* object, const CQV_Matrix& toFrame, const CRedactionArea& area,
                          int32_t shared);
// Removes every annotation whose rectangle meets the area, with its Annots entry (and its
// field entries for a widget). False when memory runs out.
bool RemoveAnnotationsInArea(CRedaction* redaction, RIRE_Page* page, const CRedactionArea& area);
// Appends the opaque cover box of the area to the page. False when memory runs out.
bool AddCoverBox(CRedaction* redaction, RIRE_Page* page, const CRedactionArea& area);
