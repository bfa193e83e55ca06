#include "session/session.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <tuple>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/io.hpp"
#include "base/utf8.hpp"
#include "diff/lines.hpp"
#include "log/log.hpp"
#include "pictures/picture.hpp"
#include "render/columns.hpp"
#include "render/rows.hpp"
#include "threads/at_once.hpp"
#include "threads/executor.hpp"
#include "vcs/commands.hpp"
#include "vcs/log.hpp"

namespace drevik::session {

namespace {

using Kind = SideContent::Kind;

std::optional<std::string_view> side_bytes(const SideContent& side) {
  if (!side.present()) {
    return std::nullopt;
  }
  return std::string_view(side.bytes);
}

std::optional<std::string_view> side_text(const SideContent& side) {
  if (!side.is_text()) {
    return std::nullopt;
  }
  return side.text();
}

// The look-alikes of the text that `chars` does not hold yet, added to it.
void gather_lookalikes(std::vector<char32_t>& chars, std::string_view text) {
  for (const char32_t c : lookalike_chars(text)) {
    if (std::ranges::find(chars, c) == chars.end()) {
      chars.push_back(c);
    }
  }
}

std::string lookalike_notice(const std::vector<char32_t>& chars) {
  return "look-alike characters, drawn as <U+…> markers: " + describe_lookalikes(chars);
}

// What the header says of the sides' content: bytes that are not UTF-8, characters drawn as
// markers.
std::vector<std::string> content_notices(const SideContent& old_side, const SideContent& new_side) {
  std::vector<std::string> notices;
  if (old_side.decoded || new_side.decoded) {
    notices.emplace_back("not valid UTF-8: each invalid byte sequence is shown as \uFFFD");
  }
  if ((old_side.is_text() && holds_hidden_chars(old_side.text())) ||
      (new_side.is_text() && holds_hidden_chars(new_side.text()))) {
    notices.emplace_back("holds invisible or control characters, drawn as <U+…> and \\x markers");
  }
  std::vector<char32_t> lookalikes;
  for (const SideContent* side : {&old_side, &new_side}) {
    if (side->is_text()) {
      gather_lookalikes(lookalikes, side->text());
    }
  }
  if (!lookalikes.empty()) {
    notices.push_back(lookalike_notice(lookalikes));
  }
  return notices;
}

bool is_link(const std::optional<std::string>& mode) { return mode == model::link_mode; }
bool is_submodule(const std::optional<std::string>& mode) { return mode == model::submodule_mode; }

// A submodule side is its commit, never shown: its content is the line git's own patch gives it.
std::string submodule_side(const std::optional<std::string>& id) {
  return fmt::format("Subproject commit {}\n", id.value_or(""));
}

std::string short_id(const std::optional<std::string>& id) {
  return id ? id->substr(0, 7) : std::string("?");
}

// "submodule lib: 1a2b3c4 → 5d6e7f8", for a change whose sides are submodules or absent.
std::optional<std::string> submodule_note(const model::FileChange& change) {
  const bool old_is = is_submodule(change.old_mode);
  const bool new_is = is_submodule(change.new_mode);
  const bool old_absent = change.status == model::ChangeStatus::Added;
  const bool new_absent = change.status == model::ChangeStatus::Deleted;
  if (!(old_is || new_is) || !(old_is || old_absent) || !(new_is || new_absent)) {
    return std::nullopt;
  }
  const std::string path = escape_control(change.path);
  if (old_absent) {
    return fmt::format("submodule {}: added at {}", path, short_id(change.new_id));
  }
  if (new_absent) {
    return fmt::format("submodule {}: deleted, was at {}", path, short_id(change.old_id));
  }
  return fmt::format("submodule {}: {} → {}", path, short_id(change.old_id),
                     short_id(change.new_id));
}

// What the change's name and modes say that its content cannot: a rename with no edit, a mode
// change, a symbolic link (its target is the side's text, never followed), a side that is a
// submodule. Made for each request, since the rendered-diff cache keeps contents, not how a
// change is named.
void name_the_change(model::FileDiff& diff, const model::FileChange& change,
                     const SideContent& old_side, const SideContent& new_side) {
  const bool unchanged = diff.hunks.empty() && diff.note == "no textual changes";
  if (change.status == model::ChangeStatus::Renamed && unchanged) {
    diff.note = "renamed, content unchanged";
  }
  std::vector<std::string> said;
  const auto target = [](const SideContent& side) {
    return escape_control(side.is_text() ? std::string(side.text()) : lossy_utf8(side.bytes));
  };
  const bool old_link = is_link(change.old_mode) && old_side.present();
  const bool new_link = is_link(change.new_mode) && new_side.present();
  if (new_link && old_link) {
    said.push_back(fmt::format("symbolic link → {}, was → {}", target(new_side), target(old_side)));
  } else if (new_link) {
    said.push_back(fmt::format("symbolic link → {}", target(new_side)));
  } else if (old_link) {
    said.push_back(fmt::format("was a symbolic link → {}", target(old_side)));
  }
  if (is_submodule(change.old_mode) != is_submodule(change.new_mode) && old_side.present() &&
      new_side.present()) {
    said.push_back(is_submodule(change.new_mode)
                       ? fmt::format("now a submodule at {}", short_id(change.new_id))
                       : fmt::format("was a submodule at {}", short_id(change.old_id)));
  }
  if (change.old_mode && change.new_mode && old_side.present() && new_side.present() &&
      *change.old_mode != *change.new_mode && said.empty()) {
    said.push_back(fmt::format("mode {} → {}", *change.old_mode, *change.new_mode));
  }
  if (said.empty() || (diff.note && std::ranges::find(said, *diff.note) != said.end()) ||
      std::ranges::find(diff.notices, said.front()) != diff.notices.end()) {
    return;
  }
  if (unchanged && said.size() == 1) {
    diff.note = said.front();
    return;
  }
  diff.notices.insert(diff.notices.begin(), said.begin(), said.end());
}

// A path that can pass for another is said of once, whatever the content is.
void name_lookalike_path(model::FileDiff& diff, const model::FileChange& change) {
  std::vector<char32_t> lookalikes;
  gather_lookalikes(lookalikes, change.path);
  if (change.old_path) {
    gather_lookalikes(lookalikes, *change.old_path);
  }
  if (!lookalikes.empty()) {
    diff.notices.push_back("path: " + lookalike_notice(lookalikes));
  }
}

// Text apart from a few bytes: control bytes other than the blanks, line ends and escape, and
// byte sequences that are not UTF-8, at most 8 and one in a thousand more.
bool mostly_text(std::string_view bytes) {
  const std::size_t few = 8 + bytes.size() / 1000;
  std::size_t odd = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 27) ||
        b == 127) {
      if (++odd > few) {
        return false;
      }
    }
  }
  if (is_valid_utf8(bytes)) {
    return true;
  }
  const std::string decoded = lossy_utf8(bytes);
  const std::string_view replacement = "\uFFFD";
  for (std::size_t at = decoded.find(replacement); at != std::string::npos;
       at = decoded.find(replacement, at + replacement.size())) {
    if (++odd > few) {
      return false;
    }
  }
  return true;
}

