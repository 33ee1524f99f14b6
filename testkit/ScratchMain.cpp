// The main of every GoogleTest executable: the process works in a scratch
// folder of its own (its working folder, and TMPDIR and TEST_TMPDIR point
// there), removed when it ends, so that the names a test picks never meet
// those of another run on the same machine (CTest starts one process per test).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "orbivex-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(("cannot create a scratch folder " + pattern).c_str());
    return 1;
  }
  ::setenv("TMPDIR", pattern.c_str(), 1);
  ::setenv("TEST_TMPDIR", pattern.c_str(), 1);
  std::filesystem::current_path(pattern, ec);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::filesystem::current_path("/", ec);
  std::filesystem::remove_all(pattern, ec);
  return result;
}
