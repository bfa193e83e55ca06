// The window's model built from window states, without widgets.
#include "session/session.hpp"
#include "window/view_model/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "diff/engine.hpp"
#include "keymap/keymap.hpp"
#include "keys/keys.hpp"
#include "progress/progress.hpp"
#include "review/keypress.hpp"
#include "vcs/commands.hpp"
#include "vcs/log.hpp"
#include "view/fixtures.hpp"

namespace drevik::window::view_model {
namespace {

using kit::TickState;
using palette::ButtonKind;
using review::ReviewChange;
using review::TickTarget;

// QString holds UTF-16. Converting to UTF-8 lets the expected strings be plain literals, with
// characters such as "·" and "…" compared byte for byte, and lets a failed check print readable
// text.
std::string text(const QString& s) { return s.toStdString(); }

Message apply(ReviewChange change) { return Message::Apply{std::move(change)}; }

// Each case starts from its own two_chains() window, so an edit made by one case can't reach the
// next. The title is checked at its two ends only, which leaves open what the model puts between
// them.
TEST(ViewModel, HeaderStatusAndTabs) {
  struct Case {
    const char* what;
    std::function<void(ReviewWindow&)> set;
    std::string title_end, status, vcs_tab, settings_tab;
    ButtonKind vcs_kind;
    Message vcs_message;
  };
  // This is what the vcs tab sends while its sheet is closed. With the sheet open the same tab
  // sends Closed, so it works as a toggle; with the settings open it still sends this, so one
  // press goes from one overlay to the other.
  const Message open_vcs = Message::ToggleOverlay{Overlay::Vcs};
  const Case cases[] = {
      {"listed, two stacks", [](ReviewWindow&) {}, " · main..", "4 commit(s) in 2 stacks", "vcs",
       "settings", ButtonKind::Secondary, open_vcs},
      {"one stack",
       [](ReviewWindow& w) {
         // The status counts stacks by the heads, not by the commits: with one head left the four
         // commits stay, and " in 2 stacks" is dropped. std::get throws if the fixture's list is
         // not in its Loaded state.
         std::get<review::CommitList::Loaded>(w.review.commit_list).heads = {3};
       },
       " · main..", "4 commit(s)", "vcs", "settings", ButtonKind::Secondary, open_vcs},
      {"resolving with a revset",
       [](ReviewWindow& w) {
         w.review.commit_list = review::CommitList::Resolving{};
         // Until the list is loaded the title has no resolved revset to show, so it falls back on
         // the one kept in the review. The next case leaves that unset and gets "…" in its place.
         w.review.revset = "@-";
       },
       " · @-", "resolving the revset…", "vcs", "settings", ButtonKind::Secondary, open_vcs},
      {"resolving without",
       [](ReviewWindow& w) { w.review.commit_list = review::CommitList::Resolving{}; }, " · …",
       "resolving the revset…", "vcs", "settings", ButtonKind::Secondary, open_vcs},
      {"failed",
       [](ReviewWindow& w) {
         w.review.commit_list = review::CommitList::Failed{"log failed: boom"};
       },
       " · …", "log failed: boom", "vcs", "settings", ButtonKind::Secondary, open_vcs},
      {"notices, sheet open",
       [](ReviewWindow& w) {
         // Notices and the open overlay act on the tab separately: the notice adds " !" to the
         // label, the open sheet makes the button Primary. The settings case below keeps the
         // notice and closes the sheet, so the mark stays while the kind goes back to Secondary.
         w.settings.config_summary.notices = {"a warning"};
         w.overlay = Overlay::Vcs;
       },
       " · main..", "4 commit(s) in 2 stacks", "vcs !", "settings", ButtonKind::Primary,
       Message::ToggleOverlay{Overlay::Closed}},
      {"settings open",
       [](ReviewWindow& w) {
         w.settings.config_summary.notices = {"a warning"};
         w.overlay = Overlay::Settings;
       },
       " · main..", "4 commit(s) in 2 stacks", "vcs !", "settings", ButtonKind::Secondary,
       open_vcs},
  };
  for (const auto& c : cases) {
    ReviewWindow w = two_chains();
    c.set(w);
    const WindowModel m = view(w);
    const std::string title = text(m.header.title);
    EXPECT_TRUE(title.starts_with("drevik · ")) << c.what << ": " << title;
    EXPECT_TRUE(title.ends_with(c.title_end)) << c.what << ": " << title;
    EXPECT_EQ(text(m.header.status), c.status) << c.what;
    EXPECT_EQ(text(m.header.vcs_tab.label), c.vcs_tab) << c.what;
    EXPECT_EQ(text(m.header.settings_tab.label), c.settings_tab) << c.what;
    EXPECT_EQ(m.header.vcs_tab.kind, c.vcs_kind) << c.what;
    EXPECT_EQ(m.vcs_tab, c.vcs_message) << c.what;
    EXPECT_EQ(m.header.settings_tab.kind,
              w.overlay == Overlay::Settings ? ButtonKind::Primary : ButtonKind::Secondary)
        << c.what;
    // The sheet's model is built only while its overlay is open, so code that reads m.vcs has to
    // test it first.
    EXPECT_EQ(m.vcs.has_value(), w.overlay == Overlay::Vcs) << c.what;
  }
}

TEST(ViewModel, CommitRows) {
  ReviewWindow w = two_chains();
  const WindowModel m = view(w);
  ASSERT_EQ(m.left.commits.size(), 4u);
  // Row 2 begins the second stack, so the line between the stacks belongs to it. Row 0 begins a
  // stack too, but has nothing above it to be parted from.
  const std::vector<bool> separators = {false, false, true, false};
  // Row 0 is read, row 1 has no key yet and so no read state, and rows 2 and 3 are keyed but not
  // read.
  const std::vector<TickState> ticks = {TickState::Ticked, TickState::Unknown, TickState::Unticked,
                                        TickState::Unticked};
  const std::vector<bool> in_run = {false, false, true, true};
  // Three remarks add up to five here, because a remark on a run counts on each commit of it: one
  // is on row 0, and the two on the run of rows 2 and 3 count once on either row.
  const std::vector<std::size_t> badges = {1, 0, 2, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.left.commits[i].separator, separators[i]) << i;
    EXPECT_EQ(m.left.commits[i].tick, ticks[i]) << i;
    EXPECT_EQ(m.left.commits[i].in_run, in_run[i]) << i;
    EXPECT_EQ(m.left.commits[i].badge, badges[i]) << i;
    EXPECT_EQ(commit_row_messages(m, i).click, Message(Message::RowClicked{i, std::nullopt})) << i;
  }
  EXPECT_EQ(commit_row_messages(m, 1).toggle, std::nullopt);  // an unknown tick takes no press
  EXPECT_EQ(commit_row_messages(m, 2).toggle, apply(ReviewChange::TickOff{TickTarget::Commit, 2}));
  // Markup in a subject stays literal text in the model, neither escaped nor stripped.
  EXPECT_EQ(text(m.left.commits[2].subject), "<b>x</b> & <img src=/dev/zero>");
  EXPECT_EQ(m.left.commits[3].refs, (std::vector<QString>{"main", "v1"}));
  EXPECT_TRUE(m.left.commits[0].refs.empty());
  EXPECT_EQ(text(m.left.commits[3].short_id), "dddd");
  // The unkeyed commit counts as not read; the commits panel has the keyboard at start.
  EXPECT_EQ(text(m.left.commits_title.text), "commits · 1/4 •");
  EXPECT_TRUE(m.left.commits_title.focused);
  EXPECT_EQ(text(m.left.files_title.text), "files · 0/4");
  // The meter holds the same two numbers as the title, read first and total second.
  EXPECT_EQ(m.left.commits_title.meter, std::pair(std::size_t{1}, std::size_t{4}));

