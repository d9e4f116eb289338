// A private X server (Xvfb on a display number it picks itself) and a second X client on it
// (xclip) reading and writing the selections, for the clipboard tests.
#ifndef TAVREL_STANDIN_TEST_XSERVER_H_
#define TAVREL_STANDIN_TEST_XSERVER_H_

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "ChildProcess.h"

namespace xtest {

inline bool installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (::access((std::string(dir) + program).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

// Starts Xvfb and points DISPLAY at it until destroyed (DISPLAY is then restored). Not
// thread-safe; one per test.
class XvfbServer {
 public:
  XvfbServer() {
    if (const char* old = std::getenv("DISPLAY"))
      previous = old;
    server = std::make_unique<tavrel::test::ChildProcess>(
        "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-nolisten", "tcp",
                                                  "-screen", "0", "640x480x24"});
    // Xvfb writes the display number and a newline once it takes clients.
    std::string number;
    char c = 0;
    while (server->readOutput(&c, 1) == 1 && c != '\n')
      number.push_back(c);
    if (number.empty())
      return;
    display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
  }
  ~XvfbServer() {
    server->kill();
    server->waitForExit(std::chrono::seconds(5));
    if (previous)
      ::setenv("DISPLAY", previous->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }

  bool running() const { return !display.empty(); }

 private:
  std::optional<std::string> previous;
  std::unique_ptr<tavrel::test::ChildProcess> server;
  std::string display;
};

// What xclip reads from `selection` ("clipboard" or "primary") on DISPLAY; nullopt when it reads
// nothing (no owner, or no text).
inline std::optional<std::string> xclipRead(const std::string& selection) {
  tavrel::test::ChildProcess xclip("/usr/bin/xclip",
                                   {"-selection", selection, "-o", "-t", "UTF8_STRING"});
  xclip.closeInput();
  std::string text;
  char buffer[4096];
  while (size_t n = xclip.readOutput(buffer, sizeof(buffer)))
    text.append(buffer, n);
  std::optional<int> code = xclip.waitForExit(std::chrono::seconds(10));
  if (!code || *code != 0)
    return std::nullopt;
  return text;
}

// xclip takes `selection` with `text` as UTF-8 and serves it from the background until another
// client takes the selection or the server ends.
inline bool xclipWrite(const std::string& selection, const std::string& text) {
  tavrel::test::ChildProcess xclip("/usr/bin/xclip", {"-selection", selection, "-i"});
  bool written = xclip.write(text.data(), text.size());
  xclip.closeInput();
  std::optional<int> code = xclip.waitForExit(std::chrono::seconds(10));
  return written && code && *code == 0;
}

}  // namespace xtest

#endif  // TAVREL_STANDIN_TEST_XSERVER_H_