// A picture is shown only when every side there is can be one: a text file named as a picture
// that no decoder takes is read as text.
bool shown_as_picture(const SideContent& old_side, const SideContent& new_side) {
  const auto may_be = [](const SideContent& side) {
    return !side.is_text() || pictures::is_picture_format(side.bytes);
  };
  return may_be(old_side) && may_be(new_side);
}

bool is_whole_id(const std::optional<std::string>& id) { return id.value_or("").size() >= 40; }

// "binary file", the sizes of the sides there are and, when the change names them whole, their
// object ids.
std::string binary_note(const model::FileChange& change, const SideContent& old_side,
                        const SideContent& new_side) {
  const auto size = [](const SideContent& side) {
    return fmt::format("{} byte{}", side.bytes.size(), side.bytes.size() == 1 ? "" : "s");
  };
  const bool both = old_side.present() && new_side.present();
  const bool old_named = !old_side.present() || is_whole_id(change.old_id);
  const bool new_named = !new_side.present() || is_whole_id(change.new_id);
  std::string ids;
  if (old_named && new_named) {
    ids = both ? fmt::format(" (blob {} → {})", *change.old_id, *change.new_id)
               : fmt::format(" (blob {})", old_side.present() ? *change.old_id : *change.new_id);
  }
  if (both) {
    return fmt::format("binary file: {} → {}{}", size(old_side), size(new_side), ids);
  }
  return fmt::format("binary file: {}{}", size(old_side.present() ? old_side : new_side), ids);
}

