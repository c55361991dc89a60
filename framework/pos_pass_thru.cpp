/*
 * Answers seek requests by forwarding them to whichever pin is connected to m_pPin at that moment.
 * The IMediaSeeking methods go through WithPeer, which fetches the peer's IMediaSeeking, makes one
 * call and releases it, so units and results are the peer's own. The IMediaPosition methods that
 * convert times go through WithPeerInMediaTime, which also insists on media time. No peer pointer
 * is kept between calls, so a reconnect needs no update here.
 */
#include "framework/pos_pass_thru.h"

#include <cmath>

#include <uuids.h>
#include <vfwmsgs.h>

namespace zorvi {
namespace {

// Media time counts units of 100 nanoseconds, 10,000,000 to the second.
constexpr double kUnitsPerSecond = 10000000.0;
// Automation booleans, as IMediaPosition answers them.
constexpr LONG kOaTrue = -1;
constexpr LONG kOaFalse = 0;

// 15,000,000 units become 1.5 seconds. A double holds whole numbers exactly up to 2^53, which is
// about 28 years in these units, so the conversion to double loses nothing for ordinary durations.
REFTIME ToSeconds(LONGLONG time) { return static_cast<double>(time) / kUnitsPerSecond; }
// Rounds to the nearest unit rather than cutting off, since a fraction such as 0.1 has no exact
// double and a product may land just below the whole unit. 2.5 seconds become 25,000,000.
LONGLONG ToMediaTime(REFTIME seconds) { return std::llround(seconds * kUnitsPerSecond); }

}  // namespace

CPosPassThru::CPosPassThru(IUnknown* outer, IPin* inputPin) : CUnknown(outer), m_pPin(inputPin) {}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  // IMediaPosition derives from IDispatch and IMediaSeeking does not, so a request for IDispatch
  // gets the IMediaPosition base. The casts matter: each base interface has its own vtable pointer
  // within the object.
  if (riid == IID_IMediaPosition || riid == IID_IDispatch) {
    return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking) {
  *seeking = nullptr;
  IPin* peer = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&peer)) || peer == nullptr) return VFW_E_NOT_CONNECTED;
  const HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
  // ConnectedTo handed out a reference to the pin. It can go now, because a successful
  // QueryInterface gave *seeking a reference of its own.
  peer->Release();
  if (FAILED(hr)) {
    *seeking = nullptr;
    return E_NOTIMPL;
  }
  return S_OK;
}

HRESULT CPosPassThru::GetPeerSeekingInMediaTime(IMediaSeeking** seeking) {
  const HRESULT hr = GetPeerSeeking(seeking);
  if (FAILED(hr)) return hr;
  // IsUsingTimeFormat answers S_FALSE for another format, which SUCCEEDED would accept, hence the
  // comparison with S_OK. The peer's format is not switched here, as that would change it for its
  // other callers too.
  if ((*seeking)->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) != S_OK) {
    (*seeking)->Release();
    *seeking = nullptr;
    return VFW_E_NO_TIME_FORMAT;
  }
  return S_OK;
}

// The result of the call is returned unchanged, so a success code such as S_FALSE from
// CheckCapabilities still reaches the caller. The reference lasts only for the call; a lambda must
// not keep the pointer it is given.
template <typename Call>
HRESULT CPosPassThru::WithPeer(Call call) {
  IMediaSeeking* seeking = nullptr;
  HRESULT hr = GetPeerSeeking(&seeking);
  if (FAILED(hr)) return hr;
  hr = call(seeking);
  seeking->Release();
  return hr;
}

// As WithPeer, but a peer set to another format, such as frames, fails before the call is made, so
// frame numbers are never taken for times.
template <typename Call>
HRESULT CPosPassThru::WithPeerInMediaTime(Call call) {
  IMediaSeeking* seeking = nullptr;
  HRESULT hr = GetPeerSeekingInMediaTime(&seeking);
  if (FAILED(hr)) return hr;
  hr = call(seeking);
  seeking->Release();
  return hr;
}

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* capabilities) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetCapabilities(capabilities); });
}

STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* capabilities) {
  return WithPeer([&](IMediaSeeking* s) { return s->CheckCapabilities(capabilities); });
}

STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format) {
  return WithPeer([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
}

STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format) {
  return WithPeer([&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
}

STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
}

STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format) {
  return WithPeer([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
}

STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format) {
  return WithPeer([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
}

STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetDuration(duration); });
}

STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                             LONGLONG source, const GUID* sourceFormat) {
  return WithPeer([&](IMediaSeeking* s) {
    return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
  });
}

