/*
 * Turns the state of the review window into a WindowModel: texts, flags and the messages the
 * controls send, with no widget touched. view() fills the header and the key bar on each pass, the
 * two side columns only while they are shown, and a sheet's contents only while it is open. File
 * rows, remark cards and shown runs are built side by side with their messages, so one index fits
 * both lists. A ViewMemo carries commit rows and file texts between passes; recycle() has to
 * return the last pass's rows before view() runs, or they are made again.
 */
#include "window/view_model/view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/escape.hpp"
#include "keymap/keymap.hpp"
#include "progress/progress.hpp"
#include "remarks/remarks.hpp"
#include "review/access.hpp"
#include "review/actions.hpp"
#include "review/badges.hpp"
#include "review/cursors.hpp"
#include "review/earlier.hpp"
#include "review/kept_places.hpp"
#include "review/kept_scopes.hpp"
#include "review/keypress.hpp"
#include "review/stored_rows.hpp"
#include "review/submit_key.hpp"
#include "session/session.hpp"
#include "vcs/commands.hpp"
#include "vcs/log.hpp"
#include "window/diff/file_header.hpp"
#include "window/kit/paint.hpp"
#include "window/platform/shell.hpp"

namespace drevik::window::view_model {
namespace {

using kit::qt_text;
using kit::TickState;
using palette::ButtonKind;
using review::ReviewChange;
using review::ReviewState;
using review::TickTarget;

Message apply(ReviewChange change) { return Message::Apply{std::move(change)}; }

Message tick_off(TickTarget target, std::size_t index) {
  return apply(ReviewChange::TickOff{.target = target, .index = index});
}

TickState tick_of(bool known, bool read) {
  if (!known) {
    return TickState::Unknown;
  }
  return read ? TickState::Ticked : TickState::Unticked;
}

panels::TitleLook title(std::string text, review::Panel panel, const ReviewState& review,
                        std::optional<std::pair<std::size_t, std::size_t>> meter) {
  const bool focused = review.focus == panel;
  if (focused) {
    text += " •";
  }
  return {qt_text(text), focused, meter};
}

std::string header_title(const ReviewWindow& window) {
  const TitleParts parts = title_parts(window);
  return fmt::format("drevik · {} · {} · {}", parts.folder, parts.profile, parts.revset);
}

std::string header_status(const ReviewState& review) {
  return std::visit(
      [](const auto& list) -> std::string {
        using T = std::decay_t<decltype(list)>;
        if constexpr (std::is_same_v<T, review::CommitList::Resolving>) {
          return "resolving the revset…";
        } else if constexpr (std::is_same_v<T, review::CommitList::Loaded>) {
          // Stacks are mentioned only from two heads up: 12 commits with 2 heads give "12
          // commit(s) in 2 stacks", with 1 head just "12 commit(s)".
          const std::string stacks =
              list.heads.size() >= 2 ? fmt::format(" in {} stacks", list.heads.size()) : "";
          return fmt::format("{} commit(s){}", list.log.commits.size(), stacks);
        } else {
          return list.message;
        }
      },
      static_cast<const review::CommitList::variant&>(review.commit_list));
}

panels::ButtonLook tab(const ReviewWindow& window, std::string_view label, Overlay overlay,
                       Message& message) {
  const bool open = window.overlay == overlay;
  // The tab of the open sheet sends Closed, so a second press closes it; the other tab switches
  // straight to its own sheet.
  message = Message::ToggleOverlay{open ? Overlay::Closed : overlay};
  const bool notice = overlay == Overlay::Vcs && !sheet_notices(window).empty();
  return {qt_text(notice ? fmt::format("{} !", label) : std::string(label)),
          open ? ButtonKind::Primary : ButtonKind::Secondary};
}

// A commit's text as a row shows it, on one line: its control characters as escapes. Most are
// printable ASCII and go over as they are, which a long history's list makes of every commit.
QString one_line(std::string_view text) {
  // The length is part of the test because a long text has to pass through cut_description() even
  // if it is plain ASCII. A byte outside the range from space to tilde, such as a newline or part
  // of a UTF-8 sequence, also takes the slower way.
  const bool plain = text.size() <= max_description_bytes &&
                     std::ranges::all_of(text, [](char c) { return c >= ' ' && c <= '~'; });
  return plain ? QString::fromLatin1(text.data(), static_cast<int>(text.size()))
               : qt_text(escape_control(cut_description(text, " ")));
}

// Whether the ids the remarks name are those the memo counted the badges for.
bool same_badge_ids(const std::vector<review::Remark>& remarks,
                    const std::vector<std::string>& kept) {
  // The kept list is flat: each remark's ids, then one empty string. Remarks on {a, b} and {c} are
  // kept as a, b, "", c, "", so moving b to the second remark is noticed although the ids keep
  // their order. The walk compares in place and builds no second list, as it runs on each pass
  // that patches rows.
  std::size_t at = 0;
  for (const auto& remark : remarks) {
    for (const auto& ref : remark.commits) {
      if (at == kept.size() || kept[at++] != ref.id) {
        return false;
      }
    }
    if (at == kept.size() || !kept[at++].empty()) {
      return false;
    }
  }
  return at == kept.size();
}

std::vector<std::string> badge_ids(const std::vector<review::Remark>& remarks) {
  std::vector<std::string> ids;
  for (const auto& remark : remarks) {
    for (const auto& ref : remark.commits) {
      ids.push_back(ref.id);
    }
    ids.emplace_back();
  }
  return ids;
}

// The commit rows of the pass, into `model.left.commits`. A pass after one made with the memo
// starts from that pass's rows and changes only those whose inputs changed: the commits keyed
// since, every keyed one when the read keys changed, the run's ends, the badges when the remarks
// changed. A new list makes every row. A long history's key press then costs what it changed.
void commit_rows(const ReviewWindow& window, WindowModel& model, ViewMemo& memo) {
  const ReviewState& review = window.review;
  const auto commits = review::loaded_commits(review);
  const auto* loaded = review::loaded_list(review);
  const auto& progress = review.progress;
  const std::size_t n = commits.size();
  ViewMemo::CommitRows& kept = memo.commits;
  auto& rows = model.left.commits;
  // The exchange leaves the memo without spare rows. If recycle() is not called before the next
  // pass, the size test below finds a mismatch for a list with commits and the rows are made
  // afresh.
  rows = std::exchange(memo.spare_commit_rows, {});
  std::vector<std::size_t> changed;
  // Brings one row's tick up to date and the memo's tallies with it. A row that leaves Unknown
  // joins kept.keyed, the list that is revisited when the read keys change. A row whose tick stays
  // the same is not reported as changed.
  const auto set_tick = [&](std::size_t i) {
    const bool keyed = i < progress.commits.size() && progress.commits[i].commit_key.has_value();
    const TickState now = tick_of(keyed, keyed && progress::is_commit_read(progress, i));
    panels::CommitRowLook& row = rows[i];
    if (row.tick == now) {
      return;
    }
    if (row.tick == TickState::Unknown) {
      kept.keyed.push_back(i);
    }
    // Moves the count by the difference between the new and the old tick: from Unticked to Ticked,
    // 3 becomes 3 + 1 - 0 = 4, and back again 4 + 0 - 1 = 3. The panel title takes its read count
    // from here without walking the list.
    kept.read =
        kept.read + (now == TickState::Ticked ? 1 : 0) - (row.tick == TickState::Ticked ? 1 : 0);
    row.tick = now;
    changed.push_back(i);
  };
  const auto in_run = [&](std::size_t i) { return review.run_first <= i && i <= review.run_last; };
  const auto set_in_run = [&](std::size_t i) {
    if (i < n && rows[i].in_run != in_run(i)) {
      rows[i].in_run = in_run(i);
      changed.push_back(i);
    }
  };
  const auto set_badges = [&] {
    const std::vector<std::size_t> badges = review::commit_badges(review);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t badge = i < badges.size() ? badges[i] : 0;
      if (rows[i].badge != badge) {
        rows[i].badge = badge;
        changed.push_back(i);
      }
    }
    kept.badge_ids = badge_ids(review.remarks);
  };
  // Rows can be patched only if they belong to this very list. A new generation, a different
  // number of rows, or fewer keyed positions than were already handled means that the remembered
  // state no longer fits, and everything is rebuilt.
  const bool fresh = !kept.list || *kept.list != review.list_generation || rows.size() != n ||
                     kept.positions_seen > progress.keyed_positions.size();
  if (fresh) {
    // Clears the read count and the keyed rows as well, because set_tick() adds to both while the
    // new rows are filled in.
    kept = {};
    kept.list = review.list_generation;
    rows.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) {
      const model::Commit& commit = commits[i];
      panels::CommitRowLook& row = rows[i];
      // Row 0 never has a separator; a later row has one unless its entry in links is set, and a
      // missing entry counts as not set.
      row.separator = i > 0 && !(loaded != nullptr && i < loaded->links.size() && loaded->links[i]);
      row.in_run = in_run(i);
      row.short_id = qt_text(commit.short_id);
      // Names and subjects on one line each: their control characters as escapes.
      row.subject = one_line(commit.subject);
      row.refs.reserve(commit.refs.size());
      for (const auto& ref : commit.refs) {
        row.refs.push_back(qt_text(escape_control(ref)));
      }
      row.parents_cut = commit.parents_cut;
      if (i < progress.commits.size() && progress.commits[i].commit_key) {
        set_tick(i);
      }
    }
    set_badges();
  } else {
    // New positions are expected at the end, so those before positions_seen are already handled.
    // With 40 seen and 43 present, only entries 40, 41 and 42 are looked at.
    for (std::size_t k = kept.positions_seen; k < progress.keyed_positions.size(); ++k) {
      if (progress.keyed_positions[k] < n) {
        set_tick(progress.keyed_positions[k]);
      }
    }
    // The read keys can change in two ways: another set object, seen by the pointer, or an edit
    // within the same set, seen by the counter. The kept pointer is weak, so a set that is gone
    // locks to null and cannot be mistaken for a new one at the same address.
    if (kept.read_set.lock() != progress.read || kept.read_changes != progress.read_changes) {
      // The loop goes by index since set_tick() can append to kept.keyed, which could invalidate
      // an iterator.
      for (std::size_t k = 0; k < kept.keyed.size(); ++k) {
        set_tick(kept.keyed[k]);
      }
    }
    // Both loops test against the new run. When a run of 2 to 5 becomes 4 to 7, the first loop
    // clears rows 2 and 3 and leaves 4 and 5 alone, the second sets 6 and 7, and only those four
    // are reported. The cost is that of the two runs, not of the whole list.
    if (kept.run_first != review.run_first || kept.run_last != review.run_last) {
      // The rows that leave the run, then those that join it.
      for (std::size_t i = kept.run_first; i <= kept.run_last && i < n; ++i) {
        set_in_run(i);
      }
      for (std::size_t i = review.run_first; i <= review.run_last && i < n; ++i) {
        set_in_run(i);
      }
    }
    if (!same_badge_ids(review.remarks, kept.badge_ids)) {
      set_badges();
    }
  }
  kept.positions_seen = progress.keyed_positions.size();
  kept.read_set = progress.read;
  kept.read_changes = progress.read_changes;
  kept.run_first = review.run_first;
  kept.run_last = review.run_last;
  if (fresh) {
    // No value tells the receiver that any row may differ; an empty list would say that none did.
    kept.changed.reset();
  } else {
    // A row can be entered once for its tick and again for its run flag or badge, and unique()
    // drops only neighbouring duplicates: 5, 2, 5 is sorted to 2, 5, 5 and becomes 2, 5.
    std::ranges::sort(changed);
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    kept.changed = std::move(changed);
  }
}