// The sides are shown as the binary note: no picture shows them, and one of them is binary.
bool shown_as_binary(const model::FileChange& change, const SideContent& old_side,
                     const SideContent& new_side) {
  return (old_side.kind == Kind::Binary || new_side.kind == Kind::Binary) &&
         !(is_image_path(change.path) && shown_as_picture(old_side, new_side)) &&
         !submodule_note(change);
}

// The line keys of a side's lines that get one, in line order.
template <class Visit>
bool visit_line_keys(std::string_view text, keys::Side side, Visit&& visit) {
  for (const std::string_view line : diff::line_texts(text)) {
    if (keys::is_keyed_line(line) && visit(keys::line_key(side, line))) {
      return true;
    }
  }
  return false;
}

// The keys of a change read from its sides, as `key_file` makes them when nothing is kept.
Result<model::FileKeying> key_sides(const DiffSession& session, std::string_view old_revision,
                                    std::string_view new_revision, const model::FileChange& change,
                                    const KnownKeys& known);

}  // namespace

Result<DiffSession> open_diff_session(const std::filesystem::path& start,
                                      const std::optional<std::string>& profile,
                                      const config::Config& config, std::string_view theme_name) {
  std::unique_ptr<diff::EngineChoice> choice;
  std::optional<std::string> note;
  std::shared_ptr<cache::DiffCache> cache;
  std::optional<Result<vcs::VcsBackend>> backend;
  std::unique_ptr<render::Highlighter> highlighter;
  // The syntaxes take the longest; they load while the rest opens.
  threads::run_at_once(
      [&] {
        choice = std::make_unique<diff::EngineChoice>(diff::choose_diff_engine());
        if (!choice->probe()) {
          note = fmt::format("{} is not installed — comparing lines instead", "difft");
        }
        if (auto opened = cache::open_cache()) {
          cache = std::move(*opened);
        } else {
          warn("not keeping rendered diffs: " + opened.error().one_line());
        }
        backend = vcs::open_vcs_backend(config.vcs, start, profile);
      },
      [&] {
        highlighter =
            render::load_syntaxes(theme_name, config.highlight_max_lines, config.languages);
      });
  if (!*backend) {
    return std::unexpected(std::move(backend->error()));
  }

  return DiffSession{
      .cache = std::move(cache),
      .backend = std::move(**backend),
      .highlighter = std::move(highlighter),
      .note = std::move(note),
      .engine = std::move(choice),
  };
}

