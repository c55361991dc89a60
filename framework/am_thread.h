// One worker thread with a request/reply channel: a caller posts a request and
// waits for the worker's reply; the worker waits for requests, or peeks
// between units of work.
#pragma once

#include <windows.h>

#include "framework/critsec.h"

namespace zorvi {

class CAMThread {
 public:
  CAMThread();
  // Waits for the thread. A derived class must end and Close its thread in
  // its own destructor, since ThreadProc belongs to it.
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  // Starts the thread on ThreadProc. False if it exists already or cannot
  // be created.
  bool Create();
  bool ThreadExists() const { return m_hThread != nullptr; }
  // Posts `request` and waits for the worker's Reply. Callers are served one
  // at a time. Without a thread, or when the thread ends without replying,
  // the answer is E_FAIL.
  DWORD CallWorker(DWORD request);
  // Waits for the thread to end and closes its handle.
  void Close();

  // For the worker: waits for the next request.
  DWORD GetRequest();
  // For the worker: true and the request when one is pending, without waiting
  // and without taking it (GetRequest still returns it).
  bool CheckRequest(DWORD* request);
  // For the worker: answers the pending request.
  void Reply(DWORD reply);
  // Signalled while a request is pending (for waits on several objects).
  HANDLE GetRequestHandle() const { return m_evSend; }

 protected:
  // The thread's work; an exception it throws ends the thread with
  // E_OUTOFMEMORY or E_FAIL as its exit code.
  virtual DWORD ThreadProc() = 0;

 private:
  static unsigned __stdcall InitialThreadProc(void* self);

  CCritSec m_AccessLock;  // one caller at a time
  CCritSec m_WorkerLock;  // guards the thread handle
  HANDLE m_hThread = nullptr;
  HANDLE m_evSend;      // manual reset: a request is pending
  HANDLE m_evComplete;  // auto reset: the reply is there
  volatile DWORD m_dwParam = 0;
  volatile DWORD m_dwReturnVal = 0;
};

}  // namespace zorvi
