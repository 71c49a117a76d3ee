/*
 * Holds the fixed table of commands and answers lookups in it. A command is found by its
 * command-line name or by method and kind together, and the pointer returned leads into the table
 * itself, so it stays valid while the program runs and is not to be freed. WrittenTargetsOf turns
 * a command's range into a list of target numbers for a given mask count.
 */
#include "engine/command_table.h"

#include <algorithm>

#include "engine/pass/routing.h"
#include "engine/pass_defaults.h"

namespace quillon {

namespace {

// Values are given by position, in the order of Command's fields, so a field added in the middle
// shifts the values in every row. The three statistics rows reuse the methods of the first three
// split rows, with no router and an empty target range.
constexpr Command kCommands[] = {
    {SplitMethod::MasksMany,
     PassKind::Split,
     "many",
     "Split by Masks - Many",
     "MenuItem4",
     "F2",
     "split by masks, each line to the file of every mask it matches",
     TargetSet::PerMask,
     true,
     MakeMaskRouter,
     {0, 0, true}},
    {SplitMethod::MasksSingle,
     PassKind::Split,
     "single",
     "Split by Masks - Single",
     "MenuItem8",
     "F3",
     "split by masks, each line to the file of the first mask it matches",
     TargetSet::PerMask,
     true,
     MakeMaskRouter,
     {0, 0, true}},
    {SplitMethod::BlackAndWhite,
     PassKind::Split,
     "blackwhite",
     "Split by Black and White",
     "MenuItem9",
     "F4",
     "lines matching any mask to file 1, the others to file 0",
     TargetSet::One,
     true,
     MakeMaskRouter,
     {0, 1}},
    {SplitMethod::Random,
     PassKind::Split,
     "random",
     "Split by Random - Single",
     "MenuItem5",
     "F5",
     "split into 256 files at random",
     TargetSet::AllTargets,
     false,
     MakeRandomRouter,
     {0, kRandomTargets - 1}},
    {SplitMethod::Prepare,
     PassKind::Split,
     "prepare",
     "Prepare Strings",
     "MenuItem18",
     "F6",
     "cut lines with the prepare setting (--rule)",
     TargetSet::One,
     false,
     MakePrepareRouter,
     {0, 1}},
    {SplitMethod::Md5,
     PassKind::Split,
     "md5",
     "Hash Strings md5",
     "MenuItem20",
     "F7",
     "replace lines by their MD5",
     TargetSet::One,
     false,
     MakeMd5Router,
     {1, 1}},
    {SplitMethod::SaltedHash,
     PassKind::Split,
     "qlhash",
     "Hash Strings QL-hash",
     "MenuItem21",
     "F8",
     "replace lines by a salted short hash (--length)",
     TargetSet::One,
     false,
     MakeSaltedHashRouter,
     {1, 1}},
    {SplitMethod::MasksMany,
     PassKind::Statistics,
     "stata-many",
     "Split by Masks - Many (stata)",
     "MenuItem10",
     "Shift+F2",
     "count per mask into SOURCE.stata.method1.txt (every match)",
     TargetSet::None,
     true,
     nullptr,
     {}},
    {SplitMethod::MasksSingle,
     PassKind::Statistics,
     "stata-single",
     "Split by Masks - Single (stata)",
     "MenuItem11",
     "Shift+F3",
     "count per mask into SOURCE.stata.method2.txt (first match)",
     TargetSet::None,
     true,
     nullptr,
     {}},
    {SplitMethod::BlackAndWhite,
     PassKind::Statistics,
     "stata-blackwhite",
     "Split by Black and White (stata)",
     "MenuItem12",
     "Shift+F4",
     "count per mask into SOURCE.stata.method3.txt (any match)",
     TargetSet::None,
     true,
     nullptr,
     {}},
};

}  // namespace

std::span<const Command> Commands() {
  return kCommands;
}

// The kind is needed beside the method because three methods occur twice: MasksMany with Split
// gives "many", with Statistics "stata-many".
const Command* FindCommand(SplitMethod method, PassKind kind) {
  for (const Command& command : kCommands) {
    if (command.method == method && command.kind == kind) return &command;
  }
  return nullptr;
}

// The match is exact and case-sensitive, so "md5" is found and "MD5" gives nullptr.
const Command* FindCommand(std::string_view cliName) {
  for (const Command& command : kCommands) {
    if (command.cliName == cliName) return &command;
  }
  return nullptr;
}

// Below the kMaskTargets cap, three masks and the range {0, 0, true} give 0, 1, 2, 3, and no masks
// give just 0. {1, 1} gives 1 whatever the mask count, and the default range, 0 to -1, gives an
// empty list.
std::vector<int> WrittenTargetsOf(const Command& command, size_t maskCount) {
  const WrittenTargets& written = command.written;
  const int last = written.upToMaskCount
                       ? static_cast<int>(std::min<size_t>(maskCount, kMaskTargets))
                       : written.last;
  std::vector<int> targets;
  for (int k = written.first; k <= last; ++k) targets.push_back(k);
  return targets;
}

}  // namespace quillon