namespace {

// Where the change's keys are kept between the two revisions, when they name content.
std::optional<std::string> keys_place(const DiffSession& session, std::string_view old_revision,
                                      std::string_view new_revision,
                                      const model::FileChange& change);

// Keeps what the change shows when a side is too large to diff, so that opening it again, in
// this run or a later one, reads neither side; a picture small enough to show is not kept.
// The change as the listing between the two revisions names it, with its sides' whole object
// ids; none when the listing does not name it so. The log does not name ids whole (it would cut
// them as it cuts its short ids, and a cut one may name another object).
Result<std::optional<model::FileChange>> listed_whole(const DiffSession& session,
                                                      std::string_view old_revision,
                                                      std::string_view new_revision,
                                                      const model::FileChange& change) {
  auto listed = vcs::read_files_between(session.backend, old_revision, new_revision);
  if (!listed) {
    return std::unexpected(std::move(listed.error()));
  }
  const auto same = std::ranges::find_if(*listed, [&](const model::FileChange& other) {
    return model::new_path_bytes(other) == model::new_path_bytes(change) &&
           other.old_mode == change.old_mode && other.new_mode == change.new_mode;
  });
  if (same == listed->end()) {
    return std::optional<model::FileChange>();
  }
  model::FileChange named = change;
  named.old_id = same->old_id;
  named.new_id = same->new_id;
  return std::optional(std::move(named));
}

// The change with its submodule sides' whole ids.
Result<model::FileChange> with_submodule_ids(const DiffSession& session,
                                             std::string_view old_revision,
                                             std::string_view new_revision,
                                             const model::FileChange& change) {
  const auto whole = [](const std::optional<std::string>& mode,
                        const std::optional<std::string>& id) {
    return !is_submodule(mode) || is_whole_id(id);
  };
  if (whole(change.old_mode, change.old_id) && whole(change.new_mode, change.new_id)) {
    return change;
  }
  auto named = listed_whole(session, old_revision, new_revision, change);
  if (!named) {
    return std::unexpected(std::move(named.error()));
  }
  if (!*named || !whole((*named)->old_mode, (*named)->old_id) ||
      !whole((*named)->new_mode, (*named)->new_id)) {
    return fail("could not read the commit of submodule {} at {}",
                escape_control(lossy_utf8(model::new_path_bytes(change))),
                escape_control(new_revision));
  }
  return std::move(**named);
}

// The change with the whole object ids of its sides when they are shown as the binary note and
// the profile's listing names them; as it is otherwise, ids or not: the note is only shorter.
model::FileChange with_blob_ids(const DiffSession& session, std::string_view old_revision,
                                std::string_view new_revision, const model::FileChange& change,
                                const SideContent& old_side, const SideContent& new_side) {
  const bool whole = (!old_side.present() || is_whole_id(change.old_id)) &&
                     (!new_side.present() || is_whole_id(change.new_id));
  if (whole || !shown_as_binary(change, old_side, new_side)) {
    return change;
  }
  auto named = listed_whole(session, old_revision, new_revision, change);
  if (!named || !*named) {
    log::debug_line("binary file {}: its object ids are not listed{}",
                    escape_control(lossy_utf8(model::new_path_bytes(change))),
                    named ? "" : ": " + named.error().one_line());
    return change;
  }
  return std::move(**named);
}

void keep_notice(const DiffSession& session, const std::optional<std::string>& place,
                 const SideContent& old_side, const SideContent& new_side,
                 const model::FileDiff& shown) {
  const auto too_large = [](const SideContent& side) {
    return side.present() && side.bytes.size() > max_text_bytes;
  };
  if (place && !shown.pictures && (too_large(old_side) || too_large(new_side))) {
    cache::cache_store(*session.cache, cache::notice_cache_key(*place), shown);
  }
}

}  // namespace

Result<model::FileDiff> diff_change(const DiffSession& session, std::string_view old_revision,
                                    std::string_view new_revision, const model::FileChange& change,
                                    const render::StopAsked& stop) {
  const std::optional<std::string> place = keys_place(session, old_revision, new_revision, change);
  if (place) {
    if (auto kept = cache::cache_lookup(*session.cache, cache::notice_cache_key(*place))) {
      kept->old_path = change.old_path;
      kept->status = change.status;
      return std::move(*kept);
    }
  }
  auto named = with_submodule_ids(session, old_revision, new_revision, change);
  if (!named) {
    return std::unexpected(std::move(named.error()));
  }
  auto sides = fetch_sides(session, old_revision, new_revision, *named);
  if (!sides) {
    return std::unexpected(std::move(sides.error()));
  }
  const model::FileChange told =
      with_blob_ids(session, old_revision, new_revision, *named, sides->first, sides->second);
  auto shown = diff_file(session, told, sides->first, sides->second, stop);
  if (shown) {
    keep_notice(session, place, sides->first, sides->second, *shown);
  }
  return shown;
}

bool names_content(std::string_view revision) {
  const std::size_t id = revision.find_first_not_of("0123456789abcdef");
  const std::size_t digits = id == std::string_view::npos ? revision.size() : id;
  if (digits != 40 && digits != 64) {
    return false;
  }
  return revision.substr(digits).find_first_not_of("^~-0123456789") == std::string_view::npos;
}

namespace {

std::optional<std::string> keys_place(const DiffSession& session, std::string_view old_revision,
                                      std::string_view new_revision,
                                      const model::FileChange& change) {
  if (!session.cache || !names_content(old_revision) || !names_content(new_revision)) {
    return std::nullopt;
  }
  return cache::keys_cache_key(session.backend.name, old_revision, new_revision,
                               model::old_path_bytes(change), model::new_path_bytes(change),
                               static_cast<int>(change.status));
}

}  // namespace

