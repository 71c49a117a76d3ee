#include "cli/cli_main.h"

#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "cli/input_files.h"
#include "cli/resume_check.h"
#include "cli/stop_signals.h"
#include "engine/pass_defaults.h"
#include "engine/run_command.h"
#include "engine/target_checks.h"
#include "lineops/errors.h"
#include "lineops/line_hash.h"
#include "lineops/text_lines.h"

namespace quillon::cli {

// `-` is read where standard input stands, not opened by this path.
static_assert(std::string_view(kStandardInputPath) == kStandardInputSource);

namespace {

std::string DefaultMaskText() {
  std::string text;
  for (const std::string_view mask : kDefaultMasks) {
    text.append(mask);
    text.append("\r\n");
  }
  return text;
}

// Position k holds the name of target k, the order by which OutputsOf() and the host look names
// up.
std::vector<std::string> GeneratedNames(const std::string& source, std::string_view ending) {
  std::vector<std::string> names;
  names.reserve(kAllTargets);
  for (int k = 0; k < kAllTargets; ++k) names.push_back(DefaultTargetName(source, k, ending));
  return names;
}

// The names of the targets `command` can write with these masks.
std::vector<std::string> OutputsOf(const Command& command, const std::string& maskText,
                                   const std::vector<std::string>& names) {
  const size_t maskCount = command.usesMasks ? CountTextLines(maskText) : 0;
  std::vector<std::string> outputs;
  for (const int k : WrittenTargetsOf(command, maskCount)) {
    if (static_cast<size_t>(k) < names.size()) outputs.push_back(names[k]);
  }
  return outputs;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool stderrIsTerminal, bool standardInputClosed) {
  // Declared outside the try blocks because the host keeps a reference to it throughout the pass.
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    err << UsageErrorText(error);
    return 2;
  }
  if (options.help) {
    out << UsageText();
    return 0;
  }
  if (options.version) {
    out << VersionText();
    return 0;
  }

  // Every output of --prefix goes into its folder: one that cannot take
  // files is refused before anything is read.
  if (options.prefix) {
    const std::string folder = FolderOf(*options.prefix);
    if (const std::string problem = FolderProblem(folder); !problem.empty()) {
      err << "quillon-cli: --prefix " << *options.prefix << ": the folder \"" << folder << "\" "
          << problem << '\n';
      return 1;
    }
  }

  if (options.source == kStandardInputArgument && standardInputClosed) {
    err << "Cannot read standard input: it is closed.\n";
    return 1;
  }

  try {
    std::string maskText =
        options.masksFile ? ReadMaskFile(*options.masksFile, !options.unicode) : DefaultMaskText();
    std::vector<std::string> names =
        options.namesFile ? ReadNamesFile(*options.namesFile)
                          : GeneratedNames(OutputPrefix(options), options.namesEnding);

    PassParameters parameters;
    parameters.resumeAfter = options.resumeAfter;
    // Standard input cannot be looked at before it is read: there N is trusted.
    if (options.resumeAfter > 0 && options.source != kStandardInputArgument) {
      // This has to come before the host is built, which moves maskText and names away.
      const std::string problem =
          ResumeProblem(options.source, OutputsOf(*options.command, maskText, names));
      if (!problem.empty()) {
        err << problem << '\n';
        return 1;
      }
    }
    if (options.command->method == SplitMethod::SaltedHash &&
        options.command->kind == PassKind::Split) {
      parameters.hashHalfLength = HashHalfLengthFromAnswer(options.length);
    }
    ProgramState state;
    // The progress line is redrawn with carriage returns, so it needs a terminal as well as the
    // option; in a redirected file the redraws would pile up.
    CliHost host(options, std::move(maskText), std::move(names), out, err,
                 options.progress && stderrIsTerminal);
    RunCommand(host, state, *options.command, parameters);
    return host.exitCode();
  } catch (const InputStopped&) {
    err << "Stopped: 0 records processed\n";
    // The same status as for a stop that the host reports, so 130 for SIGINT on either path.
    return 128 + StopSignal();
  } catch (const std::exception& error) {
    // Exceptions from reading the masks or names, from the resume check and from the pass arrive
    // here and fall through to status 1.
    err << ToUnixLines(error.what()) << '\n';
  }
  return 1;
}

}  // namespace quillon::cli
