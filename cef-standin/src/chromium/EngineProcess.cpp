#include "chromium/EngineProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "chromium/ProcessSupport.h"

namespace cefstandin {

namespace {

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

}  // namespace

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

}  // namespace cefstandin