bool keys_kept(const DiffSession& session, std::string_view old_revision,
               std::string_view new_revision, const model::FileChange& change) {
  const auto place = keys_place(session, old_revision, new_revision, change);
  return place && cache::keys_lookup(*session.cache, *place, false).has_value();
}

Result<model::FileKeying> key_file(const DiffSession& session, std::string_view old_revision,
                                   std::string_view new_revision, const model::FileChange& change,
                                   const KnownKeys& known, const KnownLineIds& known_ids) {
  const std::optional<std::string> stored_under =
      keys_place(session, old_revision, new_revision, change);
  if (stored_under) {
    if (auto stored = cache::keys_lookup(*session.cache, *stored_under)) {
      if (known(stored->file_key) ||
          (known_ids && std::ranges::none_of(stored->line_ids, known_ids))) {
        return std::move(*stored);
      }
      // A line of it may be known: read and rendered as if nothing were kept.
    }
  }
  auto keyed = key_sides(session, old_revision, new_revision, change, known);
  if (keyed && stored_under) {
    cache::keys_store(*session.cache, *stored_under, *keyed);
  }
  return keyed;
}

namespace {

Result<model::FileKeying> key_sides(const DiffSession& session, std::string_view old_revision,
                                    std::string_view new_revision, const model::FileChange& change,
                                    const KnownKeys& known) {
  auto named = with_submodule_ids(session, old_revision, new_revision, change);
  if (!named) {
    return std::unexpected(std::move(named.error()));
  }
  auto sides = fetch_sides(session, old_revision, new_revision, *named);
  if (!sides) {
    return std::unexpected(std::move(sides.error()));
  }
  const auto& [old_side, new_side] = *sides;

  model::FileKeying keying;
  keying.file_key = keys::file_key(change.path, side_bytes(old_side), side_bytes(new_side));
  // A file too large to diff shows a note, never hunks or lines: its lines are not keyed, so
  // keying it is one pass over its bytes.
  const auto too_large = [](const SideContent& side) {
    return side.present() && side.bytes.size() > max_text_bytes;
  };
  if (!is_image_path(change.path) && (too_large(old_side) || too_large(new_side))) {
    // What opening it shows is known now, without reading it again.
    const model::FileChange told =
        with_blob_ids(session, old_revision, new_revision, *named, old_side, new_side);
    if (auto shown = diff_file(session, told, old_side, new_side)) {
      keep_notice(session, keys_place(session, old_revision, new_revision, change), old_side,
                  new_side, *shown);
    }
    return keying;
  }
  if (old_side.is_text()) {
    keying.line_ids = line_ids(old_side.text(), keys::Side::Old);
  }
  if (new_side.is_text()) {
    const auto ids = line_ids(new_side.text(), keys::Side::New);
    keying.line_ids.insert(keying.line_ids.end(), ids.begin(), ids.end());
  }
  std::sort(keying.line_ids.begin(), keying.line_ids.end());
  keying.line_ids.erase(std::unique(keying.line_ids.begin(), keying.line_ids.end()),
                        keying.line_ids.end());

  if (known(keying.file_key)) {
    return keying;
  }
  const auto is_known = [&known](const std::string& key) { return known(key); };
  const bool line_known =
      (old_side.is_text() && visit_line_keys(old_side.text(), keys::Side::Old, is_known)) ||
      (new_side.is_text() && visit_line_keys(new_side.text(), keys::Side::New, is_known));
  if (line_known) {
    auto rendered = diff_file(session, change, old_side, new_side);
    if (!rendered) {
      return std::unexpected(std::move(rendered.error()));
    }
    // A cut file's hunks are not all of them: reading them never reads the file.
    if (!rendered->cut) {
      keying.hunks = std::move(rendered->hunks);
    }
  }
  return keying;
}

Result<model::FileDiff> diff_content(const DiffSession& session, const model::FileChange& change,
                                     const SideContent& old_side, const SideContent& new_side,
                                     const render::StopAsked& stop) {
  const auto over = [](const SideContent& side, std::size_t limit) {
    return side.present() && side.bytes.size() > limit;
  };

  if (auto note = submodule_note(change)) {
    return file_diff_record(change, "Submodule", std::move(note), std::nullopt);
  }
  if (is_image_path(change.path) && shown_as_picture(old_side, new_side)) {
    if (over(old_side, max_picture_bytes) || over(new_side, max_picture_bytes)) {
      return file_diff_record(
          change, "Image",
          fmt::format("image too large to show (over {} MB)", max_picture_bytes / (1024 * 1024)),
          std::nullopt);
    }
    model::PicturePair pictures;
    if (old_side.present()) {
      pictures.old_picture = old_side.bytes;
    }
    if (new_side.present()) {
      pictures.new_picture = new_side.bytes;
    }
    return file_diff_record(change, "Image", std::nullopt, std::move(pictures));
  }
  if (old_side.kind == Kind::Binary || new_side.kind == Kind::Binary) {
    return file_diff_record(change, "Binary", binary_note(change, old_side, new_side),
                            std::nullopt);
  }
  if (over(old_side, max_text_bytes) || over(new_side, max_text_bytes)) {
    return file_diff_record(
        change, "Text",
        fmt::format("file too large to diff (over {} MB)", max_text_bytes / (1024 * 1024)),
        std::nullopt);
  }

  // One snapshot of the theme and the `[languages]` table serves the cache key and the
  // rendering alike, so a theme switch in between cannot file a diff under the wrong key.
  const render::Highlighter& highlighter = *session.highlighter;
  const render::HighlightSnapshot snapshot = highlighter.snapshot();
  const std::optional<std::string> language_override =
      render::language_override(*snapshot.languages, std::filesystem::path(change.path));
  const std::string file_key =
      keys::file_key(change.path, side_bytes(old_side), side_bytes(new_side));
  const std::string label = session.engine->engine_label();
  const std::string cache_key = cache::diff_cache_key(
      file_key, label, snapshot.theme_name, language_override, highlighter.highlight_max_lines());

  if (session.cache) {
    if (auto hit = cache::cache_lookup(*session.cache, cache_key)) {
      // The key covers the contents, not how the change is named: the request's old path and
      // status stand.
      hit->old_path = change.old_path;
      hit->status = change.status;
      name_the_change(*hit, change, old_side, new_side);
      // A record stored before the row facts were kept gets them here, off the window's thread.
      render::ensure_row_facts(*hit);
      hit->facts.identity = cache_key;
      return std::move(*hit);
    }
  }

  std::optional<model::EngineDiff> engine_result;
  if (old_side.is_text() && new_side.is_text()) {
    auto result = session.engine->engine_diff(change.path, old_side.text(), new_side.text());
    if (!result) {
      return std::unexpected(result.error().to_error());
    }
    engine_result = std::move(*result);
  }

  model::FileDiff rendered = render::render_file_diff(
      highlighter, snapshot, change.path, change.old_path, change.status, side_text(old_side),
      side_text(new_side), engine_result ? &*engine_result : nullptr, stop);
  if (stop && stop()) {
    return fail("stopped: nobody waits for the diff any more");
  }
  // A missing difft is the session's note, said once; a file notes only what is its own.
  if (!rendered.note && engine_result) {
    rendered.note = std::move(engine_result->note);
  }
  for (std::string& notice : content_notices(old_side, new_side)) {
    rendered.notices.push_back(std::move(notice));
  }
  render::ensure_row_facts(rendered);
  if (session.cache) {
    cache::cache_store(*session.cache, cache_key, rendered);
  }
  rendered.facts.identity = cache_key;
  name_the_change(rendered, change, old_side, new_side);
  return rendered;
}

}  // namespace

