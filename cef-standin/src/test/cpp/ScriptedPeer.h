// The Chromium side of a DevTools pipe for tests: a socket pair whose client end goes to the
// connection under test, the other end read and written by the test.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cefstandin {

// The Chromium side of a pipe: reads the client's messages and writes raw bytes back.
class ScriptedPeer {
 public:
  ScriptedPeer() {
    int sockets[2];
    EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets));
    clientEnd = sockets[0];
    peerEnd = sockets[1];
  }
  ~ScriptedPeer() {
    if (peerEnd >= 0)
      ::close(peerEnd);
  }

  int takeClientEnd() { return clientEnd; }

  void write(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(peerEnd, bytes.data(), bytes.size(), 0));
  }
  void writeMessage(const nlohmann::json& message) { write(message.dump() + std::string(1, '\0')); }

  // The next whole message the client sent.
  nlohmann::json readMessage() {
    for (;;) {
      auto end = received.find('\0');
      if (end != std::string::npos) {
        nlohmann::json message = nlohmann::json::parse(received.substr(0, end));
        received.erase(0, end + 1);
        return message;
      }
      char buffer[4096];
      ssize_t n = ::recv(peerEnd, buffer, sizeof(buffer), 0);
      if (n <= 0)
        return nlohmann::json();
      received.append(buffer, n);
    }
  }

  // True when the client sends something within `timeout` (what it sent stays to be read).
  bool sendsWithin(std::chrono::milliseconds timeout) {
    if (received.find('\0') != std::string::npos)
      return true;
    pollfd readable{peerEnd, POLLIN, 0};
    return ::poll(&readable, 1, static_cast<int>(timeout.count())) > 0;
  }

  void hangUp() {
    ::close(peerEnd);
    peerEnd = -1;
  }

 private:
  int clientEnd = -1;
  int peerEnd = -1;
  std::string received;
};

}  // namespace cefstandin