// Returns the texts kept for position f, made again only if the path or old path there differs.
// The result refers into memo.files, which this function may resize, so it is good only until the
// next call; copy what is needed before that.
const ViewMemo::FileText& file_text(const model::FileChange& change, std::size_t f,
                                    ViewMemo& memo) {
  if (f < memo.files.size() && memo.files[f].path == change.path &&
      memo.files[f].old_path == change.old_path) {
    return memo.files[f];
  }
  if (memo.files.size() <= f) {
    memo.files.resize(f + 1);
  }
  ViewMemo::FileText& made = memo.files[f];
  made.path = change.path;
  made.old_path = change.old_path;
  made.shown = qt_text(escape_control(change.path));
  made.shown_old = change.old_path && *change.old_path != change.path
                       ? qt_text(escape_control(*change.old_path))
                       : QString();
  made.refused = vcs::path_refusal(model::new_path_bytes(change)).has_value() ||
                 (change.old_path && vcs::path_refusal(model::old_path_bytes(change)));
  return made;
}

// Fills the commits and files panels. model.left.files and model.file_messages must grow in step,
// one entry each per row, because a press finds its messages by row number. A note therefore
// pushes an empty pair, and pressing it sends nothing.
void left_column(const ReviewWindow& window, const review::RemarkBadges& badges, WindowModel& model,
                 ViewMemo& memo) {
  const ReviewState& review = window.review;
  const std::size_t n = review::loaded_commits(review).size();
  const auto& progress = review.progress;
  commit_rows(window, model, memo);
  const std::size_t read = memo.commits.read;
  if (review.commit_cursor < n) {
    model.commit_here = review.commit_cursor;
  }
  if (review.run_first < n) {
    // The last row is cut to the list: with 5 commits, a run of 3 to 9 becomes 3 to 4. The test
    // before it also means that n is at least 1, so n - 1 does not wrap.
    model.commit_run = std::pair(review.run_first, std::min(review.run_last, n - 1));
  }
  model.left.commits_title = title(fmt::format("commits · {}/{}", read, n),
                                   review::Panel::CommitsPanel, review, std::pair(read, n));
  const auto [files_read, files_total] = review::files_read_count(review);
  model.left.files_title =
      title(fmt::format("files · {}/{}", files_read, files_total), review::Panel::FilesPanel,
            review, std::pair(files_read, files_total));

  auto& files = model.left.files;
  const auto note = [&](std::string text, palette::Role role) {
    panels::FileRowLook row;
    row.kind = panels::FileRowLook::Note;
    row.text = qt_text(text);
    row.note_role = role;
    files.push_back(std::move(row));
    model.file_messages.push_back({});
  };
  if (n > 0) {
    const review::MessagesRead messages = review::messages_read_state(review);
    panels::FileRowLook entry;
    entry.kind = panels::FileRowLook::Description;
    entry.tick =
        tick_of(messages != review::MessagesRead::Unknown, messages == review::MessagesRead::Read);
    entry.selected = !review.selected_file.has_value();
    entry.text = review.run_first != review.run_last || review.run_first >= n
                     ? QStringLiteral("commit descriptions")
                     : QStringLiteral("commit description");
    entry.badge = badges.run;
    files.push_back(std::move(entry));
    model.file_messages.push_back({apply(ReviewChange::ShowCommits{}),
                                   messages == review::MessagesRead::Unknown
                                       ? std::nullopt
                                       : std::optional(tick_off(TickTarget::Messages, 0))});
    if (!review.selected_file) {
      model.file_here = 0;
    }
  }
  std::visit(
      [&](const auto& list) {
        using T = std::decay_t<decltype(list)>;
        if constexpr (std::is_same_v<T, review::FileList::Loading>) {
          note("listing the files…", palette::Role::Dim);
        } else if constexpr (std::is_same_v<T, review::FileList::Failed>) {
          note(list.message, palette::Role::DangerBase);
        } else if constexpr (std::is_same_v<T, review::FileList::Listed>) {
          if (list.files.empty()) {
            note("no files changed", palette::Role::Dim);
          }
          const std::vector<std::string> kept = review::file_kept_drafts(review);
          files.reserve(files.size() + list.files.size());
          model.file_messages.reserve(files.size() + list.files.size());
          for (std::size_t f = 0; f < list.files.size(); ++f) {
            const model::FileChange& change = list.files[f];
            // Whether the file has a key for this run of commits. Until it has one, the row shows
            // an unknown tick and carries no message for it, and is_file_read() is not asked.
            const bool known =
                progress::file_key_of(progress, review.run_first, review.run_last, change.path)
                    .has_value();
            panels::FileRowLook row;
            row.kind = panels::FileRowLook::File;
            row.tick =
                tick_of(known, known && progress::is_file_read(progress, review.run_first,
                                                               review.run_last, change.path));
            row.selected = review.selected_file == f;
            row.letter = QChar(QLatin1Char(status_letter(change.status)));
            const ViewMemo::FileText& shown = file_text(change, f, memo);
            row.text = shown.shown;
            row.old_path = shown.shown_old;
            row.refused = shown.refused;
            row.badge = f < badges.files.size() ? badges.files[f] : 0;
            if (f < kept.size() && !kept[f].empty()) {
              row.drafts = qt_text(escape_control(kept[f]));
            }
            if (row.selected) {
              // The row is not pushed yet, so the size is its index: file 2, below the description
              // row at 0, lands on row 3.
              model.file_here = files.size();
            }
            files.push_back(std::move(row));
            model.file_messages.push_back(
                {apply(ReviewChange::ClickFile{f}),
                 known ? std::optional(tick_off(TickTarget::File, f)) : std::nullopt});
          }
        }
      },
      static_cast<const review::FileList::variant&>(review.file_list));
}

