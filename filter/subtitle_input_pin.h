// "Subtitle Input": a splitter's text subtitle track. Each sample becomes an
// entry of the output pin's list while no subtitle file is selected.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "framework/input_pin.h"
#include "subtitle/embedded_text.h"
#include "subtitle/subtitle_entry.h"

namespace zorvi {

// What the pin needs of its filter, called without the filter lock.
class SubtitleSink {
 public:
  virtual ~SubtitleSink() = default;
  // True while a subtitle file is selected: embedded entries are then dropped.
  virtual bool IsFileSelected() = 0;
  // Shows an entry of the embedded stream; dropped before the renderer link.
  // Throws std::bad_alloc, the entry not added, when memory runs out.
  virtual void AddEmbeddedEntry(const SubtitleEntry& entry) = 0;
};

class CSubtitleInputPin : public CBaseInputPin {
 public:
  CSubtitleInputPin(CBaseFilter* filter, CCritSec* lock, SubtitleSink* sink);

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  // A sample that cannot be taken for want of memory is refused with
  // E_OUTOFMEMORY; the next one is taken as usual.
  STDMETHODIMP Receive(IMediaSample* sample) override;

 private:
  HRESULT AddSampleEntry(IMediaSample* sample);

  SubtitleSink* const sink_;
  EmbeddedStreamFormat format_;  // fixed on connection
};

}  // namespace zorvi
