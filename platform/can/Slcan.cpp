/*
 * Translates CAN frames to and from text lines and carries them over a non-blocking terminal
 * descriptor. Everything outgoing, commands and frames alike, goes through WriteLine, which holds
 * txLock_ while it asks LinkStall about the queue, writes the line and reports the outcome back.
 * Incoming bytes are polled and read by Receive under rxLock_, split by SlcanReader and handed out
 * one frame per call. The two locks are separate, so a long receive wait does not hold up a send.
 */
#include "platform/can/Slcan.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Deadline.h"

namespace {

constexpr char kCR = '\r';
constexpr char kBEL = '\a';
// A frame that the line does not take within this time is dropped.
constexpr int kSendTimeoutMs = 20;
// Device majors of pseudo-terminal slaves (UNIX98_PTY_SLAVE_MAJOR and the seven after it).
constexpr unsigned kPtySlaveMajorFirst = 136, kPtySlaveMajorLast = 143;
// Commands a host sends and an adapter's answers to them: not frames.
constexpr std::string_view kNonFrameLines = "SsOLCVvNFZzMmX";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Shifts in four bits per digit: "123" gives 0x1, 0x12, 0x123. There is no overflow check, so
// callers must pass at most 8 digits. On failure, value holds what was read before the bad digit.
bool ParseHex(std::string_view digits, uint32_t& value) {
  value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

}  // namespace

SlcanLine ParseSlcanLine(std::string_view line, CanFrame& frame) {
  if (line.empty()) return SlcanLine::Skipped;
  char kind = line[0];
  if (kNonFrameLines.find(kind) != std::string_view::npos) return SlcanLine::Skipped;
  if (kind != 't' && kind != 'T' && kind != 'r' && kind != 'R') return SlcanLine::Malformed;
  const bool extended = kind == 'T' || kind == 'R';
  const bool remote = kind == 'r' || kind == 'R';
  const size_t idDigits = extended ? 8 : 3;
  // The shortest line has kind, identifier and length: 5 characters for a standard frame, 10 for
  // an extended one. The check also keeps the length digit's index in range.
  if (line.size() < 1 + idDigits + 1) return SlcanLine::Malformed;
  uint32_t id = 0;
  if (!ParseHex(line.substr(1, idDigits), id)) return SlcanLine::Malformed;
  // Three hex digits reach 0xFFF and eight reach 0xFFFFFFFF, both beyond what 11 and 29 bits hold,
  // so the digit count alone is not enough.
  if (id > (extended ? 0x1FFFFFFFu : 0x7FFu)) return SlcanLine::Malformed;
  int length = line[1 + idDigits] - '0';
  if (length < 0 || length > 8) return SlcanLine::Malformed;
  std::string_view rest = line.substr(2 + idDigits);
  const size_t dataDigits = remote ? 0 : 2 * static_cast<size_t>(length);
  // For t1232AABB, dataDigits is 4, so the rest may be 4 characters, or 8 with a time stamp. A
  // remote frame keeps its length but has no data digits.
  if (rest.size() != dataDigits && rest.size() != dataDigits + 4) return SlcanLine::Malformed;
  CanFrame parsed;
  parsed.id = id;
  parsed.extended = extended;
  parsed.remote = remote;
  parsed.length = static_cast<uint8_t>(length);
  // The loop also runs over the time stamp, so a bad digit there makes the line malformed, but
  // only bytes before dataDigits are stored.
  for (size_t i = 0; i < rest.size(); i += 2) {
    uint32_t byte = 0;
    if (!ParseHex(rest.substr(i, 2), byte)) return SlcanLine::Malformed;
    if (i < dataDigits) parsed.data[i / 2] = static_cast<uint8_t>(byte);
  }
  // Assigned last, so the caller's frame stays untouched unless the whole line is well-formed.
  frame = parsed;
  return SlcanLine::Frame;
}

std::string FormatSlcanFrame(const CanFrame& frame) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  line += frame.extended ? (frame.remote ? 'R' : 'T') : (frame.remote ? 'r' : 't');
  const int idDigits = frame.extended ? 8 : 3;
  // Takes the highest digit first: 0x123 is shifted by 8, 4 and 0 bits to give 1, 2, 3. Identifier
  // bits above the digit count are cut off.
  for (int i = idDigits - 1; i >= 0; --i) line += kHex[(frame.id >> (4 * i)) & 0xF];
  // Capped so that the loop below stays inside the 8 data bytes and the length stays one digit.
  const int length = frame.length > 8 ? 8 : frame.length;
  line += static_cast<char>('0' + length);
  if (!frame.remote) {
    for (int i = 0; i < length; ++i) {
      line += kHex[frame.data[i] >> 4];
      line += kHex[frame.data[i] & 0xF];
    }
  }
  line += kCR;
  return line;
}

