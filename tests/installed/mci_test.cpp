// A client nobody here wrote: Wine's MCI DirectShow driver ("type
// mpegvideo") builds a quartz graph in the calling process. With Zorvi.dll
// registered, playing a film there loads the DLL and brings up the filter's
// tray window; closing the film takes the window away again.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <string>

#include "tests/installed/installed_support.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/installed_server.h"
#include "tests/support/test_files.h"

namespace zorvi::test {
namespace {

constexpr wchar_t kModule[] = L"Zorvi.dll";
constexpr wchar_t kTrayWindowClass[] = L"Zorvititle";

// Sends one MCI command string; its error code (0 on success) and reply.
MCIERROR Mci(const std::wstring& command, std::wstring* reply = nullptr) {
  wchar_t buffer[256] = L"";
  const MCIERROR error = mciSendStringW(command.c_str(), buffer, 256, nullptr);
  if (reply != nullptr) *reply = buffer;
  return error;
}

std::string MciErrorText(MCIERROR error) {
  wchar_t text[256] = L"";
  mciGetErrorStringW(error, text, 256);
  return Utf8(Text(text));
}

// Polls "status m mode" while pumping messages until it answers `mode`.
bool WaitForMode(const wchar_t* mode, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  std::wstring reply;
  while (GetTickCount() - start < milliseconds) {
    if (Mci(L"status m mode", &reply) == 0 && reply == mode) return true;
    PumpMessagesFor(50);
  }
  return false;
}

// Runs in the fresh process (see RunInFreshProcess).
TEST(DISABLED_MciProcess, PlaysTheFilmWithThePlugin) {
  const std::wstring film = FilmOfThisProcess();
  ASSERT_FALSE(film.empty());
  ASSERT_EQ(GetModuleHandleW(kModule), nullptr) << "a fresh process";
  CWatchdog watchdog(120000, "playing a film through MCI");

  const MCIERROR opened = Mci(L"open \"" + film + L"\" type mpegvideo alias m");
  ASSERT_EQ(opened, 0u) << MciErrorText(opened);
  const MCIERROR played = Mci(L"play m");
  ASSERT_EQ(played, 0u) << MciErrorText(played);
  ASSERT_TRUE(WaitForMode(L"playing", 30000));

  EXPECT_NE(GetModuleHandleW(kModule), nullptr) << "the graph loaded the plug-in";
  EXPECT_EQ(WindowsOfThisProcess(kTrayWindowClass).size(), 1u) << "the filter joined the graph";

  EXPECT_TRUE(WaitForMode(L"stopped", 60000)) << "played to the end";
  EXPECT_EQ(Mci(L"close m"), 0u);
  PumpMessagesFor(200);
  EXPECT_TRUE(WindowsOfThisProcess(kTrayWindowClass).empty()) << "the filter left the graph";
}

class MciTest : public ::testing::TestWithParam<Film> {};

TEST_P(MciTest, PlaysTheFilmWithThePlugin) {
  CScopedRegistration registration;
  ASSERT_EQ(registration.Result(), 0) << "regsvr32 /s Zorvi.dll";
  EXPECT_TRUE(RunInFreshProcess("DISABLED_MciProcess.PlaysTheFilmWithThePlugin",
                                FilmPath(GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(Films, MciTest, ::testing::ValuesIn(Films()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zorvi::test
