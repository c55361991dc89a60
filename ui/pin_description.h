// The text the pin information page shows for one pin: the filter, the peer
// filter and pin, the connection's media type and every other type the pin
// offers, each type as the describer's lines. Built from the DirectShow
// interfaces of any filter, foreign ones included.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "describe/media_type_describer.h"
#include "platform/text.h"

namespace zorvi {

// The describer's view of `type`: its fields and its format block, borrowed
// (the record lives no longer than `type`).
describe::MediaTypeRecord MediaTypeRecordOf(const AM_MEDIA_TYPE& type);

// Same major type, subtype, format type and format size and, for a non-empty
// format, both blocks present with equal bytes. Sample fields do not count.
bool SameMediaType(const AM_MEDIA_TYPE& left, const AM_MEDIA_TYPE& right);

// "滤镜: " + GetFilterDisplayName + " " + the class ID. A filter whose
// GetClassID fails shows its name alone, without the space: a made-up class
// ID (GUID_NULL) would read as a real one.
Text FilterLine(IBaseFilter* filter);

// The description of `pin`, a pin of `filter`, with CR LF line breaks.
Text DescribePin(IBaseFilter* filter, IPin* pin);

// The pin list's item text: "输入: " or "输出: " and the pin's name.
Text PinItemText(const PIN_INFO& info);

}  // namespace zorvi
