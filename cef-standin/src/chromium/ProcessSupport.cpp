/*
 * Helpers for forked children: the text of an errno value, an execv argument array over borrowed
 * strings, and a reset of signal dispositions and mask.
 */
#include "chromium/ProcessSupport.h"

#include <signal.h>

#include <cstring>
#include <system_error>

namespace cefstandin {

std::string systemError(int error) {
  return std::system_category().message(error);
}

std::vector<char*> argvOf(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  // execv needs the array to end in a null pointer.
  argv.push_back(nullptr);
  return argv;
}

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

}  // namespace cefstandin
