// Critical section with a scoped lock. Re-entrant on one thread, as Win32
// critical sections are; it knows its owner so callers can check lock
// expectations.
#pragma once

#include <windows.h>

namespace zorvi {

class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_cs); }
  ~CCritSec() { DeleteCriticalSection(&m_cs); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() {
    EnterCriticalSection(&m_cs);
    m_owner = GetCurrentThreadId();
    ++m_depth;
  }
  void Unlock() {
    if (--m_depth == 0) m_owner = 0;
    LeaveCriticalSection(&m_cs);
  }
  bool IsOwnedByCurrentThread() const { return m_owner == GetCurrentThreadId(); }

  // Waits on `condition` with the lock released; the lock must be held exactly
  // once by the caller. False on timeout.
  bool SleepOn(CONDITION_VARIABLE* condition, DWORD milliseconds) {
    m_owner = 0;
    m_depth = 0;
    const BOOL woken = SleepConditionVariableCS(condition, &m_cs, milliseconds);
    m_owner = GetCurrentThreadId();
    m_depth = 1;
    return woken != FALSE;
  }

 private:
  CRITICAL_SECTION m_cs;
  volatile DWORD m_owner = 0;
  LONG m_depth = 0;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : m_pLock(lock) { m_pLock->Lock(); }
  ~CAutoLock() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_pLock;
};

}  // namespace zorvi