  // Only the list is replaced; the progress entries of the four commits stay in the window. The
  // counts must go by the list, so they fall to 0/0 rather than staying at 1/4.
  w.review.commit_list = review::CommitList::Resolving{};
  const WindowModel resolving = view(w);
  EXPECT_TRUE(resolving.left.commits.empty());
  EXPECT_EQ(text(resolving.left.commits_title.text), "commits · 0/0 •");
  EXPECT_EQ(resolving.left.commits_title.meter,
            std::pair(std::size_t{0}, std::size_t{0}));  // drawn as nothing
}

// The messages of every commit row of the model.
std::vector<CommitRowMessages> row_messages(const WindowModel& model) {
  // The messages are worked out from the model and a row number, not stored in the row, so
  // comparing the rows alone would miss a wrong message. One entry is made per row, in order, so
  // two models can be compared with ==.
  std::vector<CommitRowMessages> messages;
  for (std::size_t i = 0; i < model.left.commits.size(); ++i) {
    messages.push_back(commit_row_messages(model, i));
  }
  return messages;
}

// A pass that starts from the rows of the pass before builds what a fresh pass builds, whatever
// changed between them the way the review changes it: a new list (its generation counted), a
// commit keyed, the read keys, the run, the remarks, the files; and the rows it says changed are
// all that differ from the pass before's.
TEST(ViewModel, KeptRowsFollowTheirInputs) {
  struct Case {
    const char* what;
    std::function<void(ReviewWindow&)> change;
  };
  // Edits the loaded list in place and counts the generation with it. A case that puts another
  // state in the list's place can't go through here, since std::get needs Loaded, and counts the
  // generation itself.
  const auto new_list = [](ReviewWindow& w,
                           const std::function<void(review::CommitList::Loaded&)>& change) {
    change(std::get<review::CommitList::Loaded>(w.review.commit_list));
    ++w.review.list_generation;
  };
  const auto files = [](ReviewWindow& w) -> std::vector<model::FileChange>& {
    return std::get<review::FileList::Listed>(w.review.file_list).files;
  };
  // record_mark takes a span, so the single change is passed as a span of length one. The span
  // only points at the local, which has to outlive the call, as it does here.
  const auto mark = [](ReviewWindow& w, std::string key, bool on) {
    const model::MarkChange change{.key = std::move(key), .on = on};
    progress::record_mark(w.review.progress, std::span(&change, 1));
  };
  const std::vector<Case> cases{
      {"nothing", [](ReviewWindow&) {}},
      {"a new list, a subject under the same id",
       [&](ReviewWindow& w) {
         // The id is unchanged and only the subject differs, so a row kept because its id matched
         // would go on showing the old subject.
         new_list(w, [](auto& l) { l.log.commits[2].subject = "\x1b[31m"; });
       }},
      {"a new list, a ref moved",
       [&](ReviewWindow& w) {
         new_list(w, [](auto& l) { l.log.commits[0].refs = {"topic\tnew"}; });
       }},
      {"a new list, shorter",
       [&](ReviewWindow& w) {
         new_list(w, [](auto& l) {
           l.log.commits.pop_back();
           // commits, links and progress.commits run in parallel, one entry per commit, so all
           // three have to lose their last entry together.
           l.links.pop_back();
         });
         w.review.progress.commits.pop_back();
       }},
      {"the list failed",
       [](ReviewWindow& w) {
         w.review.commit_list = review::CommitList::Failed{"boom"};
         ++w.review.list_generation;
       }},
      {"a commit keyed",
       [](ReviewWindow& w) {
         // Row 1 goes from an unknown tick, which takes no press, to a known one, so both its look
         // and its messages must be rebuilt although the list's generation has not moved.
         w.review.progress.commits[1].commit_key = "ck1";
         w.review.progress.keyed_positions.push_back(1);
       }},
      {"a commit ticked read", [&](ReviewWindow& w) { mark(w, "ck2", true); }},
      {"a commit ticked off", [&](ReviewWindow& w) { mark(w, "ck0", false); }},
      {"the run moved up", [](ReviewWindow& w) { w.review.run_first = w.review.run_last = 0; }},
      {"the run grown",
       [](ReviewWindow& w) {
         // The run grows from rows 2 and 3 to rows 1 to 3, so it now takes in the commit without a
         // key. Among the commit rows only row 1 enters the run, but the messages' tick in the
         // files list becomes unknown as well.
         w.review.run_first = 1;
         w.review.run_last = 3;
       }},
      {"a remark on a commit",
       [](ReviewWindow& w) {
         w.review.remarks.push_back(remark("c4", {"bbbb2"}, std::nullopt, "more"));
       }},
      {"no remarks", [](ReviewWindow& w) { w.review.remarks.clear(); }},
      {"a file renamed",
       [&](ReviewWindow& w) { files(w)[0].old_path = "src/\x7f" + files(w)[0].path; }},
      {"a path changed", [&](ReviewWindow& w) { files(w)[3].path = "gone\r.txt"; }},
      {"fewer files", [&](ReviewWindow& w) { files(w).erase(files(w).begin()); }},
  };
  // Three passes share one memo in each case: the fixture, the changed window, and the fixture
  // again. The second and third are compared with a pass that has no memo, which is the reference
  // for what the rows should be.
  for (const Case& c : cases) {
    ReviewWindow w = two_chains();
    ViewMemo memo;
    // Each pass starts from the rows of the one before, as the window's passes do.
    WindowModel before = view(w, memo);
    // The rows are copied before recycle, because the next line moves them out of the model and
    // they are needed later to tell which rows really changed.
    const std::vector<panels::CommitRowLook> shown = before.left.commits;
    recycle(memo, std::move(before.left.commits));
    c.change(w);
    WindowModel kept = view(w, memo);
    const WindowModel fresh = view(w);
    EXPECT_EQ(kept.left, fresh.left) << c.what;
    EXPECT_EQ(kept.commit_run, fresh.commit_run) << c.what;
    EXPECT_EQ(row_messages(kept), row_messages(fresh)) << c.what;
    // When changed holds no value the pass makes no claim about single rows and there is nothing
    // to check. When it does, it lists row numbers in ascending order, which binary_search relies
    // on, and the row count must be as before. With {2}, rows 0, 1 and 3 must equal the earlier
    // ones. A listed row that turns out equal is accepted: naming too many rows is allowed, naming
    // too few is not.
    if (memo.commits.changed) {
      ASSERT_EQ(kept.left.commits.size(), shown.size()) << c.what;
      for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(std::ranges::binary_search(*memo.commits.changed, i) ||
                    kept.left.commits[i] == shown[i])
            << c.what << ": row " << i << " changed unsaid";
      }
    }
    // This moves the rows out of kept, so it has to come after the checks that read them. Without
    // it the last pass would not start from the rows of the changed state.
    recycle(memo, std::move(kept.left.commits));
    // And again from the changed state back to the first.
    const WindowModel back = view(two_chains(), memo);
    // Going back to a new fixture window also takes the list generation back to its first value
    // where a case had raised it, so the memo must cope with a generation that falls as well as
    // one that rises.
    EXPECT_EQ(back.left, view(two_chains()).left) << c.what;
    EXPECT_EQ(row_messages(back), row_messages(view(two_chains()))) << c.what;
  }
}