Result<model::FileDiff> diff_file(const DiffSession& session, const model::FileChange& change,
                                  const SideContent& old_side, const SideContent& new_side,
                                  const render::StopAsked& stop) {
  auto diff = diff_content(session, change, old_side, new_side, stop);
  if (diff) {
    name_lookalike_path(*diff, change);
  }
  return diff;
}

namespace {

using Fetched = SideMemory::Fetched;

// The revision a side is kept and fetched under: "{id}^" of a profile whose parent is "{rev}^"
// (the first parent, where "^" means anything) is, for a commit a log named, that commit's first
// parent by its own id, so that a commit's new side serves as its child's old side and is
// fetched once.
std::string side_revision(const DiffSession& session, std::string_view revision) {
  if (session.backend.profile.parent != "{rev}^" || !revision.ends_with('^')) {
    return std::string(revision);
  }
  const std::string id(revision.substr(0, revision.size() - 1));
  if (!names_content(id)) {
    return std::string(revision);
  }
  auto parent = session.backend.first_parents->find(id);
  return parent && names_content(*parent) ? std::move(*parent) : std::string(revision);
}

// One side through the session's memory when it has one. The run of a `show` started here is
// left in `run` for the caller to record; a side from memory, or fetched by another thread,
// leaves none.
Fetched fetch_side(const DiffSession& session, std::string_view revision, const std::string& path,
                   vcs::CommandRun& run) {
  // Shown as asked, so that the runs say what the profile names; kept as the same content.
  const std::string kept_as = side_revision(session, revision);
  const auto show = [&]() -> Fetched {
    auto shown = vcs::show_file_unrecorded(session.backend, revision, path);
    if (!shown) {
      return std::unexpected(std::move(shown.error()));
    }
    run = std::move(shown->run);
    return std::move(shown->bytes);
  };
  return session.sides ? session.sides->fetch(kept_as, path, show) : show();
}

bool is_kept(const DiffSession& session, std::string_view revision, std::string_view path) {
  return session.sides && session.sides->find(side_revision(session, revision), path).has_value();
}

}  // namespace

