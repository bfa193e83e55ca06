/*
 * Turns the messages the window receives into changes of `ReviewWindow` and a list of tasks for
 * the runtime to carry out. A change to the review goes through the review model first, and
 * `run_effects` then translates the effects it gives back into tasks. Work that takes several
 * steps, such as a language pick, is a chain: a task is asked for, its answer arrives as a later
 * message, and that message's handler asks for the next task. Handlers share the window's state,
 * above all `edit_generation`, `spelling_menu`, `shift` and `ending`, so the order in which they
 * read and set these matters. After every message the notice about an unreadable colour is brought
 * up to date.
 */
#include "window/runtime/update.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/overloaded.hpp"
#include "base/utf8.hpp"
#include "config/document.hpp"
#include "config/stack.hpp"
#include "remarks/remarks.hpp"
#include "review/apply.hpp"
#include "review/cursors.hpp"
#include "review/keypress.hpp"
#include "review/merge.hpp"
#include "review/stored_rows.hpp"
#include "window/input/key_input.hpp"
#include "window/input/spelling/menu.hpp"
#include "window/kit/palette.hpp"
#include "window/model/title.hpp"
#include "window/pictures/picture_decoding.hpp"
#include "window/platform/appearance.hpp"
#include "window/runtime/settings_reload.hpp"
#include "window/settings/settings_file.hpp"

