// IPictureDisp: the automation face of an OLE picture, the type in which the ribbon's image
// callbacks hand pictures to the host. Its properties are reached through IDispatch.
#pragma once

#include "platform/com/dispatch.h"

struct IPictureDisp : IDispatch {};
KTW_DEFINE_UUID(IPictureDisp, "7BF80981-BF32-101A-8BBB-00AA00300CAB");

inline constexpr IID IID_IPictureDisp = KtwUuidOf<IPictureDisp>();