Result<std::pair<SideContent, SideContent>> fetch_sides(const DiffSession& session,
                                                        std::string_view old_revision,
                                                        std::string_view new_revision,
                                                        const model::FileChange& change) {
  // A submodule side is not fetched: its content is its commit.
  const bool old_there = change.status != model::ChangeStatus::Added;
  const bool new_there = change.status != model::ChangeStatus::Deleted;
  const bool wants_old = old_there && !is_submodule(change.old_mode);
  const bool wants_new = new_there && !is_submodule(change.new_mode);
  // Fetched by the paths' real bytes: a name that is not UTF-8 is only shown as U+FFFD.
  const std::string& old_path = model::old_path_bytes(change);
  const std::string& new_path = model::new_path_bytes(change);

  // The runs are recorded old side first, whichever ended first.
  vcs::CommandRun runs[2];
  Fetched old_shown = old_there && !wants_old ? std::optional(submodule_side(change.old_id))
                                              : std::optional<std::string>();
  Fetched new_shown = new_there && !wants_new ? std::optional(submodule_side(change.new_id))
                                              : std::optional<std::string>();
  const auto show_old = [&] { old_shown = fetch_side(session, old_revision, old_path, runs[0]); };
  const auto show_new = [&] {
    try {
      new_shown = fetch_side(session, new_revision, new_path, runs[1]);
    } catch (...) {
      new_shown = fail("could not fetch {}", lossy_utf8(new_path));
    }
  };
  // Two sides to fetch are fetched at once, the new one on a thread of its own (after the old one
  // without a thread for it); a side in memory needs no thread.
  if (wants_old && wants_new && !is_kept(session, old_revision, old_path) &&
      !is_kept(session, new_revision, new_path)) {
    threads::run_at_once(show_old, show_new);
  } else {
    if (wants_old) {
      show_old();
    }
    if (wants_new) {
      show_new();
    }
  }
  // What the tool said of a side it could not show (a missing object, say) goes with the error.
  const std::string old_said = runs[0].stderr_text;
  const std::string new_said = runs[1].stderr_text;
  for (auto& run : runs) {
    if (!run.name.empty()) {
      vcs::record_run(session.backend, std::move(run));
    }
  }
  // When both fail, the old side's failure is the one told.
  if (!old_shown) {
    return std::unexpected(std::move(old_shown.error()));
  }
  if (!new_shown) {
    return std::unexpected(std::move(new_shown.error()));
  }
  // A side the change says exists is one: a `show` that finds nothing for it is an error, never
  // an absent side that would hide the file's content.
  for (const auto& [wanted, shown, revision, path, which, said] :
       {std::tuple{wants_old, &old_shown, old_revision, &old_path, "old", &old_said},
        std::tuple{wants_new, &new_shown, new_revision, &new_path, "new", &new_said}}) {
    if (wanted && !shown->value()) {
      std::vector<std::string> causes{
          "the show command failed, though the change says that side exists"};
      if (!said->empty()) {
        causes.push_back(escape_control(*said));
      }
      return fail(Error(fmt::format("could not read the {} side of {} at {}", which,
                                    escape_control(lossy_utf8(*path)), escape_control(revision)),
                        std::move(causes)));
    }
  }
  return std::pair{classify_side(std::move(*old_shown)), classify_side(std::move(*new_shown))};
}

