// The diff session: one repository's back end, engines, highlighter and cache, and the diffs
// and keys of its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "cache/diff_cache.hpp"
#include "config/records.hpp"
#include "diff/engine.hpp"
#include "keys/keys.hpp"
#include "model/commit.hpp"
#include "model/file_diff.hpp"
#include "model/file_keying.hpp"
#include "render/highlight.hpp"
#include "session/side_memory.hpp"
#include "vcs/backend.hpp"

namespace drevik::session {

/// A picture side larger than this many bytes is not shown.
inline constexpr std::size_t max_picture_bytes = 16 * 1024 * 1024;
/// A text side larger than this many bytes is not diffed.
inline constexpr std::size_t max_text_bytes = 2 * 1024 * 1024;

/// The content of one side of a changed file.
struct SideContent {
  enum class Kind {
    /// The side does not exist (an added file's old side, a deleted file's new side).
    Absent,
    /// Bytes with a NUL byte among the first `binary_probe_bytes`.
    Binary,
    /// Anything else, an empty file and bytes that are not UTF-8 included.
    Text,
  };
  Kind kind = Kind::Absent;
  /// The side's bytes; empty when absent.
  std::string bytes;
  /// A text side's bytes made UTF-8, when they are not: one U+FFFD per maximal invalid sequence.
  std::optional<std::string> decoded;

  [[nodiscard]] bool present() const { return kind != Kind::Absent; }
  [[nodiscard]] bool is_text() const { return kind == Kind::Text; }
  /// A text side's text: its bytes, or their decoded form when they are not UTF-8.
  [[nodiscard]] std::string_view text() const { return decoded ? *decoded : bytes; }

  friend bool operator==(const SideContent&, const SideContent&) = default;
};

/// The long-lived diff context shared by every background job: the rendered-diff cache, the
/// VCS back end, the highlighter, the diff engine and its note (a missing difft), which the log
/// and the "vcs" sheet show once; rendered diffs do not repeat it.
struct DiffSession {
  /// Null when the cache could not be opened.
  std::shared_ptr<cache::DiffCache> cache;
  vcs::VcsBackend backend;
  std::unique_ptr<render::Highlighter> highlighter;
  /// Present exactly when the structural engine was not found.
  std::optional<std::string> note;
  std::unique_ptr<diff::DiffEngine> engine;
  /// The sides this run has fetched, so that a file opened or keyed again runs no `show`.
  std::shared_ptr<SideMemory> sides = std::make_shared<SideMemory>();
};

/// A membership test over identity keys the caller already knows.
using KnownKeys = std::function<bool(std::string_view key)>;

/// Chooses the engine, opens the cache (warning on standard error when it cannot), sets up the
/// back end for the repository at or above `start` and builds the highlighter with `theme_name`.
/// Fails only with the back end's error.
[[nodiscard]] Result<DiffSession> open_diff_session(const std::filesystem::path& start,
                                                    const std::optional<std::string>& profile,
                                                    const config::Config& config,
                                                    std::string_view theme_name);

/// The rendered diff of one change between two revisions, as the show command names them. Once
/// `stop` says nobody waits for it, the rendering ends early with an error and is not kept.
[[nodiscard]] Result<model::FileDiff> diff_change(const DiffSession& session,
                                                  std::string_view old_revision,
                                                  std::string_view new_revision,
                                                  const model::FileChange& change,
                                                  const render::StopAsked& stop = {});

/// A membership test over the line ids of the line keys the caller already knows.
using KnownLineIds = std::function<bool(std::uint64_t id)>;

/// The identity keys of one change; it is rendered (for its hunks) only when `known` holds
/// one of its line keys and not its file key. Between revisions that name content the file key
/// and line ids are kept in the cache and taken from there, reading no side, when `known` holds
/// the file key or `known_ids` none of the line ids.
[[nodiscard]] Result<model::FileKeying> key_file(
    const DiffSession& session, std::string_view old_revision, std::string_view new_revision,
    const model::FileChange& change, const KnownKeys& known, const KnownLineIds& known_ids = {});

/// Whether the cache keeps the keys of the change between the two revisions, so that keying it
/// needs none of its sides.
[[nodiscard]] bool keys_kept(const DiffSession& session, std::string_view old_revision,
                             std::string_view new_revision, const model::FileChange& change);

/// Whether what `show` reads at the revision can never change: a full commit id (40 or 64
/// lowercase hex digits), alone or followed by parent steps ("^", "~", "-" and digits).
[[nodiscard]] bool names_content(std::string_view revision);

/// What the reader gets for two sides: a picture pair, a binary or too-large notice, or a
/// rendered (and cached) text diff; a rendering `stop` ended is an error and not cached.
[[nodiscard]] Result<model::FileDiff> diff_file(const DiffSession& session,
                                                const model::FileChange& change,
                                                const SideContent& old_side,
                                                const SideContent& new_side,
                                                const render::StopAsked& stop = {});

/// Both sides of a change: the old one (at the old path of a rename) unless the file was added,
/// the new one unless it was deleted. The two are fetched at once, and a side fetched before in
/// this run is taken from memory.
[[nodiscard]] Result<std::pair<SideContent, SideContent>> fetch_sides(
    const DiffSession& session, std::string_view old_revision, std::string_view new_revision,
    const model::FileChange& change);

/// The sides `fetch_sides` fetches for each change, in order: the old one unless it was added,
/// the new one unless it was deleted.
[[nodiscard]] std::vector<SideName> side_names(std::string_view old_revision,
                                               std::string_view new_revision,
                                               const std::vector<model::FileChange>& changes);

/// Queues the sides to be fetched into the session's memory ahead of being asked for, in order,
/// by at most `width` workers in all; each holds the session until nothing is queued and calls
/// `give_way` (when set) before each `show`. Without a memory nothing is fetched.
void fetch_ahead(const std::shared_ptr<const DiffSession>& session,
                 const std::vector<SideName>& sides, std::size_t width,
                 const std::function<void()>& give_way);

/// How far into a side a NUL byte makes it binary, as git looks.
inline constexpr std::size_t binary_probe_bytes = 8000;

/// Absent for none, Binary for bytes with a NUL among the first `binary_probe_bytes`, else Text
/// (decoded when the bytes are not UTF-8).
[[nodiscard]] SideContent classify_side(std::optional<std::string> bytes);

/// Whether the path's file name ends in one of the six picture extensions, in any case.
[[nodiscard]] bool is_image_path(std::string_view path);

/// A rendered diff without rows or hunks: the change's paths and status, the kind word as its
/// language, the note and the pictures; cut unless it has pictures.
[[nodiscard]] model::FileDiff file_diff_record(const model::FileChange& change, std::string kind,
                                               std::optional<std::string> note,
                                               std::optional<model::PicturePair> pictures);

/// The line ids of one side's text: of each line of more than 3 characters once trimmed.
[[nodiscard]] std::vector<std::uint64_t> line_ids(std::string_view text, keys::Side side);

}  // namespace drevik::session