TEST(ViewModel, FilesListStatesAndRows) {
  using Kind = panels::FileRowLook::Kind;
  struct Case {
    const char* what;
    review::FileList list;
    std::vector<Kind> kinds;
    std::string last_text;
    // Compared only when the last row is a note. In the "not asked" case the last row is the
    // description, so its value here is not checked.
    palette::Role last_role;
  };
  const Case cases[] = {
      {"not asked",
       review::FileList::Idle{},
       {Kind::Description},
       "commit descriptions",
       palette::Role::Dim},
      {"listing",
       review::FileList::Loading{},
       {Kind::Description, Kind::Note},
       "listing the files…",
       palette::Role::Dim},
      {"none",
       review::FileList::Listed{},
       {Kind::Description, Kind::Note},
       "no files changed",
       palette::Role::Dim},
      {"failed",
       review::FileList::Failed{"files failed: no such revision"},
       {Kind::Description, Kind::Note},
       "files failed: no such revision",
       palette::Role::DangerBase},
  };
  for (const auto& c : cases) {
    ReviewWindow w = two_chains();
    w.review.file_list = c.list;
    const WindowModel m = view(w);
    std::vector<Kind> kinds;
    for (const auto& row : m.left.files) {
      kinds.push_back(row.kind);
    }
    EXPECT_EQ(kinds, c.kinds) << c.what;
    EXPECT_EQ(text(m.left.files.back().text), c.last_text) << c.what;
    if (c.kinds.back() == Kind::Note) {
      EXPECT_EQ(m.left.files.back().note_role, c.last_role) << c.what;
      // file_messages runs in parallel with left.files, so its last entry belongs to the note. It
      // must be empty: a note takes neither a click nor a toggle.
      EXPECT_EQ(m.file_messages.back(), FileRowMessages{}) << c.what;
    }
  }

  ReviewWindow w = two_chains();
  w.review.selected_file = 2;
  // File keys are looked up by the run's first and last positions and then by path. Only src/a.c
  // gets an entry, with key "fk", which the next statement marks read. The other three files have
  // no key for this run, so their ticks stay unknown.
  w.review.progress.spans[{2, 3}]["src/a.c"] = {
      {"src/a.c", std::nullopt, model::ChangeStatus::Modified}, "fk", {}};
  w.review.progress.read->insert("fk");
  const WindowModel m = view(w);
  // The description row comes first, so four files make five rows and file f stands in row f + 1.
  ASSERT_EQ(m.left.files.size(), 5u);
  const auto& entry = m.left.files[0];
  EXPECT_EQ(text(entry.text), "commit descriptions");
  EXPECT_FALSE(entry.selected);
  EXPECT_EQ(entry.badge, 1u);  // c1, on the run as a whole
  EXPECT_EQ(m.file_messages[0].click, apply(ReviewChange::ShowCommits{}));
  const std::vector<std::string> letters = {"M", "R", "R", "D"};
  const std::vector<std::string> texts = {"src/a.c", "same.txt", "new/name.txt", "gone.txt"};
  // same.txt and new/name.txt both carry the letter R, but only the second shows an old path.
  const std::vector<std::string> old_paths = {"", "", "old/name.txt", ""};
  const std::vector<TickState> ticks = {TickState::Ticked, TickState::Unknown, TickState::Unknown,
                                        TickState::Unknown};
  for (std::size_t f = 0; f < 4; ++f) {
    const auto& row = m.left.files[f + 1];
    EXPECT_EQ(text(row.letter), letters[f]) << f;
    EXPECT_EQ(text(row.text), texts[f]) << f;
    EXPECT_EQ(text(row.old_path), old_paths[f]) << f;
    EXPECT_EQ(row.tick, ticks[f]) << f;
    EXPECT_EQ(row.selected, f == 2) << f;
    EXPECT_EQ(row.badge, f == 0 ? 1u : 0u) << f;
    // The message carries the file's index, not the row's: row 3 sends ClickFile{2}.
    EXPECT_EQ(m.file_messages[f + 1].click, apply(ReviewChange::ClickFile{f})) << f;
  }
  EXPECT_EQ(m.file_messages[1].toggle, apply(ReviewChange::TickOff{TickTarget::File, 0}));
  EXPECT_EQ(m.file_messages[2].toggle, std::nullopt);
  // file_here counts rows, not files: selected file 2 gives 3. With no file selected, as further
  // down, it is 0, the description row.
  EXPECT_EQ(m.file_here, std::optional<std::size_t>{3});
  EXPECT_EQ(text(m.left.files_title.text), "files · 1/4");

  // With a run of one commit the label turns singular, and with no file selected the selection
  // falls to the description row.
  w.review.run_first = w.review.run_last = 0;
  w.review.selected_file.reset();
  const WindowModel one = view(w);
  EXPECT_EQ(text(one.left.files[0].text), "commit description");
  EXPECT_TRUE(one.left.files[0].selected);
  EXPECT_EQ(one.file_here, std::optional<std::size_t>{0});
}

