/*
 * Runs quillon-cli on texts that arrive as a named file, a pipe, a redirected file or a socket,
 * plain or compressed, and checks the files, messages and exit statuses that come out. The
 * comparing tests make a reference run over plain text, collect its outputs with Targets(), and
 * expect the same list from the other runs. Runs append to existing outputs, so each one needs a
 * prefix of its own or a removal first. Most go through Shell(), which provides the pipes and
 * redirections; each test keeps its files in its own TempDir.
 */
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
  // The status is that of the last command of a pipeline: of the tool in "cat x | tool", of the
  // compressor in "cat x | gzip > y".
  return RunProcess("/bin/sh", {"-c", command});
}

// Single quotes keep spaces and "$" from the shell. The text must not hold a single quote itself,
// which would end the quoting.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The targets written under `prefix`, in target order.
std::vector<std::string> Targets(const std::string& prefix) {
  std::vector<std::string> targets;
  for (int k = 0; k < kAllTargets; ++k) {
    const std::string name = DefaultTargetName(prefix, k);
    // A missing target keeps its place in the list, so the index stays the target number, and
    // "(none)" tells it from an empty file.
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
  // Without --prefix the outputs are named after the source, so Targets(plain) finds them.
  ProcessResult reference = Shell(cli + " many " + Quoted(plain));
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::vector<std::string> expected = Targets(plain);
  // If no target had been written, lists full of "(none)" would compare equal below and prove
  // nothing.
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
      {"lz4", CompressParts(Format::Lz4, kParts)},
  };
  for (const Encoding& encoding : encodings) {
    const std::string source = dir.File(std::string(encoding.name) + ".data");
    WriteFile(source, encoding.bytes);
    const std::string named = dir.File(std::string(encoding.name) + "-named");
    const std::string piped = dir.File(std::string(encoding.name) + "-piped");
    const std::string redirected = dir.File(std::string(encoding.name) + "-redirected");
    // Three ways in: the tool opens the file itself, reads a pipe, which cannot be rewound, or
    // gets an open file as descriptor 0. The last one also uses the "--prefix=" spelling.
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
  // Lines that are not URLs go to target 0, as "plain" does below. The header would have made this
  // file, so its absence shows that the tool did not go back to the start.
  EXPECT_FALSE(Exists(afterHeader + ".0.txt"));

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Short enough for the socket's buffer, so the write does not block although nobody reads yet.
  // Closing the writing end afterwards gives the tool its end of input.
  const std::string lines = "http://c.com/\nplain\n";
  ASSERT_EQ(::write(pair[0], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ::close(pair[0]);
  // The child inherits this process's descriptor 0 for the while.
  const int savedInput = ::dup(0);
  ::dup2(pair[1], 0);
  ::close(pair[1]);
  const std::string fromSocket = dir.File("from-socket");
  // No shell here: the child gets the socket that has just been put in place of descriptor 0. The
  // two calls after this restore the test's own input.
  const ProcessResult socket = RunProcess(QUILLON_CLI_PATH, {"many", "--prefix", fromSocket, "-"});
  ::dup2(savedInput, 0);
  ::close(savedInput);
  EXPECT_EQ(socket.status, 0) << socket.Describe();
  EXPECT_EQ(ReadFile(fromSocket + ".1.txt"), "http://c.com/\r\n");
  EXPECT_EQ(ReadFile(fromSocket + ".0.txt"), "plain\r\n");

  const std::string closed = dir.File("closed");
  // "<&-" starts the tool with descriptor 0 closed, which is not the same as an empty input: it is
  // an error with status 1.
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
  // The shell opened the compressed file, and the tool was given only a descriptor and the prefix,
  // so no report may carry the source's name.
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
  // For many, a names file would do in place of the prefix. For stata-many it does not, so the
  // second case fails although --names is given, and its message asks for --prefix alone.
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
  // The only output name listed is the file that the shell then opens as standard input. The tool
  // is not told the name of its source, so it has to recognize the file behind the descriptor.
  WriteFile(names, source + "\n");
  const ProcessResult result =
      Shell(Quoted(QUILLON_CLI_PATH) + " many --names " + Quoted(names) + " - < " + Quoted(source));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("is the source file itself"), std::string::npos) << result.err;
  // Had the target been opened for appending, the run would have changed its own source.
  EXPECT_EQ(ReadFile(source), text);
}

std::string ManyUrls(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "http://host" + std::to_string(i) + (i % 3 == 0 ? ".net/" : ".com/") + "\n";
  }
  return text;
}

// The first `count` lines of `text`, each with its LF.
std::string FirstLines(const std::string& text, size_t count) {
  // end is the position just behind the last LF found: for "a\nb\n" and a count of 1 it is 2,
  // which gives "a\n"; a count of 0 gives an empty text. The text must hold at least count LFs,
  // because npos + 1 wraps to 0 and the search would begin again at the start.
  size_t end = 0;
  for (size_t i = 0; i < count; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

// Damaged data end the run with their message, once the buffers are written:
// the targets are those of a whole run over the lines before the damage.
TEST(SourceInputTest, DamagedDataEndTheRunWithTheTargetsOfTheLinesBeforeThem) {
  TempDir dir;
  const std::string text = ManyUrls(20000);
  const std::string cli = Quoted(QUILLON_CLI_PATH);
  for (const Format format : testing::AllFormats()) {
    const std::string name = testing::FormatName(format);
    const std::string data = Compress(format, text);
    const std::string source = dir.File("cut." + name);
    // Half of the compressed bytes: enough to yield some lines, but the data break off before
    // their end.
    WriteFile(source, data.substr(0, data.size() / 2));
    const std::string prefix = dir.File("cut-" + name);
    const ProcessResult result =
        Shell(cli + " many --buffer 100 --prefix " + Quoted(prefix) + " " + Quoted(source));
    EXPECT_EQ(result.status, 1) << name;
    const std::string start =
        "The source file \"" + source + "\" is not valid " + name + " data after ";
    EXPECT_TRUE(result.err.starts_with(start)) << result.err;
    const std::string end = " lines before it were written.\n";
    ASSERT_TRUE(result.err.ends_with(end)) << result.err;
    // Cuts the fixed ending off, so that the count is the last thing left. From "..., 12345 lines
    // before it were written." remains "..., 12345", and what follows the last ", " is the number.
    const std::string head = result.err.substr(0, result.err.size() - end.size());
    const size_t lines = std::stoul(head.substr(head.rfind(", ") + 2));
    // The bounds make sure that the damage was met in the middle: some text was decoded, yet not
    // all 20000 lines.
    EXPECT_GT(lines, 1000U) << name;
    EXPECT_LT(lines, 20000U) << name;

    const std::string plain = dir.File("plain-" + name + ".txt");
    // The tool's own count decides how long the reference is. A count that did not match the lines
    // really written would make the two lists differ.
    WriteFile(plain, FirstLines(text, lines));
    const std::string expected = dir.File("whole-" + name);
    ASSERT_EQ(
        Shell(cli + " many --buffer 100 --prefix " + Quoted(expected) + " " + Quoted(plain)).status,
        0);
    EXPECT_EQ(Targets(prefix), Targets(expected)) << name;
  }
}

// Bytes after the end of the compressed data: all the text is read and
// written, then they are named and the run exits 3; zero bytes after gzip
// members are ignored as zcat ignores them.
TEST(SourceInputTest, BytesAfterTheCompressedDataAreReportedAfterAllTheText) {
  TempDir dir;
  const std::string text = ManyUrls(3000);
  const std::string plain = dir.File("plain.txt");
  WriteFile(plain, text);
  const std::string cli = Quoted(QUILLON_CLI_PATH);
  ASSERT_EQ(Shell(cli + " many --prefix " + Quoted(dir.File("plain")) + " " + Quoted(plain)).status,
            0);
  const std::vector<std::string> expected = Targets(dir.File("plain"));
  struct Case {
    Format format;
    std::string after;
    int status;
    std::string err;
  };
  // Set before the table because the expected messages contain the path; each case then overwrites
  // the same file.
  const std::string source = dir.File("source.data");
  // "junk\n" has 5 bytes, hence "5 bytes", while the single zero gives the singular "1 byte". That
  // zero is reported after bzip2 data, whereas 4096 of them after gzip data pass with status 0.
  const std::vector<Case> cases = {
      {Format::Gzip, std::string(4096, '\0'), 0, ""},
      {Format::Gzip, "junk\n", 3,
       "The text of the source file \"" + source +
           "\" was read to its end; ignored 5 bytes after the end of the compressed data.\n"},
      {Format::Bzip2, std::string(1, '\0'), 3,
       "The text of the source file \"" + source +
           "\" was read to its end; ignored 1 byte after the end of the compressed data.\n"},
  };
  for (const Case& c : cases) {
    WriteFile(source, Compress(c.format, text) + c.after);
    // The distance from the first element is the index of the case, giving out-0, out-1 and out-2.
    // This works only while c is a reference into the vector; for a copy the subtraction would
    // have no meaning.
    const std::string prefix = dir.File("out-" + std::to_string(&c - cases.data()));
    const ProcessResult result =
        Shell(cli + " many --prefix " + Quoted(prefix) + " " + Quoted(source));
    EXPECT_EQ(result.status, c.status) << result.err;
    // Status 3 does not cut the run short: the closing message and the full count appear in the
    // cases with ignored bytes too.
    EXPECT_EQ(result.out, "Job is done :)\n3000 records processed\n");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(Targets(prefix), expected) << testing::FormatName(c.format);
  }
}

// Files as the Debian tools write them: pzstd starts with a skippable frame,
// zstd --long=31 from a pipe asks for a window of 2 GiB, and xz may ask for a
// dictionary of 1.5 GiB.
TEST(SourceInputTest, FilesOfTheCompressionToolsGiveTheTargetsOfThePlainText) {
  TempDir dir;
  const std::string plain = dir.File("plain.txt");
  WriteFile(plain, ManyUrls(20000));
  const std::string cli = Quoted(QUILLON_CLI_PATH);
  ASSERT_EQ(Shell(cli + " many --prefix " + Quoted(dir.File("plain")) + " " + Quoted(plain)).status,
            0);
  const std::vector<std::string> expected = Targets(dir.File("plain"));
  const std::vector<std::string> tools = {
      "pzstd -q -p 2 -c", "zstd -q --long=31 -c",
      "lz4 -q -c",        "xz -c --lzma2=dict=1536MiB",
      "gzip -c",          "bzip2 -c",
  };
  const std::string source = dir.File("source.data");
  for (const std::string& tool : tools) {
    // The compressors read a pipe, so they cannot look up the size of their input beforehand. A
    // tool that is not installed fails the test here, with its command line in the message.
    ASSERT_EQ(Shell("cat " + Quoted(plain) + " | " + tool + " > " + Quoted(source)).status, 0)
        << tool;
    const std::string prefix = dir.File("out");
    // The prefix is the same for each tool, and outputs left from the one before would be appended
    // to. The ".*" stands outside the quotes so that the shell expands it.
    Shell("rm -f " + Quoted(prefix) + ".*");
    const ProcessResult result =
        Shell(cli + " many --prefix " + Quoted(prefix) + " " + Quoted(source));
    EXPECT_EQ(result.status, 0) << tool << ": " << result.err;
    EXPECT_EQ(Targets(prefix), expected) << tool;
  }
  // The legacy format of lz4 is named rather than read as text.
  ASSERT_EQ(Shell("lz4 -l -q -c " + Quoted(plain) + " > " + Quoted(source)).status, 0);
  // The file is refused before any text is taken from it, hence status 1 and "0 lines" in the
  // message.
  const ProcessResult legacy =
      Shell(cli + " many --prefix " + Quoted(dir.File("legacy")) + " " + Quoted(source));
  EXPECT_EQ(legacy.status, 1);
  EXPECT_EQ(legacy.err, "The source file \"" + source +
                            "\" holds lz4 data in the legacy format of `lz4 -l`, which this "
                            "program does not read, 0 lines before it were written.\n");
}

// Valid data that need more memory than the process may have are never
// called damaged: the message names what they need. Address-space limits do
// not go with the sanitizers' shadow memory.
TEST(SourceInputTest, DataThatNeedMoreMemoryNameWhatTheyNeed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Returns from the test at once, so it stands before any file is made.
  GTEST_SKIP() << "address-space limit under a sanitizer";
#endif
  TempDir dir;
  const std::string plain = dir.File("plain.txt");
  WriteFile(plain, ManyUrls(1000));
  const std::string source = dir.File("source.data");
  struct Case {
    std::string tool;
    std::string need;
  };
  // A window of 2 to the power of 31 bytes is 2,048 MiB. For xz the expected figure is 1 MiB above
  // the 1536 MiB dictionary asked for.
  const std::vector<Case> cases = {
      {"zstd -q --long=31 -c",
       "needs a zstd window of 2,048 MiB to be decompressed, more memory than is available"},
      {"xz -c --lzma2=dict=1536MiB",
       "needs 1,537 MiB of memory for the dictionary of its xz data, more than is available"},
  };
  for (const Case& c : cases) {
    // Compressing runs in a shell of its own, without the limit, since the compressors need much
    // memory for these settings themselves.
    ASSERT_EQ(Shell("cat " + Quoted(plain) + " | " + c.tool + " > " + Quoted(source)).status, 0);
    // ulimit -v counts in KiB, so 1000000 is about 977 MiB, less than either case needs. It holds
    // for this shell and the tool it starts, not for later Shell() calls. With "&&" the tool does
    // not run if the limit cannot be set.
    const ProcessResult result =
        Shell("ulimit -v 1000000 && " + Quoted(QUILLON_CLI_PATH) + " many --prefix " +
              Quoted(dir.File("out")) + " " + Quoted(source));
    EXPECT_EQ(result.status, 1) << c.tool;
    EXPECT_EQ(result.err, "The source file \"" + source + "\" " + c.need +
                              ", 0 lines before it were written.\n");
  }
}

}  // namespace
}  // namespace quillon
