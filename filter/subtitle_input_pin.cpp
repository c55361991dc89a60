#include "filter/subtitle_input_pin.h"

#include <dshow.h>

#include <new>

#include "filter/subtitle_media_types.h"
#include "framework/exception_guard.h"
#include "platform/trace.h"

namespace zorvi {

CSubtitleInputPin::CSubtitleInputPin(CBaseFilter* filter, CCritSec* lock, SubtitleSink* sink)
    : CBaseInputPin(filter, lock, L"Subtitle Input"), sink_(sink) {}

HRESULT CSubtitleInputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  return IsTextSubtitleType(type) ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
}

HRESULT CSubtitleInputPin::SetMediaType(const CMediaType* type) {
  const HRESULT hr = CBaseInputPin::SetMediaType(type);
  format_ = EmbeddedStreamFormatOf(type).value_or(EmbeddedStreamFormat{});
  if (type != nullptr) {
    try {
      // The script header the splitter hands over: its styles place the lines.
      ReadEmbeddedScriptHeader(type->pbFormat, type->cbFormat, format_);
    } catch (const std::bad_alloc&) {
      platform::Trace(ZT("embedded stream"), ZT("no memory for the styles of its header"));
    }
  }
  return hr;
}

STDMETHODIMP CSubtitleInputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  const HRESULT checked = CBaseInputPin::Receive(sample);
  if (FAILED(checked)) return checked;
  const HRESULT added = GuardResult([this, sample] { return AddSampleEntry(sample); });
  if (FAILED(added)) platform::TraceResult(ZT("embedded sample refused"), added);
  return added;
}

HRESULT CSubtitleInputPin::AddSampleEntry(IMediaSample* sample) {
  EmbeddedSample received;
  BYTE* data = nullptr;
  if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr) {
    const long length = sample->GetActualDataLength();
    received.data = data;
    received.size = length > 0 ? static_cast<std::size_t>(length) : 0;
  }
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  received.start = start;
  received.stop = stop;

  // While a file is selected the sample adds nothing.
  SubtitleEntry entry;
  if (!sink_->IsFileSelected()) {
    if (MakeEmbeddedEntry(received, m_tStart, format_, entry)) {
      sink_->AddEmbeddedEntry(entry);
    } else {
      platform::Trace(ZT("embedded sample refused"), ZT("no text, or no time to show it at"));
    }
  }
  // A sample without times was still consumed: reporting that as a failure
  // would make the splitter give up the whole subtitle track.
  return FAILED(timed) ? S_OK : timed;
}

}  // namespace zorvi