// The messages' tick, in the files list's first row and under the commits in the diff panel:
// a run whose keys are not all known has no read state, so neither tick can be toggled.
TEST(ViewModel, MessagesTickIsReadUnreadOrUnknown) {
  struct Case {
    const char* what;
    std::size_t first, last;
    // These keys are added to what the fixture has already read, so an empty list means nothing
    // further, not an empty read set.
    std::vector<std::string> read;
    TickState tick;
  };
  // Commit 1 has no key, so the run 0 to 1 stays unknown even though "ck0" is read. The run of
  // commit 1 alone is ticked all the same: a run of one commit can be read through the key of its
  // message, made here from the subject "second" and an empty body.
  const Case cases[] = {
      {"run unread", 2, 3, {}, TickState::Unticked},
      {"run read", 2, 3, {"ck2", "ck3"}, TickState::Ticked},
      {"run with a commit not keyed", 0, 1, {"ck0"}, TickState::Unknown},
      {"one commit whose message is read",
       1,
       1,
       {keys::message_key("second", "")},
       TickState::Ticked},
  };
  for (const auto& c : cases) {
    ReviewWindow w = two_chains();
    w.review.run_first = c.first;
    w.review.run_last = c.last;
    for (const std::string& key : c.read) {
      w.review.progress.read->insert(key);
    }
    const WindowModel m = view(w);
    EXPECT_EQ(m.left.files[0].tick, c.tick) << c.what;
    EXPECT_EQ(m.diff.messages_tick, c.tick) << c.what;
    // TickOff is expected from a read and from an unread run alike: the message names what to
    // toggle, not the state it should end in. An unknown tick gives no message.
    const auto toggle = c.tick == TickState::Unknown
                            ? std::nullopt
                            : std::optional(apply(ReviewChange::TickOff{TickTarget::Messages, 0}));
    EXPECT_EQ(m.file_messages[0].toggle, toggle) << c.what;
  }
}

