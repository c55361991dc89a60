/*
 * Serves COM class requests from a table of creation functions. GetClassObjectFromTable finds the
 * row of a class and wraps it in a factory, whose CreateInstance calls that row's function and
 * queries the new object. The server lock count is shared by all factories and, with the count of
 * live objects, decides whether the module may unload. OnModuleAttach keeps the table for
 * FindFilterSetup.
 */
#include "framework/class_factory.h"

#include <new>

#include "framework/exception_guard.h"

namespace zorvi {
namespace {

volatile LONG g_serverLocks = 0;
// Set once by the module entry, under the loader lock, before any object.
FactoryTable g_moduleTable;

void CallInitRoutines(FactoryTable table, BOOL loading) {
  for (const CFactoryTemplate& row : table)
    if (row.m_lpfnInit != nullptr) row.m_lpfnInit(loading, row.m_ClsID);
}

}  // namespace

// Keeps a pointer into the table, so the rows must outlive the factory.
CClassFactory::CClassFactory(const CFactoryTemplate* row) : CUnknown(nullptr), row_(row) {}

STDMETHODIMP CClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object can only hand its outer object the inner unknown.
  if (outer != nullptr && riid != IID_IUnknown) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  // A constructor that runs out of memory throws; the caller gets its result.
  CUnknown* object = CallGuarded([&] { return row_->m_lpfnNew(outer, &hr); },
                                 [&hr](HRESULT failure) -> CUnknown* {
                                   hr = failure;
                                   return nullptr;
                                 });
  // A null object without a failure code is reported as out of memory, so the caller never sees
  // success with no object.
  if (object == nullptr) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  // The query takes the first reference; a failed one deletes the object.
  object->NonDelegatingAddRef();
  // On success the count goes from 1 to 2 here and back to 1 below, leaving the caller's
  // reference; on failure the release takes it from 1 to 0.
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock) {
  if (lock) {
    InterlockedIncrement(&g_serverLocks);
  } else {
    InterlockedDecrement(&g_serverLocks);
  }
  return S_OK;
}

// Exchanging 0 for 0 changes nothing and returns the current count as an atomic read.
LONG CClassFactory::ServerLocks() { return InterlockedCompareExchange(&g_serverLocks, 0, 0); }

HRESULT GetClassObjectFromTable(FactoryTable table, REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Tested before the search, so an unsupported interface gives E_NOINTERFACE even for an unknown
  // class.
  if (riid != IID_IClassFactory && riid != IID_IUnknown) return E_NOINTERFACE;
  for (const CFactoryTemplate& row : table) {
    if (!row.IsClassID(clsid)) continue;
    auto* factory = new (std::nothrow) CClassFactory(&row);
    if (factory == nullptr) return E_OUTOFMEMORY;
    // This reference belongs to the caller. IClassFactory derives from IUnknown, so one pointer
    // answers both accepted interfaces.
    factory->NonDelegatingAddRef();
    *ppv = static_cast<IClassFactory*>(factory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadModule() {
  return CClassFactory::ServerLocks() > 0 || CUnknown::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

const AMOVIESETUP_FILTER* FindFilterSetup(REFCLSID clsid) {
  for (const CFactoryTemplate& row : g_moduleTable)
    if (row.IsClassID(clsid)) return row.m_pAMovieSetup_Filter;
  return nullptr;
}

void OnModuleAttach(HINSTANCE instance, FactoryTable table) {
  DisableThreadLibraryCalls(instance);
  // Stored before the init routines run, so they can already use FindFilterSetup. The span copies
  // only a pointer and a length; the rows must stay in place.
  g_moduleTable = table;
  CallInitRoutines(table, TRUE);
}

void OnModuleDetach(FactoryTable table) { CallInitRoutines(table, FALSE); }

}  // namespace zorvi
