// Wine's shell hides its icon window when the last icon goes, and without a
// window manager every hide waits two seconds for the X server. One icon of
// our own, kept for the whole test run, keeps that window up; it goes with
// the process. Register it with ::testing::AddGlobalTestEnvironment.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

namespace zorvi::test {

class CShellIconKeeper : public ::testing::Environment {
 public:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"keeper", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
    NOTIFYICONDATAW record = {};
    record.cbSize = NOTIFYICONDATAW_V3_SIZE;
    record.hWnd = window_;
    record.uID = 1;
    Shell_NotifyIconW(NIM_ADD, &record);
  }

 private:
  HWND window_ = nullptr;
};

}  // namespace zorvi::test
