// Enumerators of a filter's pins and of a pin's preferred media types. Each
// reads its source live by index and reports VFW_E_ENUM_OUT_OF_SYNC once the
// source's version (or pin count) differs from the one it started with.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "framework/unknown.h"

namespace zorvi {

class CBaseFilter;
class CBasePin;

class CEnumPins : public CUnknown, public IEnumPins {
 public:
  // Starts at the first pin, or where `position` stands.
  static HRESULT Create(CBaseFilter* filter, const CEnumPins* position, IEnumPins** result);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** result) override;

 private:
  CEnumPins(CBaseFilter* filter, const CEnumPins* position);
  ~CEnumPins() override;
  bool IsOutOfSync() const;

  CBaseFilter* const m_pFilter;
  int m_Position = 0;
  int m_PinCount = 0;
  LONG m_Version = 0;
};

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
 public:
  static HRESULT Create(CBasePin* pin, const CEnumMediaTypes* position, IEnumMediaTypes** result);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Each type is a task-memory copy that the caller frees (DeleteMediaType).
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** result) override;

 private:
  CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* position);
  ~CEnumMediaTypes() override;
  bool IsOutOfSync() const;

  CBasePin* const m_pPin;
  int m_Position = 0;
  LONG m_Version = 0;
};

}  // namespace zorvi