TEST(ViewModel, ReviewPanelDecisionsAndCards) {
  ReviewWindow w = two_chains();
  WindowModel m = view(w);
  EXPECT_EQ(text(m.review.title.text), "review · 3 remark(s)");
  // The keys in brackets come from the keymap, not from fixed text. Once the binding of
  // decide_approve is erased further down, that button's label is plain "Approve".
  const std::vector<std::string> labels = {"Approve  (D a)", "Request changes  (D r)",
                                           "Comment  (D c)"};
  const std::vector<ButtonKind> kinds = {ButtonKind::Secondary, ButtonKind::Secondary,
                                         ButtonKind::Primary};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(text(m.review.decisions[i].label), labels[i]);
    EXPECT_EQ(m.review.decisions[i].kind, kinds[i]);
  }
  EXPECT_EQ(m.decision_messages[1], apply(ReviewChange::Decide{review::Decision::RequestChanges}));
  EXPECT_EQ(m.submit, apply(ReviewChange::Submit{}));
  // A remark on a run is labelled with the short ids of its first and last commit, then the path,
  // and "(the file itself)" where it is on no line.
  EXPECT_EQ(text(m.review.cards[1].label), "cccc..dddd  src/a.c  (the file itself)");
  EXPECT_EQ(m.card_messages[2][0], apply(ReviewChange::OpenRemark{2}));
  EXPECT_EQ(m.card_messages[2][2], apply(ReviewChange::RemoveRemark{2}));
  for (const auto& card : m.review.cards) {
    EXPECT_FALSE(card.marked);  // the keyboard is elsewhere
  }
  w.review.focus = review::Panel::ReviewPanel;
  // A card is marked only when the review panel has the keyboard and the cursor is on that card,
  // so both are set before the model is built again.
  w.review.remark_cursor = 1;
  std::erase_if(w.review.keymap.bindings, [](const keymap::KeyBinding& b) {
    return b.action == keymap::Action::decide_approve;
  });
  m = view(w);
  EXPECT_EQ(text(m.review.decisions[0].label), "Approve");
  EXPECT_FALSE(m.review.cards[0].marked);
  EXPECT_TRUE(m.review.cards[1].marked);
  EXPECT_EQ(text(m.review.title.text), "review · 3 remark(s) •");
  EXPECT_TRUE(m.review.title.focused);
  EXPECT_FALSE(m.left.commits_title.focused);
  EXPECT_EQ(text(m.left.commits_title.text), "commits · 1/4");

  w.review.review_shown = false;
  m = view(w);
  EXPECT_FALSE(m.review_shown);
  // Hiding the panel leaves the remarks in the review but builds no cards, so the cards can't be
  // indexed by remark without looking at review_shown.
  EXPECT_TRUE(m.review.cards.empty());
}

