#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/pass_defaults.h"
#include "support/cli_process.h"
#include "support/compress.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Cli;
using testing::CliResult;
using testing::Compress;
using testing::CompressParts;
using testing::Exists;
using testing::Format;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteFile;

// Runs the real tool through the shell, so that standard input can be a pipe
// or a file.
ProcessResult Shell(const std::string& command) {
  return RunProcess("/bin/sh", {"-c", command});
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The targets written under `prefix`, in target order.
std::vector<std::string> Targets(const std::string& prefix) {
  std::vector<std::string> targets;
  for (int k = 0; k < kAllTargets; ++k) {
    const std::string name = DefaultTargetName(prefix, k);
    targets.push_back(Exists(name) ? ReadFile(name) : "(none)");
  }
  return targets;
}

const std::vector<std::string> kParts = {"http://a.com/1\r\nhttp://b.net/2\rhttp://c.org/3\n",
                                         "http://d.com/4\nhttp://e.n",
                                         "et/5\r\nplain line\nafter\x1A"
                                         "never read\n"};

TEST(SourceInputTest, EveryFormatAndEveryWayInGivesTheTargetsOfThePlainText) {
  TempDir dir;
  std::string text;
  for (const std::string& part : kParts) text += part;
  const std::string plain = dir.File("plain.txt");
  WriteFile(plain, text);
  const std::string cli = Quoted(QUILLON_CLI_PATH);
  ProcessResult reference = Shell(cli + " many " + Quoted(plain));
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::vector<std::string> expected = Targets(plain);
  ASSERT_NE(expected[1], "(none)");

  struct Encoding {
    const char* name;
    std::string bytes;
  };
  const std::vector<Encoding> encodings = {
      {"plain", text},
      {"gzip", CompressParts(Format::Gzip, kParts)},
      {"bzip2", CompressParts(Format::Bzip2, kParts)},
      {"xz", CompressParts(Format::Xz, kParts)},
      {"zstd", CompressParts(Format::Zstd, kParts)},
  };
  for (const Encoding& encoding : encodings) {
    const std::string source = dir.File(std::string(encoding.name) + ".data");
    WriteFile(source, encoding.bytes);
    const std::string named = dir.File(std::string(encoding.name) + "-named");
    const std::string piped = dir.File(std::string(encoding.name) + "-piped");
    const std::string redirected = dir.File(std::string(encoding.name) + "-redirected");
    const std::vector<std::pair<std::string, std::string>> runs = {
        {named, cli + " many --prefix " + Quoted(named) + " " + Quoted(source)},
        {piped, "cat " + Quoted(source) + " | " + cli + " many --prefix " + Quoted(piped) + " -"},
        {redirected, cli + " many --prefix=" + Quoted(redirected) + " - < " + Quoted(source)},
    };
    for (const auto& [prefix, command] : runs) {
      const ProcessResult result = Shell(command);
      EXPECT_EQ(result.status, 0) << command << ": " << result.err;
      EXPECT_EQ(Targets(prefix), expected) << command;
    }
  }
}

// `-` reads descriptor 0 where it stands: what the shell read before stays
// read, and a socket reads as well as a pipe. With no standard input at all the
// tool says so.
TEST(SourceInputTest, StandardInputIsReadWhereItStands) {
  TempDir dir;
  const std::string source = dir.File("with-header.txt");
  WriteFile(source, "header line\nhttp://a.com/\nhttp://b.net/\n");
  const std::string cli = Quoted(QUILLON_CLI_PATH);
  const std::string afterHeader = dir.File("after-header");
  const ProcessResult read = Shell("{ IFS= read -r h; " + cli + " many --prefix " +
                                   Quoted(afterHeader) + " -; } < " + Quoted(source));
  EXPECT_EQ(read.status, 0) << read.Describe();
  EXPECT_EQ(read.out, "Job is done :)\n2 records processed\n");
  EXPECT_EQ(ReadFile(afterHeader + ".1.txt"), "http://a.com/\r\n");
  EXPECT_EQ(ReadFile(afterHeader + ".2.txt"), "http://b.net/\r\n");
  EXPECT_FALSE(Exists(afterHeader + ".0.txt"));

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string lines = "http://c.com/\nplain\n";
  ASSERT_EQ(::write(pair[0], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ::close(pair[0]);
  // The child inherits this process's descriptor 0 for the while.
  const int savedInput = ::dup(0);
  ::dup2(pair[1], 0);
  ::close(pair[1]);
  const std::string fromSocket = dir.File("from-socket");
  const ProcessResult socket = RunProcess(QUILLON_CLI_PATH, {"many", "--prefix", fromSocket, "-"});
  ::dup2(savedInput, 0);
  ::close(savedInput);
  EXPECT_EQ(socket.status, 0) << socket.Describe();
  EXPECT_EQ(ReadFile(fromSocket + ".1.txt"), "http://c.com/\r\n");
  EXPECT_EQ(ReadFile(fromSocket + ".0.txt"), "plain\r\n");

  const std::string closed = dir.File("closed");
  const ProcessResult none = Shell(cli + " many --prefix " + Quoted(closed) + " - <&-");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Cannot read standard input: it is closed.\n");
  EXPECT_FALSE(Exists(closed + ".0.txt"));
}

TEST(SourceInputTest, StatisticsReportIsNamedAfterThePrefix) {
  TempDir dir;
  const std::string source = dir.File("urls.gz");
  WriteFile(source, Compress(Format::Gzip, "http://a.com/\nhttp://b.net/\n"));
  const std::string prefix = dir.File("report");
  const ProcessResult result = Shell(Quoted(QUILLON_CLI_PATH) + " stata-many --prefix " +
                                     Quoted(prefix) + " - < " + Quoted(source));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Exists(prefix + ".stata.method1.txt"));
  EXPECT_FALSE(Exists(source + ".stata.method1.txt"));
}

TEST(SourceInputTest, StandardInputNeedsAPrefixOrNames) {
  TempDir dir;
  const std::string names = dir.File("names.txt");
  WriteFile(names, "");
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: not bad usage
  };
  const std::vector<Case> cases = {
      {{"many", "-"}, "reading standard input needs --prefix or --names"},
      {{"stata-many", "--names", names, "-"}, "reading standard input needs --prefix"},
  };
  for (const Case& c : cases) {
    const CliResult result = Cli(c.args);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_EQ(result.err, "quillon-cli: " + c.error + "\nTry 'quillon-cli --help'.\n");
  }
}

TEST(SourceInputTest, StandardInputThatIsATargetFileIsRefused) {
  TempDir dir;
  const std::string source = dir.File("urls.txt");
  const std::string text = "http://a.com/\n";
  WriteFile(source, text);
  const std::string names = dir.File("names.txt");
  WriteFile(names, source + "\n");
  const ProcessResult result =
      Shell(Quoted(QUILLON_CLI_PATH) + " many --names " + Quoted(names) + " - < " + Quoted(source));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("is the source file itself"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(source), text);
}

TEST(SourceInputTest, DamagedDataFailTheRunAndKeepWhatWasWritten) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "http://host" + std::to_string(i) + ".com/\n";
  const std::string gzip = Compress(Format::Gzip, text);
  const std::string source = dir.File("cut.gz");
  WriteFile(source, gzip.substr(0, gzip.size() / 2));
  const ProcessResult result =
      Shell(Quoted(QUILLON_CLI_PATH) + " many --buffer 100 " + Quoted(source));
  EXPECT_EQ(result.status, 1);
  const std::string start = "The source file \"" + source + "\" is not valid gzip data after ";
  EXPECT_TRUE(result.err.starts_with(start)) << result.err;
  // What the buffers wrote stays: the first lines of the text, each whole.
  std::string asWritten;
  for (const char c : text) asWritten += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string written = ReadFile(DefaultTargetName(source, 1));
  ASSERT_FALSE(written.empty());
  EXPECT_TRUE(asWritten.starts_with(written));
  EXPECT_TRUE(written.ends_with(".com/\r\n"));
}

}  // namespace
}  // namespace quillon
