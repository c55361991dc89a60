// GUIDs as text: the registry form, and the SDK name of the well-known
// DirectShow GUIDs (major types, subtypes with the FOURCC family, format
// types). Portable, so that both the describer in the core build and the
// framework's code in the product can use them; a Windows GUID converts with
// MediaGuidOf.
#pragma once

#include <cstring>

#include "platform/text.h"
#include "media/media_guid.h"

namespace zorvi::describe {

// "{E436EB83-524F-11CE-9F53-0020AF0BA770}": 38 characters, upper-case digits.
Text FormatGuid(const MediaGuid& guid);

// The SDK name ("MEDIATYPE_Video"), "GUID_NULL" for the null GUID and
// "Unknown GUID Name" for any GUID the table lacks. A static string.
const char* GetGuidName(const MediaGuid& guid);

// A GUID of the same layout (Windows' GUID) as a MediaGuid.
template <typename GuidLike>
MediaGuid MediaGuidOf(const GuidLike& guid) {
  static_assert(sizeof(GuidLike) == sizeof(MediaGuid));
  MediaGuid result;
  std::memcpy(&result, &guid, sizeof result);
  return result;
}

}  // namespace zorvi::describe
