/*
 * Connects one pin to another and keeps the peer and the agreed media type for as long as the
 * connection lasts. On an output pin, Connect picks candidate types and tries each in
 * AttemptConnection, which calls ReceiveConnection on the other pin; on an input pin,
 * ReceiveConnection checks and records its own side. Derived classes steer this through
 * CheckConnect, CheckMediaType, SetMediaType and CompleteConnect, and undo their part in
 * BreakConnect. Connecting and disconnecting need a stopped filter and happen under the pin lock.
 */
#include "framework/base_pin.h"

#include <cwchar>

#include <vfwmsgs.h>

#include "framework/enumerators.h"

namespace zorvi {
namespace {

// The text is allocated with CoTaskMemAlloc because the caller of QueryId frees it with
// CoTaskMemFree. The size includes the terminator: a two-letter name takes (2 + 1) * 2 = 6 bytes.
HRESULT CopyText(const std::wstring& text, LPWSTR* result) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *result = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*result == nullptr) return E_OUTOFMEMORY;
  wmemcpy(*result, text.c_str(), text.size() + 1);
  return S_OK;
}

}  // namespace

CBasePin::CBasePin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name, PIN_DIRECTION direction)
    : CUnknown(nullptr),
      m_name(name != nullptr ? name : L""),
      m_pFilter(filter),
      m_pLock(lock),
      m_dir(direction) {}

// A pin destroyed while still connected gives back the reference it holds on its peer;
// BreakConnect is not called here.
CBasePin::~CBasePin() {
  if (m_Connected != nullptr) m_Connected->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin lives as long as its filter: its references are the filter's.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return m_mt.Set(*type); }

// Offers no types of its own. TryOwnTypes stops at the first answer other than S_OK, so a derived
// pin with preferred types must return S_OK for each position it fills.
HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  return VFW_S_NO_MORE_ITEMS;
}

// Only opposite directions can connect. An override that acquires something here can release it in
// BreakConnect, which also runs when this check fails.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION direction;
  const HRESULT hr = pin->QueryDirection(&direction);
  if (FAILED(hr)) return hr;
  return direction == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*receivePin*/) { return S_OK; }
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::Active() { return S_OK; }
HRESULT CBasePin::Inactive() { return S_OK; }
HRESULT CBasePin::Run(REFERENCE_TIME /*start*/) { return S_OK; }

// Releases the peer and clears the type together, so no type outlives its connection. Without a
// peer it only resets the type.
void CBasePin::DropConnection() {
  if (m_Connected != nullptr) m_Connected->Release();
  m_Connected = nullptr;
  m_mt.InitMediaType();
}

// Tries exactly one type and returns with either a full connection or none, so the caller can go
// on to the next candidate. BreakConnect runs on each failure, even before a peer was recorded, so
// overrides must cope with a connection that was only partly made.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  // S_FALSE is a success code but still means refusal here, so it is turned into a failure;
  // otherwise the caller would take the attempt as connected.
  if (hr != S_OK) {
    BreakConnect();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The peer is recorded before SetMediaType and ReceiveConnection, so an override, or a receiver
  // asking back through ConnectedTo, already finds it.
  m_Connected = receivePin;
  m_Connected->AddRef();
  hr = SetMediaType(type);
  if (SUCCEEDED(hr)) {
    hr = receivePin->ReceiveConnection(this, type);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(receivePin);
      if (SUCCEEDED(hr)) return S_OK;
      // The receiver has accepted by now and holds its side of the connection. Left that way, it
      // could refuse the next candidate type as already connected.
      receivePin->Disconnect();
    }
  }
  DropConnection();
  BreakConnect();
  return hr;
}

HRESULT CBasePin::TryReceiverTypes(IPin* receivePin, const CMediaType* partial) {
  IEnumMediaTypes* types = nullptr;
  if (FAILED(receivePin->EnumMediaTypes(&types)) || types == nullptr)
    return VFW_E_NO_ACCEPTABLE_TYPES;
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  AM_MEDIA_TYPE* offered = nullptr;
  while (types->Next(1, &offered, nullptr) == S_OK) {
    // The candidate is a copy of its own, so the offered type can be freed at once, whichever way
    // the loop goes on.
    CMediaType candidate(*offered);
    DeleteMediaType(offered);
    if (!candidate.IsValid() || !candidate.MatchesPartial(partial)) continue;
    if (SUCCEEDED(AttemptConnection(receivePin, &candidate))) {
      result = S_OK;
      break;
    }
  }
  types->Release();
  return result;
}

