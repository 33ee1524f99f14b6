// One frame file read: its picture, or what is wrong with it, never an
// exception or a picture the decoder made up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <opencv2/imgcodecs.hpp>

#include "testkit/DamagedImages.h"
#include "video/FrameFile.h"

namespace {

// Noise compresses badly, so the files hold plenty of image data for the cut and the damage to
// fall in. The size is width by height.
cv::Mat Texture(cv::Size size) {
  cv::Mat image(size, CV_8UC3);
  cv::randu(image, 0, 255);
  return image;
}

// One file to read and the start of the message expected for it. The first word of name becomes
// the file's extension, which also selects the format that cv::imwrite writes.
struct Case {
  const char* name;                                    // its type's extension first
  std::function<void(const std::string& path)> write;  // the file to read
  const char* why;                                     // empty: it reads
};

// Each case writes its own file in the working directory and reads it back through ReadFrameFile.
// The result, the message and the picture are all checked, so a failed read may not leave a
// half-decoded frame behind.
TEST(FrameFile, ReadsAGoodFrameAndNamesEveryBadOne) {
  const Case cases[] = {
      {"png good",
       [](const std::string& p) {
         cv::imwrite(p, Texture({40, 30}));
       },
       ""},
      {"jpg good",
       [](const std::string& p) {
         cv::imwrite(p, Texture({40, 30}), {cv::IMWRITE_JPEG_QUALITY, 90});
       },
       ""},
      {"png of the largest width", [](const std::string& p) { cv::imwrite(p, cv::Mat(1, kMaxFrameSide, CV_8UC3)); },
       ""},
      {"png of 74 bytes claiming a huge picture",
       [](const std::string& p) { damaged::WriteHugePng(p, 100000, 100000); },
       "is 100000 x 100000 pixels, larger than the 8192 x 8192 a frame may be"},
      {"png a pixel too wide", [](const std::string& p) { cv::imwrite(p, cv::Mat(1, kMaxFrameSide + 1, CV_8UC3)); },
       "is 8193 x 1 pixels, larger than the 8192 x 8192 a frame may be"},
      {"jpg a pixel too tall", [](const std::string& p) { cv::imwrite(p, cv::Mat(kMaxFrameSide + 1, 8, CV_8UC3)); },
       "is 8 x 8193 pixels"},
      {"bmp too wide", [](const std::string& p) { cv::imwrite(p, cv::Mat(2, kMaxFrameSide + 1, CV_8UC3)); },
       "is 8193 x 2 pixels"},
      {"tiff too wide, known once decoded",
       [](const std::string& p) { cv::imwrite(p, cv::Mat(2, kMaxFrameSide + 1, CV_8UC3)); }, "is 8193 x 2 pixels"},
      {"jpg cut in half",
       [](const std::string& p) {
         // A good file is written first and then cut, so its header is intact and the fault shows
         // only while decoding.
         cv::imwrite(p, Texture({64, 48}));
         damaged::CutInHalf(p);
       },
       "is damaged (Premature end of JPEG file)"},
      {"jpg with damaged data",
       [](const std::string& p) {
         cv::imwrite(p, Texture({64, 48}));
         damaged::DamageData(p);
       },
       "is damaged (Corrupt JPEG data"},
      {"png empty", [](const std::string& p) { std::ofstream(p).close(); }, "is empty"},
      {"png of text", [](const std::string& p) { std::ofstream(p) << "not an image"; }, "is not a picture of a type"},
      {"png with its header cut", [](const std::string& p) { std::ofstream(p) << "\x89PNG\r\n"; },
       "is damaged (not a readable image)"},
      // Bytes that GDAL's decoder would take as a dataset made of another file: not decoded at all.
      {"png of a dataset naming another file",
       [](const std::string& p) {
         std::ofstream(p) << "NITF<VRTDataset rasterXSize=\"8\" rasterYSize=\"8\"><VRTRasterBand dataType=\"Byte\" "
                             "band=\"1\" subClass=\"VRTRawRasterBand\"><SourceFilename>/etc/passwd</SourceFilename>"
                             "</VRTRasterBand></VRTDataset>";
       },
       "is not a picture of a type frames are read in (PNG, JPEG, BMP, TIFF, PNM, WebP)"},
      {"png that is a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       "cannot be read: it is a directory"},
      {"png missing", [](const std::string&) {}, "cannot be read: No such file or directory"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string name = c.name;
    // The index keeps the files of cases with the same extension apart: case 0, "png good",
    // becomes frame0.png.
    const std::string path = "frame" + std::to_string(i) + "." + name.substr(0, name.find(' '));
    c.write(path);
    // A new, empty frame for each case, so a picture from the case before cannot pass for this
    // one's.
    cv::Mat frame;
    std::string why;
    const bool read = ReadFrameFile(path, frame, why);
    EXPECT_EQ(read, std::string(c.why).empty()) << c.name << ": " << why;
    // Checks only how the message begins, so a case can leave out the variable rest, as "is
    // damaged (Corrupt JPEG data" does. An empty why matches any text; for good cases the check
    // above decides.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.name << ": " << why;
    // Here -1 stands for an empty frame: a successful read must give 8-bit, three-channel pixels,
    // a failed one nothing.
    EXPECT_EQ(frame.empty() ? -1 : frame.type(), read ? CV_8UC3 : -1) << c.name;
  }
}

}  // namespace
