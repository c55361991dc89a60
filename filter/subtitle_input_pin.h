// "Subtitle Input": a splitter's text subtitle track. Each sample becomes an
// entry of the output pin's list while no subtitle file is selected.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "framework/input_pin.h"
#include "subtitle/embedded_text.h"

namespace zorvi {

class CSubtitleOutputPin;

// What the pin needs of its filter, read without the filter lock.
class ISubtitleSink {
 public:
  virtual ~ISubtitleSink() = default;
  // The output pin whose list takes the entries; null before the renderer link.
  virtual CSubtitleOutputPin* SubtitleOutput() = 0;
  // True while a subtitle file is selected: embedded entries are then dropped.
  virtual bool IsFileSelected() = 0;
};

class CSubtitleInputPin : public CBaseInputPin {
 public:
  CSubtitleInputPin(CBaseFilter* filter, CCritSec* lock, ISubtitleSink* sink);

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  // A sample that cannot be taken for want of memory is refused with
  // E_OUTOFMEMORY; the next one is taken as usual.
  STDMETHODIMP Receive(IMediaSample* sample) override;

 private:
  HRESULT AddSampleEntry(IMediaSample* sample);

  ISubtitleSink* const sink_;
  EmbeddedStreamFormat format_;  // fixed on connection
};

}  // namespace zorvi
