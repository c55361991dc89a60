#include "tools/demo/demo_player.h"

#include <evcode.h>
#include <uuids.h>

#include "tools/graph_support/graph_util.h"
#include "tools/demo/film_still.h"

namespace zorvi {
namespace {

using test::CTestVideoRenderer;
using test::RecordData;
using test::RendererKind;
using test::VideoRendererOptions;

VideoRendererOptions MixingRendererModel() {
  VideoRendererOptions options;
  options.kind = RendererKind::kEvr;
  // Paced by the graph clock, so the overlay frames are made at the pace a
  // real renderer takes them, and whole samples are kept for the still.
  options.renderer = {true, RecordData::kFull, true, {}};
  // The strict EVR: its substream takes AYUV only, once the video has its type.
  options.subtypes = ReadableVideoSubtypes();
  return options;
}

}  // namespace

CDemoPlayer::~CDemoPlayer() {
  if (control_) control_->Stop();
}

HRESULT CDemoPlayer::Open(const Text& film) {
  HRESULT hr = test::CreateFilterGraph(&graph_);
  if (FAILED(hr)) return hr;
  // The control interfaces have no __uuidof in the SDK headers: ask by IID.
  hr = graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control_.GetAddressOf()));
  if (FAILED(hr)) return hr;
  hr = graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events_.GetAddressOf()));
  if (FAILED(hr)) return hr;
  hr = CTestVideoRenderer::Create(MixingRendererModel(), renderer_.GetAddressOf());
  if (FAILED(hr)) return hr;
  hr = graph_->AddFilter(renderer_.Get(), L"Mixing renderer model");
  if (FAILED(hr)) return hr;
  return graph_->RenderFile(film.c_str(), nullptr);
}

HRESULT CDemoPlayer::Pause() {
  HRESULT hr = control_->Pause();
  if (FAILED(hr)) return hr;
  OAFilterState state = State_Stopped;
  return test::WaitForGraphState(graph_.Get(), &state, 10000);
}

bool CDemoPlayer::PlayUntil(REFERENCE_TIME until, DWORD timeoutMs) {
  if (FAILED(control_->Run())) return false;
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  bool reached = false;
  while (!reached && GetTickCount64() < deadline) {
    PumpFor(20);
    long code = 0;
    LONG_PTR first = 0, second = 0;
    while (events_->GetEvent(&code, &first, &second, 0) == S_OK) {
      events_->FreeEventParams(code, first, second);
      if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) reached = true;
    }
    reached = reached || Passed(until);
  }
  control_->Stop();
  return reached;
}

void CDemoPlayer::PumpFor(DWORD milliseconds) {
  HANDLE event = nullptr;
  events_->GetEventHandle(reinterpret_cast<OAEVENT*>(&event));
  MsgWaitForMultipleObjects(event != nullptr ? 1 : 0, &event, FALSE, milliseconds, QS_ALLINPUT);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool CDemoPlayer::Passed(REFERENCE_TIME until) {
  Microsoft::WRL::ComPtr<IMediaSeeking> seeking;
  REFERENCE_TIME position = 0;
  return SUCCEEDED(graph_->QueryInterface(IID_IMediaSeeking,
                                          reinterpret_cast<void**>(seeking.GetAddressOf()))) &&
         SUCCEEDED(seeking->GetCurrentPosition(&position)) && position >= until;
}

}  // namespace zorvi
