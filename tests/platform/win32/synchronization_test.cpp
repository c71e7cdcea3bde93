#include "platform/win32/synchronization.h"

#include <gtest/gtest.h>

#include "platform/win32/thread_api.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

class Synchronization : public ::testing::Test {
 protected:
  Win32TestFolder folder_;
};

TEST_F(Synchronization, NamedEventIsSharedWithOtherProcessesWhileAHandleLives) {
#ifdef _WIN32
  GTEST_SKIP() << "the other process is a forked copy of the test; Windows has no fork";
#else
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Varne_CreatorSDKExcel_Event");
  ASSERT_NE(nullptr, event);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  // Another process finds it by name and signals it.
  EXPECT_EQ(0, RunInChild([] {
              HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Varne_CreatorSDKExcel_Event");
              return opened && SetEvent(opened) && CloseHandle(opened);
            }));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 10000));
  ASSERT_TRUE(CloseHandle(event));
  // Gone with its last handle, here and elsewhere.
  EXPECT_EQ(nullptr, OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Varne_CreatorSDKExcel_Event"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(0, RunInChild([] {
              return OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Varne_CreatorSDKExcel_Event") == nullptr;
            }));
#endif
}

TEST_F(Synchronization, WaiterInAnotherProcessWakesOnSetEvent) {
#ifdef _WIN32
  GTEST_SKIP() << "the other process is a forked copy of the test; Windows has no fork";
#else
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, u"ExcelAddin_Finish");
  ASSERT_NE(nullptr, ready);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, u"ExcelAddin_Finish");
    _exit(opened && WaitForSingleObject(opened, 20000) == WAIT_OBJECT_0 ? 0 : 1);
  }
  ASSERT_TRUE(SetEvent(ready));
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseHandle(ready);
#endif
}

TEST_F(Synchronization, ObjectLeftByADeadProcessDoesNotExist) {
#ifdef _WIN32
  GTEST_SKIP() << "the other process is a forked copy of the test; Windows has no fork";
#else
  EXPECT_EQ(0, RunInChild([] { return CreateEventW(nullptr, TRUE, TRUE, u"Left_Behind") != nullptr; }));
  EXPECT_EQ(nullptr, OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Left_Behind"));
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"Left_Behind");
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(fresh, 0));  // new state, not the dead one's
  CloseHandle(fresh);
#endif
}

TEST_F(Synchronization, ExistingNameOpensTheObjectAndOtherKindsAreRefused) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"Local\\Shared");
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"Shared");  // same namespace; arguments ignored
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(second, 0));
  SetEvent(first);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0));  // manual reset stays signaled
  EXPECT_EQ(nullptr, CreateMutexW(nullptr, FALSE, u"Shared"));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(nullptr, CreateEventW(nullptr, FALSE, FALSE, u"a\\b"));
  HANDLE limited = OpenEventW(SYNCHRONIZE, FALSE, u"Shared");
  EXPECT_FALSE(SetEvent(limited));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  for (HANDLE h : {first, second, limited}) CloseHandle(h);
}

TEST_F(Synchronization, AutoResetEventReleasesOneWaitAndTimesOut) {
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 20));
  SetEvent(event);
  ResetEvent(event);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  CloseHandle(event);
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(event, 0));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

DWORD TakeMutex(LPVOID mutex) {
  return WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
}

DWORD TakeAndQuit(LPVOID mutex) {
  return WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);  // ends without releasing
}

TEST_F(Synchronization, MutexBelongsToOneThreadAndIsAbandonedWithIt) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));  // taken again by its owner
  HANDLE other = CreateThread(nullptr, 0, TakeMutex, mutex, 0, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(other, INFINITE));
  DWORD code = 0;
  GetExitCodeThread(other, &code);
  EXPECT_EQ(WAIT_TIMEOUT, code);
  CloseHandle(other);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());

  HANDLE quitter = CreateThread(nullptr, 0, TakeAndQuit, mutex, 0, nullptr);
  WaitForSingleObject(quitter, INFINITE);
  CloseHandle(quitter);
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 10000));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(Synchronization, NamedMutexGuardsAcrossProcesses) {
#ifdef _WIN32
  GTEST_SKIP() << "the other process is a forked copy of the test; Windows has no fork";
#else
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"OfficeAddin_avatar_MUTEX");
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ(0, RunInChild([] {
              HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"OfficeAddin_avatar_MUTEX");
              return m && WaitForSingleObject(m, 30) == WAIT_TIMEOUT;
            }));
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(0, RunInChild([] {
              HANDLE m = CreateMutexW(nullptr, FALSE, u"OfficeAddin_avatar_MUTEX");
              return m && GetLastError() == ERROR_ALREADY_EXISTS &&
                     WaitForSingleObject(m, 10000) == WAIT_OBJECT_0 && ReleaseMutex(m);
            }));
  // A process that dies holding it leaves it abandoned, not locked for ever.
  EXPECT_EQ(0, RunInChild([] {
              HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"OfficeAddin_avatar_MUTEX");
              return m && WaitForSingleObject(m, 10000) == WAIT_OBJECT_0;
            }));
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 10000));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
#endif
}

DWORD ReportId(LPVOID out) {
  *static_cast<DWORD*>(out) = GetCurrentThreadId();
  return 7;
}

TEST_F(Synchronization, ThreadHandleSignalsWhenTheThreadEnds) {
  DWORD seen = 0, id = 0;
  HANDLE thread = CreateThread(nullptr, 0, ReportId, &seen, 0, &id);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  EXPECT_EQ(id, seen);
  EXPECT_NE(GetCurrentThreadId(), id);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(7u, code);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(nullptr, CreateThread(nullptr, 0, ReportId, &seen, CREATE_SUSPENDED, nullptr));
  LONG counter = 0;
  EXPECT_EQ(1, InterlockedIncrement(&counter));
  EXPECT_EQ(0, InterlockedDecrement(&counter));
  EXPECT_EQ(0, InterlockedCompareExchange(&counter, 5, 0));
  EXPECT_EQ(5, counter);
}

}  // namespace