namespace drevik::window {
namespace {

// The change is made in the review model before `run_effects` starts, so the flags, draft and file
// view which that function reads are those left by the change.
Tasks apply(ReviewWindow& window, const review::ReviewChange& change) {
  return run_effects(window, review::apply_to_review(window.review, change));
}

// Keeps the order: the tasks already there stay in front, and `more` is emptied by moving from it.
void append(Tasks& tasks, Tasks more) {
  tasks.insert(tasks.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
}

// A notice of the settings summary, logged as well.
void notice(ReviewWindow& window, Tasks& tasks, std::string text) {
  // The log gets an escaped copy while the summary keeps the text as it is; the copy has to be
  // made first, since the next line moves the text away.
  tasks.emplace_back(task::Log{escape_control(text)});
  window.settings.config_summary.notices.push_back(std::move(text));
}

// The pointer is borrowed from the view and null unless the view is `Ready` and holds a diff.
// Don't keep it across a change of the file view.
const model::FileDiff* ready_diff(const review::FileView& view) {
  const auto* ready = std::get_if<review::FileView::Ready>(&view);
  return ready != nullptr ? ready->diff.get() : nullptr;
}

// Whether the side has a line numbered first to last.
bool has_line(const model::FileDiff& diff, review::Side side, std::uint32_t first,
              std::uint32_t last) {
  return std::any_of(diff.rows.begin(), diff.rows.end(), [&](const model::DiffRow& row) {
    const auto& line = side == review::Side::Old ? row.old_side : row.new_side;
    return line && line->line_number >= first && line->line_number <= last;
  });
}

// Quotes the lines the draft stands on into a suggestion block. There is nothing to do without a
// draft, without a ready diff, or when the draft is not about lines of one side. The draft is not
// touched here; the text goes out as a task.
Tasks suggest(ReviewWindow& window) {
  const auto& draft = window.review.draft;
  const model::FileDiff* diff = ready_diff(window.review.file_view);
  if (!draft || diff == nullptr ||
      (draft->scope != records::DraftScope::OldLines &&
       draft->scope != records::DraftScope::NewLines)) {
    return {};
  }
  const review::Side side =
      draft->scope == records::DraftScope::OldLines ? review::Side::Old : review::Side::New;
  // The anchors can stand in either order: a selection made upwards from 9 to 4 gives first 4 and
  // last 9.
  const std::uint32_t first = std::min(draft->anchor_start, draft->anchor_end);
  const std::uint32_t last = std::max(draft->anchor_start, draft->anchor_end);
  if (!has_line(*diff, side, first, last)) {
    return {};
  }
  const std::string quoted = remarks::quoted_lines(*diff, side, first, last);
  // The closing fence must start a line of its own. Quoted text "a\n" is followed by the fence
  // directly, "a" gets a newline first, and empty text also gets one, which leaves one empty line
  // in the block.
  const bool ends_in_newline = !quoted.empty() && quoted.back() == '\n';
  return {task::AppendToDraft{
      fmt::format("```suggestion\n{}{}```\n", quoted, ends_in_newline ? "" : "\n")}};
}

// Switches the theme and renders the selected file again by selecting it once more. A theme equal
// to the present one returns early, so repeated reports of the same system mode cost no new
// render.
Tasks change_theme(ReviewWindow& window, ToolkitTheme theme) {
  if (theme == window.theme) {
    return {};
  }
  window.theme = theme;
  // The highlighter takes the theme before the file is rendered again with it.
  Tasks tasks{task::SetHighlighting{.theme = theme == ToolkitTheme::Light
                                                 ? window.settings.theme_light
                                                 : window.settings.theme_dark,
                                    .languages = std::nullopt}};
  std::vector<review::Effect> effects;
  if (const auto file = window.review.selected_file) {
    // `select_file` works on the same review state, so the cursor is read before the call and
    // stored after it; that way the call cannot overwrite the kept value.
    const std::size_t cursor = window.review.diff_cursor;
    effects = review::select_file(window.review, *file);
    window.review.kept_cursor = cursor;
  }
  append(tasks, run_effects(window, std::move(effects)));
  return tasks;
}

// First step of a language pick: read the user's file, change and save it in `language_read`, then
// load the configuration again in `language_saved`. The window keeps no record of a pick under
// way; key and language travel in the `purpose` of each task and come back with its answer.
Tasks pick_language(ReviewWindow& window, const Message::PickLanguage& pick) {
  const auto path = config::user_config_path();
  Tasks tasks;
  if (!path) {
    notice(window, tasks, "there is nowhere to write a configuration file");
    return tasks;
  }
  tasks.emplace_back(task::ReadConfig{
      .path = *path,
      .purpose = ConfigPurpose::PickLanguage{.key = pick.key, .language = pick.language}});
  return tasks;
}

// The user's file as read for a language pick: the key set or removed, and the file saved.
Tasks language_read(ReviewWindow& window, const Message::ConfigRead& read,
                    const ConfigPurpose::PickLanguage& pick) {
  Tasks tasks;
  const std::string shown = lossy_utf8(read.path.native());
  // A failed read ends the pick with a notice. No save is asked for, so the file stays as it is.
  if (!read.read) {
    notice(window, tasks,
           fmt::format("{} could not be read: {}", shown, read.read.error().one_line()));
    return tasks;
  }
  // A read that succeeded without bytes counts as an empty document, so the pick can still be
  // written. Text that does not parse stops the pick below, before anything could be saved over
  // it.
  auto document = config::TomlDocument::parse(read.read->bytes.value_or(std::string()));
  if (!document) {
    notice(window, tasks,
           fmt::format("{} could not be read: {}", shown,
                       config::invalid_toml_error(document.error()).one_line()));
    return tasks;
  }
  if (pick.language) {
    config::set_table_string(*document, "languages", pick.key, *pick.language);
  } else {
    config::remove_table_key(*document, "languages", pick.key);
  }
  // The text of the whole document is saved, not just the changed table. The pick goes along as
  // the purpose so that `update` hands the answer to `language_saved` and not to the settings
  // sheet.
  tasks.emplace_back(task::SaveConfig{.path = read.path,
                                      .text = config::document_text(*document),
                                      .kind = config::ConfigFileKind::User,
                                      .purpose = pick});
  return tasks;
}

// The user's file saved for a language pick: the configuration read again.
Tasks language_saved(ReviewWindow& window, const Message::ConfigSaved& saved) {
  // When the save failed, the settings window keeps its loaded file and nothing is reloaded; the
  // person sees only the notice.
  if (saved.error) {
    Tasks tasks;
    notice(window, tasks, *saved.error);
    return tasks;
  }
  // The file the settings window loaded may predate this save, so it is dropped. The picked
  // language is not set here: it takes effect when the reload's answer reaches `config_loaded`.
  window.settings_window.loaded_file.reset();
  return reload_config();
}

// The checks run from the widest to the narrowest: review ended, not a press, overlay open, no
// chord. Only a press that passes them all reaches the review's key map.
Tasks keyboard(ReviewWindow& window, const Message::Keyboard& keys) {
  // Keys queued behind the press that ended the review are not run.
  if (window.ending) {
    return {};
  }
  // Recorded before releases are filtered out, because letting go of Shift must count too: row
  // clicks and the search box read this field later, having no modifier of their own.
  window.shift = keys.event.shift;
  if (keys.event.kind != KeyboardEvent::Kind::Pressed) {
    return {};
  }
  // A close held once waits for the next; the person went on working instead.
  window.close_asked = false;
  // An open overlay takes every press. Esc closes it, other keys do nothing, and none of them
  // reaches the review behind it.
  if (window.overlay != Overlay::Closed) {
    const auto& chord = keys.event.chord;
    if (chord && chord->key == keymap::ChordKey(keymap::NamedKey::Esc)) {
      window.overlay = Overlay::Closed;
    }
    return {};
  }
  if (!keys.event.chord) {
    return {};
  }
  // A text input that is none of the review's boxes (the sheets have the others) takes keys as
  // the summary does: only the Ctrl and Alt chords of submit and cancel reach the key map.
  std::optional<review::TextBox> box;
  if (keys.captured) {
    box = keys.box.value_or(review::TextBox::Summary);
  }
  // An empty `box` tells the review that no text input has taken the key. The log line is put
  // before the tasks that the key's effects bring.
  auto outcome = review::handle_key(window.review, *keys.event.chord, box);
  Tasks tasks{task::Log{std::move(outcome.log_line)}};
  append(tasks, run_effects(window, std::move(outcome.effects)));
  if (outcome.leaves_box) {
    tasks.push_back(task::Focus{});
  }
  return tasks;
}

// The line that says keying stopped at the cap of files, where, and what it left: once, on the
// commit's answer that reached the cap with commits after it.
std::optional<std::string> keying_cap_line(const review::ReviewState& state, std::size_t index,
                                           std::uint64_t keyed_before) {
  const auto commits = review::loaded_commits(state);
  // Three conditions make the line appear once: the count was below the cap before this answer,
  // has reached it now, and commits remain after `index`. The last one also keeps the subtraction
  // below from wrapping: with 8 commits and index 4, 8 - 4 - 1 = 3 are reported as not keyed.
  if (keyed_before >= review::max_keyed_files || state.keyed_files < review::max_keyed_files ||
      index + 1 >= commits.size()) {
    return std::nullopt;
  }
  return fmt::format(
      "keying stopped at its cap of {} files: {} file(s) keyed through commit {} ({}), the {} "
      "commit(s) after it not keyed",
      review::max_keyed_files, state.keyed_files, index, escape_control(commits[index].short_id),
      commits.size() - index - 1);
}

// Merges a query's answer into the review. What the cap line needs from the answer, and the count
// of keyed files before it, are read first, since the merge consumes the result and can raise the
// count.
Tasks query_done(ReviewWindow& window, review::QueryResult result) {
  const auto* keyed = std::get_if<review::answer::KeyCommit>(
      &static_cast<const review::QueryResult::variant&>(result));
  const bool keyed_commit = keyed != nullptr;
  // One answer can cover several commits, so the last one counts: index 3 with later entries up to
  // 6 gives 6. The 0 for other kinds of answer is never used, because `keyed_commit` guards it.
  const std::size_t keyed_index = !keyed_commit          ? 0
                                  : keyed->later.empty() ? keyed->index
                                                         : keyed->later.back().index;
  const std::uint64_t keyed_before = window.review.keyed_files;
  auto effects = review::merge_query_result(window.review, std::move(result));
  // Both picture steps, this one and `wanted_decode` below, come after the merge so that they
  // judge the window as the answer left it.
  drop_stale_pictures(window);
  Tasks tasks;
  if (keyed_commit) {
    if (auto line = keying_cap_line(window.review, keyed_index, keyed_before)) {
      tasks.emplace_back(task::Log{std::move(*line)});
    }
  }
  Tasks more = run_effects(window, std::move(effects));
  tasks.insert(tasks.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  if (auto file = wanted_decode(window)) {
    tasks.emplace_back(task::DecodePictures{std::move(file)});
  }
  return tasks;
}

// Gives a reference into the window, so callers can set caret and anchor in place.
TextContent& box_content(ReviewWindow& window, TextBoxName box) {
  return box == TextBoxName::DraftBox ? window.draft : window.summary;
}

// The box's whole text to the review model.
Tasks hand_text_over(ReviewWindow& window, TextBoxName box) {
  std::string text = box_content(window, box).text();
  if (box == TextBoxName::DraftBox) {
    return apply(window, review::ReviewChange::DraftEdited{.text = std::move(text)});
  }
  return apply(window, review::ReviewChange::SummaryEdited{.text = std::move(text)});
}

// The timer of the last action of either box: the menu for that box's caret.
Tasks spell_timer(ReviewWindow& window, const Message::SpellTimer& timer) {
  // Each action in a box raises `edit_generation`, and its timer carries the number it got. After
  // edits 7 and 8, the timer of 7 finds 8 and does nothing, so the menu is looked for only once
  // typing has paused.
  if (timer.generation != window.edit_generation) {
    return {};
  }
  window.spelling_menu.reset();
  return {task::FindSpellingMenu{.box = timer.box, .previous = std::nullopt}};
}

// A suggestion put in place of the menu's word when the menu is the box's and the word still
// stands there; the keyboard then goes back to the box. The menu is gone afterwards in every
// case, and no generation is raised.
Tasks spelling_picked(ReviewWindow& window, const Message::SpellingPicked& pick) {
  std::optional<SpellingMenu> menu = std::exchange(window.spelling_menu, std::nullopt);
  if (!menu || menu->box != pick.box) {
    return {};
  }
  return {task::ReplaceWord{.menu = std::move(*menu), .replacement = pick.replacement}};
}

// The runtime edited the box: its text goes to the review model, the caret where the edit left
// it.
Tasks box_edited(ReviewWindow& window, const Message::BoxEdited& edited) {
  TextContent& content = box_content(window, edited.box);
  // Caret and anchor are set to the same place, so no selection is left. The text itself was
  // already changed by the runtime and is read from the box by `hand_text_over`.
  content.caret = content.anchor = edited.caret;
  Tasks tasks = hand_text_over(window, edited.box);
  if (edited.focus) {
    tasks.push_back(task::Focus{std::string(text_box_id(edited.box))});
  }
  return tasks;
}

// Gate for `SystemMode` and `SetTheme`: with any other configured appearance, neither message
// changes the theme.
bool follows_system(const ReviewWindow& window) {
  return window.settings.appearance == config::Appearance::System;
}

}  // namespace

// `Reveal` uses the factor given here, while `RevealJump` takes only the two names and sets its
// own factor. The review panel leaves the switch and shares the final return, which also covers a
// value outside the enum.
ScrollTarget scroll_target(review::Panel panel) {
  switch (panel) {
    case review::Panel::CommitsPanel:
      return {"commits", "commit here", 1.0F};
    case review::Panel::FilesPanel:
      return {"files", "file here", 1.0F};
    case review::Panel::DiffPanel:
      return {"diff", "line here", 5.0F};
    case review::Panel::ReviewPanel:
      break;
  }
  return {"remarks", "remark here", 1.0F};
}

// Gives nothing when no diff is ready or it has no hunks, so callers ask for no probe in those
// cases.
std::optional<task::Probe> measure_visible_hunks(const review::FileView& view) {
  const model::FileDiff* diff = ready_diff(view);
  if (diff == nullptr || diff->hunks.empty()) {
    return std::nullopt;
  }
  return task::Probe{.hunks = diff->hunks.size()};
}

// Translates effects into tasks, keeping their order. Notices and restored texts come first, then
// the effects as given, then the store writes collected here, and the probe of the hunks last.
Tasks run_effects(ReviewWindow& window, std::vector<review::Effect> effects) {
  Tasks tasks;
  // Writes asked for outside the review model's entries (a theme's new render of the file).
  review::append(effects, review::take_store_writes(window.review));
  auto& errors = window.review.progress.errors;
  // The errors are taken out of the review as they are read, so each one is reported once, however
  // often this function runs.
  for (auto& failure : std::exchange(errors, {})) {
    notice(window, tasks, "notebook: " + failure);
  }
  // A summary kept by an earlier run came back: the box shows it, as typed then.
  if (std::exchange(window.review.kept.summary_restored, false)) {
    tasks.push_back(task::FillBox{.box = TextBoxName::SummaryBox, .text = window.review.summary});
  }
  // The flag is cleared even when there is no draft, because the exchange stands on the left of
  // the condition. A draft opened later is therefore not filled by an old merge.
  if (std::exchange(window.review.kept.draft_merged, false) && window.review.draft) {
    tasks.push_back(task::FillBox{.box = TextBoxName::DraftBox, .text = window.review.draft->text});
  }
  for (auto& effect : effects) {
    // The effects are visited as mutable values so that queries, texts and the submitted review
    // can be moved out; an effect is spent after its visit.
    std::visit(
        Overloaded{
            [&](review::Effect::RunQuery& run) {
              tasks.emplace_back(task::StartJob{std::move(run.query)});
            },
            [&](const review::Effect::Reveal& reveal) {
              const auto target = scroll_target(reveal.panel);
              tasks.push_back(task::Scroll{std::string(target.scrollable),
                                           std::string(target.target), target.factor, false});
            },
            [&](const review::Effect::RevealJump& jump) {
              const auto target = scroll_target(jump.panel);
              tasks.push_back(task::Scroll{std::string(target.scrollable),
                                           std::string(target.target), 1.6F, true});
            },
            [&](const review::Effect::Focus& focus) {
              switch (focus.box) {
                case review::TextBox::RemarkDraft:
                  // The box is filled before it gets the focus, with empty text if the draft is
                  // gone. As its content is replaced, the old spelling menu is dropped and the
                  // generation raised, so a timer still running for the earlier text finds a newer
                  // number and is ignored.
                  tasks.push_back(task::FillBox{
                      .box = TextBoxName::DraftBox,
                      .text = window.review.draft ? window.review.draft->text : std::string()});
                  window.spelling_menu.reset();
                  ++window.edit_generation;
                  tasks.push_back(task::Scroll{"diff", "draft card", 0.0F, false});
                  tasks.push_back(task::Focus{"draft"});
                  break;
                case review::TextBox::Summary:
                  tasks.push_back(task::Focus{"summary"});
                  break;
                case review::TextBox::Search:
                  tasks.push_back(task::Focus{"search", true});
                  break;
              }
            },
            [&](const review::Effect::Sideways& sideways) {
              tasks.push_back(task::Sideways{sideways.motion});
            },
            [&](review::Effect::Copy& copy) {
              tasks.push_back(task::Clipboard{std::move(copy.text)});
            },
            [&](review::Effect::Store& store) {
              // Store tasks come out in the order of the effects, which is the order the store's
              // writer relies on when it merges and reorders writes.
              tasks.emplace_back(task::Store{std::move(store.write)});
            },
            [&](review::Effect::Submitted& submitted) {
              // The kept texts are forgotten by the program once the review was delivered
              // whole, not here: a review that cannot be delivered keeps them.
              std::vector<std::string> kept_scopes;
              // Only the `ClearDrafts` write is held back, and its scopes travel with the
              // submission. Any other store write among these effects is still asked for at once.
              for (auto& forget : review::forget_kept_texts(window.review)) {
                if (auto* write = std::get_if<review::Effect::Store>(&forget)) {
                  if (auto* clear = std::get_if<progress::write::ClearDrafts>(&write->write)) {
                    kept_scopes = std::move(clear->scopes);
                  } else {
                    tasks.emplace_back(task::Store{std::move(write->write)});
                  }
                }
              }
              // Messages may still arrive before the exit task is carried out; from here on
              // `keyboard` ignores keys, so they cannot act on a review already handed over.
              window.ending = true;
              // The remarks are counted before the review is moved into the outcome below.
              tasks.emplace_back(task::Log{
                  fmt::format("submitted with {} remark(s)", submitted.review.comments.size())});
              // The outcome has a mutex of its own and is written only while that is held. A
              // window without an outcome has nowhere to put the review, but still exits.
              if (window.outcome) {
                const std::lock_guard lock(window.outcome->mutex);
                window.outcome->outcome.submitted = Submission{
                    .review = std::move(submitted.review), .kept_scopes = std::move(kept_scopes)};
              }
              tasks.emplace_back(std::in_place_type<task::Exit>);
            },
            [&](review::Effect::EndReview& end) {
              // Ending without submitting leaves only a message in the outcome. Unlike a
              // submission, it does not call `forget_kept_texts`, so no removal of kept texts is
              // asked for here.
              window.ending = true;
              if (window.outcome) {
                const std::lock_guard lock(window.outcome->mutex);
                window.outcome->outcome.ended = std::move(end.message);
              }
              tasks.emplace_back(std::in_place_type<task::Exit>);
            },
        },
        static_cast<review::Effect::variant&>(effect));
  }
  // Measured after all effects were handled, and put at the end, behind the scrolls they asked
  // for.
  if (auto probe = measure_visible_hunks(window.review.file_view)) {
    tasks.emplace_back(std::in_place_type<task::Probe>, *probe);
  }
  return tasks;
}

// Handles both edits and mere caret moves. A caret move looks for the spelling menu at once and
// passes on the menu shown before; an edit drops that menu and starts a timer, so that no menu is
// looked for at every letter.
Tasks edit_text_box(ReviewWindow& window, TextBoxName box, const EditorAction& action) {
  // The number is taken before the text is handed over. If an effect of that step raises the
  // generation again, the timer asked for below is already out of date and will do nothing.
  const std::uint64_t generation = ++window.edit_generation;
  TextContent& content = box_content(window, box);
  content.caret = action.caret;
  content.anchor = action.anchor;
  std::optional<SpellingMenu> previous = std::exchange(window.spelling_menu, std::nullopt);
  Tasks tasks;
  if (!action.edit) {
    tasks.push_back(task::FindSpellingMenu{.box = box, .previous = std::move(previous)});
  }
  append(tasks, hand_text_over(window, box));
  if (action.edit) {
    tasks.push_back(task::SpellTimer{.generation = generation, .box = box});
  }
  return tasks;
}

// Sends each message to its handler and returns the tasks. `std::visit` needs one return type from
// all handlers, so even those with nothing to ask for return an empty `Tasks`. The message is
// const here, and what a handler keeps of it is copied.
Tasks update(ReviewWindow& window, const Message& message) {
  Tasks answer = std::visit(
      Overloaded{
          [&](const Message::Keyboard& keys) { return keyboard(window, keys); },
          [&](const Message::RowClicked& click) {
            // A click without a side is on a commit, one with a side is on a line of the diff.
            // Clicks carry no modifier, so Shift is taken from the last keyboard event.
            if (!click.side) {
              return apply(window, review::ReviewChange::ClickCommit{.row = click.row,
                                                                     .shift = window.shift});
            }
            return apply(window, review::ReviewChange::ClickLine{
                                     .row = click.row, .side = *click.side, .shift = window.shift});
          },
          [&](const Message::DraftAction& a) {
            return edit_text_box(window, TextBoxName::DraftBox, a.action);
          },
          [&](const Message::SummaryAction& a) {
            return edit_text_box(window, TextBoxName::SummaryBox, a.action);
          },
          [&](const Message::Suggest&) { return suggest(window); },
          [&](const Message::SpellingPicked& pick) { return spelling_picked(window, pick); },
          [&](const Message::SpellTimer& timer) { return spell_timer(window, timer); },
          [&](const Message::SearchSubmit&) {
            const auto action =
                window.shift ? keymap::Action::search_prev : keymap::Action::search_next;
            return apply(window, review::ReviewChange::Key{.action = action});
          },
          [&](const Message::Apply& a) { return apply(window, a.change); },
          [&](const Message::QueryDone& done) { return query_done(window, done.result); },
          [&](const Message::PicturesReady& ready) {
            receive_pictures(window, ready.pictures);
            return Tasks{};
          },
          [&](const Message::SystemMode& mode) {
            if (!follows_system(window)) {
              return Tasks{};
            }
            // A report that names no mode changes nothing yet; the appearance is asked for by a
            // task instead.
            if (!mode.mode) {
              return Tasks{task::ReadAppearance{}};
            }
            return change_theme(window, *mode.mode);
          },
          [&](const Message::SetTheme& set) {
            if (!set.theme || !follows_system(window)) {
              return Tasks{};
            }
            return change_theme(window, *set.theme);
          },
          [&](const Message::DividerPressed& press) {
            press_divider(window.drag, window.panel_sizes, press.index);
            return Tasks{};
          },
          [&](const Message::DividerMoved& move) {
            move_divider(window.drag, window.panel_sizes, move.x, move.y);
            return Tasks{};
          },
          [&](const Message::DividerReleased&) {
            release_divider(window.drag);
            return Tasks{};
          },
          [&](const Message::ToggleOverlay& toggle) {
            // Only the settings overlay needs work when it opens: its file has to be loaded.
            // Closing or any other overlay just changes the field.
            window.overlay = toggle.overlay;
            if (toggle.overlay == Overlay::Settings) {
              return open_settings_file(window);
            }
            return Tasks{};
          },
          [&](const Message::Settings& settings) {
            return update_settings(window, settings.message);
          },
          [&](const Message::PickLanguage& pick) { return pick_language(window, pick); },
          [&](const Message::Copy& copy) { return Tasks{task::Clipboard{copy.text}}; },
          [&](const Message::DiffScrolled&) {
            Tasks tasks;
            // Scrolling leaves the diff as it is but moves other hunks into view, so they are
            // measured again.
            if (auto probe = measure_visible_hunks(window.review.file_view)) {
              tasks.emplace_back(std::in_place_type<task::Probe>, *probe);
            }
            return tasks;
          },
          [&](const Message::StickyHunk& sticky) {
            window.sticky_hunk = sticky.hunk;
            return Tasks{};
          },
          [&](const Message::CloseAsked&) {
            // The flag stays set until the next key press outside an ended review, where
            // `keyboard` clears it.
            window.close_asked = true;
            return Tasks{task::Log{"close held once: nothing written is kept"}};
          },
          [&](const Message::ConfigRead& read) {
            // Language picks and the settings sheet share the read and save messages; the purpose
            // sent with the task tells which of them the answer belongs to.
            if (const auto* pick = std::get_if<ConfigPurpose::PickLanguage>(&read.purpose)) {
              return language_read(window, read, *pick);
            }
            return settings_file_read(window, read);
          },
          [&](const Message::ConfigSaved& saved) {
            if (std::holds_alternative<ConfigPurpose::PickLanguage>(saved.purpose)) {
              return language_saved(window, saved);
            }
            return settings_file_saved(window, saved);
          },
          [&](const Message::ConfigLoaded& loaded) {
            // The message must carry a result, as the pointer is followed unchecked. The reload's
            // own tasks stay ahead of those from the effects of rendering the file again.
            ConfigApplied applied = config_loaded(window, *loaded.loaded);
            append(applied.tasks, run_effects(window, std::move(applied.effects)));
            return std::move(applied.tasks);
          },
          [&](const Message::BoxEdited& edited) { return box_edited(window, edited); },
          [&](const Message::SpellingMenuFound& found) {
            window.spelling_menu = found.menu;
            return Tasks{};
          },
          [&](const Message::HighlightingSet& set) {
            window.colours = set.colours;
            return Tasks{};
          },
          [&](const Message::StoreDone& done) {
            return run_effects(window, review::merge_store_answer(window.review, done.answer));
          },
          [&](const Message::Nothing&) { return Tasks{}; },
      },
      static_cast<const Message::variant&>(message));
  // A reload or a new theme can make a configured colour unreadable, or readable again.
  append(answer, notice_unreadable_colours(window));
  return answer;
}

// Takes the one route where a query's result is moved into the review and not copied; every other
// message goes on to the const overload. As this route leaves that overload out, it has to bring
// the colour notice up to date itself.
Tasks update(ReviewWindow& window, Message&& message) {
  if (auto* done = std::get_if<Message::QueryDone>(&static_cast<Message::variant&>(message))) {
    Tasks answer = query_done(window, std::move(done->result));
    append(answer, notice_unreadable_colours(window));
    return answer;
  }
  return update(window, std::as_const(message));
}

// Keeps the notices in step with the present colour and theme. `colour_notice` holds the text of
// the last call, or is empty when the colour was readable, and each call compares against it.
Tasks notice_unreadable_colours(ReviewWindow& window) {
  const auto why = palette::message_color_notice(
      window.settings.message_color, palette::palette_for(window.theme == ToolkitTheme::Dark));
  auto& notices = window.settings.config_summary.notices;
  // An absent `why` differs from any text, so this removes the old notice both when the reason
  // changed and when the colour became readable.
  if (!window.colour_notice.empty() && window.colour_notice != why) {
    std::erase(notices, window.colour_notice);
  }
  Tasks tasks;
  // This runs after every message, so the search keeps the same notice from piling up. For
  // example, notice A is added and logged; after a reload cleared the list, A is added without a
  // log line; if the reason becomes B, A is removed and B is added and logged.
  if (why && std::ranges::find(notices, *why) == notices.end()) {
    notices.push_back(*why);
    // Said once: a reload that finds the same colour puts the notice back without a log line.
    if (*why != window.colour_notice) {
      tasks.emplace_back(task::Log{*why});
    }
  }
  // Stored last, because both comparisons above need the text of the call before.
  window.colour_notice = why.value_or(std::string());
  return tasks;
}

std::string title(const ReviewWindow& window) {
  const TitleParts parts = title_parts(window);
  return window_title(parts.folder, parts.profile, parts.revset);
}

}  // namespace drevik::window