void review_column(const ReviewWindow& window, WindowModel& model) {
  const ReviewState& review = window.review;
  model.review.title = title(fmt::format("review · {} remark(s)", review.remarks.size()),
                             review::Panel::ReviewPanel, review, std::nullopt);
  const bool has_keyboard = review.focus == review::Panel::ReviewPanel;
  model.review.cards.reserve(review.remarks.size());
  for (std::size_t i = 0; i < review.remarks.size(); ++i) {
    const auto& remark = review.remarks[i];
    std::string label = escape_control(remarks::remark_location_label(remark));
    // The earlier-version label goes before the location and the store note after it, so a remark
    // with both reads as label, location, note, with dots between.
    if (review::from_earlier_version(review, remark)) {
      label = fmt::format("{} · {}", review::earlier_version_label, label);
    }
    if (const auto note = review::remark_store_note(review, i)) {
      label = fmt::format("{} · {}", label, *note);
    }
    model.review.cards.push_back(
        {qt_text(label), qt_text(remark.body), has_keyboard && i == review.remark_cursor,
         qt_text(escape_control(remarks::sent_label(remark).value_or(std::string()))),
         review.removal_asked == remark.ident});
    // The order is fixed: the binder uses the pressed part's number as the index into these three.
    model.card_messages.push_back({apply(ReviewChange::OpenRemark{i}),
                                   apply(ReviewChange::EditRemark{i}),
                                   apply(ReviewChange::RemoveRemark{i})});
  }
  struct Choice {
    std::string_view label;
    keymap::Action action;
    review::Decision decision;
  };
  const Choice choices[] = {
      {"Approve", keymap::Action::decide_approve, review::Decision::Approve},
      {"Request changes", keymap::Action::decide_changes, review::Decision::RequestChanges},
      {"Comment", keymap::Action::decide_comment, review::Decision::Comment}};
  for (std::size_t i = 0; i < 3; ++i) {
    model.review.decisions[i] = {
        qt_text(decision_label(review.keymap, choices[i].label, choices[i].action)),
        review.decision == choices[i].decision ? ButtonKind::Primary : ButtonKind::Secondary};
    model.decision_messages[i] = apply(ReviewChange::Decide{choices[i].decision});
  }
  model.submit = apply(ReviewChange::Submit{});
  // Only one question is shown: the one about unfiled drafts comes first, and the one about a
  // moved range is asked for only if there is none.
  model.review.submit_note = qt_text(
      escape_control(review::unfiled_drafts_question(review, "Submit")
                         .or_else([&] { return review::range_moved_question(review, "Submit"); })
                         .value_or("")));
  model.review.kept_note = qt_text(review::review_texts_note(review).value_or(""));
}

}  // namespace

