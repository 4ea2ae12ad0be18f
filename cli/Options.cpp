// SPDX-License-Identifier: MIT
#include "cli/Options.h"

#include "log/Schema.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#ifndef TERVANE_VERSION
#error "TERVANE_VERSION must come from the project version"
#endif

namespace tervane::cli {

namespace {

// Builds a word-to-value table from a schema array at compile time, pairing each entry's word with
// the member picked by `value`. The parser and the help text therefore read the same words as the
// schema.
template <typename Value, typename Schema, std::size_t N>
constexpr std::array<std::pair<std::string_view, Value>, N> wordsOf(const std::array<Schema, N>& schema,
                                                                    Value Schema::*value)
{
    std::array<std::pair<std::string_view, Value>, N> words{};
    for (std::size_t i = 0; i < N; ++i) {
        words[i] = {schema[i].word, schema[i].*value};
    }
    return words;
}

constexpr auto kActionWords = wordsOf(kActionSchema, &ActionSchema::action);
constexpr auto kNotifyWords = wordsOf(kNotifySchema, &NotifySchema::filter);

// Joins the words with ", " in table order, so kBackendWords gives "auto, inotify, fanotify". Used
// both in error messages and in the help text.
template <typename Words> std::string wordList(const Words& words)
{
    std::string list;
    for (const auto& [word, value] : words) {
        list += list.empty() ? "" : ", ";
        list += word;
    }
    return list;
}

// An empty list is accepted: it is what unticking every item of a menu gives, and what follows from it
// (nothing printed, or a watch that cannot start) is reported where the window would report it.
template <typename Set, typename Words>
bool parseWordList(std::string_view option, std::string_view list, const Words& words, Set& out, std::string& error)
{
    // Built in a local and copied to `out` only on success, so a bad list leaves the option as it
    // was.
    Set set;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view word = list.substr(0, comma);
        // With no comma left, the whole rest is the last word and the loop ends after it.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        // "add,,remove" yields "add", then an empty word that is skipped, then "remove". "add,"
        // ends with the list empty, so the trailing empty word is never tested.
        if (word.empty() && comma != std::string_view::npos) {
            continue; // "add,,remove" and a trailing comma are harmless
        }
        bool known = false;
        // An exact, case-sensitive match against every entry. The value is added through
        // Set::with, whose result replaces the set.
        for (const auto& [name, value] : words) {
            if (word == name) {
                set = set.with(value);
                known = true;
            }
        }
        if (!known) {
            // For example, "--actions=add,bogus" stops at "bogus", and the message names --actions
            // and lists the accepted words.
            error = "unknown word '" + std::string(word) + "' in " + std::string(option) + " (expected " +
                    wordList(words) + ")";
            return false;
        }
    }
    out = set;
    return true;
}

// The words of --backend; the facilities' own names are the platform's.
constexpr std::array<std::pair<std::string_view, platform::ChangeBackend>, 3> kBackendWords{{
    {"auto", platform::ChangeBackend::Automatic},
    {"inotify", platform::ChangeBackend::Inotify},
    {"fanotify", platform::ChangeBackend::Fanotify},
}};

std::optional<ColorMode> parseColorMode(std::string_view value)
{
    // Only these three exact spellings are accepted. Anything else, including the empty value of
    // "--color=", gives nullopt.
    if (value == "auto") {
        return ColorMode::Auto;
    }
    if (value == "always") {
        return ColorMode::Always;
    }
    if (value == "never") {
        return ColorMode::Never;
    }
    return std::nullopt;
}

} // namespace

