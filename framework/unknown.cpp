/*
 * Keeps each object's own reference count and a module-wide count of live objects. A new object
 * starts at zero references, so it lives on only once a query or AddRef takes the first one.
 */
#include "framework/unknown.h"

namespace zorvi {
namespace {

volatile LONG g_objectsActive = 0;

}  // namespace

// The outer unknown is stored without AddRef; a counted reference would form a cycle, since the
// outer object holds this one.
CUnknown::CUnknown(IUnknown* outer)
    : m_nonDelegating(this), m_pUnknown(outer != nullptr ? outer : &m_nonDelegating) {
  InterlockedIncrement(&g_objectsActive);
}

CUnknown::~CUnknown() { InterlockedDecrement(&g_objectsActive); }

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown) return GetInterface(GetNonDelegatingUnknown(), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  const LONG count = InterlockedDecrement(&m_cRef);
  if (count == 0) {
    // A destructor that hands out and releases its own interfaces must not
    // delete the object a second time.
    m_cRef = 1;
    // With the count at 1, a nested AddRef and Release go to 2 and back to 1, never reaching zero
    // again.
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count > 0 ? count : 0);
}

// Swapping 0 for 0 changes nothing, so this is an atomic read.
LONG CUnknown::ObjectsActive() { return InterlockedCompareExchange(&g_objectsActive, 0, 0); }

HRESULT GetInterface(IUnknown* unknown, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = unknown;
  // Counts through the interface handed out, so a delegating one charges the owner; `unknown` must
  // not be null.
  unknown->AddRef();
  return S_OK;
}

}  // namespace zorvi
