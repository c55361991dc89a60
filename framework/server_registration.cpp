/*
 * Enters COM classes and DirectShow filters in the system's registration and takes them out again.
 * RegisterServer writes the COM keys of the table's rows first and the filter records after them;
 * UnregisterServer goes the opposite way. Both leave the filter records to
 * UpdateFilterRegistrations, which RegisterFilterSetup and UnregisterFilterSetup reuse with a
 * one-row table and without touching COM keys. A failure is returned as an HRESULT, and steps
 * already done are not rolled back.
 */
#include "framework/server_registration.h"

#include <dshow.h>

#include "framework/com_ptr.h"
#include "framework/exception_guard.h"

namespace zorvi {
namespace {

// The mapper's answer for a filter that was never registered.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr wchar_t kThreadingModel[] = L"Both";

// E_FAIL covers a failed call that set no error code: HRESULT_FROM_WIN32(ERROR_SUCCESS) would be
// S_OK and hide the failure.
HRESULT LastError() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

std::wstring ClassKeyPath(REFCLSID clsid) {
  // A GUID in braces takes 38 characters, 39 with the terminator, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, ARRAYSIZE(text));
  return std::wstring(L"CLSID\\") + text;
}

HRESULT SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value) {
  // The size of a REG_SZ value is in bytes and includes the terminator: "Both" gives (4 + 1) * 2 =
  // 10. A null name sets the key's default value.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const LSTATUS status =
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  return HRESULT_FROM_WIN32(status);
}

// Creates (or opens) `path` under `parent` and sets its default value.
HRESULT CreateKeyWithValue(HKEY parent, const std::wstring& path, const std::wstring& value,
                           HKEY* created) {
  const LSTATUS status = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                         nullptr, created, nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // When only this step fails, the key is already open in *created, so the caller has to close it
  // even after an error.
  return SetStringValue(*created, nullptr, value);
}

HRESULT WriteComServerKeys(const CFactoryTemplate& row, const std::wstring& modulePath) {
  HKEY classKey = nullptr;
  HRESULT hr =
      CreateKeyWithValue(HKEY_CLASSES_ROOT, ClassKeyPath(*row.m_ClsID), row.m_Name, &classKey);
  HKEY serverKey = nullptr;
  if (SUCCEEDED(hr)) hr = CreateKeyWithValue(classKey, L"InprocServer32", modulePath, &serverKey);
  if (SUCCEEDED(hr)) hr = SetStringValue(serverKey, L"ThreadingModel", kThreadingModel);
  // Closed on every path, since a failure at any step may leave one or both keys open.
  if (serverKey != nullptr) RegCloseKey(serverKey);
  if (classKey != nullptr) RegCloseKey(classKey);
  return hr;
}

// The filter mapper of the system: IFilterMapper2, or the older IFilterMapper
// where that is all there is.
class CFilterMapper {
 public:
  // Failures are not reported here. Both pointers may stay empty, so Result must be checked before
  // Register or Unregister, which use mapper_ whenever mapper2_ is empty.
  CFilterMapper() {
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(mapper2_.Receive()))))
      CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                       reinterpret_cast<void**>(mapper_.Receive()));
  }

  HRESULT Result() const { return mapper2_ || mapper_ ? S_OK : REGDB_E_CLASSNOTREG; }

  // From the default category, without an instance name.
  HRESULT Unregister(REFCLSID clsid) {
    const HRESULT hr = mapper2_ ? mapper2_->UnregisterFilter(nullptr, nullptr, clsid)
                                : mapper_->UnregisterFilter(clsid);
    // A filter that was not registered counts as removed, which lets a first registration pass
    // through the same unregister step.
    return hr == kNotFound ? S_OK : hr;
  }

  // Into the default category, the DirectShow filters.
  HRESULT Register(const AMOVIESETUP_FILTER& filter) {
    return mapper2_ ? RegisterWithMapper2(filter) : RegisterWithMapper(filter);
  }

 private:
  HRESULT RegisterWithMapper2(const AMOVIESETUP_FILTER& filter) {
    REGFILTER2 record = {};
    // Version 1 selects the form of REGFILTER2 whose pins are the cPins and rgPins set below.
    record.dwVersion = 1;
    record.dwMerit = filter.dwMerit;
    record.cPins = filter.nPins;
    record.rgPins = filter.lpPin;
    return mapper2_->RegisterFilter(*filter.clsID, filter.strName, nullptr, nullptr, nullptr,
                                    &record);
  }

  // The older interface takes the filter, its pins and their media types one by one, and parents
  // go first because later calls refer to them by class id and pin name. Two pins with three types
  // each make 1 + 2 + 6 = 9 calls; the first failure ends both loops.
  HRESULT RegisterWithMapper(const AMOVIESETUP_FILTER& filter) {
    const CLSID clsid = *filter.clsID;
    HRESULT hr = mapper_->RegisterFilter(clsid, filter.strName, filter.dwMerit);
    for (UINT p = 0; SUCCEEDED(hr) && p < filter.nPins; ++p) {
      const AMOVIESETUP_PIN& pin = filter.lpPin[p];
      hr =
          mapper_->RegisterPin(clsid, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                               pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                               const_cast<LPWSTR>(pin.strConnectsToPin));
      for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t)
        hr = mapper_->RegisterPinType(clsid, pin.strName, *pin.lpMediaType[t].clsMajorType,
                                      *pin.lpMediaType[t].clsMinorType);
    }
    return hr;
  }

  CComPtr<IFilterMapper2> mapper2_;
  CComPtr<IFilterMapper> mapper_;
};

