/*
 * Turns the command line into an Options value and writes the texts for help, version and bad
 * usage. ParseOptions goes through the arguments once, storing each value, and checks how they fit
 * together only after the last one, so options may come in any order and before or after the
 * command and source. Every refusal is a thrown UsageError, which UsageErrorText turns into
 * output. The command table serves both sides: UsageText lists it and ParseOptions looks the
 * command name up in it.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

#include "lineops/integer_text.h"
#include "quillon_version.h"

namespace quillon::cli {

namespace {

// Wide enough for the longest command name, as the lines of the usage were.
constexpr size_t kCommandColumn = 20;

// The N of --resume-after: a whole number of lines, 0 or more, digits only.
int64_t ParseLineCount(const std::string& text) {
  // from_chars skips no blanks and takes no plus sign, but it does accept a minus, hence the
  // separate test of the first character: "-0" would otherwise pass as 0. "12x" fails because
  // parsing stops before the end, and a number too large for int64_t fails through the error code.
  int64_t count = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, count);
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || error != std::errc() ||
      stop != end) {
    throw UsageError("--resume-after needs a whole number of records, 0 or more, not '" + text +
                     "'");
  }
  return count;
}

}  // namespace

// The command lines come from the table, but the option defaults and the buffer range are literal
// text here, so they must be changed by hand along with the constants and checks they describe.
std::string UsageText() {
  std::string text =
      "Usage: quillon-cli COMMAND [OPTIONS] SOURCE\n"
      "\n"
      "SOURCE may be plain text or gzip, bzip2, xz, zstd or lz4 data; - reads standard input.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : Commands()) {
    std::string line = "  " + std::string(command.cliName);
    // At least two blanks separate name and summary, even when the name is too long for the
    // column: a 10-letter name makes 12 characters padded to 20, a 19-letter one makes 21 and gets
    // 23.
    line.resize(std::max(line.size() + 2, kCommandColumn), ' ');
    text += line + std::string(command.summary) + "\n";
  }
  text +=
      "\n"
      "Options:\n"
      "  --masks FILE     mask list in UTF-8, one per line (default: the 30 default masks)\n"
      "  --names FILE     output file names, line k for target k (default: PREFIX.k.txt)\n"
      "  --prefix PATH    the path the output names and the report are built from\n"
      "                   (default: SOURCE; needed with - as SOURCE)\n"
      "  --buffer N       lines per buffer before a write, 1..1000000 (default 10000)\n"
      "  --wildcard       match masks as wildcards instead of substrings\n"
      "  --unicode        use masks as UTF-8 instead of converting them to Windows-1252\n"
      "  --rule TEXT      prepare setting (default /3010)\n"
      "  --length TEXT    salted hash length (default 8)\n"
      "  --log            write the application log (beside the executable; when\n"
      "                   installed: $XDG_STATE_HOME/quillon/quillon.log)\n"
      "  --progress       show progress on standard error when it is a terminal\n"
      "  --replace        delete the command's output files that already exist before\n"
      "                   the pass (default: append to them)\n"
      "  --resume-after N continue a split stopped after N records: skip the first N\n"
      "                   lines of SOURCE and append the rest to the same outputs\n"
      "  --compress-outputs gz|zst\n"
      "                   default names end in .txt.gz or .txt.zst, written compressed\n"
      "                   (any output name ending in .gz or .zst is written so)\n"
      "  -h, --help       show this text\n"
      "  --version        show the version\n"
      "\n"
      "An option's value may also follow it after '=', as in --buffer=5000.\n"
      "\n"
      "Exit status: 0 done; 1 the pass failed; 2 bad usage; 3 done, but some lines\n"
      "or the report could not be written, or the source became shorter during the pass;\n"
      "130, 143 or 129: stopped by SIGINT, SIGTERM or SIGHUP, with the lines read so far\n"
      "written; 4: stopped at once by a second signal, some lines read not written.\n";
  return text;
}

std::string VersionText() {
  return std::string("quillon-cli ") + kVersion + "\n";
}

std::string UsageErrorText(const UsageError& error) {
  return std::string("quillon-cli: ") + error.what() + "\nTry 'quillon-cli --help'.\n";
}

// Expects the arguments without the program name. When an option is repeated, the last value wins.
// The result's command is null if help or version was asked for, so callers must test those two
// flags before using it.
Options ParseOptions(int argc, const char* const* argv) {
  Options options;
  std::string commandName;
  bool haveCommand = false;
  bool haveSource = false;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    // "--option=value" stands for "--option value".
    std::optional<std::string> attached;
    // Only the first '=' splits, so --rule=a=b gives the value "a=b". Arguments after a bare --
    // are left whole, as are those without two leading dashes.
    if (const size_t equals = arg.find('=');
        !optionsEnded && arg.starts_with("--") && equals != std::string_view::npos) {
      attached = std::string(arg.substr(equals + 1));
      arg = arg.substr(0, equals);
    }
    auto value = [&]() -> std::string {
      // Taking the attached value also clears it, which is how the check after the option chain
      // knows that it was used. An empty one, as in --prefix=, counts as a value and does not fall
      // through to the next argument.
      if (attached) return *std::exchange(attached, std::nullopt);
      if (i + 1 >= argc) throw UsageError("option " + std::string(arg) + " needs a value");
      // The next argument is taken whatever it looks like: --prefix --log sets the prefix to
      // "--log". Advancing i keeps the loop from reading it again.
      return argv[++i];
    };
    if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      options.help = true;
    } else if (!optionsEnded && arg.starts_with("--")) {
      if (arg == "--") {
        // From here on a leading dash has no special meaning for options, so a source named --list
        // can be given as COMMAND -- --list.
        optionsEnded = true;
      } else if (arg == "--version") {
        options.version = true;
      } else if (arg == "--masks") {
        options.masksFile = value();
      } else if (arg == "--names") {
        options.namesFile = value();
      } else if (arg == "--prefix") {
        options.prefix = value();
      } else if (arg == "--buffer") {
        options.bufferText = value();
        // The range applies only when the text parses as a number; other text is kept in
        // bufferText unchanged and raises no error here.
        const std::optional<int32_t> size = ParseInt32(options.bufferText);
        if (size && (*size < 1 || *size > 1000000)) {
          throw UsageError("--buffer must lie between 1 and 1000000");
        }
      } else if (arg == "--wildcard") {
        options.wildcard = true;
      } else if (arg == "--unicode") {
        options.unicode = true;
      } else if (arg == "--rule") {
        options.rule = value();
      } else if (arg == "--length") {
        options.length = value();
      } else if (arg == "--log") {
        options.log = true;
      } else if (arg == "--progress") {
        options.progress = true;
      } else if (arg == "--replace") {
        options.replace = true;
      } else if (arg == "--resume-after") {
        options.resumeAfter = ParseLineCount(value());
      } else if (arg == "--compress-outputs") {
        const std::string format = value();
        if (format == "gz") {
          // namesEnding is a view, so it must point at text that outlives the options, as a string
          // literal does; a view of the local format would dangle.
          options.namesEnding = ".txt.gz";
        } else if (format == "zst") {
          options.namesEnding = ".txt.zst";
        } else {
          throw UsageError("--compress-outputs takes gz or zst, not '" + format + "'");
        }
      } else {
        throw UsageError("unknown option " + std::string(arg));
      }
      // A value still attached here was not asked for by its option, as in --log=yes.
      if (attached) throw UsageError("option " + std::string(arg) + " takes no value");
    } else if (!haveCommand) {
      haveCommand = true;
      commandName = arg;
    } else if (!haveSource) {
      haveSource = true;
      options.source = arg;
    } else {
      throw UsageError("more than one source given");
    }
  }
  // Help and version need neither command nor source, so they return before those checks. Errors
  // found in the loop, such as an unknown option, have already been thrown by then.
  if (options.help || options.version) return options;
  if (!haveCommand) throw UsageError("no command given");
  options.command = FindCommand(commandName);
  if (options.command == nullptr) throw UsageError("unknown command " + commandName);
  if (!haveSource) throw UsageError("no source file given");
  // The output names are PREFIX.k.txt: without a file name part they would
  // be hidden files (".0.txt") in the folder.
  if (options.prefix && (options.prefix->empty() || options.prefix->ends_with('/'))) {
    throw UsageError("--prefix needs a file name after its folder (as in out/crawl), not '" +
                     *options.prefix + "'");
  }
  // --resume-after 0 is the same as leaving the option out, so it passes even together with
  // --replace.
  if (options.resumeAfter > 0) {
    if (options.command->kind == PassKind::Statistics) {
      throw UsageError("--resume-after cannot be used with " + commandName +
                       ": a stopped statistics pass appended no report, so there is nothing to "
                       "continue");
    }
    if (options.replace) {
      throw UsageError(
          "--resume-after cannot be used with --replace: a resumed pass appends to "
          "what the stopped pass wrote");
    }
  }
  // The ending differs from the default only when --compress-outputs was given, so no separate
  // flag is kept.
  if (options.namesEnding != kPlainNameEnding) {
    if (options.command->kind == PassKind::Statistics) {
      throw UsageError("--compress-outputs does not apply to " + commandName +
                       ": its report is plain text");
    }
    // Given names are used as they are: their endings choose the format.
    if (options.namesFile) {
      throw UsageError(
          "--compress-outputs changes the default names only; with --names, end the names "
          "in .gz or .zst");
    }
  }
  if (options.source == kStandardInputArgument && !options.prefix) {
    // Standard input has no name to build the output names from.
    if (options.command->kind == PassKind::Statistics) {
      // --names does not help here, since the statistics report takes its path from the prefix
      // alone.
      throw UsageError("reading standard input needs --prefix");
    }
    if (!options.namesFile) throw UsageError("reading standard input needs --prefix or --names");
  }
  return options;
}

}  // namespace quillon::cli
