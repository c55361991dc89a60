// Seeking pass-through: IMediaSeeking and IMediaPosition answered by the
// upstream pin connected to one of our input pins. Players seek through the
// renderers, so a filter in the middle of the path passes seeking on.
#pragma once

#include <windows.h>
#include <control.h>
#include <strmif.h>

#include "framework/unknown.h"

namespace zorvi {

class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
 public:
  // `inputPin` belongs to the same filter as the object that aggregates us
  // (`outer`) and is held without a reference. Every call asks it for its
  // peer at that moment: VFW_E_NOT_CONNECTED without one, E_NOTIMPL when the
  // peer does not seek.
  CPosPassThru(IUnknown* outer, IPin* inputPin);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                            DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  // IDispatch: no type information.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // IMediaPosition, in seconds, on top of the peer's IMediaSeeking in media time.
  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP put_Rate(double rate) override;
  STDMETHODIMP get_Rate(double* rate) override;
  STDMETHODIMP CanSeekForward(LONG* canSeek) override;
  STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

 protected:
  // The peer's IMediaSeeking, with a reference.
  HRESULT GetPeerSeeking(IMediaSeeking** seeking);
  // The peer's IMediaSeeking, checked to run in media time.
  HRESULT GetPeerSeekingInMediaTime(IMediaSeeking** seeking);

 private:
  template <typename Call>
  HRESULT WithPeer(Call call);
  template <typename Call>
  HRESULT WithPeerInMediaTime(Call call);

  IPin* const m_pPin;
};

}  // namespace zorvi
