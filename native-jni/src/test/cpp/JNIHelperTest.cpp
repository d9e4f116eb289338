// JNIHelper against a fake JavaVM/JNIEnv: attach lines, the VM's status codes, lookup failures.
#include "JNIHelper.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "include/internal/cef_types.h"
#include "standin/testing.h"

// The library's load hook; the tests call it themselves, as a VM would when it loads the library.
extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace tavrel {
namespace {

// A VM that knows which threads it has attached. GetEnv answers JNI_OK for those and for threads
// marked as Java threads, otherwise `detachedStatus`.
struct FakeVm {
  // The JavaVM and JNIEnv point at these two tables (set by wire), and tests compare returned
  // environments by the address of `env`.
  JNIInvokeInterface_ invoke{};
  JavaVM vm{};
  JNINativeInterface_ native{};
  JNIEnv env{};

  // What GetEnv answers on a thread this fake does not know; a test sets JNI_EVERSION here.
  std::atomic<jint> detachedStatus{JNI_EDETACHED};
  // Any value other than JNI_OK makes attaching refuse with that code.
  std::atomic<jint> attachResult{JNI_OK};
  std::atomic<int> getEnvCalls{0};
  std::atomic<int> attachCalls{0};
  std::atomic<int> detachCalls{0};
  std::mutex nameLock;
  std::string lastThreadName;     // guarded by nameLock
  bool pendingException = false;  // lookups run on the test's own thread
};

// `primary` is the VM loaded first; `secondary` only proves that a second load hook is ignored.
FakeVm primary;
FakeVm secondary;
// Attachment is per thread, as in a real VM, so each new std::thread starts unknown to both fakes.
thread_local FakeVm* attachedTo = nullptr;
// Marks a thread the VM already knows, so GetEnv succeeds without any attach.
thread_local bool javaThread = false;

// The callbacks receive only the JavaVM or JNIEnv pointer, so its address picks the fake; anything
// else maps to primary.
FakeVm& fakeFor(JavaVM* vm) {
  return vm == &secondary.vm ? secondary : primary;
}
FakeVm& fakeFor(JNIEnv* env) {
  return env == &secondary.env ? secondary : primary;
}

jint JNICALL fakeGetEnv(JavaVM* vm, void** env, jint version) {
  FakeVm& fake = fakeFor(vm);
  ++fake.getEnvCalls;
  EXPECT_EQ(version, JNI_VERSION_1_6);
  if (javaThread || attachedTo == &fake) {
    *env = &fake.env;
    return JNI_OK;
  }
  *env = nullptr;
  return fake.detachedStatus.load();
}

// The thread name is recorded even when the attach is refused; on refusal `attachedTo` stays
// unset, so the thread remains unknown.
jint JNICALL fakeAttachAsDaemon(JavaVM* vm, void** env, void* args) {
  FakeVm& fake = fakeFor(vm);
  ++fake.attachCalls;
  auto* attachArgs = static_cast<JavaVMAttachArgs*>(args);
  EXPECT_EQ(attachArgs->version, JNI_VERSION_1_6);
  EXPECT_EQ(attachArgs->group, nullptr);
  {
    std::lock_guard<std::mutex> lock(fake.nameLock);
    fake.lastThreadName = attachArgs->name;
  }
  if (fake.attachResult.load() != JNI_OK)
    return fake.attachResult.load();
  attachedTo = &fake;
  *env = &fake.env;
  return JNI_OK;
}

// Detaching always succeeds and makes the thread unknown again.
jint JNICALL fakeDetach(JavaVM* vm) {
  ++fakeFor(vm).detachCalls;
  attachedTo = nullptr;
  return JNI_OK;
}

// Every lookup fails and leaves an exception pending, as a VM would; the tests check that
// JNIHelper clears it.
jclass JNICALL fakeFindClass(JNIEnv* env, const char*) {
  fakeFor(env).pendingException = true;
  return nullptr;
}
jmethodID JNICALL fakeGetMethodID(JNIEnv* env, jclass, const char*, const char*) {
  fakeFor(env).pendingException = true;
  return nullptr;
}
jfieldID JNICALL fakeGetFieldID(JNIEnv* env, jclass, const char*, const char*) {
  fakeFor(env).pendingException = true;
  return nullptr;
}
jboolean JNICALL fakeExceptionCheck(JNIEnv* env) {
  return fakeFor(env).pendingException ? JNI_TRUE : JNI_FALSE;
}
void JNICALL fakeExceptionClear(JNIEnv* env) {
  fakeFor(env).pendingException = false;
}

// Only the slots the tests reach are filled; every other function pointer stays null from the {}
// initializers.
void wire(FakeVm& fake) {
  fake.invoke.GetEnv = fakeGetEnv;
  fake.invoke.AttachCurrentThreadAsDaemon = fakeAttachAsDaemon;
  fake.invoke.DetachCurrentThread = fakeDetach;
  fake.vm.functions = &fake.invoke;
  fake.native.FindClass = fakeFindClass;
  fake.native.GetMethodID = fakeGetMethodID;
  fake.native.GetFieldID = fakeGetFieldID;
  fake.native.ExceptionCheck = fakeExceptionCheck;
  fake.native.ExceptionClear = fakeExceptionClear;
  fake.env.functions = &fake.native;
}

// The first load hook of the process: the primary fake, as the VM would load the library.
jint firstLoadResult() {
  // A function-local static, so JNI_OnLoad runs once per process however many tests run; each
  // SetUp checks its result.
  static const jint result = [] {
    wire(primary);
    wire(secondary);
    return JNI_OnLoad(&primary.vm, nullptr);
  }();
  return result;
}

// Collects the lines JNIHelper writes, verbose ones included.
class JNIHelperTest : public ::testing::Test {
 protected:
  struct Line {
    int severity;
    std::string message;
  };

  void SetUp() override {
    // 0x10006 is the value of JNI_VERSION_1_6.
    ASSERT_EQ(firstLoadResult(), 0x10006);
    // Verbose, so the severity -1 "stat" lines are captured too.
    cefstandin::testing::setMinLogSeverity(LOGSEVERITY_VERBOSE);
    cefstandin::testing::setLogCapture([this](const cefstandin::testing::LogRecord& record) {
      if (record.file != "JNIHelper.cpp" && record.file != "JNICef.cpp")
        return;
      std::lock_guard<std::mutex> lock(linesLock);
      lines.push_back({record.severity, record.message});
    });
    // The fakes are globals shared by every test, so the settings some tests change are put back
    // here.
    primary.detachedStatus = JNI_EDETACHED;
    primary.attachResult = JNI_OK;
  }
  // The capture is dropped because its lambda holds `this`, which dies with the test.
  void TearDown() override { cefstandin::testing::setLogCapture({}); }

  // Swapping under the lock hands back everything logged so far and leaves the list empty.
  std::vector<Line> takeLines() {
    std::lock_guard<std::mutex> lock(linesLock);
    std::vector<Line> taken;
    taken.swap(lines);
    return taken;
  }

  // Runs `body` on a fresh native thread, which the VM has never seen.
  template <typename Body>
  static void onNewThread(Body body) {
    // On the new thread the fake's thread_locals start as nullptr and false, and the body's gtest
    // failures still count for the running test.
    std::thread thread(body);
    thread.join();
  }

  std::mutex linesLock;
  std::vector<Line> lines;
};

// The second hook still answers 1.6 and logs the "jvm = " line and a warning, but a new thread's
// environment comes from primary, and secondary is never asked.
TEST_F(JNIHelperTest, SecondLoadHookWarnsAndKeepsTheFirstVm) {
  takeLines();
  EXPECT_EQ(JNI_OnLoad(&secondary.vm, nullptr), JNI_VERSION_1_6);
  const std::vector<Line> logged = takeLines();
  ASSERT_EQ(logged.size(), 2u);
  // rfind with position 0 tests whether the message starts with "jvm = ".
  EXPECT_EQ(logged[0].message.rfind("jvm = ", 0), 0u);
  EXPECT_EQ(logged[1].severity, 1);
  EXPECT_EQ(logged[1].message, "JNIHelper already initialized");

  onNewThread([] { EXPECT_EQ(JNIHelper::getEnv(true), &primary.env); });
  EXPECT_EQ(secondary.getEnvCalls.load(), 0);
  EXPECT_EQ(secondary.attachCalls.load(), 0);
}

TEST_F(JNIHelperTest, NativeThreadIsAttachedOnceWithItsIdInBothLines) {
  onNewThread([this] {
    // The ID is read first so that the expected thread name and the log lines can be built from
    // it.
    const std::string id = std::to_string(JNIHelper::currentThreadId());
    const int attachesBefore = primary.attachCalls.load();
    EXPECT_EQ(JNIHelper::getEnv(true), &primary.env);
    EXPECT_EQ(primary.attachCalls.load(), attachesBefore + 1);
    {
      std::lock_guard<std::mutex> lock(primary.nameLock);
      EXPECT_EQ(primary.lastThreadName, "C++ Thread id: " + id);
    }
    const std::vector<Line> logged = takeLines();
    ASSERT_EQ(logged.size(), 3u);
    // -2 is JNI_EDETACHED, the GetEnv status logged at verbose severity before the attach.
    EXPECT_EQ(logged[0].severity, -1);
    EXPECT_EQ(logged[0].message, "stat -2");
    EXPECT_EQ(logged[1].severity, 0);
    EXPECT_EQ(logged[1].message, "Thread " + id + " was automatically attached to JVM!");
    EXPECT_EQ(logged[2].severity, 0);
    EXPECT_EQ(logged[2].message, "Thread 'C++ Thread id: " + id + "' sucessfully attached to JVM.");

    // Cached: no VM call, no line.
    const int getEnvBefore = primary.getEnvCalls.load();
    EXPECT_EQ(JNIHelper::getEnv(true), &primary.env);
    EXPECT_TRUE(JNIHelper::isAttached());
    EXPECT_EQ(primary.getEnvCalls.load(), getEnvBefore);
    EXPECT_TRUE(takeLines().empty());

    // Detaching forgets the environment: the next call attaches again.
    EXPECT_EQ(JNIHelper::detachCurrentThread(), JNI_OK);
    EXPECT_EQ(JNIHelper::getEnv(false), nullptr);
    EXPECT_EQ(JNIHelper::getEnv(true), &primary.env);
    EXPECT_EQ(primary.attachCalls.load(), attachesBefore + 2);
    EXPECT_EQ(takeLines().size(), 3u);
  });
}

// A thread calling into Java again and again (a resource thread reading a large body piece by
// piece) is attached once, with one pair of lines, and detached when it ends; a Java thread is
// left attached.
TEST_F(JNIHelperTest, AThreadAttachedUntilItEndsAttachesOnce) {
  // The counters accumulate across tests, so only the difference made here is checked.
  const int attachesBefore = primary.attachCalls.load();
  const int detachesBefore = primary.detachCalls.load();
  takeLines();
  onNewThread([] {
    // 100 calls on one thread, like a body read piece by piece, must cause one attach.
    for (int piece = 0; piece < 100; ++piece)
      EXPECT_EQ(JNIHelper::attachUntilThreadEnds(), &primary.env);
  });
  // The detach happens as the thread ends, so it has been counted by the time join returns.
  EXPECT_EQ(primary.attachCalls.load(), attachesBefore + 1);
  EXPECT_EQ(primary.detachCalls.load(), detachesBefore + 1);
  size_t attachLines = 0;
  // Only the severity 0 attach lines are counted; the verbose "stat" line is severity -1.
  for (const Line& line : takeLines())
    attachLines += line.severity == 0;
  EXPECT_EQ(attachLines, 2u);

  // A thread the VM already knows is neither attached nor detached, so both counters stay where
  // they were.
  onNewThread([] {
    javaThread = true;
    EXPECT_EQ(JNIHelper::attachUntilThreadEnds(), &primary.env);
  });
  EXPECT_EQ(primary.attachCalls.load(), attachesBefore + 1);
  EXPECT_EQ(primary.detachCalls.load(), detachesBefore + 1);
}

TEST_F(JNIHelperTest, ThreadIdIsTheSystemsIdOfTheCallingThread) {
  uint64_t other = 0;
  onNewThread([&other] {
    other = JNIHelper::currentThreadId();
#ifndef _WIN32
    // On non-Windows systems the ID must equal the kernel's thread ID from gettid.
    EXPECT_EQ(other, static_cast<uint64_t>(::syscall(SYS_gettid)));
#endif
  });
  EXPECT_NE(other, 0u);
  // Two threads must give different IDs.
  EXPECT_NE(JNIHelper::currentThreadId(), other);
}

TEST_F(JNIHelperTest, JavaThreadGetsItsEnvironmentWithoutAttach) {
  onNewThread([this] {
    javaThread = true;
    const int attachesBefore = primary.attachCalls.load();
    EXPECT_EQ(JNIHelper::getEnv(true), &primary.env);
    EXPECT_EQ(primary.attachCalls.load(), attachesBefore);
    const std::vector<Line> logged = takeLines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "stat 0");

    const int getEnvBefore = primary.getEnvCalls.load();
    EXPECT_EQ(JNIHelper::getEnv(true), &primary.env);
    EXPECT_EQ(primary.getEnvCalls.load(), getEnvBefore);
  });
}

// JNI_EVERSION counts as attached but gives no environment, and no attach is tried; every logged
// line is "stat -3", -3 being JNI_EVERSION.
TEST_F(JNIHelperTest, VersionErrorCountsAsAttachedAndGivesNoEnvironment) {
  primary.detachedStatus = JNI_EVERSION;
  onNewThread([this] {
    const int attachesBefore = primary.attachCalls.load();
    EXPECT_TRUE(JNIHelper::isAttached());
    EXPECT_EQ(JNIHelper::getEnv(true), nullptr);
    JNIHelper::attachCurrentThread();
    EXPECT_EQ(primary.attachCalls.load(), attachesBefore);
    for (const Line& line : takeLines()) {
      EXPECT_EQ(line.message, "stat -3");
    }
  });
}

TEST_F(JNIHelperTest, RefusedAttachThrowsAndLogsNoSuccess) {
  primary.attachResult = JNI_ERR;
  onNewThread([this] {
    try {
      JNIHelper::getEnv(true);
      // Reached only when getEnv returned instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Could not attach thread to jvm!");
    }
    // A refused attach leaves no environment behind for the next call.
    EXPECT_EQ(JNIHelper::getEnv(false), nullptr);
    for (const Line& line : takeLines()) {
      EXPECT_EQ(line.message.find("sucessfully"), std::string::npos) << line.message;
    }
  });
}

// Each lookup must return null, clear the pending Java exception and log one severity 2 line
// naming what was asked for.
TEST_F(JNIHelperTest, FailedLookupsLogWhatWasAskedForAndClearTheJavaError) {
  JNIEnv* env = &primary.env;
  struct Case {
    const char* what;
    std::function<bool()> lookup;  // true when the result is null
    std::string line;
  };
  const Case cases[] = {
      {"class", [env] { return JNIHelper::resolveClass(env, "tarnwick/cef/Missing") == nullptr; },
       "Failed to resolve class tarnwick/cef/Missing"},
      {"method",
       [env] {
         // The null class is passed on unchanged; the fake ignores it and fails anyway.
         return JNIHelper::resolveMethod(env, nullptr, "onPaint", "(Ljava/nio/ByteBuffer;II)V") ==
                nullptr;
       },
       "Failed to resolve Method onPaint ( (Ljava/nio/ByteBuffer;II)V)"},
      {"field", [env] { return JNIHelper::resolveField(env, nullptr, "x", "I") == nullptr; },
       "Failed to resolve Field x ( I )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    takeLines();
    EXPECT_TRUE(c.lookup());
    // Only fakeExceptionClear resets this flag, so false proves JNIHelper cleared the exception.
    EXPECT_FALSE(primary.pendingException);
    const std::vector<Line> logged = takeLines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].severity, 2);
    EXPECT_EQ(logged[0].message, c.line);
  }
}

}  // namespace
}  // namespace tavrel
