/*
 * Runs one worker thread and passes it one request at a time through a request word, a reply word
 * and two events. CallWorker stores the request, signals m_evSend and blocks until Reply signals
 * m_evComplete or the thread ends. ThreadProc must answer each request with one Reply, and must
 * return before Close can.
 */
#include "framework/am_thread.h"

#include <process.h>

#include "framework/exception_guard.h"

namespace zorvi {

CAMThread::CAMThread()
    : m_evSend(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_evComplete(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CAMThread::~CAMThread() {
  Close();
  if (m_evSend != nullptr) CloseHandle(m_evSend);
  if (m_evComplete != nullptr) CloseHandle(m_evComplete);
}

// An exception must not end the process from here: the thread ends with its
// failure as the exit code, and a caller waiting in CallWorker gets E_FAIL.
unsigned __stdcall CAMThread::InitialThreadProc(void* self) {
  return CallGuarded(
      [self] { return static_cast<unsigned>(static_cast<CAMThread*>(self)->ThreadProc()); },
      [](HRESULT hr) { return static_cast<unsigned>(hr); });
}

bool CAMThread::Create() {
  CAutoLock lock(&m_WorkerLock);
  if (m_hThread != nullptr || m_evSend == nullptr || m_evComplete == nullptr) return false;
  ResetEvent(m_evSend);
  ResetEvent(m_evComplete);
  const uintptr_t thread =
      _beginthreadex(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, nullptr);
  if (thread == 0) return false;
  m_hThread = reinterpret_cast<HANDLE>(thread);
  return true;
}

DWORD CAMThread::CallWorker(DWORD request) {
  CAutoLock lock(&m_AccessLock);
  HANDLE thread;
  {
    CAutoLock worker(&m_WorkerLock);
    thread = m_hThread;
  }
  if (thread == nullptr) return static_cast<DWORD>(E_FAIL);
  m_dwParam = request;
  SetEvent(m_evSend);
  HANDLE waits[2] = {m_evComplete, thread};
  // The thread handle is waited on too, so a worker that ends silently cannot block the caller
  // forever. If both are signalled the lower index wins, so a reply given just before the exit
  // still counts.
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    // The worker ended without answering.
    ResetEvent(m_evSend);
    return static_cast<DWORD>(E_FAIL);
  }
  return m_dwReturnVal;
}

void CAMThread::Close() {
  HANDLE thread;
  {
    CAutoLock worker(&m_WorkerLock);
    thread = m_hThread;
    m_hThread = nullptr;
  }
  if (thread == nullptr) return;
  // No request is sent here: the worker must already have been told to end, or this waits forever.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

DWORD CAMThread::GetRequest() {
  WaitForSingleObject(m_evSend, INFINITE);
  return m_dwParam;
}

bool CAMThread::CheckRequest(DWORD* request) {
  if (WaitForSingleObject(m_evSend, 0) != WAIT_OBJECT_0) return false;
  if (request != nullptr) *request = m_dwParam;
  return true;
}

void CAMThread::Reply(DWORD reply) {
  m_dwReturnVal = reply;
  // Cleared before the caller wakes; in the other order the next CallWorker's signal could be
  // wiped and its request lost.
  ResetEvent(m_evSend);
  SetEvent(m_evComplete);
}

}  // namespace zorvi