TEST(ViewModel, KeyBarLayersAndInks) {
  ReviewWindow w = two_chains();
  struct Case {
    std::optional<keymap::Leader> leader;
    std::string label;
  };
  // A shifted leader is held as the small letter with the flag set: {'d', true} opens the decide
  // layer, while a capital 'D' without the flag names no layer. A leader that names none, such as
  // 'q', leaves the bar on the base layer.
  const Case cases[] = {{std::nullopt, "base ·"},
                        {keymap::Leader{'g', false}, "go ·"},
                        {keymap::Leader{'D', false}, "base ·"},
                        {keymap::Leader{'d', true}, "decide ·"},
                        {keymap::Leader{'q', false}, "base ·"}};
  for (const auto& c : cases) {
    w.review.pending_leader = c.leader;
    const WindowModel m = view(w);
    EXPECT_EQ(text(m.keys.layer), c.label)
        << (c.leader ? static_cast<char>(c.leader->letter) : '-');
    // draw_bar is the reference here: the model must carry the same hints in the same order. The
    // size is asserted first because the loop indexes both lists.
    const auto hints = review::draw_bar(w.review);
    ASSERT_EQ(m.keys.hints.size(), hints.size());
    for (std::size_t i = 0; i < hints.size(); ++i) {
      EXPECT_EQ(text(m.keys.hints[i].keys), hints[i].text);
      EXPECT_EQ(text(m.keys.hints[i].caption), hints[i].caption);
    }
  }
  for (const auto& [setting, want] : std::vector<std::pair<std::string, QColor>>{
           {"weak", palette::dim_ink(palette::light_palette())},
           {"#C06000", QColor(192, 96, 0)},
           {"#FFFFFF", palette::light_palette().background.base.text},
           {"Weak", palette::light_palette().background.base.text}}) {
    // A hex value is read as a colour, so "#C06000" gives 192, 96, 0, and "weak" gives the dim
    // ink. The match is exact: "Weak" is not the word and falls back to the base text colour.
    // White is well formed but falls back too on the light palette.
    w.settings.message_color = setting;
    EXPECT_EQ(view(w).message_ink, want) << setting;
  }
  w.theme = ToolkitTheme::Dark;
  EXPECT_TRUE(view(w).dark);
}

