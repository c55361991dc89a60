// The DLL's entry point and its COM exports.
#include <windows.h>
#include <objbase.h>

#include "framework/class_factory.h"
#include "framework/exception_guard.h"
#include "framework/module_strings.h"
#include "framework/server_registration.h"
#include "render/win32/settings_store.h"
#include "server/factory_table.h"
#include "ui/tray_controller.h"

using zorvi::ServerFactoryTable;

// Runs under the loader lock: only a string is loaded and texts are set.
// Without memory for them the module refuses to load.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    return zorvi::CallGuarded(
        [instance] {
          zorvi::LoadTrayTitle(instance);
          zorvi::SetSettingsKeyBase(zorvi::kDefaultSettingsKeyBase);
          zorvi::OnModuleAttach(instance, ServerFactoryTable());
          return TRUE;
        },
        [](HRESULT) { return FALSE; });
  }
  if (reason == DLL_PROCESS_DETACH) {
    zorvi::OnModuleDetach(ServerFactoryTable());
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  return zorvi::GetClassObjectFromTable(ServerFactoryTable(), clsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return zorvi::CanUnloadModule(); }

STDAPI DllRegisterServer() {
  return zorvi::RegisterServer(ServerFactoryTable(), zorvi::ModuleInstance());
}

STDAPI DllUnregisterServer() {
  return zorvi::UnregisterServer(ServerFactoryTable(), zorvi::ModuleInstance());
}
