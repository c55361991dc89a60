// Class factories from a table of templates, one row per COM class a server
// hands out, and the answers a server's DllGetClassObject and DllCanUnloadNow
// give from that table.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <span>

#include "framework/filter_setup.h"
#include "framework/unknown.h"

namespace zorvi {

// Creates an object aggregated by `outer` (or not, when null) and returns its
// non-delegating unknown without a reference; null with *hr set on failure.
using CreateObjectFunction = CUnknown* (*)(IUnknown* outer, HRESULT* hr);
// Called at module load (loading TRUE) and unload with the row's class ID.
using InitRoutine = void (*)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
  const wchar_t* m_Name;
  const CLSID* m_ClsID;
  CreateObjectFunction m_lpfnNew;
  InitRoutine m_lpfnInit;
  // The filter's registration record; null for classes that are no filters.
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  bool IsClassID(REFCLSID clsid) const { return *m_ClsID == clsid; }
};

using FactoryTable = std::span<const CFactoryTemplate>;

// IClassFactory for one row. It counts among the module's live objects, so a
// module whose factory is held stays loaded.
class CClassFactory : public CUnknown, public IClassFactory {
 public:
  explicit CClassFactory(const CFactoryTemplate* row);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // An outer object only with IID_IUnknown (E_NOINTERFACE otherwise).
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL lock) override;

  // The count LockServer keeps for the whole module.
  static LONG ServerLocks();

 private:
  const CFactoryTemplate* const row_;
};

// DllGetClassObject over `table`: a factory for the row of `clsid` through
// IID_IClassFactory or IID_IUnknown; E_NOINTERFACE for another interface,
// CLASS_E_CLASSNOTAVAILABLE for a class not in the table.
HRESULT GetClassObjectFromTable(FactoryTable table, REFCLSID clsid, REFIID riid, void** ppv);

// DllCanUnloadNow: S_FALSE while the server is locked or any object lives.
HRESULT CanUnloadModule();

// The filter record of the class `clsid` in the table of the module's entry;
// null for a class without one, or before the entry ran.
const AMOVIESETUP_FILTER* FindFilterSetup(REFCLSID clsid);

// The module's DLL entry: thread notifications off, the table kept for
// FindFilterSetup, and each row's init routine told of the load or unload.
void OnModuleAttach(HINSTANCE instance, FactoryTable table);
void OnModuleDetach(FactoryTable table);

}  // namespace zorvi