HRESULT CBasePin::TryOwnTypes(IPin* receivePin, const CMediaType* partial) {
  // Positions are asked for in rising order until one is not S_OK: a pin that fills 0 and 1 gets
  // at most two attempts, and position 2 ends the loop.
  for (int position = 0;; ++position) {
    CMediaType candidate;
    if (GetMediaType(position, &candidate) != S_OK) break;
    if (!candidate.MatchesPartial(partial)) continue;
    if (SUCCEEDED(AttemptConnection(receivePin, &candidate))) return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::NegotiateMediaType(IPin* receivePin, const CMediaType* partial) {
  // A fully specified type is tried alone, and its exact error reaches the caller. After a search
  // through several types only VFW_E_NO_ACCEPTABLE_TYPES is returned, whatever made the single
  // attempts fail.
  if (!partial->IsPartiallySpecified()) return AttemptConnection(receivePin, partial);
  // The receiver's preferences first, then ours.
  if (SUCCEEDED(TryReceiverTypes(receivePin, partial))) return S_OK;
  return TryOwnTypes(receivePin, partial);
}

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (receivePin == nullptr) return E_POINTER;
  if (m_dir != PINDIR_OUTPUT) return E_UNEXPECTED;
  CAutoLock lock(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION direction;
  if (SUCCEEDED(receivePin->QueryDirection(&direction)) && direction == m_dir) {
    return VFW_E_INVALID_DIRECTION;
  }
  CMediaType partial;
  if (type != nullptr) {
    partial = *type;
    // A partial type may leave its major type open as GUID_NULL, so only a type that names one and
    // is still invalid counts as a failed copy.
    if (type->majortype != GUID_NULL && !partial.IsValid()) return E_OUTOFMEMORY;
  }
  return NegotiateMediaType(receivePin, &partial);
}

// The input pin's half of AttemptConnection, called by the connecting output pin. It works on its
// own copy of the type, since the caller's block need not outlive the call.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (connector == nullptr || type == nullptr) return E_POINTER;
  if (m_dir != PINDIR_INPUT) return E_UNEXPECTED;
  CAutoLock lock(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  // A format length without a block is no type to connect with.
  if (type->cbFormat != 0 && type->pbFormat == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
  CMediaType agreed(*type);
  if (!agreed.IsValid()) {
    return type->majortype == GUID_NULL ? VFW_E_TYPE_NOT_ACCEPTED : E_OUTOFMEMORY;
  }
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(&agreed);
  if (hr != S_OK) {
    BreakConnect();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = connector;
  m_Connected->AddRef();
  hr = SetMediaType(&agreed);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (SUCCEEDED(hr)) return S_OK;
  DropConnection();
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (m_Connected == nullptr) return S_FALSE;
  // BreakConnect runs while the peer and the type are still set, so an override can use them;
  // after a failed connection attempt they are already cleared. Its failure is reported, but the
  // connection is dropped all the same.
  const HRESULT hr = BreakConnect();
  DropConnection();
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  // Read without the lock: other filters ask this while streaming.
  IPin* connected = m_Connected;
  *pin = connected;
  if (connected == nullptr) return VFW_E_NOT_CONNECTED;
  connected->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected == nullptr) {
    // The caller's structure is filled even without a connection, so it holds no leftover values.
    // The assignment copies the bare fields, which relies on a new CMediaType having no format
    // block that would be freed with it.
    CMediaType empty;
    *type = empty;
    type->lSampleSize = 0;
    type->bFixedSizeSamples = FALSE;
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = m_pFilter;
  // The caller must release this filter reference. The name below is cut to MAX_PIN_NAME - 1
  // characters to leave room for the terminator.
  m_pFilter->AddRef();
  const size_t length = m_name.size() < MAX_PIN_NAME - 1 ? m_name.size() : MAX_PIN_NAME - 1;
  wmemcpy(info->achName, m_name.c_str(), length);
  info->achName[length] = L'\0';
  info->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  return CopyText(m_name, id);
}

// Each refusal is S_FALSE, including a type that could not be copied; only a null pointer is an
// error. CheckMediaType must answer exactly S_OK for the type to be accepted.
STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  if (type->cbFormat != 0 && type->pbFormat == nullptr) return S_FALSE;
  CMediaType candidate(*type);
  if (!candidate.IsValid()) return S_FALSE;
  return CheckMediaType(&candidate) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  return CEnumMediaTypes::Create(this, nullptr, types);
}

// By DirectShow convention E_NOTIMPL means that each input pin is connected inside the filter to
// each output pin.
STDMETHODIMP CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) {
  return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

// Only the start is kept; a derived pin that needs the stop time or the rate must override this.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME /*stop*/, double /*rate*/) {
  m_tStart = start;
  return S_OK;
}

// A sink given through SetSink takes the message first. Without one, E_NOTIMPL tells the sender
// that nobody handled it, and a derived pin can override this to adapt its own stream.
STDMETHODIMP CBasePin::Notify(IBaseFilter* self, Quality quality) {
  if (m_pQSink != nullptr) return m_pQSink->Notify(self, quality);
  return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink) {
  // Held without a reference, as the quality-control contract asks.
  m_pQSink = sink;
  return S_OK;
}

}  // namespace zorvi