int SlcanBitrateCode(int kbit) {
  static constexpr int kRates[] = {10, 20, 50, 100, 125, 250, 500, 800, 1000};
  for (int code = 0; code < 9; ++code) {
    if (kRates[code] == kbit) return code;
  }
  return -1;
}

void SlcanReader::Feed(std::string_view bytes, std::vector<CanFrame>& frames) {
  for (char c : bytes) {
    // line_ and overlong_ outlast the call, so a line split over several reads is joined here. BEL
    // ends a line as CR does, so a lone refusal becomes an empty line and is skipped.
    if (c == kCR || c == kBEL) {
      EndLine(frames);
    } else if (c == '\n' && line_.empty() && !overlong_) {
      // The LF of a CR LF pair.
    } else if (line_.size() < kMaxLine) {
      line_ += c;
    } else {
      // The 31st character sets this, and the rest of the line is discarded, which bounds line_ on
      // a stream without line ends.
      overlong_ = true;
    }
  }
}

void SlcanReader::EndLine(std::vector<CanFrame>& frames) {
  CanFrame frame;
  // An overlong line is not parsed, because its first 30 characters could pass for a valid frame.
  if (overlong_) {
    ++malformed_;
  } else {
    switch (ParseSlcanLine(line_, frame)) {
      case SlcanLine::Frame:
        frames.push_back(frame);
        break;
      case SlcanLine::Skipped:
        break;
      case SlcanLine::Malformed:
        ++malformed_;
        break;
    }
  }
  line_.clear();
  overlong_ = false;
}

std::unique_ptr<SlcanEndpoint> OpenSlcanEndpoint(const std::string& device) {
  // O_NONBLOCK lets WriteWhole give up at its deadline instead of hanging in write, and O_NOCTTY
  // keeps the device from becoming the controlling terminal.
  UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid() || !::isatty(fd.Get())) return nullptr;
  // One program on a serial link at a time, as serial tools agree among
  // themselves: a second one would split the incoming bytes with the first.
  // The lock goes with the descriptor (also when the process dies).
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    errno = errno == EWOULDBLOCK ? EBUSY : errno;
    return nullptr;
  }
  termios tio{};
  if (::tcgetattr(fd.Get(), &tio) != 0) return nullptr;
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  // CLOCAL ignores the modem control lines and CREAD enables the receiver.
  tio.c_cflag |= CLOCAL | CREAD;
  if (::tcsetattr(fd.Get(), TCSANOW, &tio) != 0) return nullptr;
  auto endpoint = std::make_unique<SlcanEndpoint>(std::move(fd), device);
  if (endpoint->BusOff() != 0) return nullptr;
  return endpoint;
}

int SlcanEndpoint::SetBitrate(int kbit) {
  int code = SlcanBitrateCode(kbit);
  if (code < 0) return -1;
  // The code is the rate's index in the table: 500 kbit/s is code 6 and goes out as S6 and a CR.
  const char line[] = {'S', static_cast<char>('0' + code), kCR};
  return WriteLine({line, sizeof line});
}

int SlcanEndpoint::BusOn() { return WriteLine("O\r"); }

int SlcanEndpoint::BusOff() { return WriteLine("C\r"); }

int SlcanEndpoint::Send(const CanFrame& frame) { return WriteLine(FormatSlcanFrame(frame)); }

