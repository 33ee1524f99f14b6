#pragma once
// Serves the newest JPEG frame as a motion-JPEG stream over HTTP on the
// loopback address, as a network camera does, so the tracker's capture opens
// it by name (http://127.0.0.1:PORT/stream.mjpg). Every request gets the
// stream:
//
//   HTTP/1.0 200 OK
//   Content-Type: multipart/x-mixed-replace; boundary=orbivexframe
//
//   --orbivexframe
//   Content-Type: image/jpeg
//   Content-Length: 48213
//
//   <48213 bytes of JPEG>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/UniqueFd.h"

class MjpegServer {
 public:
  MjpegServer() = default;
  MjpegServer(const MjpegServer&) = delete;
  MjpegServer& operator=(const MjpegServer&) = delete;
  ~MjpegServer();

  // Listens on 127.0.0.1:port (0 picks a free port); false when it cannot.
  bool Start(uint16_t port);
  uint16_t Port() const { return port_; }
  void Publish(std::vector<uint8_t> jpeg);
  void Stop();

 private:
  void AcceptLoop();
  void ServeClient(UniqueFd client);

  UniqueFd listener_;
  uint16_t port_ = 0;
  Event stop_;
  std::thread acceptThread_;
  std::mutex clientsLock_;
  std::vector<std::thread> clients_;
  std::mutex frameLock_;
  std::condition_variable frameReady_;
  std::vector<uint8_t> frame_;
  uint64_t frameNumber_ = 0;
  bool stopping_ = false;
};
