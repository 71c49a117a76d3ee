// Every vector path checks each processor feature its code uses before it
// runs. This test runs the matcher, prepare-rule and MD5 tests of this very
// program again on emulated processors that lack those features (with
// qemu-x86_64, where it is installed): a missing check ends there in SIGILL.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillon {
namespace {

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

TEST(CpuFeaturesTest, MatchersRunOnProcessorsWithoutTheirFeatures) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' memory layout does not run under emulation";
#endif
  const std::string qemu = FindOnPath("qemu-x86_64");
  if (qemu.empty()) GTEST_SKIP() << "qemu-x86_64 is not installed";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const char* const kTests =
      "MaskMatcherTest.*:LiteralScannerTest.MovesTo*:LiteralScannerTest.NoLiterals*:"
      "LiteralScannerTest.LongLists*:"
      "PrepareLineTest.*:Md5*";
  // core2duo: no SSE4.2, POPCNT or AVX; max without POPCNT: AVX2 and BMI2
  // but no POPCNT, which the compiler may use in code for those targets.
  for (const char* model : {"core2duo", "max,-popcnt"}) {
    const std::string command = "'" + qemu + "' -cpu " + model + " '" + self +
                                "' --gtest_brief=1 --gtest_filter='" + kTests + "' 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, child)) > 0;) {
      output.append(chunk, got);
    }
    const int status = ::pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "on " << model << ":\n" << output;
  }
}

}  // namespace
}  // namespace quillon
