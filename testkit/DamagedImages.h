#pragma once
// Image files as a damaged recording or a hostile user hands them over: a
// PNG of a few bytes whose header claims a huge picture, a JPEG cut short and
// one with damaged data.
#include <cstdint>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

namespace damaged {

inline uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
  };
  put32(static_cast<uint32_t>(body.size()));
  const size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  put32(Crc32(&png[typeAt], png.size() - typeAt));
}

// A well-formed PNG header (checksums right) of width x height colour pixels
// with a token of image data: a file of under 80 bytes.
inline void WriteHugePng(const std::string& path, uint32_t width, uint32_t height) {
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(v >> shift));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, colour, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  PutChunk(png, "IEND", {});
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
}

inline std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The JPEG at path cut to its first half.
inline void CutInHalf(const std::string& path) {
  const std::string bytes = Contents(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
}

// The JPEG at path with a stretch of its compressed data overwritten.
inline void DamageData(const std::string& path) {
  std::string bytes = Contents(path);
  for (size_t i = bytes.size() * 2 / 3; i < bytes.size() * 2 / 3 + 24 && i + 2 < bytes.size(); ++i) bytes[i] = '\x5a';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace damaged