// Walks the arguments once, left to right, and a later option overwrites what an earlier one set.
// The first error ends the walk with result.error set and the options parsed so far left in the
// result.
ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args)
{
    ParsedCommandLine result;
    Options& o = result.options;
    bool haveDirectory = false;
    bool optionsEnded = false;

    // Returns a copy of the result with the message set, so each failing branch can return
    // fail(...) directly.
    auto fail = [&result](std::string message) {
        result.error = std::move(message);
        return result;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-", any word not starting with "-", and everything after "--" is taken as the
        // directory.
        if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
            if (haveDirectory) {
                return fail("only one directory can be watched (got '" + o.directory + "' and '" + std::string(arg) +
                            "')");
            }
            o.directory = arg;
            haveDirectory = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // Long options take their value after "=" or as the next argument; --color only after "=",
        // since a bare --color means "always" as in ls and grep.
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Only long options are split at "=". "-q=x" keeps its whole text as the name and ends as
        // an unrecognized option.
        if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // Advances i when it consumes the next argument, so that argument is not read again as a
        // directory or option. "--backend --json" takes "--json" as the word and fails.
        const auto takeValue = [&]() -> std::optional<std::string_view> {
            if (value) {
                return value;
            }
            if (i + 1 < args.size()) {
                return args[++i];
            }
            return std::nullopt;
        };
        // Flags accept no "=value". "--json=1" matches none of the flag branches and reaches the
        // "takes no value" error below.
        const auto noValue = [&] { return !value.has_value(); };

        if ((name == "--help" || name == "-h") && noValue()) {
            o.help = true;
        } else if (name == "--version" && noValue()) {
            o.version = true;
        } else if (name == "--json" && noValue()) {
            o.json = true;
        } else if ((name == "--quiet" || name == "-q") && noValue()) {
            o.quiet = true;
        } else if (name == "--no-subtree" && noValue()) {
            o.watchSubtree = false;
        } else if (name == "--color") {
            // A bare --color means always. It never takes the next argument, so in "--color never"
            // the word "never" is read as the directory.
            const std::optional<ColorMode> mode = value ? parseColorMode(*value) : ColorMode::Always;
            if (!mode) {
                return fail("invalid value '" + std::string(*value) + "' for --color (expected auto, always, never)");
            }
            o.color = *mode;
        } else if (name == "--backend") {
            const std::optional<std::string_view> word = takeValue();
            // With no word the predicate never matches, so the search ends at end() and the
            // missing-value message is chosen.
            const auto known = std::find_if(kBackendWords.begin(), kBackendWords.end(),
                                            [&](const auto& entry) { return word && entry.first == *word; });
            if (known == kBackendWords.end()) {
                return fail(word ? "invalid value '" + std::string(*word) + "' for --backend (expected " +
                                       wordList(kBackendWords) + ")"
                                 : "option '--backend' needs one of " + wordList(kBackendWords));
            }
            o.backend = known->second;
        } else if (name == "--actions" || name == "--notify") {
            const std::optional<std::string_view> list = takeValue();
            if (!list) {
                return fail("option '" + std::string(name) + "' needs a comma-separated list");
            }
            // parseWordList writes its message straight into result.error, so on failure the
            // result is returned as it is rather than through fail.
            const bool ok = name == "--actions" ? parseWordList(name, *list, kActionWords, o.actions, result.error)
                                                : parseWordList(name, *list, kNotifyWords, o.notify, result.error);
            if (!ok) {
                return result;
            }
        } else if (value) {
            return fail("option '" + std::string(name) + "' takes no value");
        } else {
            return fail("unrecognized option '" + std::string(arg) + "'");
        }
    }
    return result;
}

// Joins the backend's platform name and the given reason, then adds what a file-system mark
// requires.
std::string backendRefusal(platform::ChangeBackend backend, std::string_view reason)
{
    return "cannot watch with " + std::string(platform::ChangeBackendName(backend)) + ": " + std::string(reason) +
           " (a file-system mark needs CAP_SYS_ADMIN and Linux 5.17 or later; --backend=inotify needs neither)";
}

// The short two-line hint for a bad command line, naming the program as invoked.
std::string usageHint(std::string_view program)
{
    return "Usage: " + std::string(program) + " [OPTIONS] [DIRECTORY]\nTry '" + std::string(program) +
           " --help' for more information.\n";
}

// The word lists come from the same tables the parser uses, and the default directory comes from
// the platform, so the help stays in step with what is accepted.
std::string usageText(std::string_view program)
{
    const std::string p(program);
    return "Usage: " + p +
           " [OPTIONS] [DIRECTORY]\n"
           "Print one line per change below DIRECTORY (default: " +
           std::string(platform::DefaultDirectory()) +
           "), as Tervane's log window shows it:\n"
           "Timestamp, Action, Name, Location, Size or \"Folder\", Modified, Attrs, separated by tabs,\n"
           "and last the Process that made the change (\"ID command\"; empty where the watch cannot tell).\n"
           "\n"
           "Options:\n"
           "      --json             one JSON object per line, with the same fields and the entry kind\n"
           "      --color[=WHEN]     colour lines by entry kind: auto (on a terminal), always, never\n"
           "      --no-subtree       watch DIRECTORY itself, not the folders below it\n"
           "      --actions=LIST     print only these actions: " +
           wordList(kActionWords) +
           "\n"
           "      --notify=LIST      watch only these kinds of change: " +
           wordList(kNotifyWords) +
           "\n"
           "      --backend=WHICH    the kernel facility that watches: " +
           wordList(kBackendWords) +
           " (fanotify where\n"
           "                         permitted, else inotify); the ready message says which one does\n"
           "  -q, --quiet            do not say when the watch is set up\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "LIST is comma-separated; by default everything is printed and watched.\n"
           "Warnings (lost changes, the watch limit) go to standard error.\n"
           "Changes to the program's own output files (standard output or error redirected to a file\n"
           "inside DIRECTORY) are not printed, even after the file is renamed.\n"
           "\n"
           "Exit status: 0 when ended by Ctrl-C, SIGTERM or a closed output pipe; 1 when the watched\n"
           "directory disappears, the watch fails or the output or a message cannot be written; 2 for\n"
           "a bad command line or a watch that cannot start.\n";
}

// TERVANE_VERSION is pasted next to the literals, so it must expand to a string literal. The
// #error above stops a build without it.
std::string versionText(std::string_view program)
{
    return std::string(program) + " " TERVANE_VERSION "\n";
}

} // namespace tervane::cli
