// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: each
// request is answered from a table of routes, can stall halfway through
// its body until the client goes away, and records what it was asked.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ombrel::testing {

// Answers HTTP requests on a loopback port, with one thread per connection, so that a test can
// point a real client at it. The acceptor thread hands each connection to a handler, which reads
// the headers, notes path and user agent under the mutex, asks the routes function for a response,
// sends it and closes. A stalling handler sets a flag that waitForStall waits on, then holds the
// connection until the client leaves or the destructor raises the stop flag.
class TestServer {
 public:
  struct Response {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    std::string location;  // for redirects
    bool stall = false;    // send half the body, then wait for the client to leave
  };
  using Routes = std::function<Response(const std::string& path)>;

  explicit TestServer(Routes routes) : routes_(std::move(routes)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    // The zeroed address asked for port 0, so the kernel picked a free one; it has to be read back
    // before url() can name it.
    socklen_t length = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~TestServer() {
    // The acceptor is joined first because it alone appends to handlers_; only then can the vector
    // be walked.
    stopping_ = true;
    acceptor_.join();
    for (std::thread& t : handlers_) t.join();
    ::close(listener_);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::vector<std::string> paths() const {
    std::lock_guard lock(mu_);
    return paths_;
  }
  std::string lastUserAgent() const {
    std::lock_guard lock(mu_);
    return userAgent_;
  }
  // Waits until a stalling response has sent its first half.
  void waitForStall() {
    std::unique_lock lock(mu_);
    stalled_cv_.wait(lock, [this] { return stalled_; });
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      // The 20 ms limit lets the loop notice stopping_; a plain accept would block until another
      // client came.
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      handlers_.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
  }

  void serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    size_t space = request.find(' ');
    // For "GET /a.bin HTTP/1.1" the spaces are at 3 and 10, so this takes 10 - 3 - 1 = 6
    // characters from position 4: "/a.bin".
    std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    {
      std::lock_guard lock(mu_);
      paths_.push_back(path);
      if (size_t at = request.find("User-Agent: "); at != std::string::npos)
        userAgent_ = request.substr(at + 12, request.find("\r\n", at) - at - 12);
    }
    Response r = routes_(path);
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason +
                       "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n";
    if (!r.location.empty()) head += "Location: " + r.location + "\r\n";
    head += "\r\n";
    // Content-Length above still counts the whole body, so a client that got half keeps waiting
    // for the rest.
    std::string body = r.stall ? r.body.substr(0, r.body.size() / 2) : r.body;
    sendAll(fd, head + body);
    if (!r.stall) return;
    {
      std::lock_guard lock(mu_);
      stalled_ = true;
    }
    stalled_cv_.notify_all();
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      // Bytes from the client are dropped; a result of 0 or less from recv means it has gone.
      if (::poll(&p, 1, 20) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
  }

  static void sendAll(int fd, const std::string& data) {
    for (size_t at = 0; at < data.size();) {
      // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
      // client into an error return instead of a SIGPIPE that would end the test process.
      ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  }

  Routes routes_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread acceptor_;
  std::vector<std::thread> handlers_;
  mutable std::mutex mu_;
  std::condition_variable stalled_cv_;
  bool stalled_ = false;
  std::vector<std::string> paths_;
  std::string userAgent_;
};

}  // namespace ombrel::testing
