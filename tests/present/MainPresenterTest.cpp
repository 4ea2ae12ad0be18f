// SPDX-License-Identifier: MIT
// The window presenter without a toolkit: each command against a real watch component on a scratch
// folder, the test thread playing the main thread. The view is the one fake: it records what was asked of
// it and answers the modal questions, serving hand-offs meanwhile as a nested modal loop would.

#include "present/MainPresenter.h"

#include "base/PathDelimiter.h"
#include "base/UtilFuncs.h"
#include "base/globals.h"
#include "platform/Platform.h"
#include "tests/support/SystemText.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/Wine.h"
#include "watch/MainThreadQueue.h"
#include "watch/TThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tervane {
namespace {

namespace fs = std::filesystem;
using enum TWatchAction;
using enum TWatchFilter;

// Stands in for the window. Each call is recorded in a public member, and every modal question
// goes to a replaceable answer function, so a case can write files and wait for rows while the
// presenter is blocked inside that question.
class FakeView final : public MainView
{
public:
    // Answers; each may serve hand-offs, as the real modal loops do.
    std::function<BoxResult(const ModalBox&)> answerBox = [](const ModalBox&) { return BoxResult::Ok; };
    // By default the folder browser is cancelled.
    std::function<std::optional<std::string>(std::string_view initial)> answerBrowser = [](std::string_view) {
        return std::optional<std::string>();
    };
    // The row the presenter reads as selected; empty means no selection.
    std::optional<std::size_t> selected;
    // By default the save dialog is cancelled.
    std::function<std::optional<SaveFileAnswer>()> answerSave = [] { return std::optional<SaveFileAnswer>(); };
    /// Runs every slice at once unless a case wants to do something in between.
    std::function<bool(const std::function<SliceProgress()>&)> answerSlices =
        [](const std::function<SliceProgress()>& slice) {
            // slice() does the work and reports when all of it is done, so the loop body stays
            // empty.
            while (!slice().finished) {
            }
            return true;
        };
    // What rowsToSave reports; the indices count from the oldest row, as the save case converts
    // them.
    std::vector<std::size_t> saveRows;

    // What was asked.
    std::vector<ModalBox> boxes;
    std::vector<std::string> browserTitles;
    std::vector<std::string> browserInitials;
    std::vector<std::string> properties;
    std::vector<std::string> propertiesProcesses; ///< the Process cell each sheet was given
    std::vector<bool> processColumn;              ///< each time the Process column was shown or hidden
    int aboutBoxes = 0;
    int closes = 0;
    std::vector<std::string> captions;
    // Holds only the last text given, not a history.
    std::string eventCount;
    std::string watchHealth;
    bool healthTroubled = false;
    std::size_t rowsAdded = 0;
    std::vector<std::string> clearing; ///< "about" and "cleared", in the order they came

    // The box is recorded before it is answered, so it is listed even when the answer itself waits
    // for rows.
    BoxResult showModalBox(const ModalBox& box) override
    {
        boxes.push_back(box);
        return answerBox(box);
    }
    std::optional<std::string> browseForFolder(std::string_view title, std::string_view initial) override
    {
        browserTitles.emplace_back(title);
        browserInitials.emplace_back(initial);
        return answerBrowser(initial);
    }
    // The offered filters are ignored; the answer alone decides the name and the filter.
    std::optional<SaveFileAnswer> askSaveFileName(std::string_view, const std::vector<std::string>&) override
    {
        return answerSave();
    }
    bool runInSlices(std::string_view, const std::function<SliceProgress()>& slice) override
    {
        return answerSlices(slice);
    }
    void showAboutBox() override { ++aboutBoxes; }
    void showFileProperties(std::string_view path, std::string_view process) override
    {
        properties.emplace_back(path);
        propertiesProcesses.emplace_back(process);
    }
    void showProcessColumn(bool shown) override { processColumn.push_back(shown); }
    void closeWindow() override { ++closes; }
    void setCaption(std::string_view caption) override { captions.emplace_back(caption); }
    void setEventCount(std::string_view text) override { eventCount = text; }
    void setWatchHealth(std::string_view text, bool troubled) override
    {
        watchHealth = text;
        healthTroubled = troubled;
    }
    void logRowAdded() override { ++rowsAdded; }
    void logAboutToBeCleared() override { clearing.emplace_back("about"); }
    void logCleared() override { clearing.emplace_back("cleared"); }
    [[nodiscard]] std::optional<std::size_t> selectedRow() const override { return selected; }
    [[nodiscard]] std::vector<std::size_t> rowsToSave() const override { return saveRows; }
};

// A presenter as the window makes it: stored settings on a scratch folder, OnChange bound, started.
struct Scene
{
    // dir is the watched folder; other is a second folder to move the watch to or to save into.
    test::TempDir dir;
    test::TempDir other;
    FakeView view;
    // Declared after dir and view, so both exist when the presenter is built from them, because
    // members are initialised in declaration order.
    MainPresenter presenter{view, "Demo", dir.str()};