vcs::CommandRun run(std::string name, std::optional<std::int32_t> exit, std::size_t records) {
  vcs::CommandRun r;
  r.name = std::move(name);
  // Two of the arguments contain a space, so joining them with plain spaces would not give the
  // command line expected below, which has them quoted.
  r.argv = {"git", "log", "--format=%H %s", "a b"};
  r.exit_code = exit;
  r.stdout_bytes = 42;
  r.elapsed_ms = 7;
  r.stdout_text = "line\tone\x01";
  // A run keeps its first records and counts them all.
  for (std::size_t i = 0; i < std::min(records, vcs::CommandRun::kept_records); ++i) {
    // The author is long enough for the preview to matter, and the fields are given with id first
    // although the sheet is expected to print author first.
    r.records.push_back({{"id", "c" + std::to_string(i)}, {"author", std::string(100, 'a')}});
  }
  // The full count is set apart from the records kept, so that the sheet can say how many it
  // leaves out: of 20 records it shows 8 and says "… 12 more".
  r.record_count = records;
  return r;
}

TEST(ViewModel, SummaryBoxAndDiffPanelComeFromTheState) {
  ReviewWindow w = two_chains();
  w.summary.set_text("looks good");
  // The caret stands before the anchor, as when text is selected backwards. The model must carry
  // both as they are; putting them in order would lose the end that moves.
  w.summary.caret = 2;
  w.summary.anchor = 5;
  // The window holds one spelling menu for all its text boxes, and box says whose it is. The
  // summary's model may show it only when it is the summary's own.
  SpellingMenu menu{.word = "teh", .suggestions = {"the"}, .box = TextBoxName::DraftBox};
  w.spelling_menu = menu;
  WindowModel model = view(w);
  EXPECT_EQ(model.summary.document, w.summary.document);
  EXPECT_EQ(model.summary.caret, 2);
  EXPECT_EQ(model.summary.anchor, 5);
  EXPECT_EQ(model.summary.menu, std::nullopt) << "the draft box's menu";
  menu.box = TextBoxName::SummaryBox;
  w.spelling_menu = menu;
  EXPECT_EQ(view(w).summary.menu, menu);

  // The commits of the run, then the note of a file on its way.
  EXPECT_EQ(model.diff.content, DiffContent::Commits);
  EXPECT_FALSE(model.diff.commits.title.isEmpty());
  // A selected file turns the panel away from the commits, and the file view's state then decides
  // what it shows: while rendering, a note.
  w.review.selected_file = 0;
  w.review.file_view = review::FileView::Rendering{};
  model = view(w);
  EXPECT_EQ(model.diff.content, DiffContent::Note);
  EXPECT_EQ(text(model.diff.note), "rendering the diff…");
}

