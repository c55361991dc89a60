// The built Zorvi.dll read as a file: what a loader sees before it runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/installed_server.h"

namespace zorvi::test {
namespace {

// The PE image of a DLL as bytes on disk, with its sections for turning
// relative addresses into file offsets.
class CPeFile {
 public:
  // An unreadable or short file, or a wrong signature, leaves nt_ null. Check IsValid first: the
  // other public methods use nt_ without testing it. IMAGE_NT_HEADERS has the layout of the test's
  // own bitness, so the data directories are read correctly only from a DLL of that bitness.
  explicit CPeFile(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes_.size() < sizeof(IMAGE_DOS_HEADER)) return;
    const auto* dos = At<IMAGE_DOS_HEADER>(0);
    if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    // A negative e_lfanew becomes a huge offset in the cast, and At turns it into null.
    nt_ = At<IMAGE_NT_HEADERS>(static_cast<std::size_t>(dos->e_lfanew));
    if (nt_ == nullptr || nt_->Signature != IMAGE_NT_SIGNATURE) nt_ = nullptr;
  }

  bool IsValid() const { return nt_ != nullptr; }
  WORD Machine() const { return nt_->FileHeader.Machine; }

  // The export table holds an array of addresses, each leading to a name, so two lookups are made
  // per name. Functions exported by ordinal alone do not appear.
  std::vector<std::string> ExportNames() const {
    std::vector<std::string> names;
    const auto* directory = Directory<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (directory == nullptr) return names;
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
      const auto* nameRva = AtRva<DWORD>(directory->AddressOfNames + i * sizeof(DWORD));
      if (nameRva != nullptr) names.push_back(StringAt(*nameRva));
    }
    return names;
  }

  std::vector<std::string> ImportedDlls() const {
    std::vector<std::string> dlls;
    const auto* entry = Directory<IMAGE_IMPORT_DESCRIPTOR>(IMAGE_DIRECTORY_ENTRY_IMPORT);
    // The import table carries no count; a descriptor with Name 0 ends it. A missing table gives
    // an empty list.
    for (; entry != nullptr && entry->Name != 0; ++entry) dlls.push_back(StringAt(entry->Name));
    return dlls;
  }

 private:
  template <class T>
  const T* At(std::size_t offset) const {
    // Comparing the offset first keeps the unsigned subtraction from wrapping. In 100 bytes, a
    // 4-byte read at 98 has only 2 left and gives null.
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(bytes_.data() + offset);
  }

  // For a section at address 0x1000 whose data starts at file offset 0x400, address 0x1010 becomes
  // 0x410. The raw size sets the limit, since memory beyond it has no bytes in the file.
  std::size_t OffsetOfRva(DWORD rva) const {
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt_);
    for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i, ++section) {
      if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->SizeOfRawData)
        return rva - section->VirtualAddress + section->PointerToRawData;
    }
    // The file size stands for "not found": At returns null for it and StringAt an empty string.
    return bytes_.size();
  }

  template <class T>
  const T* AtRva(DWORD rva) const {
    return At<T>(OffsetOfRva(rva));
  }

  template <class T>
  const T* Directory(int index) const {
    const DWORD rva = nt_->OptionalHeader.DataDirectory[index].VirtualAddress;
    return rva != 0 ? AtRva<T>(rva) : nullptr;
  }

  std::string StringAt(DWORD rva) const {
    const std::size_t offset = OffsetOfRva(rva);
    std::string text;
    for (std::size_t i = offset; i < bytes_.size() && bytes_[i] != '\0'; ++i) text += bytes_[i];
    return text;
  }

  std::vector<char> bytes_;
  // Points into bytes_, which therefore must not change after construction.
  const IMAGE_NT_HEADERS* nt_ = nullptr;
};

// Import names may be spelled in any case, such as KERNEL32.dll. The unsigned char parameter keeps
// tolower from getting a negative value.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(ModuleFileTest, ExportsExactlyTheServerFunctionsAndTheOptionsSheetUndecorated) {
  const CPeFile dll(ProductDllPath());
  ASSERT_TRUE(dll.IsValid());
  std::vector<std::string> names = dll.ExportNames();
  std::sort(names.begin(), names.end());
  // The whole list is compared, so an extra export fails as a missing one does, and so does a
  // decorated name such as DllCanUnloadNow@0.
  EXPECT_EQ(names,
            (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                      "DllUnregisterServer", "ShowSubtitleOption"}));
}

TEST(ModuleFileTest, ImportsSystemDllsOnlyAndMatchesTheTestsBitness) {
  const CPeFile dll(ProductDllPath());
  ASSERT_TRUE(dll.IsValid());
#if defined(_WIN64)
  EXPECT_EQ(dll.Machine(), IMAGE_FILE_MACHINE_AMD64);
#else
  EXPECT_EQ(dll.Machine(), IMAGE_FILE_MACHINE_I386);
#endif
  // What every Windows since 7 has in system32; no compiler runtime DLLs.
  const std::set<std::string> system = {
      "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll",    "gdiplus.dll",
      "kernel32.dll", "msvcrt.dll",   "ole32.dll",    "oleaut32.dll", "shell32.dll",
      "shlwapi.dll",  "user32.dll",   "winmm.dll",    "uxtheme.dll"};
  const std::vector<std::string> imports = dll.ImportedDlls();
  // Without this check an unread import table would pass, as the loop below would have nothing to
  // test.
  EXPECT_FALSE(imports.empty());
  for (const std::string& name : imports) EXPECT_TRUE(system.count(Lower(name))) << name;
}

}  // namespace
}  // namespace zorvi::test
