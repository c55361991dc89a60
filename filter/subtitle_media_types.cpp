#include "filter/subtitle_media_types.h"

#include <initializer_list>

namespace zorvi {

bool IsTextSubtitleType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr || type->majortype != MEDIATYPE_Subtitle) return false;
  for (const GUID* subtype : {&MEDIASUBTYPE_UTF8, &MEDIASUBTYPE_SSF, &MEDIASUBTYPE_SSA,
                              &MEDIASUBTYPE_ASS, &MEDIASUBTYPE_ASS2})
    if (type->subtype == *subtype) return true;
  return false;
}

bool IsSsaSubtitleSubtype(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_SSA || subtype == MEDIASUBTYPE_ASS ||
         subtype == MEDIASUBTYPE_ASS2;
}

}  // namespace zorvi