TEST(ViewModel, VcsSheetShowsTheLastRunOfEachCommand) {
  ReviewWindow w = two_chains();
  w.overlay = Overlay::Vcs;
  w.settings.config_summary.layers = {"built-in defaults", "user file"};
  w.settings.config_summary.notices = {"[keys] x: no action by that name"};
  w.session = std::make_shared<session::DiffSession>();
  w.session->backend.name = "git";
  vcs::record_run(w.session->backend, run("log", 0, 1));
  // This run has the same name as the one before, so it takes its place: the sheet lists one log,
  // with exit -2 and 20 records.
  vcs::record_run(w.session->backend, run("log", -2, 20));
  // A run without an exit code is one that was killed, and the status says so where the code would
  // stand.
  auto killed = run("show", std::nullopt, 0);
  killed.stderr_text = "fatal:\x1b[31m bad";
  killed.unrecognised = {"garbage\x02"};
  vcs::record_run(w.session->backend, killed);
  const WindowModel m = view(w);
  ASSERT_TRUE(m.vcs.has_value());
  const auto& sheet = *m.vcs;
  EXPECT_EQ(text(sheet.version), "drevik " DREVIK_VERSION);
  EXPECT_EQ(sheet.layers.size(), 2u);
  EXPECT_EQ(sheet.notices.size(), 1u);
  EXPECT_EQ(text(sheet.vcs_line), "git at /src/proj");
  EXPECT_TRUE(sheet.engine_line.isEmpty()) << "a session without an engine";
  ASSERT_EQ(sheet.runs.size(), 2u);  // files and files_between never ran
  const auto& log = sheet.runs[0];
  EXPECT_EQ(text(log.name), "log");
  EXPECT_EQ(text(log.status), "exit -2, 42 bytes in 7ms, 20 records, 0 unrecognised");
  EXPECT_EQ(log.records.size(), 8u);
  EXPECT_EQ(text(log.records[0]), "author=" + vcs::preview_text(std::string(100, 'a')) + "  id=c0");
  EXPECT_EQ(text(log.more), "… 12 more");
  EXPECT_EQ(text(log.output), vcs::escape_control("line\tone\x01"));
  EXPECT_TRUE(log.stderr_text.isEmpty());
  // Every run made by the helper has the same arguments, so a fresh one serves to work out the
  // expected line. The copy message has to carry that very line, so that what is pasted is what
  // was shown.
  const std::string line = vcs::shell_quote_argv(run("log", 0, 0).argv);
  EXPECT_EQ(text(log.command_line), line);
  EXPECT_EQ(m.copy_messages[0], Message(Message::Copy{line}));
  const auto& show = sheet.runs[1];
  EXPECT_TRUE(text(show.status).starts_with("exit killed, "));
  EXPECT_EQ(text(show.stderr_text), vcs::escape_control("fatal:\x1b[31m bad"));
  EXPECT_EQ(show.unmatched,
            std::vector<QString>{"nothing matched: " +
                                 QString::fromStdString(vcs::escape_control("garbage\x02"))});
  EXPECT_TRUE(show.more.isEmpty());

  w.review.commit_list = review::CommitList::Resolving{};
  // The path comes from the loaded list, so while the revset is resolving only the backend's name
  // is left.
  EXPECT_EQ(text(view(w).vcs->vcs_line), "git");

  // The engine is named under the VCS line, with the session's note: a missing difft is said
  // here once, not on every file.
  w.session->engine =
      std::make_unique<diff::EngineChoice>(std::string(diff::line_engine_label), std::nullopt);
  EXPECT_EQ(text(view(w).vcs->engine_line), "diffed by line diff");
  w.session->note = "difft is not installed — comparing lines instead";
  EXPECT_EQ(text(view(w).vcs->engine_line),
            "diffed by line diff: difft is not installed — comparing lines instead");
  // The note goes on the engine's line only, so the count stays at the one notice from the config.
  EXPECT_EQ(view(w).vcs->notices.size(), 1u) << "it is no warning";
}

// What `vcs check` says of the runs, the sheet says too: a git older than 2.43 leaves its refs
// placeholder unexpanded, and the commits get no branch names.
TEST(ViewModel, VcsSheetNoticesTheRunsOfAnOldGit) {
  ReviewWindow w = two_chains();
  w.session = std::make_shared<session::DiffSession>();
  w.session->backend.name = "git";
  auto old_git = run("log", 0, 2);
  for (auto& record : old_git.records) {
    record.emplace("refs", "%(decorate:prefix=,suffix=)");
  }
  // The run is built by hand and no log output is parsed, so the flag has to be set along with the
  // placeholder text in the records.
  old_git.refs_unexpanded = true;
  vcs::record_run(w.session->backend, old_git);
  // The config gives no notices here, so the mark on the tab comes from the recorded run alone,
  // and it shows before the sheet has been opened.
  EXPECT_EQ(text(view(w).header.vcs_tab.label), "vcs !");
  w.overlay = Overlay::Vcs;
  const WindowModel m = view(w);
  ASSERT_TRUE(m.vcs.has_value());
  EXPECT_EQ(m.vcs->notices,
            std::vector<QString>{QString::fromStdString(std::string(vcs::unexpanded_refs_notice))});
}

}  // namespace
}  // namespace drevik::window::view_model