    Scene()
    {
        // Bound before start, so the watch already has its handler when it begins; each change is
        // logged with whatever process the sender names for it.
        presenter.DiskMon().SetOnChange(
            [this](TQuorvel_DiskMonitor* sender, TWatchAction action, const std::string& name) {
                presenter.logChange(action, name, sender->changeProcess());
            });
        presenter.start();
    }

    TQuorvel_DiskMonitor& mon() { return presenter.DiskMon(); }
    [[nodiscard]] const LogStore& log() const { return presenter.log(); }

    // Rows run newest first, so the first match is the newest row with this action and name.
    [[nodiscard]] std::optional<std::size_t> rowOf(std::string_view action, std::string_view name) const
    {
        for (std::size_t r = 0; r < log().size(); ++r) {
            if (log().cell(r, LogColumn::Action) == action && log().cell(r, LogColumn::Name) == name) {
                return r;
            }
        }
        return std::nullopt;
    }
    [[nodiscard]] bool logged(std::string_view action, std::string_view name) const
    {
        return rowOf(action, name).has_value();
    }
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = test::kDefaultDeadline)
    {
        // Each round serves queued hand-offs for up to 10 ms; that is how changes from the watch
        // threads reach the log on this thread.
        return test::waitUntil(
            done, [] { CheckSynchronize(std::chrono::milliseconds(10)); }, deadline);
    }
    // True once the row exists, false if the default deadline passes first.
    bool waitLogged(std::string_view action, std::string_view name)
    {
        return pumpUntil([&] { return logged(action, name); });
    }
    /// Whether the running watch has registered its whole subtree with the kernel.
    [[nodiscard]] bool subtreeRegistered() const { return presenter.DiskMon().Health().registrationComplete; }
    /// Serves hand-offs for a moment, for checks that something does NOT arrive.
    void settle()
    {
        // The condition never holds, so this always pumps for the full 300 ms.
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    /// The row of a change made now, once it has arrived.
    std::optional<std::size_t> arrived(std::string_view action, std::string_view name)
    {
        // A timeout is not reported here; the caller then gets nullopt.
        waitLogged(action, name);
        return rowOf(action, name);
    }

    // Failure text: the row count, up to 20 rows as action and name, the number of boxes, and the
    // health line.
    [[nodiscard]] std::string dump() const
    {
        std::ostringstream out;
        out << log().size() << " rows:";
        for (std::size_t r = 0; r < log().size() && r < 20; ++r) {
            out << " [" << log().cell(r, LogColumn::Action) << ' ' << log().cell(r, LogColumn::Name) << ']';
        }
        out << "; " << view.boxes.size() << " boxes; health \"" << view.watchHealth << '"';
        return out.str();
    }
};

// One command case: arrange sets up the scene, command runs one presenter command, and effects
// checks the outcome.
struct CommandCase
{
    const char* name;
    std::function<void(Scene&)> arrange; ///< before the command; may be empty
    std::function<void(Scene&)> command;
    std::function<void(Scene&)> effects;
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class Commands : public ::testing::TestWithParam<CommandCase>
{
protected:
    // The scene, and with it the watch, goes first; then WaitForThreads waits for the watch's
    // threads, so none is still running when the next case begins.
    void TearDown() override
    {
        scene.reset();
        WaitForThreads();
    }
    // Built with the fixture, so the watch has already started when arrange runs.
    std::unique_ptr<Scene> scene = std::make_unique<Scene>();
};

TEST_P(Commands, DoWhatTheyPromise)
{
    const CommandCase& c = GetParam();
    Scene& s = *scene;
    // Every case starts from an active watch.
    ASSERT_TRUE(s.mon().Active());
    if (c.arrange) {
        c.arrange(s);
    }
    c.command(s);
    c.effects(s);
}

std::string location(const test::TempDir& dir)
{
    // Location cells hold the folder with a trailing path delimiter, which AddBackslash supplies.
    return AddBackslash(dir.str());
}

const CommandCase kCommands[] = {
    {"ActiveSwitchesOff", nullptr, [](Scene& s) { s.presenter.toggleActive(); },
     [](Scene& s) {
         EXPECT_FALSE(s.mon().Active());
         // A file written while the watch is off must not show up, even after 300 ms of pumping.
         s.dir.write("while-off");
         s.settle();
         EXPECT_FALSE(s.logged("Add", "while-off")) << s.dump();
         EXPECT_TRUE(s.view.boxes.empty());
     }},
    {"ActiveSwitchesOnAgain", [](Scene& s) { s.presenter.toggleActive(); },
     [](Scene& s) { s.presenter.toggleActive(); },
     [](Scene& s) {
         EXPECT_TRUE(s.mon().Active());
         s.dir.write("while-on");
         EXPECT_TRUE(s.waitLogged("Add", "while-on")) << s.dump();
     }},

    {"SetDirectoryMovesTheWatchAndTheCaption",
     [](Scene& s) { s.view.answerBrowser = [&s](std::string_view) { return std::optional(s.other.str()); }; },
     [](Scene& s) { s.presenter.setDirectory(); },
     [](Scene& s) {
         // The browser opens at the current directory, under this title.
         EXPECT_EQ(s.view.browserTitles, std::vector<std::string>{"Select directory to watch"});
         EXPECT_EQ(s.view.browserInitials, std::vector<std::string>{s.dir.str()});
         EXPECT_EQ(s.mon().Directory(), s.other.str());
         // The caption is the title, " - [", the directory, then "]".
         EXPECT_EQ(s.view.captions.back(), "Demo - [" + s.other.str() + "]");
         EXPECT_TRUE(s.mon().Active());
         // One file goes into each folder: only the one in the new folder may be logged, and its
         // row's Location is the new folder.
         s.dir.write("old-place");
         s.other.write("new-place");
         EXPECT_TRUE(s.waitLogged("Add", "new-place")) << s.dump();
         EXPECT_EQ(s.log().cell(*s.rowOf("Add", "new-place"), LogColumn::Location), location(s.other));
         s.settle();
         EXPECT_FALSE(s.logged("Add", "old-place")) << s.dump();
     }},
    {"SetDirectoryToTheWatchedOneKeepsWatching",
     [](Scene& s) { s.view.answerBrowser = [&s](std::string_view) { return std::optional(s.dir.str()); }; },
     [](Scene& s) { s.presenter.setDirectory(); },
     [](Scene& s) {
         // Two equal captions are expected: one from start, and one from setDirectory even though
         // the directory did not change.
         EXPECT_EQ(s.view.captions, std::vector<std::string>(2, "Demo - [" + s.dir.str() + "]"));
         EXPECT_TRUE(s.mon().Active());
         s.dir.write("still-seen");
         EXPECT_TRUE(s.waitLogged("Add", "still-seen")) << s.dump();
     }},
    {"SetDirectoryWhileStoppedStaysStopped",
     [](Scene& s) {
         s.presenter.toggleActive();
         s.view.answerBrowser = [&s](std::string_view) { return std::optional(s.other.str()); };
     },
     [](Scene& s) { s.presenter.setDirectory(); },
     [](Scene& s) {
         // A stopped watch moves to the new directory but stays stopped.
         EXPECT_EQ(s.mon().Directory(), s.other.str());
         EXPECT_EQ(s.view.captions.back(), "Demo - [" + s.other.str() + "]");
         EXPECT_FALSE(s.mon().Active());
     }},
    // Cancelling changes nothing, and the old directory is logged while the browser is open.
    {"SetDirectoryCancelledNeverInterruptsTheWatch",
     [](Scene& s) {
         // This runs while the browser is open: the write must be logged before the cancel, which
         // shows the watch was never stopped for the question.
         s.view.answerBrowser = [&s](std::string_view) {
             s.dir.write("during-browser");
             s.waitLogged("Add", "during-browser");
             return std::optional<std::string>();
         };
     },
     [](Scene& s) { s.presenter.setDirectory(); },
     [](Scene& s) {
         EXPECT_TRUE(s.logged("Add", "during-browser")) << s.dump();
         // Only the caption from start is there, because a cancel sets none.
         EXPECT_EQ(s.view.captions.size(), 1U);
         EXPECT_EQ(s.mon().Directory(), s.dir.str());
         EXPECT_TRUE(s.mon().Active());
     }},
    {"SetDirectoryToAMissingOneSaysWhyNothingIsWatched",
     [](Scene& s) { s.view.answerBrowser = [&s](std::string_view) { return std::optional(s.other.str() + "/nope"); }; },
     [](Scene& s) { s.presenter.setDirectory(); },
     [](Scene& s) {
         // A missing directory leaves Active on and raises no box; the health line alone reports
         // it, marked troubled.
         EXPECT_TRUE(s.mon().Active());
         EXPECT_TRUE(s.view.boxes.empty());
         EXPECT_EQ(s.view.watchHealth, "Not watching: cannot open the directory (" + test::missingFileText() + ")");
         EXPECT_TRUE(s.view.healthTroubled);
         // Choosing a real directory again brings the health line back to "Watching", no longer
         // marked troubled.
         s.view.answerBrowser = [&s](std::string_view) { return std::optional(s.dir.str()); };
         s.presenter.setDirectory();
         EXPECT_TRUE(s.view.watchHealth.starts_with("Watching")) << s.view.watchHealth;
         EXPECT_FALSE(s.view.healthTroubled) << "watching as asked is news, not a warning";
     }},
    // Health() empties with every change of Active and raises nothing for it: the presenter says so itself.
    {"SwitchingOffClearsTheHealthLine",
     [](Scene& s) {
         s.view.answerBrowser = [&s](std::string_view) { return std::optional(s.other.str() + "/nope"); };
         s.presenter.setDirectory();
         // Precondition: the health line has something to clear.
         EXPECT_NE(s.view.watchHealth, "");
     },
     [](Scene& s) { s.presenter.toggleActive(); },
     [](Scene& s) {
         EXPECT_FALSE(s.mon().Active());
         EXPECT_EQ(s.view.watchHealth, "");
     }},
    {"WatchedDirectoryRemovedIsShown",
     [](Scene& s) {
         const fs::path watched = s.other.mkdir("watched");
         // A subfolder of other is watched, so it can be removed while other itself stays.
         s.view.answerBrowser = [watched](std::string_view) { return std::optional(watched.string()); };
     },
     [](Scene& s) {
         s.presenter.setDirectory();
         // When test::underWine() holds, the folder is not removed, and the effects skip below.
         if (test::underWine()) {
             return; // the check below skips
         }
         fs::remove_all(s.other.path() / "watched");
     },
     [](Scene& s) {
         if (test::underWine()) {
             GTEST_SKIP() << test::kWineNeverEndsARemovedWatch;
         }
         // The health line is expected to change by itself once the watched folder vanishes, with
         // Active still on.
         EXPECT_TRUE(s.pumpUntil([&] {
             return s.view.watchHealth == "Not watching: the watched directory is gone (removed or moved away)";
         })) << s.dump();
         EXPECT_TRUE(s.mon().Active());
     }},

    {"WatchSubtreeOffRestartsWithoutSubdirectories", [](Scene& s) { s.dir.mkdir("sub"); },
     [](Scene& s) { s.presenter.setWatchSubtree(false); },
     [](Scene& s) {
         EXPECT_FALSE(s.mon().WatchSubtree());
         EXPECT_TRUE(s.mon().Active());
         EXPECT_FALSE(s.presenter.idleState().watchSubtree);
         // deep is written before top; after top arrives, settle gives deep extra time to show
         // that it never comes.
         s.dir.write("sub/deep");
         s.dir.write("top");
         EXPECT_TRUE(s.waitLogged("Add", "top")) << s.dump();
         s.settle();
         EXPECT_FALSE(s.logged("Add", "deep")) << s.dump();
     }},
    {"WatchSubtreeOnSeesSubdirectoriesAgain",
     [](Scene& s) {
         s.dir.mkdir("sub");
         s.presenter.setWatchSubtree(false);
     },
     [](Scene& s) { s.presenter.setWatchSubtree(true); },
     [](Scene& s) {
         if (test::underWine()) {
             GTEST_SKIP() << test::kWineSkipsFoldersPresentAtStart;
         }
         // The subdirectories are watched shortly after the start, not by it.
         ASSERT_TRUE(s.pumpUntil([&] { return s.subtreeRegistered(); })) << s.dump();
         s.dir.write("sub/deep");
         EXPECT_TRUE(s.waitLogged("Add", "deep")) << s.dump();
         EXPECT_EQ(s.log().cell(*s.rowOf("Add", "deep"), LogColumn::Location),
                   location(s.dir) + "sub" + kPathDelimiter);
     }},

    {"ActionUncheckedIsNoLongerLogged", nullptr, [](Scene& s) { s.presenter.setAction(waAdd, false); },
     [](Scene& s) {
         // Every action except waAdd stays selected.
         EXPECT_EQ(s.mon().WatchAction(), TWatchActionSet::all().without(waAdd));
         EXPECT_TRUE(s.mon().Active());
         s.dir.write("made");
         fs::remove(s.dir.path() / "made");
         // The Remove still comes through while the Add of the same file does not.
         EXPECT_TRUE(s.waitLogged("Remove", "made")) << s.dump();
         EXPECT_FALSE(s.logged("Add", "made")) << s.dump();
     }},
    // With no action left the watch still runs; checking one again includes only that one.
    {"AllActionsUncheckedThenOne",
     [](Scene& s) {
         // Turns all five actions off.
         for (TWatchAction a : {waAdd, waRemove, waModify, waRenameOld, waRenameNew}) {
             s.presenter.setAction(a, false);
         }
         EXPECT_TRUE(s.mon().WatchAction().empty());
         EXPECT_TRUE(s.mon().Active());
         // Unlike an empty notification filter in the case below, an empty action set does not
         // stall the watch.
         EXPECT_FALSE(s.mon().Health().stall);
         s.dir.write("ignored");
         s.settle();
         EXPECT_EQ(s.log().size(), 0U) << s.dump();
     },
     [](Scene& s) { s.presenter.setAction(waRemove, true); },
     [](Scene& s) {
         // Checking waRemove again gives exactly that one action, not all of them back.
         EXPECT_EQ(s.mon().WatchAction(), TWatchActionSet{waRemove});
         s.dir.write("created");
         fs::remove(s.dir.path() / "created");
         EXPECT_TRUE(s.waitLogged("Remove", "created")) << s.dump();
         EXPECT_FALSE(s.logged("Add", "created")) << s.dump();
     }},
    {"ActionWhileStoppedStaysStopped", [](Scene& s) { s.presenter.toggleActive(); },
     [](Scene& s) { s.presenter.setAction(waModify, false); },
     [](Scene& s) {
         EXPECT_FALSE(s.mon().WatchAction().contains(waModify));
         EXPECT_FALSE(s.mon().Active());
     }},
    // An empty notification filter stalls the watch silently: Active stays true, nothing is logged, and
    // the health line says why; checking any kind again restarts it.
    {"AllNotificationsUncheckedStallsAndSaysSo",
     [](Scene& s) {
         // Seven kinds are cleared here and the eighth, wfSecurity, in the command, so the command
         // is what leaves the filter empty.
         for (TWatchFilter f : {wfFilename, wfDirname, wfAttrs, wfSize, wfLastWrite, wfLastAccess, wfCreation}) {
             s.presenter.setNotification(f, false);
         }
     },
     [](Scene& s) { s.presenter.setNotification(wfSecurity, false); },
     [](Scene& s) {
         EXPECT_TRUE(s.mon().WatchFilter().empty());
         EXPECT_TRUE(s.mon().Active());
         // The stall is silent: both the component and idleState still report active.
         EXPECT_TRUE(s.presenter.idleState().active);
         EXPECT_TRUE(s.view.boxes.empty());
         EXPECT_EQ(s.view.watchHealth, "Not watching: no notification kind selected");
         s.dir.write("unseen");
         s.settle();
         EXPECT_FALSE(s.logged("Add", "unseen")) << s.dump();

         s.presenter.setNotification(wfFilename, true);
         // Checking one kind again restarts the watch with that kind alone.
         EXPECT_EQ(s.mon().WatchFilter(), TWatchFilterSet{wfFilename});
         EXPECT_TRUE(s.view.watchHealth.starts_with("Watching")) << s.view.watchHealth;
         s.dir.write("seen");
         EXPECT_TRUE(s.waitLogged("Add", "seen")) << s.dump();
     }},

    // Rows keep arriving while the question is open; Yes removes them with the rest.
    {"ClearLogYes",
     [](Scene& s) {
         s.dir.write("before");
         s.waitLogged("Add", "before");
         // The answer writes a file and waits for its row while the question is open, then says
         // Yes.
         s.view.answerBox = [&s](const ModalBox&) {
             s.dir.write("during-question");
             s.waitLogged("Add", "during-question");
             return BoxResult::Yes;
         };
     },
     [](Scene& s) { s.presenter.clearLog(); },
     [](Scene& s) {
         ASSERT_EQ(s.view.boxes.size(), 1U);
         EXPECT_EQ(s.view.boxes[0].caption, "Confirm");
         EXPECT_EQ(s.view.boxes[0].text, "Clear log?");
         EXPECT_EQ(s.view.boxes[0].icon, BoxIcon::Question);
         EXPECT_EQ(s.view.boxes[0].buttons, BoxButtons::YesNo);
         // Rows from before the question and from during it are both gone.
         EXPECT_EQ(s.log().size(), 0U) << s.dump();
         // The view hears of the clearing before it happens and again once it is done, in that
         // order.
         EXPECT_EQ(s.view.clearing, (std::vector<std::string>{"about", "cleared"}));
         EXPECT_EQ(s.view.eventCount, "Event count: 0");
         EXPECT_TRUE(s.mon().Active());
         s.dir.write("after");
         EXPECT_TRUE(s.waitLogged("Add", "after")) << s.dump();
         // The count keeps following the log after the clear.
         EXPECT_EQ(s.view.eventCount, "Event count: " + std::to_string(s.log().size()));
     }},
    {"ClearLogNo",
     [](Scene& s) {
         s.dir.write("kept");
         s.waitLogged("Add", "kept");
         // Answering No leaves the log and the view untouched.
         s.view.answerBox = [](const ModalBox&) { return BoxResult::No; };
     },
     [](Scene& s) { s.presenter.clearLog(); },
     [](Scene& s) {
         EXPECT_EQ(s.view.boxes.size(), 1U);
         EXPECT_TRUE(s.logged("Add", "kept")) << s.dump();
         EXPECT_TRUE(s.view.clearing.empty());
         // The count still matches the log after the No.
         EXPECT_EQ(s.view.eventCount, "Event count: " + std::to_string(s.log().size()));
     }},
    {"ClearLogOnAnEmptyLogStillAsks",
     [](Scene& s) { s.view.answerBox = [](const ModalBox&) { return BoxResult::Yes; }; },
     [](Scene& s) { s.presenter.clearLog(); },
     [](Scene& s) {
         // The question is asked even when there are no rows.
         EXPECT_EQ(s.view.boxes.size(), 1U);
         EXPECT_EQ(s.view.eventCount, "Event count: 0");
     }},

    // The save reads the rows where they lie: a Clear log reaching the presenter under it does nothing.
    {"ClearLogRefusedWhileSaving",
     [](Scene& s) {
         s.dir.write("kept");
         s.waitLogged("Add", "kept");
         // Converts the newest-first row index into a count from the oldest row: with 3 rows, row
         // 2 becomes 0.
         s.view.saveRows = {s.log().size() - 1 - *s.rowOf("Add", "kept")};
         // No extension is typed and filter 1 is chosen, so the save goes to log.jsonl, which is
         // read below.
         s.view.answerSave = [&s] { return std::optional(SaveFileAnswer{s.other.str() + "/log", 1}); };
         s.view.answerBox = [](const ModalBox&) { return BoxResult::Yes; };
         // Clear log is asked for in the middle of the save, before any slice runs.
         s.view.answerSlices = [&s](const std::function<SliceProgress()>& slice) {
             s.presenter.clearLog();
             while (!slice().finished) {
             }
             return true;
         };
     },
     [](Scene& s) { s.presenter.saveLog(); },
     [](Scene& s) {
         // No box at all: the refused clear did not even ask for confirmation.
         EXPECT_TRUE(s.view.boxes.empty());
         EXPECT_TRUE(s.logged("Add", "kept")) << s.dump();
         std::ifstream saved(s.other.path() / "log.jsonl");
         std::string line;
         ASSERT_TRUE(std::getline(saved, line));
         // The saved line holds the row, with its name as a JSON field.
         EXPECT_NE(line.find("\"name\":\"kept\""), std::string::npos) << line;
     }},

    {"EntryPropertiesOfAFile",
     [](Scene& s) {
         s.dir.write("file.txt");
         // arrived returns the row of the file's Add, and that row becomes the selection.
         s.view.selected = s.arrived("Add", "file.txt");
     },
     [](Scene& s) { s.presenter.showEntryProperties(); },
     [](Scene& s) { EXPECT_EQ(s.view.properties, std::vector<std::string>{location(s.dir) + "file.txt"}); }},
    {"EntryPropertiesOfAFolder",
     [](Scene& s) {
         s.dir.mkdir("folder");
         s.view.selected = s.arrived("Add", "folder");
     },
     [](Scene& s) { s.presenter.showEntryProperties(); },
     [](Scene& s) { EXPECT_EQ(s.view.properties, std::vector<std::string>{location(s.dir) + "folder"}); }},
    // The path is not checked beforehand: the toolkit's sheet reports a missing entry.
    {"EntryPropertiesOfAnEntryGoneSince",
     [](Scene& s) {
         s.dir.write("brief");
         s.view.selected = s.arrived("Add", "brief");
         // The file is removed after its row arrived and before the command runs.
         fs::remove(s.dir.path() / "brief");
     },
     [](Scene& s) { s.presenter.showEntryProperties(); },
     [](Scene& s) { EXPECT_EQ(s.view.properties, std::vector<std::string>{location(s.dir) + "brief"}); }},
    {"EntryPropertiesOfARemovedRowDoNothing",
     [](Scene& s) {
         s.dir.write("gone");
         s.arrived("Add", "gone");
         fs::remove(s.dir.path() / "gone");
         // The Remove row is selected: nothing is shown, and no box appears either.
         s.view.selected = s.arrived("Remove", "gone");
     },
     [](Scene& s) { s.presenter.showEntryProperties(); },
     [](Scene& s) {
         EXPECT_TRUE(s.view.properties.empty());
         EXPECT_TRUE(s.view.boxes.empty());
     }},
    {"EntryPropertiesWithNoSelectionDoNothing", [](Scene& s) { s.view.selected.reset(); },
     [](Scene& s) { s.presenter.showEntryProperties(); }, [](Scene& s) { EXPECT_TRUE(s.view.properties.empty()); }},

    {"ExitClosesTheWindowWithoutAsking", nullptr, [](Scene& s) { s.presenter.exit(); },
     [](Scene& s) {
         EXPECT_EQ(s.view.closes, 1);
         EXPECT_TRUE(s.view.boxes.empty());
     }},
    {"AboutShowsTheBox", nullptr, [](Scene& s) { s.presenter.showAbout(); },
     [](Scene& s) {
         EXPECT_EQ(s.view.aboutBoxes, 1);
         EXPECT_TRUE(s.mon().Active());
     }},
};

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Presenter, Commands, ::testing::ValuesIn(kCommands),
                         [](const auto& p) { return std::string(p.param.name); });

// Every change is one newest-first row, counted; the view hears of each.
TEST(Presenter, ChangesBecomeNewestFirstRowsAndAreCounted)
{
    {
        // Scoped so that the scene, with its watch, is gone before WaitForThreads below.
        Scene s;
        EXPECT_EQ(s.view.captions, std::vector<std::string>{"Demo - [" + s.dir.str() + "]"});
        // Empty until the first change is logged.
        EXPECT_EQ(s.view.eventCount, "");
        s.dir.write("a.txt", "hello");
        ASSERT_TRUE(s.waitLogged("Add", "a.txt")) << s.dump();
        s.dir.mkdir("folder");
        ASSERT_TRUE(s.waitLogged("Add", "folder")) << s.dump();
        const std::size_t file = *s.rowOf("Add", "a.txt");
        const std::size_t folder = *s.rowOf("Add", "folder");
        // The folder arrived later, so it has the smaller index.
        EXPECT_LT(folder, file);
        EXPECT_EQ(s.log().kind(folder), EntryKind::Folder);
        // A folder's Size cell reads "Folder" instead of a size.
        EXPECT_EQ(s.log().cell(folder, LogColumn::Size), "Folder");
        EXPECT_EQ(s.log().cell(file, LogColumn::Location), location(s.dir));
        // One logRowAdded call for each row in the log.
        EXPECT_EQ(s.view.rowsAdded, s.log().size());
        EXPECT_EQ(s.view.eventCount, "Event count: " + std::to_string(s.log().size()));
    }
    WaitForThreads();
}

// A watch that names no process leaves the list, its copies and its sheets as they were; the first row that
// names one shows the column, which then counts in copies, and clearing the log hides it again.
TEST(Presenter, ProcessColumnShowsOnceARowNamesAProcess)
{
    {
        Scene s;
        // With the watch stopped, the logChange calls below are the only source of rows, so row 0
        // is always the latest call.
        s.mon().SetActive(false); // rows only from here, in a known order
        s.dir.write("made");
        // No process is given, so the column stays hidden.
        s.presenter.logChange(TWatchAction::waAdd, "made");
        s.view.selected = 0;
        EXPECT_TRUE(s.view.processColumn.empty());
        const std::string unnamed = s.presenter.selectedRowText().value_or("");
        // Six tabs mean seven cells: the Process cell is left out while the column is hidden.
        EXPECT_EQ(std::count(unnamed.begin(), unnamed.end(), '\t'), 6) << unnamed;

        // The first row that names a process shows the column; its cell is the number, a space,
        // then the name.
        s.presenter.logChange(TWatchAction::waModify, "made", {4321, "touch"});
        EXPECT_EQ(s.view.processColumn, std::vector<bool>{true});
        EXPECT_EQ(s.log().cell(0, LogColumn::Process), "4321 touch");
        EXPECT_EQ(s.log().cell(1, LogColumn::Process), "");
        const std::string named = s.presenter.selectedRowText().value_or("");
        // Now the copied text ends with the Process cell.
        EXPECT_EQ(named.substr(named.rfind('\t')), "\t4321 touch") << named;
        s.presenter.showEntryProperties();
        EXPECT_EQ(s.view.propertiesProcesses, std::vector<std::string>{"4321 touch"});

        // A process without a name shows its number alone, and the column, already shown, is not
        // shown again.
        s.presenter.logChange(TWatchAction::waModify, "made", {99, {}}); // ended before it was named
        EXPECT_EQ(s.log().cell(0, LogColumn::Process), "99");
        EXPECT_EQ(s.view.processColumn, std::vector<bool>{true});

        s.view.answerBox = [](const ModalBox&) { return BoxResult::Yes; };
        s.presenter.clearLog();
        // Clearing the log hides the column again.
        EXPECT_EQ(s.view.processColumn, (std::vector<bool>{true, false}));
    }
    WaitForThreads();
}

// "Active" and "Watch Subtree" follow the component; "Entry properties..." the selected row's kind.
TEST(Presenter, IdleStateFollowsTheComponentAndTheSelection)
{
    {
        Scene s;
        s.dir.write("file");
        s.dir.mkdir("dir");
        // Each row looks its entry up when it is made: the file must still be there for its Add row.
        ASSERT_TRUE(s.waitLogged("Add", "file") && s.waitLogged("Add", "dir")) << s.dump();
        fs::remove(s.dir.path() / "file");
        ASSERT_TRUE(s.waitLogged("Remove", "file")) << s.dump();
        // Indices count from the newest row, so they are taken once every row is in.
        const auto file = s.rowOf("Add", "file");
        const auto dir = s.rowOf("Add", "dir");
        const auto removed = s.rowOf("Remove", "file");
        ASSERT_TRUE(file && dir && removed) << s.dump();

        // Each selection, with whether Entry properties is expected to be available for it.
        struct Row
        {
            const char* what;
            std::optional<std::size_t> selected;
            bool available;
        };
        // A file or folder Add row can be shown; no selection, a Remove row, or an index one past
        // the last row cannot.
        const Row rows[] = {
            {"no row", std::nullopt, false},
            {"file", file, true},
            {"folder", dir, true},
            {"removed", removed, false},
            {"past the last row", s.log().size(), false},
        };
        for (const Row& r : rows) {
            s.view.selected = r.selected;
            EXPECT_EQ(s.presenter.entryPropertiesAvailable(), r.available) << r.what;
            // The middle value of idleState follows entryPropertiesAvailable while the watch runs
            // with the subtree on.
            EXPECT_EQ(s.presenter.idleState(), (MainPresenter::IdleState{true, r.available, true})) << r.what;
        }

        s.view.selected.reset();
        s.presenter.setWatchSubtree(false);
        s.presenter.toggleActive();
        // With the subtree off, the watch stopped and nothing selected, every value is false.
        EXPECT_EQ(s.presenter.idleState(), (MainPresenter::IdleState{false, false, false}));
    }
    WaitForThreads();
}

// The title and the directory are data: a "%" in either is shown as it is.
TEST(Presenter, CaptionTakesTitleAndDirectoryLiterally)
{
    {
        test::TempDir dir;
        FakeView view;
        // A '%' in the title and in the directory must stay literal in the caption.
        MainPresenter presenter(view, "100% %s", dir.str() + "/50%d");
        EXPECT_EQ(presenter.caption(), "100% %s - [" + dir.str() + "/50%d]");
        EXPECT_EQ(presenter.eventCountText(), "Event count: 0");
        // Never started, so the component is not active.
        EXPECT_FALSE(presenter.DiskMon().Active());
    }
    WaitForThreads();
}

// Each help item hands its field to OpenLink unchanged, an empty one included, and reports nothing.
#ifdef _WIN32
constexpr const char* kAbsoluteLink = "c:\\srv\\tools.html";
#else
// An absolute path, so it goes to the opener unchanged.
constexpr const char* kAbsoluteLink = "/srv/tools.html";
#endif

TEST(Presenter, HelpItemsOpenTheirFields)
{
    // Collects the links handed over instead of opening them; the opener is reset before opened
    // goes out of scope.
    std::vector<std::string> opened;
    setLinkOpener([&](std::string_view link) { opened.emplace_back(link); });
    // A fresh record, so the check-for-updates link stays empty and is still handed over as "".
    GlobalVars = TGlobalVars{};
    GlobalVars.HelpContentLink = "help/content.html";
    GlobalVars.HelpHowTosTutorialVideosLink = "https://example.org/howto";
    GlobalVars.HelpHomePageLink = "file:///srv/home.html";
    GlobalVars.HelpMoreFreeToolsLink = kAbsoluteLink;
    GlobalVars.HelpSupportLink = "mailto:support@example.org";
    {
        Scene s;
        // This order matches the expected list below.
        for (HelpLink link : {HelpLink::Content, HelpLink::HowTosTutorialVideos, HelpLink::HomePage,
                              HelpLink::MoreFreeTools, HelpLink::CheckForUpdates, HelpLink::Support}) {
            s.presenter.openHelp(link);
        }
        // No item raises a box, not even for the empty link.
        EXPECT_TRUE(s.view.boxes.empty());
    }
    WaitForThreads();
    setLinkOpener({});
    GlobalVars = TGlobalVars{};
    // A relative link names a page below the program's folder; the others go as they are.
    const std::string programFolder = executableDirectory(platform::ExecutablePath());
    EXPECT_EQ(opened,
              (std::vector<std::string>{programFolder + "help/content.html", "https://example.org/howto",
                                        "file:///srv/home.html", kAbsoluteLink, "", "mailto:support@example.org"}));
    // BusyCount is back at 0 once every help item is done.
    EXPECT_EQ(BusyCount(), 0);
}

} // namespace
} // namespace tervane
