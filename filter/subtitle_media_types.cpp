/*
 * Judges a media type by its two GUIDs alone, leaving the format block unread; acceptance and
 * sample format share one lookup.
 */
#include "filter/subtitle_media_types.h"

namespace zorvi {

std::optional<EmbeddedStreamFormat> EmbeddedStreamFormatOf(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return std::nullopt;
  return EmbeddedStreamFormatOf(ToMediaGuid(type->majortype), ToMediaGuid(type->subtype));
}

bool IsTextSubtitleType(const AM_MEDIA_TYPE* type) {
  return EmbeddedStreamFormatOf(type).has_value();
}

}  // namespace zorvi
