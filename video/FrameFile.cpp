#include "video/FrameFile.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <vector>

#include "platform/UniqueFd.h"

namespace {

// No frame file is larger: a frame of kMaxFrameSide a side, uncompressed with
// an alpha channel, and room for the header.
constexpr off_t kMaxFileBytes = off_t{kMaxFrameSide} * kMaxFrameSide * 4 + (1 << 20);

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
int32_t LittleEndian32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// The size a PNG or BMP header states; nothing for other types.
std::optional<cv::Size> HeaderSize(const std::vector<uint8_t>& data) {
  static constexpr std::array<uint8_t, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (data.size() >= 24 && std::equal(kPng.begin(), kPng.end(), data.begin())) {
    // The IHDR chunk comes first: its width and height follow the chunk's length and type.
    const uint32_t w = BigEndian32(&data[16]), h = BigEndian32(&data[20]);
    return cv::Size(static_cast<int>(std::min<uint32_t>(w, INT32_MAX)),
                    static_cast<int>(std::min<uint32_t>(h, INT32_MAX)));
  }
  if (data.size() >= 26 && data[0] == 'B' && data[1] == 'M') {
    const int32_t w = LittleEndian32(&data[18]), h = LittleEndian32(&data[22]);  // a negative height: top-down
    if (w == INT32_MIN || h == INT32_MIN) return cv::Size(INT32_MAX, INT32_MAX);
    return cv::Size(std::abs(w), std::abs(h));
  }
  return std::nullopt;
}

// The JPEG decoder reports its errors through a jump back to the check (it
// may not return), and counts its warnings (data it had to make up).
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegFatal(j_common_ptr decoder) {
  auto* errors = reinterpret_cast<JpegErrors*>(decoder->err);
  errors->manager.format_message(decoder, errors->message);
  std::longjmp(errors->jump, 1);
}

void JpegWarning(j_common_ptr decoder, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(decoder->err);
  if (level < 0 && errors->manager.num_warnings++ == 0) errors->manager.format_message(decoder, errors->message);
}

// Runs the whole JPEG stream through the decoder at an eighth of its size (all
// of the compressed data is read, little is computed): empty when it is
// whole, else the decoder's first complaint. size is set once the header is read.
std::string JpegDamage(const std::vector<uint8_t>& data, cv::Size& size) {
  jpeg_decompress_struct decoder{};
  JpegErrors errors{};
  decoder.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFatal;
  errors.manager.emit_message = JpegWarning;
  // Only C frames lie between here and the decoder's jump back.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&decoder);
    return errors.message;
  }
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&decoder, TRUE);
  size = cv::Size(static_cast<int>(decoder.image_width), static_cast<int>(decoder.image_height));
  if (!FrameSizeProblem(size).empty()) {
    jpeg_destroy_decompress(&decoder);
    return "";
  }
  decoder.scale_num = 1;
  decoder.scale_denom = 8;
  jpeg_start_decompress(&decoder);
  std::vector<JSAMPLE> row(decoder.output_width * static_cast<size_t>(decoder.output_components));
  JSAMPROW rows[1] = {row.data()};
  while (decoder.output_scanline < decoder.output_height) jpeg_read_scanlines(&decoder, rows, 1);
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return errors.manager.num_warnings > 0 ? errors.message : "";
}

// Only the picture types recordings come in are decoded: the image library
// also hands other bytes to decoders (GDAL's, DICOM's) that follow names of
// other files, even addresses, written inside the file.
bool OfAFrameType(const std::vector<uint8_t>& data) {
  auto starts = [&](std::initializer_list<uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
  };
  const bool pnm = data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
  const bool webp =
      starts({'R', 'I', 'F', 'F'}) && data.size() >= 12 && std::equal(data.begin() + 8, data.begin() + 12, "WEBP");
  return starts({0x89, 'P', 'N', 'G'}) || starts({0xff, 0xd8}) || starts({'B', 'M'}) || starts({'I', 'I', 42, 0}) ||
         starts({'M', 'M', 0, 42}) || pnm || webp;
}

bool IsJpeg(const std::vector<uint8_t>& data) { return data.size() >= 2 && data[0] == 0xff && data[1] == 0xd8; }

// The file's bytes; false with the reason.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& data, std::string& why) {
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!in.Valid() || ::fstat(in.Get(), &st) != 0) {
    why = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "cannot be read: it is a directory" : "cannot be read: it is not a regular file";
    return false;
  }
  if (st.st_size > kMaxFileBytes) {
    why = "is " + std::to_string(st.st_size) + " bytes, more than a frame of " + std::to_string(kMaxFrameSide) + " x " +
          std::to_string(kMaxFrameSide) + " takes";
    return false;
  }
  data.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(in.Get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot be read: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  data.resize(done);
  if (data.empty()) why = "is empty";
  return !data.empty();
}

}  // namespace

std::string FrameSizeProblem(cv::Size size) {
  if (size.width <= kMaxFrameSide && size.height <= kMaxFrameSide) return "";
  const std::string most = std::to_string(kMaxFrameSide);
  return "is " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels, larger than the " + most +
         " x " + most + " a frame may be";
}

bool ReadFrameFile(const std::string& path, cv::Mat& frame, std::string& why) {
  std::vector<uint8_t> data;
  if (!ReadWhole(path, data, why)) return false;
  if (!OfAFrameType(data)) {
    why = "is not a picture of a type frames are read in (PNG, JPEG, BMP, TIFF, PNM, WebP)";
    return false;
  }
  std::optional<cv::Size> stated = HeaderSize(data);
  if (IsJpeg(data)) {
    cv::Size size;
    if (const std::string damage = JpegDamage(data, size); !damage.empty()) {
      why = "is damaged (" + damage + ")";
      return false;
    }
    stated = size;
  }
  if (stated && !(why = FrameSizeProblem(*stated)).empty()) return false;
  cv::Mat picture;
  try {
    picture = cv::imdecode(data, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    // The library refuses what it cannot take (a picture over its own limits) by throwing.
    why = "is damaged (the image library refuses it: " + e.err + ")";
    return false;
  } catch (const std::exception& e) {
    why = std::string("cannot be decoded: ") + e.what();
    return false;
  }
  if (picture.empty()) {
    why = "is damaged (not a readable image)";
    return false;
  }
  if (!(why = FrameSizeProblem(picture.size())).empty()) return false;
  frame = picture;
  return true;
}
