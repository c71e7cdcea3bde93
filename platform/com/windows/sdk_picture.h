// OLE pictures (oleaut32) as the Windows side of the COM layer calls them, over plain types in
// the manner of ole_sdk.h: only sdk_picture.cpp includes the SDK's headers. The picture record
// passes as void* to a structure whose layout and size picture.h shares with the SDK's PICTDESC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KtwSdk {

constexpr std::size_t kPictDescSize = 24;

int32_t OleCreatePictureIndirect(const void* desc, const void* iid, int own, void** object);

}  // namespace KtwSdk