uint64_t SlcanEndpoint::DroppedFrames() {
  std::lock_guard lock(txLock_);
  return stall_.Dropped();
}

uint64_t SlcanEndpoint::MalformedLines() {
  // Receive holds rxLock_ throughout its wait, so a call made meanwhile returns only after that.
  std::lock_guard lock(rxLock_);
  return reader_.MalformedLines();
}

// The bytes the device's output still holds; -1 where it cannot tell (a
// pseudo-terminal's slave side always says 0).
long QueuedBytes(int fd) {
  struct stat st {};
  int queued = 0;
  if (::fstat(fd, &st) != 0 || (major(st.st_rdev) >= kPtySlaveMajorFirst && major(st.st_rdev) <= kPtySlaveMajorLast) ||
      ::ioctl(fd, TIOCOUTQ, &queued) != 0)
    return -1;
  return queued;
}

void SlcanEndpoint::Tell(const LinkStall::Verdict& verdict) {
  // Discards output not yet sent and leaves received input alone. WriteLine calls this under
  // txLock_, before the new line is written, so that line is not flushed with the old ones.
  if (verdict.flush) ::tcflush(fd_.Get(), TCOFLUSH);
  if (verdict.say.empty()) return;
  std::fprintf(stderr, "%s: the CAN link%s%s %s\n", program_invocation_short_name, name_.empty() ? "" : " ",
               name_.c_str(), verdict.say.c_str());
}

int SlcanEndpoint::WriteLine(std::string_view line) {
  std::lock_guard lock(txLock_);
  // The queue must be measured before writing, because LinkStall compares it with what it expected
  // after the last write: 10 bytes expected and 4 still held means that the far end is reading.
  Tell(stall_.BeforeWrite(QueuedBytes(fd_.Get()), std::chrono::steady_clock::now()));
  const size_t size = line.size();
  const LinkStall::Write outcome = WriteWhole(line);
  Tell(stall_.AfterWrite(size, outcome, std::chrono::steady_clock::now()));
  return outcome == LinkStall::Write::Taken ? 0 : -1;
}

LinkStall::Write SlcanEndpoint::WriteWhole(std::string_view line) {
  const auto deadline = DeadlineAfter(kSendTimeoutMs);
  while (!line.empty()) {
    ssize_t n = ::write(fd_.Get(), line.data(), line.size());
    if (n > 0) {
      // A write may take only part of the line: if 6 of 10 bytes go, the loop carries on with the
      // other 4 under the same deadline.
      line.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return LinkStall::Write::Failed;
    pollfd pfd{fd_.Get(), POLLOUT, 0};
    const int left = MsUntil(deadline);
    // With no time left the poll is skipped and revents stays 0, so the outcome is Refused, not
    // Failed.
    const int ready = left == 0 ? 0 : ::poll(&pfd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return LinkStall::Write::Failed;
    if (ready == 0) return LinkStall::Write::Refused;
  }
  return LinkStall::Write::Taken;
}

int SlcanEndpoint::Receive(CanFrame& frame, int timeoutMs) {
  std::lock_guard lock(rxLock_);
  const auto deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    // One read can bring several frames. Those left over are served by the next calls without
    // touching the device, and it is read again only once the queue is empty.
    if (queueHead_ < queue_.size()) {
      frame = queue_[queueHead_++];
      if (queueHead_ == queue_.size()) {
        queue_.clear();
        queueHead_ = 0;
      }
      return 1;
    }
    pollfd pfd{fd_.Get(), POLLIN, 0};
    int r = ::poll(&pfd, 1, MsUntil(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    // Checked before any hang-up flag, so bytes that arrived before the device went are still
    // read.
    if (pfd.revents & POLLIN) {
      char buf[256];
      ssize_t n = ::read(fd_.Get(), buf, sizeof buf);
      if (n > 0) {
        reader_.Feed({buf, static_cast<size_t>(n)}, queue_);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // End of file sets no errno, so one is supplied for the channel's loss message.
      if (n == 0) errno = ENODEV;
      return -1;  // end of file or a read error: the device has gone
    }
    errno = ENODEV;
    return -1;  // hang-up or error without data: the device has gone
  }
}