std::vector<SideName> side_names(std::string_view old_revision, std::string_view new_revision,
                                 const std::vector<model::FileChange>& changes) {
  std::vector<SideName> names;
  for (const model::FileChange& change : changes) {
    if (change.status != model::ChangeStatus::Added && !is_submodule(change.old_mode)) {
      names.push_back({std::string(old_revision), model::old_path_bytes(change)});
    }
    if (change.status != model::ChangeStatus::Deleted && !is_submodule(change.new_mode)) {
      names.push_back({std::string(new_revision), model::new_path_bytes(change)});
    }
  }
  return names;
}

void fetch_ahead(const std::shared_ptr<const DiffSession>& session,
                 const std::vector<SideName>& sides, std::size_t width,
                 const std::function<void()>& give_way) {
  if (!session || !session->sides || sides.empty()) {
    return;
  }
  const std::shared_ptr<SideMemory> memory = session->sides;
  std::vector<SideName> named = sides;
  for (SideName& side : named) {
    side.revision = side_revision(*session, side.revision);
  }
  const std::size_t starts = memory->queue_ahead(named, width);
  for (std::size_t k = 0; k < starts; ++k) {
    // Each worker holds the session until the queue is empty.
    const bool posted = threads::executor().post(
        threads::Priority::ahead, "fetching a side ahead", [session, memory, give_way] {
          const std::stop_token stop = threads::executor().stop_token();
          while (const std::optional<SideName> side = memory->next_ahead()) {
            try {
              if (stop.stop_requested()) {
                continue;  // the program is ending: the rest is left unfetched
              }
              if (give_way) {
                give_way();
              }
              vcs::CommandRun run;
              (void)fetch_side(*session, side->revision, side->path, run);
              if (!run.name.empty()) {
                vcs::record_run(session->backend, std::move(run));
              }
            } catch (...) {
              // Left unfetched: whoever needs the side fetches it then.
            }
          }
        });
    if (!posted) {
      memory->worker_ended();
    }
  }
}

SideContent classify_side(std::optional<std::string> bytes) {
  if (!bytes) {
    return {};
  }
  const std::string_view probe = std::string_view(*bytes).substr(0, binary_probe_bytes);
  const bool nul = probe.find('\0') != std::string_view::npos;
  // A NUL makes a side binary unless it is text apart from a few control bytes (a script with a
  // NUL in it still runs): a side too large to diff is not read for that.
  if (nul && (bytes->size() > max_text_bytes || !mostly_text(*bytes))) {
    return SideContent{.kind = Kind::Binary, .bytes = std::move(*bytes)};
  }
  SideContent side{.kind = Kind::Text, .bytes = std::move(*bytes)};
  // A side too large to diff is never shown as text: it is not read for its characters.
  if (side.bytes.size() <= max_text_bytes && !is_valid_utf8(side.bytes)) {
    side.decoded = lossy_utf8(side.bytes);
  }
  return side;
}

bool is_image_path(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  static constexpr std::array<std::string_view, 7> extensions = {"png", "jpg", "jpeg", "gif",
                                                                 "bmp", "ico", "webp"};
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

model::FileDiff file_diff_record(const model::FileChange& change, std::string kind,
                                 std::optional<std::string> note,
                                 std::optional<model::PicturePair> pictures) {
  model::FileDiff record{.path = change.path,
                         .old_path = change.old_path,
                         .status = change.status,
                         .language = std::move(kind),
                         .rows = {},
                         .hunks = {},
                         .note = std::move(note),
                         .pictures = std::move(pictures)};
  // No rows show the content: only the pictures do, when there are any.
  record.cut = !record.pictures.has_value();
  return record;
}

std::vector<std::uint64_t> line_ids(std::string_view text, keys::Side side) {
  std::vector<std::uint64_t> ids;
  visit_line_keys(text, side, [&ids](const std::string& key) {
    ids.push_back(keys::line_id(key));
    return false;
  });
  return ids;
}

}  // namespace drevik::session
