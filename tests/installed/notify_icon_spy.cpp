/*
 * Patches one entry of a loaded module's import table so that its notification calls pass through
 * a recorder. Attach finds the entry, stores the shell's function in shared state, then redirects
 * the entry; the destructor undoes this. The recorder may run on the filter's threads while a test
 * reads the list, so one mutex guards both the list and the stored function.
 */
#include "tests/installed/notify_icon_spy.h"

#include <cstring>
#include <mutex>

namespace zorvi::test {
namespace {

using NotifyIconFunction = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);

// The recorder's state: the shell's function and the calls, shared with the
// filter's threads.
std::mutex g_lock;
NotifyIconFunction g_shell = nullptr;
std::vector<NotifyIconCall> g_calls;

BOOL WINAPI RecordNotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
  NotifyIconFunction shell;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    NotifyIconCall call{message, {}};
    if (data != nullptr) {
      // Copies no more than the caller's cbSize, so a shorter, older record is not read past its
      // end; the remaining fields stay zero.
      const DWORD size = data->cbSize < sizeof(call.data) ? data->cbSize : sizeof(call.data);
      std::memcpy(&call.data, data, size);
    }
    g_calls.push_back(call);
    shell = g_shell;
  }
  // Called after the lock is released, so a slow shell call does not hold up other threads or
  // readers.
  return shell != nullptr ? shell(message, data) : FALSE;
}

// The import address slot of shell32's Shell_NotifyIconW in `module`, found
// by name in the import table.
void** FindImportSlot(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), "shell32.dll") != 0) continue;
    // Without the name table there is nothing to match: the loader has overwritten FirstThunk with
    // addresses.
    if (entry->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    // Both tables run in parallel: entry 3 of names describes the function whose address is in
    // entry 3 of slots.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "Shell_NotifyIconW") == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

bool WriteSlot(void** slot, void* value) {
  DWORD protection = 0;
  if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection)) return false;
  *slot = value;
  VirtualProtect(slot, sizeof(*slot), protection, &protection);
  return true;
}

}  // namespace

CNotifyIconSpy::~CNotifyIconSpy() {
  if (slot_ == nullptr) return;
  // The module must still be loaded, as slot_ points into its image.
  WriteSlot(slot_, original_);
  std::lock_guard<std::mutex> guard(g_lock);
  g_shell = nullptr;
  g_calls.clear();
}

bool CNotifyIconSpy::Attach(HMODULE module) {
  if (slot_ != nullptr || module == nullptr) return false;
  void** slot = FindImportSlot(module);
  if (slot == nullptr) return false;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_shell != nullptr) return false;
    // Set before the slot is redirected; otherwise an early call would find null and get FALSE.
    // Non-null also marks a spy as attached.
    g_shell = reinterpret_cast<NotifyIconFunction>(*slot);
    g_calls.clear();
  }
  original_ = *slot;
  if (!WriteSlot(slot, reinterpret_cast<void*>(&RecordNotifyIcon))) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_shell = nullptr;
    return false;
  }
  slot_ = slot;
  return true;
}

std::vector<NotifyIconCall> CNotifyIconSpy::Calls() const {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_calls;
}

std::vector<std::wstring> CNotifyIconSpy::BalloonTexts() const {
  std::vector<std::wstring> texts;
  // Calls() takes the lock and returns a copy; locking here as well would deadlock.
  for (const NotifyIconCall& call : Calls()) {
    if ((call.data.uFlags & NIF_INFO) != 0) texts.emplace_back(call.data.szInfo);
  }
  return texts;
}

}  // namespace zorvi::test
