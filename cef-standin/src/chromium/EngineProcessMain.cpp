// The engine process: tavrel-helper --type=tavrel-engine. Starts Chromium as its child on the
// inherited DevTools pipe and lives exactly as long as it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime.h"
#include "chromium/ChromiumLaunch.h"
#include "chromium/ProcessSupport.h"
#include "chromium/ProfileDirectory.h"

namespace cefstandin {

namespace {

// Seconds Chromium gets to end after a termination request before it is killed.
constexpr unsigned kTerminationGrace = 5;

// The engine process's Chromium, for the signal handlers that end it.
volatile sig_atomic_t chromiumPid = 0;

// Drops sanitizer runtimes from LD_PRELOAD. Test JVMs of a sanitizer build preload the runtime
// that libtavrel needs, and every process they start inherits it; Chromium is not built with it and
// must not run with it. Single-threaded callers only (setenv).
void dropSanitizerPreloads() {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr)
    return;
  std::string kept;
  std::string entries = preload;
  for (char& c : entries)
    if (c == ':')
      c = ' ';
  std::istringstream in(entries);
  for (std::string entry; in >> entry;) {
    const std::string name = entry.substr(entry.rfind('/') + 1);
    const bool sanitizer = name.rfind("libasan", 0) == 0 || name.rfind("libtsan", 0) == 0 ||
                           name.rfind("libubsan", 0) == 0 || name.rfind("liblsan", 0) == 0 ||
                           name.rfind("libclang_rt.", 0) == 0;
    if (!sanitizer)
      kept += (kept.empty() ? "" : ":") + entry;
  }
  if (kept.empty())
    ::unsetenv("LD_PRELOAD");
  else
    ::setenv("LD_PRELOAD", kept.c_str(), 1);
}

void forwardTermination(int) {
  pid_t pid = chromiumPid;
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::alarm(kTerminationGrace);
  }
}

void killChromium(int) {
  pid_t pid = chromiumPid;
  if (pid > 0)
    ::kill(pid, SIGKILL);
}

}  // namespace

int runEngineProcess(int argc, char** argv) {
  ChromiumLaunch launch;
  if (!parseEngineProcessArguments(argc, argv, launch)) {
    std::fprintf(stderr, "engine process: missing %s or %s\n", kChromiumSwitch, kProfileSwitch);
    return 2;
  }
  if (::fcntl(3, F_GETFD) == -1 || ::fcntl(4, F_GETFD) == -1) {
    std::fprintf(stderr, "engine process: DevTools pipe descriptors 3 and 4 are not open\n");
    return 2;
  }
  std::vector<std::string> arguments = chromiumArguments(launch, ::geteuid() == 0);
  std::vector<char*> chromiumArgv = argvOf(arguments);

  // Termination requests are forwarded to Chromium; blocked until its pid is known.
  sigset_t termination, previous;
  sigemptyset(&termination);
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    sigaddset(&termination, signal);
  ::sigprocmask(SIG_BLOCK, &termination, &previous);
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = forwardTermination;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal, &action, nullptr);
  action.sa_handler = killChromium;
  ::sigaction(SIGALRM, &action, nullptr);
  // The output pipe's reader may be gone with the runtime; a report must not kill this process.
  ::signal(SIGPIPE, SIG_IGN);

  dropSanitizerPreloads();
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
      ::_exit(127);
    resetSignals();
    ::execv(launch.binary.c_str(), chromiumArgv.data());
    std::fprintf(stderr, "engine process: cannot start %s: %s\n", launch.binary.c_str(),
                 std::strerror(errno));
    ::_exit(127);
  }
  if (pid < 0) {
    std::fprintf(stderr, "engine process: fork failed: %s\n", std::strerror(errno));
    return 1;
  }
  // Only Chromium holds the pipe now, so the runtime sees it close when Chromium exits.
  ::close(3);
  ::close(4);
  chromiumPid = pid;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return 1;
  }
  ::alarm(0);
  chromiumPid = 0;
  // The runtime removes the profile after a normal shutdown; after the runtime's death nobody else
  // can.
  std::string error;
  if (isRuntimeProfile(launch.userDataDir) && !removeProfileDirectory(launch.userDataDir, error))
    std::fprintf(stderr, "engine process: %s\n", error.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace cefstandin
