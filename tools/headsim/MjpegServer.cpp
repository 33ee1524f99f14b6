/*
 * Sends the newest JPEG to each connected client from a thread of its own, while one accept thread
 * takes connections. Publish replaces a single shared frame and raises its number under
 * frameLock_, then wakes the client threads, which copy the frame and send it with the lock
 * released. Stop ends both kinds of thread and joins them.
 */
#include "tools/headsim/MjpegServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace {

bool SendAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // send may take only part of the data, so the loop resumes after the bytes taken. MSG_NOSIGNAL
    // turns a closed connection into an error return instead of a SIGPIPE.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

MjpegServer::~MjpegServer() { Stop(); }

bool MjpegServer::Start(uint16_t port) {
  listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.Valid()) return false;
  int one = 1;
  ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.Get(), 4) != 0)
    return false;
  // With port 0 the system picks the port at bind, so the real one is read back for Port().
  socklen_t length = sizeof address;
  ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread(&MjpegServer::AcceptLoop, this);
  return true;
}

void MjpegServer::Publish(std::vector<uint8_t> jpeg) {
  {
    std::lock_guard lock(frameLock_);
    frame_ = std::move(jpeg);
    ++frameNumber_;
  }
  frameReady_.notify_all();
}

void MjpegServer::Stop() {
  if (!acceptThread_.joinable()) return;
  stop_.Set();
  {
    // Set under the lock, so a client thread cannot test the old value and then sleep through the
    // notification.
    std::lock_guard lock(frameLock_);
    stopping_ = true;
  }
  frameReady_.notify_all();
  // Joined first: after this nothing adds to clients_, so the loop below reaches every client
  // thread.
  acceptThread_.join();
  std::lock_guard lock(clientsLock_);
  for (std::thread& t : clients_) t.join();
  clients_.clear();
}

void MjpegServer::AcceptLoop() {
  while (WaitEventOrFd(stop_, listener_.Get(), -1) == WaitResult::Second) {
    UniqueFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) continue;
    std::lock_guard lock(clientsLock_);
    clients_.emplace_back(&MjpegServer::ServeClient, this, std::move(client));
  }
}

void MjpegServer::ServeClient(UniqueFd client) {
  // The request itself is not needed: every path is the stream.
  char request[2048];
  timeval timeout{1, 0};
  ::setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  [[maybe_unused]] ssize_t n = ::recv(client.Get(), request, sizeof request, 0);
  const std::string header =
      "HTTP/1.0 200 OK\r\nCache-Control: no-cache\r\nConnection: close\r\n"
      "Content-Type: multipart/x-mixed-replace; boundary=orbivexframe\r\n\r\n";
  if (!SendAll(client.Get(), header.data(), header.size())) return;
  uint64_t sent = 0;
  for (;;) {
    std::vector<uint8_t> jpeg;
    {
      std::unique_lock lock(frameLock_);
      // A new client starts at 0 and gets a frame already published at once. A slow one skips
      // frames: if it sent 5 while 6, 7 and 8 came, it sends 8 next.
      frameReady_.wait(lock, [&] { return stopping_ || (frameNumber_ != sent && !frame_.empty()); });
      if (stopping_) return;
      jpeg = frame_;
      sent = frameNumber_;
    }
    const std::string part =
        "--orbivexframe\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n";
    if (!SendAll(client.Get(), part.data(), part.size()) || !SendAll(client.Get(), jpeg.data(), jpeg.size()) ||
        !SendAll(client.Get(), "\r\n", 2))
      return;
  }
}
