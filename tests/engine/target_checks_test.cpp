/*
 * Checks the helpers that examine target names and files: recognising a generated name list and
 * recovering its source, finding folders that can't take a target, listing and removing filled
 * files, and telling whether a file ends in mid line. The name tests work on strings alone,
 * building lists with DefaultTargetName and reading them back; the others set up real files in a
 * temporary folder.
 */
#include "engine/target_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/pass_defaults.h"
#include "lineops/errors.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Builds a full list of kAllTargets names with the default ending, which the tests then spoil in
// one place at a time.
std::vector<std::string> Generated(const std::string& source) {
  std::vector<std::string> names;
  for (int k = 0; k < kAllTargets; ++k) names.push_back(DefaultTargetName(source, k));
  return names;
}

// Only a list that is exactly a generated one tells its path.
TEST(TargetChecksTest, GeneratedNamesSource) {
  EXPECT_EQ(GeneratedNamesSource(Generated("/data/a.txt")), "/data/a.txt");
  // An empty source is still an answer, distinct from the nullopt that means "not a generated
  // list".
  EXPECT_EQ(GeneratedNamesSource(Generated("")), "");  // "..." cancelled at its first use
  // The source has a ".0.txt" of its own, which must come back as part of it.
  EXPECT_EQ(GeneratedNamesSource(Generated("x.0.txt")), "x.0.txt");

  std::vector<std::string> edited = Generated("/data/a.txt");
  // One changed name far down the list is enough, so checking only the first few names would not
  // do.
  edited[200] = "/elsewhere/200.txt";
  EXPECT_EQ(GeneratedNamesSource(edited), std::nullopt);
  std::vector<std::string> shorter = Generated("/data/a.txt");
  shorter.pop_back();
  EXPECT_EQ(GeneratedNamesSource(shorter), std::nullopt);
  std::vector<std::string> longer = Generated("/data/a.txt");
  longer.emplace_back("more");
  EXPECT_EQ(GeneratedNamesSource(longer), std::nullopt);
  EXPECT_EQ(GeneratedNamesSource({}), std::nullopt);
}

// Names generated with a compressed ending are as much those of their source,
// and tell the ending; names whose endings differ are not generated ones.
TEST(TargetChecksTest, GeneratedNamesWithEachEnding) {
  for (const std::string_view ending : kGeneratedNameEndings) {
    SCOPED_TRACE(ending);
    std::vector<std::string> names;
    // The source itself ends in ".gz", which must not be mistaken for part of the ending given to
    // the names.
    for (int k = 0; k < kAllTargets; ++k) names.push_back(DefaultTargetName("/d/a.gz", k, ending));
    const std::optional<GeneratedNames> generated = FindGeneratedNames(names);
    ASSERT_TRUE(generated.has_value());
    EXPECT_EQ(generated->source, "/d/a.gz");
    EXPECT_EQ(generated->ending, ending);
    EXPECT_EQ(GeneratedNamesSource(names), "/d/a.gz");
    // Picks an ending that differs from the current one in every round, so name 7 keeps its source
    // and number and only the ending is at odds.
    names[7] = DefaultTargetName("/d/a.gz", 7, ending == ".txt" ? ".txt.gz" : ".txt");
    EXPECT_FALSE(FindGeneratedNames(names).has_value());
  }
}

TEST(TargetChecksTest, FolderProblemsNameEachFolderOnce) {
  TempDir dir;
  WriteFile(dir.File("file"), "");
  EXPECT_EQ(FolderOf("name.txt"), ".");
  EXPECT_EQ(FolderOf("/name.txt"), "/");
  EXPECT_EQ(FolderOf("/a/b/name.txt"), "/a/b");
  // Five names give three problems, in order of first use: "missing" is named twice but reported
  // once, and "ok.txt" lies in a folder that exists.
  const std::vector<UnwritableFolder> problems = UnwritableFolders({
      dir.File("ok.txt"),
      dir.File("missing/0.txt"),
      dir.File("file/1.txt"),
      dir.File("missing/2.txt"),
      dir.File("file/deeper/3.txt"),
  });
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].folder, dir.File("missing"));
  EXPECT_EQ(problems[0].reason, "does not exist");
  EXPECT_EQ(problems[1].folder, dir.File("file"));
  EXPECT_EQ(problems[1].reason, "is not a folder");
  // The folder "file/deeper" lies below a regular file, yet the reason concerns the folder itself,
  // which isn't there.
  EXPECT_EQ(problems[2].reason, "does not exist");
  EXPECT_FALSE(Exists(dir.File("missing")));  // the check creates nothing
}

// Only regular files that hold bytes count as filled, each once; replacing
// deletes regular files and leaves a FIFO alone.
TEST(TargetChecksTest, FilledFilesAndTheirRemoval) {
  TempDir dir;
  WriteFile(dir.File("full"), "x");
  WriteFile(dir.File("empty"), "");
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // "full" stands twice and "none" was never created: removal meets a file already gone and must
  // carry on past it.
  const std::vector<std::string> files = {dir.File("full"), dir.File("empty"), dir.File("fifo"),
                                          dir.File("none"), dir.File("full")};
  EXPECT_EQ(NonEmptyFiles(files), std::vector<std::string>{dir.File("full")});
  RemoveRegularFiles(files);
  EXPECT_FALSE(Exists(dir.File("full")));
  EXPECT_FALSE(Exists(dir.File("empty")));
  EXPECT_TRUE(Exists(dir.File("fifo")));
}

TEST(TargetChecksTest, EndsInsideALine) {
  TempDir dir;
  // The last byte decides, and a lone CR ends a line as LF does. Empty and missing files are not
  // inside a line, so neither calls for a separating line end.
  const struct {
    const char* bytes;
    bool inside;
  } cases[] = {{"", false},    {"a", true},    {"a\r\n", false},
               {"a\r", false}, {"a\n", false}, {"seconds :)", true}};
  for (const auto& [bytes, inside] : cases) {
    WriteFile(dir.File("report"), bytes);
    EXPECT_EQ(EndsInsideALine(dir.File("report")), inside) << bytes;
  }
  EXPECT_FALSE(EndsInsideALine(dir.File("none")));
}

}  // namespace
}  // namespace quillon
