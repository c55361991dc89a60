// A filter whose pins answer what a test scripts: name, direction, offered
// types, a peer pin and the connection's type, and pin information that fails
// or names no filter, as foreign filters may give. Every pin counts the
// references others hold on it, so a test sees what a page keeps.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/media_type.h"

namespace zorvi::test {

class CScriptedFilter;

class CScriptedPin : public IPin {
 public:
  CScriptedPin(CScriptedFilter* filter, std::wstring name, PIN_DIRECTION direction)
      : filter_(filter), name_(std::move(name)), direction_(direction) {}
  virtual ~CScriptedPin() = default;

  // References others hold; the pin starts with none.
  ULONG References() const { return references_; }

  std::vector<CMediaType> offered;
  IPin* peer = nullptr;  // borrowed; connected to it with `connection` as type
  CMediaType connection;
  bool infoFails = false;
  bool infoWithoutFilter = false;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

 private:
  CScriptedFilter* const filter_;
  const std::wstring name_;
  const PIN_DIRECTION direction_;
  ULONG references_ = 0;
};

// Lives as long as the test keeps it; references are counted, not owned. It
// joins a graph like any filter and has no property pages of its own.
class CScriptedFilter : public IBaseFilter {
 public:
  CScriptedFilter(std::wstring name, const CLSID& clsid) : name_(std::move(name)), clsid_(clsid) {}
  virtual ~CScriptedFilter() = default;

  CScriptedPin& AddPin(const std::wstring& name, PIN_DIRECTION direction);
  ULONG References() const { return references_; }
  bool classIdFails = false;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP Stop() override { return S_OK; }
  STDMETHODIMP Pause() override { return S_OK; }
  STDMETHODIMP Run(REFERENCE_TIME) override { return S_OK; }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return VFW_E_NOT_FOUND; }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  const std::vector<std::unique_ptr<CScriptedPin>>& Pins() const { return pins_; }

 private:
  std::wstring name_;
  const CLSID clsid_;
  IFilterGraph* graph_ = nullptr;  // borrowed, as a filter holds its graph
  std::vector<std::unique_ptr<CScriptedPin>> pins_;
  ULONG references_ = 0;
};

}  // namespace zorvi::test
