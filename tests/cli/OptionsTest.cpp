// SPDX-License-Identifier: MIT
#include "cli/Options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tervane::cli {
namespace {

// One parse that should succeed: the arguments, and an edit that turns a default Options into the
// expected result, so each case states only what differs from the defaults.
struct ParseCase
{
    const char* name;
    std::vector<std::string_view> args;
    std::function<void(Options&)> expect; // applied to the defaults
};

// Has no state of its own; each ParseCase becomes one test, named by its name field.
class ParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTest, GivesTheOptions)
{
    // The arguments are those after the program name, so an empty list is a run with no arguments
    // at all.
    const ParsedCommandLine parsed = parseCommandLine(GetParam().args);
    // ASSERT ends the case at once on an error, so options are compared only when the parse
    // succeeded, which these cases mark with an empty error.
    ASSERT_EQ(parsed.error, "");
    // The expected value starts as a default Options and is changed by the case's edit; operator==
    // then compares the whole Options.
    Options expected;
    GetParam().expect(expected);
    EXPECT_EQ(parsed.options, expected);
}

using A = TWatchAction;
using F = TWatchFilter;

// The lambda at the end names each test after its case, so every name must be unique and made only
// of letters, digits and underscores, as gtest requires of test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        ParseCase{"Defaults", {}, [](Options&) {}},
        ParseCase{"Directory", {"/tmp/x"}, [](Options& o) { o.directory = "/tmp/x"; }},
        ParseCase{"DashAloneIsADirectory", {"-"}, [](Options& o) { o.directory = "-"; }},
        ParseCase{"DoubleDashEndsOptions", {"--", "--json"}, [](Options& o) { o.directory = "--json"; }},
        ParseCase{"NoSubtree", {"--no-subtree"}, [](Options& o) { o.watchSubtree = false; }},
        ParseCase{"Json", {"--json"}, [](Options& o) { o.json = true; }},
        ParseCase{"Quiet", {"-q"}, [](Options& o) { o.quiet = true; }},
        ParseCase{"Help", {"--help"}, [](Options& o) { o.help = true; }},
        ParseCase{"ShortHelp", {"-h"}, [](Options& o) { o.help = true; }},
        ParseCase{"Version", {"--version"}, [](Options& o) { o.version = true; }},
        ParseCase{"BareColorMeansAlways", {"--color"}, [](Options& o) { o.color = ColorMode::Always; }},
        ParseCase{"ColorNever", {"--color=never"}, [](Options& o) { o.color = ColorMode::Never; }},
        ParseCase{"LaterOptionWins", {"--color=never", "--color=auto"}, [](Options& o) { o.color = ColorMode::Auto; }},
        ParseCase{"ActionsAfterEquals",
                  {"--actions=add,rename-new"},
                  [](Options& o) {
                      // Only the listed actions remain. The EveryActionWord case, whose list of
                      // all five words leaves the defaults unchanged, shows that the default is
                      // every action.
                      o.actions = {A::waAdd, A::waRenameNew};
                  }},
        ParseCase{"ActionsAsNextArgument",
                  {"--actions", "remove", "/d"},
                  [](Options& o) {
                      // Without '=' the next argument is taken as the list, and the argument after
                      // that one is still read as the directory.
                      o.actions = {A::waRemove};
                      o.directory = "/d";
                  }},
        ParseCase{"EveryActionWord", {"--actions=add,remove,modify,rename-old,rename-new"}, [](Options&) {}},
        ParseCase{"EmptyActionListIsAccepted", {"--actions="}, [](Options& o) { o.actions = {}; }},
        ParseCase{"StrayCommasAreHarmless", {"--actions=,modify,,"}, [](Options& o) { o.actions = {A::waModify}; }},
        ParseCase{"EveryNotifyWord",
                  {"--notify=file-name,directory-name,attributes,size,last-write,last-access,creation,security"},
                  [](Options&) {}},
        ParseCase{"NotifySubset",
                  {"--notify=directory-name,security"},
                  [](Options& o) {
                      // EveryNotifyWord leaves the defaults unchanged, so the default is all eight
                      // kinds and a list keeps only the kinds it names.
                      o.notify = {F::wfDirname, F::wfSecurity};
                  }},
        // An empty filter is a watch that cannot start, reported as such, not a command-line mistake.
        ParseCase{"EmptyNotifyListIsAccepted", {"--notify="}, [](Options& o) { o.notify = {}; }},
        ParseCase{"BackendFanotify",
                  {"--backend=fanotify"},
                  [](Options& o) { o.backend = platform::ChangeBackend::Fanotify; }},
        ParseCase{"BackendAsNextArgument",
                  {"--backend", "inotify"},
                  [](Options& o) { o.backend = platform::ChangeBackend::Inotify; }},
        ParseCase{"BackendAutoAfterAnother", {"--backend=inotify", "--backend=auto"}, [](Options&) {}}),
    [](const auto& p) { return std::string(p.param.name); });

// One parse that should fail, with its message compared in full, so any change to the wording in
// parseCommandLine must be made here as well.
struct ErrorCase
{
    const char* name;
    std::vector<std::string_view> args;
    const char* error;
};

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ParseErrorTest, NamesTheMistake)
{
    // Only the error text is checked; the options of a failed parse are not looked at.
    EXPECT_EQ(parseCommandLine(GetParam().args).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseErrorTest,
    ::testing::Values(
        ErrorCase{"UnknownLongOption", {"--bogus"}, "unrecognized option '--bogus'"},
        ErrorCase{"UnknownShortOption", {"-x"}, "unrecognized option '-x'"},
        ErrorCase{"ValueOnAFlag", {"--json=yes"}, "option '--json' takes no value"},
        ErrorCase{"MissingList", {"--notify"}, "option '--notify' needs a comma-separated list"},
        ErrorCase{"UnknownAction",
                  {"--actions=add,delete"},
                  "unknown word 'delete' in --actions (expected add, remove, modify, rename-old, rename-new)"},
        ErrorCase{"UnknownNotifyKind",
                  {"--notify=size,content"},
                  "unknown word 'content' in --notify (expected file-name, directory-name, attributes, size, "
                  "last-write, last-access, creation, security)"},
        ErrorCase{"WordsAreCaseSensitive",
                  {"--actions=Add"},
                  "unknown word 'Add' in --actions (expected add, remove, modify, rename-old, rename-new)"},
        ErrorCase{"BadColorMode",
                  {"--color=sometimes"},
                  "invalid value 'sometimes' for --color (expected auto, always, never)"},
        ErrorCase{"UnknownBackend",
                  {"--backend=dnotify"},
                  "invalid value 'dnotify' for --backend (expected auto, inotify, fanotify)"},
        ErrorCase{"MissingBackend", {"--backend"}, "option '--backend' needs one of auto, inotify, fanotify"},
        ErrorCase{"TwoDirectories", {"/a", "/b"}, "only one directory can be watched (got '/a' and '/b')"}),
    [](const auto& p) { return std::string(p.param.name); });

// Checks only that each word appears somewhere in the usage text, not where it appears or in what
// order.
TEST(UsageTest, HelpNamesEveryOptionAndWord)
{
    // The program name is passed in; this test does not check where it appears in the text.
    const std::string help = usageText("tervane-watch");
    for (const char* word : {"--json", "--color", "--no-subtree", "--actions", "--notify", "--quiet", "--help",
                             "--version", "--backend", "fanotify", "rename-old", "last-access", "Exit status"}) {
        // Streaming the word names the missing one in the failure message.
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace tervane::cli