const palette::Palette& palette_of(const ReviewWindow& window) {
  return palette::palette_for(window.theme == ToolkitTheme::Dark);
}

std::string layer_label(const ReviewState& review) {
  // This name stays when no leader key is pending and when the pending one leads to no layer.
  std::string_view name = "base";
  if (review.pending_leader) {
    if (const auto layer = keymap::leader_layer(review.keymap, review.pending_leader->letter,
                                                review.pending_leader->shift)) {
      switch (*layer) {
        case keymap::Layer::Base:
          name = "base";
          break;
        case keymap::Layer::Go:
          name = "go";
          break;
        case keymap::Layer::CommentOn:
          name = "comment on";
          break;
        case keymap::Layer::CheckOff:
          name = "check off";
          break;
        case keymap::Layer::Decide:
          name = "decide";
          break;
        case keymap::Layer::Window:
          name = "window";
          break;
        case keymap::Layer::Copy:
          name = "copy";
          break;
      }
    }
  }
  return std::string(name);
}

std::string decision_label(const keymap::KeyMap& keymap, std::string_view label,
                           keymap::Action action) {
  // The first binding of the action wins if it has several. An action with no binding gives the
  // bare label, without empty brackets.
  const auto binding = std::ranges::find(keymap.bindings, action, &keymap::KeyBinding::action);
  if (binding == keymap.bindings.end()) {
    return std::string(label);
  }
  return fmt::format("{}{}", label, fmt::format("  ({})", keymap::chord_text(*binding)));
}

