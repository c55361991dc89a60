// What a DirectShow server's DllRegisterServer and DllUnregisterServer do for
// a factory table: the COM server keys of every row, and every row's filter in
// the DirectShow filter category.
#pragma once

#include <windows.h>

#include <string>

#include "framework/class_factory.h"

namespace zorvi {

// The full path of `module`, read as UTF-16 so that any folder name survives;
// the HRESULT of the Win32 error on failure.
HRESULT GetModulePath(HINSTANCE module, std::wstring& path);

// "CLSID\{...}" with the row's name, "InprocServer32" with the module path and
// ThreadingModel "Both", for each row; then each filter record (re)registered
// with the filter mapper. Stops at the first failure and returns it.
HRESULT RegisterServer(FactoryTable table, HINSTANCE module);

// One filter record (re)entered in, or removed from, the DirectShow filter
// category; a record never registered counts as removed. COM is initialised
// around the call.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& filter);
HRESULT UnregisterFilterSetup(REFCLSID clsid);

// Each filter record removed from the filter mapper (one never registered
// counts as removed); then, if that succeeded, each row's CLSID key deleted.
HRESULT UnregisterServer(FactoryTable table, HINSTANCE module);

}  // namespace zorvi
