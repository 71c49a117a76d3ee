// A mask list that the fingerprint filter lets through too often moves the
// substring scanner to its other engine in the middle of a pass; the lines
// after the move, up to the very last one, must still reach their targets.

#include <string>

#include "faults/fault_support.h"

namespace quillon::faults {
namespace {

TEST(HostNamesPass, LastLineAfterMegabytesOfHostNamesIsRouted) {
  TempDir dir;
  FakeHost host;
  host.source = dir.File("hosts.txt");
  // About 1.2 MiB of host names without a slash, then one web address.
  std::string source;
  std::string masks = ".com/\n.net/\n";
  for (int i = 0; source.size() < 1200 * 1024; ++i) {
    const std::string name = "www.host" + std::to_string(i * 7919 % 100003) + ".com";
    source += name + "\n";
    // Host names as masks, all beginning alike: most positions that begin
    // "www." pass the filter and are compared with each of them.
    if (i < 200) masks += name + "\n";
  }
  WriteFile(host.source, source + "http://x.com/\n");
  host.masks = masks;
  host.GenerateNames();
  ProgramState state;
  RunDriver(host, state, SplitMethod::MasksMany);
  EXPECT_EQ(ReadFile(host.NameOf(1)), "http://x.com/\r\n");
  EXPECT_EQ(ReadFile(host.NameOf(2)), "");
  // The host names among the masks each reach their own target too.
  EXPECT_EQ(ReadFile(host.NameOf(3)), "www.host0.com\r\n");
  EXPECT_EQ(ReadFile(host.NameOf(202)),
            "www.host" + std::to_string(199 * 7919 % 100003) + ".com\r\n");
}

}  // namespace
}  // namespace quillon::faults
