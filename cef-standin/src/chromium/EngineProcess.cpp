#include "chromium/EngineProcess.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "Runtime.h"

namespace cefstandin {

namespace {

constexpr char kChromiumSwitch[] = "--chromium-binary=";
constexpr char kProfileSwitch[] = "--user-data-dir=";
constexpr char kScaleSwitch[] = "--device-scale-factor=";

std::string systemError(int error) {
  return std::system_category().message(error);
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isExecutableFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::vector<char*> argvOf(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In a freshly forked child: marks every descriptor from `first` up close-on-exec. Only
// async-signal-safe calls.
void closeOnExecFrom(int first, int maxFd) {
#if defined(SYS_close_range)
  constexpr unsigned kCloseRangeCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, kCloseRangeCloexec) == 0)
    return;
#endif
  for (int fd = first; fd < maxFd; ++fd)
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int openFileLimit() {
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit <= 0 || limit > 65536)
    limit = 65536;
  return static_cast<int>(limit);
}

// In a freshly forked child: default dispositions and an empty mask for the signals the child
// relies on (a host may ignore or block them).
void resetSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM})
    ::sigaction(signal, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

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

// Seconds Chromium gets to end after a termination request before it is killed.
constexpr unsigned kTerminationGrace = 5;

// The engine process's Chromium, for the signal handlers that end it.
volatile sig_atomic_t chromiumPid = 0;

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

// Only a directory the runtime made for a profile: a mistyped command line must not cost a user
// their files.
bool isRuntimeProfile(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  struct stat info;
  return name.compare(0, std::strlen(kProfilePrefix), kProfilePrefix) == 0 &&
         ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path) == 0 ? 0 : errno;
}

}  // namespace

std::vector<std::string> chromiumArguments(const ChromiumLaunch& launch, bool runningAsRoot) {
  std::vector<std::string> arguments = {
      launch.binary,
      "--headless",
      "--remote-debugging-pipe",
      "--user-data-dir=" + launch.userDataDir,
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--force-device-scale-factor=" + (launch.deviceScale.empty() ? "1" : launch.deviceScale),
      // Chromium's own diagnostics (D-Bus, GPU probing) would fill the host's stderr.
      "--log-level=3",
  };
  if (runningAsRoot) {
    // Chromium's sandbox cannot run as root; anywhere else it stays on.
    arguments.push_back("--no-sandbox");
  }
  return arguments;
}

std::vector<std::string> engineProcessArguments(const std::string& helper,
                                                const ChromiumLaunch& launch) {
  return {helper, std::string("--type=") + kEngineProcessType, kChromiumSwitch + launch.binary,
          kProfileSwitch + launch.userDataDir, kScaleSwitch + launch.deviceScale};
}

bool parseEngineProcessArguments(int argc, char** argv, ChromiumLaunch& launch) {
  launch = ChromiumLaunch();
  for (int i = 1; i < argc; ++i) {
    if (!argv[i])
      continue;
    std::string argument = argv[i];
    if (startsWith(argument, kChromiumSwitch))
      launch.binary = argument.substr(std::strlen(kChromiumSwitch));
    else if (startsWith(argument, kProfileSwitch))
      launch.userDataDir = argument.substr(std::strlen(kProfileSwitch));
    else if (startsWith(argument, kScaleSwitch))
      launch.deviceScale = argument.substr(std::strlen(kScaleSwitch));
  }
  return !launch.binary.empty() && !launch.userDataDir.empty();
}

std::string resolveChromiumBinary(const std::string& extractionDir) {
  std::string entry = extractionDir + "/chromium";
  struct stat info;
  if (::stat(entry.c_str(), &info) != 0) {
    throw std::runtime_error("chromium entry " + entry + " cannot be used: " + systemError(errno));
  }
  std::string binary = entry;
  if (S_ISDIR(info.st_mode)) {
    binary.clear();
    for (const char* name : {"chrome-headless-shell", "chromium-headless-shell", "headless_shell",
                             "chrome", "chromium"}) {
      if (isExecutableFile(entry + "/" + name)) {
        binary = entry + "/" + name;
        break;
      }
    }
    if (binary.empty())
      throw std::runtime_error("no Chromium executable found in " + entry);
  } else if (!isExecutableFile(entry)) {
    throw std::runtime_error("chromium entry " + entry + " is not an executable file");
  }
  char resolved[PATH_MAX];
  if (!::realpath(binary.c_str(), resolved))
    throw std::runtime_error("cannot resolve " + binary + ": " + systemError(errno));
  return resolved;
}