// COM initialised for a mapper call; unused libraries freed afterwards, as
// the mapper's own may have been loaded for it.
class CComForMapper {
 public:
  CComForMapper() : init_(CoInitialize(nullptr)) {}
  ~CComForMapper() {
    CoFreeUnusedLibraries();
    // Only a successful CoInitialize is balanced, and that includes S_FALSE for a thread already
    // initialised. With RPC_E_CHANGED_MODE COM is already running in another mode, and
    // CoUninitialize would take away a count that is not ours.
    if (SUCCEEDED(init_)) CoUninitialize();
  }

 private:
  const HRESULT init_;
};

// Every filter record of the table removed and, when `reregister`, entered
// again; the first failure ends the walk.
HRESULT UpdateFilterRegistrations(FactoryTable table, bool reregister) {
  // Declared before the mapper so that it is destroyed after it: the mapper's interfaces must be
  // released before CoUninitialize runs.
  CComForMapper com;
  CFilterMapper mapper;
  HRESULT hr = mapper.Result();
  for (const CFactoryTemplate& row : table) {
    if (FAILED(hr)) break;
    // Rows without a filter record are COM classes only and have nothing to tell the mapper.
    if (row.m_pAMovieSetup_Filter == nullptr) continue;
    // The old record is removed by the row's class id, while Register uses the id in the setup
    // record; the two must match for the new record to replace the old one.
    hr = mapper.Unregister(*row.m_ClsID);
    if (SUCCEEDED(hr) && reregister) hr = mapper.Register(*row.m_pAMovieSetup_Filter);
    if (hr == kNotFound) hr = S_OK;
  }
  return hr;
}

}  // namespace

HRESULT GetModulePath(HINSTANCE module, std::wstring& path) {
  // Paths may be longer than MAX_PATH: grow until the name fits.
  for (DWORD capacity = MAX_PATH; capacity <= 32768 * 2; capacity *= 2) {
    path.assign(capacity, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), capacity);
    if (length == 0) return LastError();
    // A cut-off name returns the full capacity, so only a smaller length proves that it fitted. A
    // path of 300 characters fails at 260 and succeeds at 520; the last size tried is 33,280.
    if (length < capacity) {
      path.resize(length);
      return S_OK;
    }
  }
  return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& filter) {
  const CFactoryTemplate row = {filter.strName, filter.clsID, nullptr, nullptr, &filter};
  return UpdateFilterRegistrations(FactoryTable(&row, 1), true);
}

HRESULT UnregisterFilterSetup(REFCLSID clsid) {
  // An empty record, there only so that the walk does not skip the row for lack of one. It is
  // never registered, because reregister is false.
  const AMOVIESETUP_FILTER filter = {&clsid, L"", 0, 0, nullptr};
  const CFactoryTemplate row = {L"", &clsid, nullptr, nullptr, &filter};
  return UpdateFilterRegistrations(FactoryTable(&row, 1), false);
}

// Both build key paths and module paths as strings: the exports get
// E_OUTOFMEMORY rather than an exception.
HRESULT RegisterServer(FactoryTable table, HINSTANCE module) {
  return GuardResult([&] {
    std::wstring modulePath;
    HRESULT hr = GetModulePath(module, modulePath);
    if (FAILED(hr)) return hr;
    for (const CFactoryTemplate& row : table) {
      hr = WriteComServerKeys(row, modulePath);
      if (FAILED(hr)) return hr;
    }
    return UpdateFilterRegistrations(table, true);
  });
}

HRESULT UnregisterServer(FactoryTable table, HINSTANCE module) {
  return GuardResult([&] {
    std::wstring modulePath;
    HRESULT hr = GetModulePath(module, modulePath);
    if (FAILED(hr)) return hr;
    // Filter records go first; if that fails, the COM keys are left in place.
    hr = UpdateFilterRegistrations(table, false);
    if (FAILED(hr)) return hr;
    for (const CFactoryTemplate& row : table) {
      const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKeyPath(*row.m_ClsID).c_str());
      // A missing key counts as deleted, so unregistering twice succeeds. Other errors do not stop
      // the loop: the remaining classes are still removed, and the last error is returned.
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        hr = HRESULT_FROM_WIN32(status);
    }
    return hr;
  });
}

}  // namespace zorvi
