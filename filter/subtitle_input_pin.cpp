#include "filter/subtitle_input_pin.h"

#include <dshow.h>

#include "filter/subtitle_media_types.h"
#include "filter/subtitle_output_pin.h"
#include "subtitle/embedded_text.h"

namespace zorvi {
namespace {

// Milliseconds of a reference time, truncated towards zero, low 32 bits.
std::uint32_t ToMilliseconds(REFERENCE_TIME time) {
  return static_cast<std::uint32_t>(time / 10000);
}

}  // namespace

CSubtitleInputPin::CSubtitleInputPin(CBaseFilter* filter, CCritSec* lock, ISubtitleSink* sink)
    : CBaseInputPin(filter, lock, L"Subtitle Input"), sink_(sink) {}

HRESULT CSubtitleInputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  return IsTextSubtitleType(type) ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
}

HRESULT CSubtitleInputPin::SetMediaType(const CMediaType* type) {
  const HRESULT hr = CBaseInputPin::SetMediaType(type);
  leadingFieldCount_ = type->subtype == MEDIASUBTYPE_ASS2 ? 10 : 9;
  return hr;
}

STDMETHODIMP CSubtitleInputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  const HRESULT checked = CBaseInputPin::Receive(sample);
  if (FAILED(checked)) return checked;

  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) data = nullptr;
  const long length = data != nullptr ? sample->GetActualDataLength() : 0;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  start += m_tStart;
  stop += m_tStart;

  std::int32_t colour = kNoColour;
  const Text text =
      EmbeddedSampleText(data, length > 0 ? static_cast<std::size_t>(length) : 0,
                         IsSsaSubtitleSubtype(m_mt.subtype), leadingFieldCount_, colour);
  CSubtitleOutputPin* output = sink_->SubtitleOutput();
  if (!text.empty() && output != nullptr && !sink_->IsFileSelected()) {
    SubtitleEntry entry;
    entry.start = ToMilliseconds(start);
    entry.end = ToMilliseconds(stop);
    entry.colour = colour;
    entry.text = text;
    output->List().AddEntry(entry);
  }
  // A sample without times was still consumed: reporting that as a failure
  // would make the splitter give up the whole subtitle track.
  return FAILED(timed) ? S_OK : timed;
}

}  // namespace zorvi