EngineProcess::EngineProcess(const std::string& helper, const std::vector<std::string>& arguments) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    throw std::runtime_error("socketpair failed: " + systemError(errno));
  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) {
    int error = errno;
    ::close(sockets[0]);
    ::close(sockets[1]);
    throw std::runtime_error("pipe failed: " + systemError(error));
  }
  int outputPipe[2];
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
    int error = errno;
    ::close(sockets[0]);
    ::close(sockets[1]);
    ::close(status[0]);
    ::close(status[1]);
    throw std::runtime_error("pipe failed: " + systemError(error));
  }
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<char*> argv = argvOf(arguments);
  const int maxFd = openFileLimit();
  const pid_t parent = ::getpid();

  // Forked from the UI thread, which lives until CefShutdown: the parent-death signal follows the
  // thread that forked, not the process.
  pid_t pid = ::fork();
  if (pid == 0) {
    // Child: async-signal-safe calls only until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
      ::_exit(127);
    // Its own process group: a terminal's Ctrl-C is the host's to handle; the engine goes when
    // the runtime closes it or dies.
    ::setpgid(0, 0);
    // Lift everything above the target slots 0..4 before placing it.
    int channel = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, 10);
    int reportTo = ::fcntl(status[1], F_DUPFD_CLOEXEC, 10);
    int input = devNull >= 0 ? ::fcntl(devNull, F_DUPFD_CLOEXEC, 10) : -1;
    int outputTo = ::fcntl(outputPipe[1], F_DUPFD_CLOEXEC, 10);
    if (channel < 0 || reportTo < 0 || outputTo < 0)
      ::_exit(127);
    if (input >= 0)
      ::dup2(input, 0);
    ::dup2(outputTo, 1);
    ::dup2(outputTo, 2);
    ::dup2(channel, 3);
    ::dup2(channel, 4);
    closeOnExecFrom(5, maxFd);
    resetSignals();
    ::execv(helper.c_str(), argv.data());
    int error = errno;
    ssize_t ignored = ::write(reportTo, &error, sizeof(error));
    (void)ignored;
    ::_exit(127);
  }
  int forkError = errno;
  ::close(sockets[1]);
  ::close(status[1]);
  ::close(outputPipe[1]);
  if (devNull >= 0)
    ::close(devNull);
  if (pid < 0) {
    ::close(sockets[0]);
    ::close(status[0]);
    ::close(outputPipe[0]);
    throw std::runtime_error("cannot start " + helper + ": fork failed: " + systemError(forkError));
  }
  int execError = 0;
  ssize_t n;
  do {
    n = ::read(status[0], &execError, sizeof(execError));
  } while (n < 0 && errno == EINTR);
  ::close(status[0]);
  if (n > 0) {
    ::close(sockets[0]);
    ::close(outputPipe[0]);
    int ignored;
    ::waitpid(pid, &ignored, 0);
    throw std::runtime_error("cannot start " + helper + ": " + systemError(execError));
  }
  helperPid = pid;
  connection = sockets[0];
  output = outputPipe[0];
}

EngineProcess::~EngineProcess() {
  if (!exited)
    kill();
  if (connection >= 0)
    ::close(connection);
  if (output >= 0)
    ::close(output);
}

int EngineProcess::takeConnection() {
  int fd = connection;
  connection = -1;
  return fd;
}

int EngineProcess::takeOutput() {
  int fd = output;
  output = -1;
  return fd;
}

bool EngineProcess::waitForExit(std::chrono::milliseconds timeout, int& exitCode) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = exited ? helperPid : ::waitpid(helperPid, &status, WNOHANG);
    if (done == helperPid) {
      if (!exited)
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      exited = true;
      return true;
    }
    if (done < 0 && errno != EINTR) {
      // Reaped elsewhere (a host that collects every child): nothing left to wait for.
      exited = true;
      exitCode = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void EngineProcess::kill() {
  if (exited || helperPid <= 0)
    return;
  ::kill(helperPid, SIGKILL);
  int status;
  while (::waitpid(helperPid, &status, 0) < 0 && errno == EINTR) {
  }
  exited = true;
}

std::string makePrivateDirectory(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data()))
    throw std::runtime_error("cannot create " + path + ": " + systemError(errno));
  return buffer.data();
}

bool removeDirectoryTree(const std::string& path, std::string& error) {
  int result = ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (result == 0)
    return true;
  error = "cannot remove " + path + ": " + systemError(result > 0 ? result : errno);
  return false;
}

bool removeProfileDirectory(const std::string& path, std::string& error) {
  for (int attempt = 0;; ++attempt) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
      return true;
    if (removeDirectoryTree(path, error))
      return true;
    if (attempt == 10)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The engine process: tavrel-helper --type=tavrel-engine. Starts Chromium as its child on the
// inherited DevTools pipe and lives exactly as long as it.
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
