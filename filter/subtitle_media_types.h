// The media types of text subtitle streams, as splitters announce them.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <optional>

#include "subtitle/embedded_text.h"

namespace zorvi {

constexpr GUID ToGuid(const MediaGuid& id) {
  return GUID{id.data1,
              id.data2,
              id.data3,
              {id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5],
               id.data4[6], id.data4[7]}};
}

constexpr MediaGuid ToMediaGuid(const GUID& guid) {
  return MediaGuid{static_cast<std::uint32_t>(guid.Data1),
                   guid.Data2,
                   guid.Data3,
                   {guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                    guid.Data4[5], guid.Data4[6], guid.Data4[7]}};
}

inline constexpr GUID MEDIATYPE_Subtitle = ToGuid(kSubtitleMajorType);
inline constexpr GUID MEDIASUBTYPE_UTF8 = ToGuid(kUtf8Subtype);
inline constexpr GUID MEDIASUBTYPE_SSA = ToGuid(kSsaSubtype);
inline constexpr GUID MEDIASUBTYPE_ASS = ToGuid(kAssSubtype);
inline constexpr GUID MEDIASUBTYPE_ASS2 = ToGuid(kAss2Subtype);

// How samples of a stream of this type are read; none for a type that is not
// the subtitle major type with one of the five text subtypes, or no type.
std::optional<EmbeddedStreamFormat> EmbeddedStreamFormatOf(const AM_MEDIA_TYPE* type);

// True for the subtitle major type with one of the five text subtypes.
bool IsTextSubtitleType(const AM_MEDIA_TYPE* type);

}  // namespace zorvi