// The positions are in whatever format the peer uses and are not converted. The caller's pointers
// go straight through, so values the peer writes back arrive there.
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags) {
  return WithPeer(
      [&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}

STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}

STDMETHODIMP CPosPassThru::SetRate(double rate) {
  return WithPeer([&](IMediaSeeking* s) { return s->SetRate(rate); });
}

STDMETHODIMP CPosPassThru::GetRate(double* rate) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetRate(rate); });
}

STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll) {
  return WithPeer([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* count) {
  // A count of 0 says that there is no type information. GetIDsOfNames and Invoke refuse as well,
  // so the properties can be reached only through the IMediaPosition vtable.
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CPosPassThru::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*names*/, UINT /*count*/,
                                         LCID /*lcid*/, DISPID* /*ids*/) {
  return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::Invoke(DISPID /*id*/, REFIID /*riid*/, LCID /*lcid*/, WORD /*flags*/,
                                  DISPPARAMS* /*params*/, VARIANT* /*result*/,
                                  EXCEPINFO* /*exception*/, UINT* /*argumentError*/) {
  return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* length) {
  if (length == nullptr) return E_POINTER;
  return WithPeerInMediaTime([&](IMediaSeeking* s) {
    LONGLONG duration = 0;
    const HRESULT hr = s->GetDuration(&duration);
    // The caller's value is written only on success; 900,000,000 units give 90.0. The other time
    // getters follow the same pattern.
    if (SUCCEEDED(hr)) *length = ToSeconds(duration);
    return hr;
  });
}

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME time) {
  return WithPeerInMediaTime([&](IMediaSeeking* s) {
    LONGLONG position = ToMediaTime(time);
    // Only the current position moves: the null stop pointer goes with AM_SEEKING_NoPositioning. A
    // time of 12.5 seconds is sent as 125,000,000.
    return s->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                           AM_SEEKING_NoPositioning);
  });
}

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* time) {
  if (time == nullptr) return E_POINTER;
  return WithPeerInMediaTime([&](IMediaSeeking* s) {
    LONGLONG position = 0;
    const HRESULT hr = s->GetCurrentPosition(&position);
    if (SUCCEEDED(hr)) *time = ToSeconds(position);
    return hr;
  });
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* time) {
  if (time == nullptr) return E_POINTER;
  return WithPeerInMediaTime([&](IMediaSeeking* s) {
    LONGLONG stop = 0;
    const HRESULT hr = s->GetStopPosition(&stop);
    if (SUCCEEDED(hr)) *time = ToSeconds(stop);
    return hr;
  });
}

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME time) {
  return WithPeerInMediaTime([&](IMediaSeeking* s) {
    LONGLONG stop = ToMediaTime(time);
    // The mirror of put_CurrentPosition: the stop moves and the current position is left alone.
    return s->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop,
                           AM_SEEKING_AbsolutePositioning);
  });
}

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* time) {
  if (time == nullptr) return E_POINTER;
  return WithPeerInMediaTime([&](IMediaSeeking* s) {
    LONGLONG preroll = 0;
    const HRESULT hr = s->GetPreroll(&preroll);
    if (SUCCEEDED(hr)) *time = ToSeconds(preroll);
    return hr;
  });
}

// IMediaSeeking can report a preroll but has no method to set one, so there is nothing to forward
// to.
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME /*time*/) { return E_NOTIMPL; }

// A rate is a ratio without a time unit, so it takes the plain WithPeer path and works whatever
// format the peer uses.
STDMETHODIMP CPosPassThru::put_Rate(double rate) { return SetRate(rate); }

STDMETHODIMP CPosPassThru::get_Rate(double* rate) { return GetRate(rate); }

STDMETHODIMP CPosPassThru::CanSeekForward(LONG* canSeek) {
  if (canSeek == nullptr) return E_POINTER;
  return WithPeer([&](IMediaSeeking* s) {
    DWORD capabilities = 0;
    // A peer that cannot report its capabilities counts as not seekable: the answer is still S_OK,
    // with kOaFalse. Without a peer the lambda does not run, *canSeek stays untouched and the
    // error from WithPeer is returned.
    const HRESULT hr = s->GetCapabilities(&capabilities);
    *canSeek =
        SUCCEEDED(hr) && (capabilities & AM_SEEKING_CanSeekForwards) != 0 ? kOaTrue : kOaFalse;
    return S_OK;
  });
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* canSeek) {
  if (canSeek == nullptr) return E_POINTER;
  return WithPeer([&](IMediaSeeking* s) {
    DWORD capabilities = 0;
    const HRESULT hr = s->GetCapabilities(&capabilities);
    *canSeek =
        SUCCEEDED(hr) && (capabilities & AM_SEEKING_CanSeekBackwards) != 0 ? kOaTrue : kOaFalse;
    return S_OK;
  });
}

}  // namespace zorvi