// Puts the configuration's notices before those of the session's runs. The vcs tab calls this on
// each pass to decide on its mark, even while the sheet is closed.
std::vector<std::string> sheet_notices(const ReviewWindow& window) {
  std::vector<std::string> notices = window.settings.config_summary.notices;
  if (window.session) {
    for (auto& notice : vcs::run_notices(vcs::profile_runs(window.session->backend))) {
      notices.push_back(std::move(notice));
    }
  }
  return notices;
}

// Works with or without a session; without one the sheet ends after the version, layers, notices
// and, if a list is loaded, the repository line. If copies is given, it gets one message for each
// run shown, so its indices match sheet.runs as long as it starts out empty.
panels::VcsSheetLook vcs_sheet(const ReviewWindow& window, std::vector<Message>* copies) {
  panels::VcsSheetLook sheet;
  sheet.version = QStringLiteral("drevik " DREVIK_VERSION);
  for (const auto& layer : window.settings.config_summary.layers) {
    sheet.layers.push_back(qt_text(layer));
  }
  for (const auto& notice : sheet_notices(window)) {
    sheet.notices.push_back(qt_text(notice));
  }
  if (const auto* loaded = review::loaded_list(window.review)) {
    sheet.vcs_line = qt_text(fmt::format("{} at {}", loaded->log.vcs, loaded->log.repo_root));
  } else if (window.session) {
    sheet.vcs_line = qt_text(window.session->backend.name);
  }
  if (!window.session) {
    return sheet;
  }
  if (window.session->engine) {
    const std::string label = window.session->engine->engine_label();
    sheet.engine_line =
        qt_text(window.session->note ? fmt::format("diffed by {}: {}", label, *window.session->note)
                                     : fmt::format("diffed by {}", label));
  }
  const auto runs = vcs::profile_runs(window.session->backend);
  // With runs named a, a, b, index 0 is skipped since index 1 has the same name, and 1 and 2 are
  // shown. Testing i + 1 first keeps the last run from looking past the end.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Runs come grouped by name, oldest first: the last of each group is shown.
    if (i + 1 < runs.size() && runs[i + 1]->name == runs[i]->name) {
      continue;
    }
    const vcs::CommandRun& run = *runs[i];
    panels::RunLook look;
    // Quoted once and used for both the shown line and the copy message, so what is copied is what
    // is seen.
    const std::string command = vcs::shell_quote_argv(run.argv);
    look.name = qt_text(run.name);
    look.command_line = qt_text(command);
    look.status = qt_text(
        fmt::format("exit {}, {} bytes in {}ms, {} records, {} unrecognised",
                    run.exit_code ? std::to_string(*run.exit_code) : std::string("killed"),
                    run.stdout_bytes, run.elapsed_ms, run.record_count, run.unrecognised.size()));
    if (!run.stderr_text.empty()) {
      look.stderr_text = qt_text(vcs::escape_control(run.stderr_text));
    }
    look.output = qt_text(vcs::escape_control(run.stdout_text));
    for (std::size_t r = 0; r < std::min<std::size_t>(8, run.records.size()); ++r) {
      std::string line;
      for (const auto& [name, value] : run.records[r]) {
        line += fmt::format("{}{}={}", line.empty() ? "" : "  ", name, vcs::preview_text(value));
      }
      look.records.push_back(qt_text(line));
    }
    // Counts from record_count, not from the records at hand: 11 gives "… 3 more", and 8 or fewer
    // give no such line.
    if (run.record_count > 8) {
      look.more = qt_text(fmt::format("… {} more", run.record_count - 8));
    }
    for (const auto& sample : run.unrecognised) {
      look.unmatched.push_back(
          qt_text(fmt::format("nothing matched: {}", vcs::escape_control(sample))));
    }
    sheet.runs.push_back(std::move(look));
    if (copies != nullptr) {
      copies->push_back(Message::Copy{command});
    }
  }
  return sheet;
}

