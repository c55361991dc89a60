/*
 * Enumerates a filter's pins and a pin's media types, asking the owner for each item when it is
 * needed instead of copying a list. Each enumerator holds a reference on its owner and remembers
 * the owner's version. Once that version changes, Next, Skip and Clone answer
 * VFW_E_ENUM_OUT_OF_SYNC until Reset takes the new one. Clone goes through Create with the
 * existing enumerator as the starting position.
 */
#include "framework/enumerators.h"

#include <new>

#include <vfwmsgs.h>

#include "framework/base_filter.h"
#include "framework/base_pin.h"

namespace zorvi {

HRESULT CEnumPins::Create(CBaseFilter* filter, const CEnumPins* position, IEnumPins** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  auto* enumerator = new (std::nothrow) CEnumPins(filter, position);
  if (enumerator == nullptr) return E_OUTOFMEMORY;
  // The query takes the first reference, which becomes the caller's.
  return enumerator->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(result));
}

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* position)
    : CUnknown(nullptr), m_pFilter(filter) {
  // Pins share the filter's lifetime, so this reference keeps them alive as well.
  m_pFilter->AddRef();
  if (position != nullptr) {
    // A clone copies the recorded count and version instead of asking the filter, so it goes out
    // of sync at the same change as its source.
    m_Position = position->m_Position;
    m_PinCount = position->m_PinCount;
    m_Version = position->m_Version;
  } else {
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
  }
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumPins::IsOutOfSync() const {
  return m_Version != m_pFilter->GetPinVersion() || m_PinCount != m_pFilter->GetPinCount();
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (pins == nullptr) return E_POINTER;
  // Without `fetched` the caller has only the result to go by, which is enough for one pin: S_OK
  // means it was stored, S_FALSE that none was left.
  if (fetched == nullptr && count != 1) return E_INVALIDARG;
  if (fetched != nullptr) *fetched = 0;
  if (IsOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG got = 0;
  // With 3 pins, position 1 and a count of 4, this stores pins 1 and 2 and returns S_FALSE. An
  // index without a pin is passed over and does not count as fetched.
  while (got < count && m_Position < m_PinCount) {
    CBasePin* pin = m_pFilter->GetPin(m_Position++);
    if (pin == nullptr) continue;
    pins[got] = pin;
    // The caller must release each pin it receives.
    pin->AddRef();
    ++got;
  }
  if (fetched != nullptr) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
  if (IsOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // Next and Skip stop at m_PinCount, so this does not go negative. With 3 pins at position 1, two
  // are left: Skip(2) succeeds, while Skip(5) also ends at 3 but returns S_FALSE.
  const ULONG left = static_cast<ULONG>(m_PinCount - m_Position);
  if (count > left) {
    m_Position = m_PinCount;
    return S_FALSE;
  }
  m_Position += static_cast<int>(count);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  m_Position = 0;
  // Takes count and version afresh, which brings an outdated enumerator back into use.
  m_PinCount = m_pFilter->GetPinCount();
  m_Version = m_pFilter->GetPinVersion();
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (IsOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  return Create(m_pFilter, this, result);
}

HRESULT CEnumMediaTypes::Create(CBasePin* pin, const CEnumMediaTypes* position,
                                IEnumMediaTypes** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  auto* enumerator = new (std::nothrow) CEnumMediaTypes(pin, position);
  if (enumerator == nullptr) return E_OUTOFMEMORY;
  return enumerator->NonDelegatingQueryInterface(IID_IEnumMediaTypes,
                                                 reinterpret_cast<void**>(result));
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* position)
    : CUnknown(nullptr), m_pPin(pin) {
  // A pin's AddRef is its filter's, so this holds the whole filter.
  m_pPin->AddRef();
  if (position != nullptr) {
    m_Position = position->m_Position;
    m_Version = position->m_Version;
  } else {
    m_Version = m_pPin->GetMediaTypeVersion();
  }
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

STDMETHODIMP CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumMediaTypes::IsOutOfSync() const { return m_Version != m_pPin->GetMediaTypeVersion(); }

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (types == nullptr) return E_POINTER;
  if (fetched == nullptr && count != 1) return E_INVALIDARG;
  if (fetched != nullptr) *fetched = 0;
  if (IsOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG got = 0;
  while (got < count) {
    CMediaType type;
    // Compared with S_OK because VFW_S_NO_MORE_ITEMS is a success code; a SUCCEEDED test would run
    // past the end of the list.
    if (m_pPin->GetMediaType(m_Position, &type) != S_OK) break;
    // `type` ends with this pass of the loop, so the caller gets an allocated copy, to be freed
    // with DeleteMediaType.
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    if (copy == nullptr) break;
    types[got++] = copy;
    // Advances only once the copy exists, so a type whose allocation failed is offered again by
    // the next call.
    ++m_Position;
  }
  if (fetched != nullptr) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
  if (IsOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // The pin reports no number of types, so each one is probed. With 2 types at position 1, Skip(3)
  // passes one, stops at position 2 and returns S_FALSE.
  for (ULONG i = 0; i < count; ++i) {
    CMediaType type;
    if (m_pPin->GetMediaType(m_Position, &type) != S_OK) return S_FALSE;
    ++m_Position;
  }
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  m_Position = 0;
  m_Version = m_pPin->GetMediaTypeVersion();
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  // An outdated position is not handed on to a clone; the source needs a Reset first.
  if (IsOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  return Create(m_pPin, this, result);
}

}  // namespace zorvi