WindowModel view(const ReviewWindow& window) {
  ViewMemo memo;
  return view(window, memo);
}

CommitRowMessages commit_row_messages(const WindowModel& model, std::size_t row) {
  // A row out of range counts as having no key, so it gets a click message but no tick message.
  const bool keyed =
      row < model.left.commits.size() && model.left.commits[row].tick != TickState::Unknown;
  return {Message::RowClicked{row, std::nullopt},
          keyed ? std::optional(tick_off(TickTarget::Commit, row)) : std::nullopt};
}

// The rows must be those of the last model made with this memo: the next pass checks their number
// and the list's generation but not their contents, and would patch other rows as if they were its
// own.
void recycle(ViewMemo& memo, std::vector<panels::CommitRowLook>&& shown) {
  memo.spare_commit_rows = std::move(shown);
}

WindowModel view(const ReviewWindow& window, ViewMemo& memo) {
  WindowModel model;
  const ReviewState& review = window.review;
  const auto& p = palette_of(window);
  model.dark = p.is_dark;
  model.scale = window.settings.ui_scale;
  model.message_ink = palette::message_ink(window.settings.message_color, p);

  model.header.title = qt_text(header_title(window));
  model.header.status = qt_text(header_status(review));
  model.header.settings_tab = tab(window, "settings", Overlay::Settings, model.settings_tab);
  model.header.vcs_tab = tab(window, "vcs", Overlay::Vcs, model.vcs_tab);

  model.nav_shown = review.nav_shown;
  model.review_shown = review.review_shown;
  model.sizes = window.panel_sizes;
  model.diff_font_size = window.settings.font_size;

  // A hidden column leaves its part of the model empty, and with the left one also commit_here,
  // commit_run and file_here. The badges are counted only when there are rows to show them.
  if (review.nav_shown) {
    left_column(window, review::run_and_file_badges(review), model, memo);
  }
  if (review.review_shown) {
    review_column(window, model);
  }
  model.summary = {.document = window.summary.document,
                   .caret = window.summary.caret,
                   .anchor = window.summary.anchor,
                   .checker = window.speller,
                   .menu = std::nullopt};
  if (window.spelling_menu && window.spelling_menu->box == TextBoxName::SummaryBox) {
    model.summary.menu = window.spelling_menu;
  }
  model.diff = diff_panel_look(window);

  model.keys.layer = qt_text(fmt::format("{} ·", layer_label(review)));
  for (const auto& hint : review::draw_bar(review)) {
    model.keys.hints.push_back({qt_text(hint.text), qt_text(hint.caption)});
  }
  // The question about closing takes the place of the review's own notice.
  if (window.close_asked) {
    model.keys.notice = qt_text("nothing you write is kept: close anyway?");
  } else if (const auto notice = review::key_bar_notice(review)) {
    model.keys.notice = qt_text(*notice);
  }

  model.overlay = window.overlay;
  // The look of a closed sheet stays empty, and the copy messages with it; the binder passes
  // contents on only where there are some.
  if (window.overlay == Overlay::Vcs) {
    model.vcs = vcs_sheet(window, &model.copy_messages);
  } else if (window.overlay == Overlay::Settings) {
    model.settings = settings_sheet_look(window.settings_window, window.settings.config_summary,
                                         window.review.keymap);
  }
  return model;
}

}  // namespace drevik::window::view_model
