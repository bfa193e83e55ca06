/*
 * Holds the default configuration as one TOML text and hands it out unparsed. Plain settings must
 * stay above `[keys]`, because TOML gives a key to the table header before it. Pattern order
 * matters in the git listings: a rename such as `R100`, `a`, `b`, each ended by a NUL, must meet
 * the `[RC]` pattern first. The `[A-Z]` pattern would match it too, take `a` as the path and leave
 * `b` where the next record should start. The `files` group inside a log pattern and the reader
 * under `log.files` describe the same records, so change them together.
 */
#include "config/builtin.hpp"

namespace drevik::config {

namespace {

// Printed byte for byte by --print-default-config; every value here is one a person can set.
constexpr std::string_view text = R"toml(# The configuration drevik ships with.
#
# It is built into the program and sits at the bottom of the stack: your own
# file (~/.config/drevik/config.toml) overrides it, and a repository's file
# (.drevik.toml, then .drevik.local.toml) overrides that. Nothing in it is
# special: every key below is one you can set, and the two VCS profiles at the
# end are written the way a third one would be.

# How a diff is laid out: "auto", "unified" or "split". "auto" lets each file
# decide. A narrow panel, or a file that only ever had one side, is drawn
# unified whatever this says.
view = "auto"

# "system" follows the desktop's dark or light preference; "dark" and "light"
# fix it. The window can still be switched either way.
appearance = "system"

# ui_scale scales everything except the diff text and commit messages, which
# are read at font_size. Two sizes, because what is comfortable for a row of
# buttons is not comfortable for a wall of code. In a repository's own file,
# ui_scale and font_size count only once the file is trusted with `drevik
# trust`: a diff a few pixels high cannot be read.
ui_scale = 1.0
font_size = 13.0

# Themes of the syntax highlighter, one per appearance: any theme of the bat
# project's set except the three that paint with a terminal's palette. The
# settings window lists them.
theme_dark = "base16-ocean.dark"
theme_light = "InspiredGitHub"

# The ink of a commit message body. "text", "strong" and "weak" are roles that
# the appearance resolves, so they are right on a light page and on a dark one;
# a "#rrggbb" colour is fixed, and only right on the page it was picked
# against. The subject is always "strong", so "strong" here makes the two look
# alike. A colour that does not stand out from the page it is drawn on (less
# than 3 to 1) is not used, and the vcs sheet says so. In a repository's own
# file, appearance, theme_dark, theme_light and message_color count only once
# the file is trusted with `drevik trust`.
message_color = "text"

# Above this many lines a file is drawn in the theme's plain ink instead of
# being highlighted. Highlighting walks every character of both sides, which on
# a generated lock file is most of what the diff costs. Raise it if you are
# patient; 0 turns highlighting off.
highlight_max_lines = 4000

# ----------------------------------------------------------------------------
# Keys
# ----------------------------------------------------------------------------

# Whose habits the keyboard starts from: "vim", "emacs" or "arrows". Every
# action is bound in each, and the bar along the bottom of the window is
# generated from the style in force, so a rebound action is described
# correctly.
#   vim:    j and k move, n and p step through hunks, v picks a run of lines,
#           x ticks off.
#   emacs:  Ctrl+N and Ctrl+P move, Ctrl+S and Ctrl+R step through hunks,
#           Ctrl+Space picks a run of lines, Ctrl+G cancels.
#   arrows: the arrow keys move, PageUp and PageDown step through hunks,
#           Space ticks off.
# Enter is the same in all three and steps into what the cursor is on: in the
# diff, the lines folded away below the hunk (Shift+Enter, those above).
key_style = "vim"

# Whose habits a text box answers to; a different question from the keyboard's,
# since reading a diff is not writing a remark. Every text box answers to the
# desktop's usual editing keys and to four more (see [keys] below). "plain"
# adds nothing to that. "emacs" adds the reading keys of emacs: moving by
# character, line, word and to either end, deleting a character or a word,
# cutting, copying and yanking; with it, Ctrl+A stops selecting everything.
#
# A repository's own file may set key_style and edit_style only once it is
# trusted (`drevik trust`), as with [hooks]: keys could approve and submit a
# review at the first key pressed.
edit_style = "plain"

# ----------------------------------------------------------------------------
# Spell check
# ----------------------------------------------------------------------------

# Which dictionaries a remark is checked against, by the tags the host knows
# them by. Empty means no check, which is also what a machine without enchant
# gets. Nothing is shipped or downloaded: the check uses what is installed,
# your personal word list included. A misspelling is tinted where it stands
# rather than underlined, because the text box can colour a word but cannot
# draw under one. Identifiers, paths, addresses, text in backticks and fenced
# blocks are passed over before a dictionary is asked. A tag with no
# dictionary is reported in the run log, together with the tags the machine
# does have.
#
#   spell_check = ["en_US", "ru_RU"]
spell_check = []

# ----------------------------------------------------------------------------
# Key layers
# ----------------------------------------------------------------------------

# The keys are in layers. What a reviewer does over and over is one key press
# that follows the panel the keyboard is on: moving, "]" and "[" through the
# files, x ticks off, c writes a remark, d takes back the remark under the
# cursor, D leads to the decision's layer, and Ctrl+Enter files the review. In
# the review panel, moving walks the filed remarks, Enter opens one, d takes it
# back and c writes the summary.
#
# The rest sits behind a leader key, and the bar shows one layer at a time,
# named:
#
#   g  go          g g top, g e bottom, g c and g C the next and previous commit
#   X  check off   X f this file, X c the commits
#   C  comment on  C f this file, C c the commits
#   D  decide      D a approve, D r request changes, D c comment
#   w  window      w w wrap, w s split, w p compare, w c commits panel,
#                  w r review panel
#   y  copy        y p the path, y y the lines
#
# The capital leaders X and C ask which scope, where x and c act on what the
# panel is on. Ctrl+Tab and Ctrl+Shift+Tab move between panels, because a
# plain Tab leaves a text box.
#
# This table is laid over the style rather than replacing it: rebinding one
# action leaves the keys of every other action as the style binds them. The
# 42 actions:
#
#   panel_next panel_prev row_down row_up page_down page_up hunk_next
#   hunk_prev unread_next unread_prev search search_next search_prev select
#   open more_above toggle_read toggle_read_file toggle_read_commit top bottom
#   file_next file_prev commit_next commit_prev comment comment_file
#   comment_commit comment_delete comment_edit decide_approve decide_changes
#   decide_comment copy_path copy_lines toggle_wrap toggle_split
#   toggle_compare toggle_nav toggle_review submit cancel
#
# A name outside them, such as the layer name "decide", is refused by the key
# map. A chord is a key name such as j, "]", Esc, Enter or Tab; a single
# capital letter means that key with Shift, and a named key takes "Shift+"
# instead; "Ctrl+" and "Alt+" go in front, in that order; a leader is written
# in front with a space, as in "g e". An action's layer belongs to the action,
# not to the key. While a remark is being typed only submit and cancel reach
# the window.
#
# In a text box, Ctrl+Backspace and Ctrl+Delete take back a word, and Ctrl+K
# and Ctrl+U kill to the end and to the start of the line, leaving what they
# took on the clipboard.
#
# A repository's own file may bind keys here only once it is trusted, as with
# [hooks]; until then its [keys] are ignored and a warning says so.
[keys]
#   toggle_read = "Space"
#   decide_approve = "D y"

# ----------------------------------------------------------------------------
# Languages
# ----------------------------------------------------------------------------

# Which syntax a file is highlighted as, for names the highlighter does not
# know or gets wrong. The syntaxes are the bat project's set. A key is a file's
# whole name or its extension, with or without the dot, matched without regard
# to case; the whole name is tried first. A value is a syntax's name or any
# extension it answers to. What is written here beats the guess; a value that
# names no syntax is reported on standard error and left to the guess.
#
# The window writes this table itself: the picker in a file's header writes to
# your own file, and the settings window edits the table of the file it has
# open.
[languages]
#   do = "bash"
#   Justfile = "make"
#   ".mjs" = "javascript"

# ----------------------------------------------------------------------------
# Hooks
# ----------------------------------------------------------------------------

# Programs run at the edges of a review: when the window is about to open, when
# a review has been sent, and when the window was closed without one. Each gets
# one JSON document on its standard input; for a sent review it is the same
# JSON that --format json prints.
#
# Every hook says its kind, whose one value is "command": an argument vector,
# run with no shell. The placeholders "{event}", "{vcs}", "{repo_root}",
# "{revset}" and "{decision}" are substituted inside single arguments. What a
# hook prints is discarded, and what it writes on standard error is passed
# through. A hook that fails or outlives its timeout is reported in one line on
# standard error, and the exit status stays the review's.
#
# on lists the events, "opened", "submitted" and "cancelled" (default:
# ["submitted"] alone); timeout is in seconds (default: 10). Every hook is
# waited for. "drevik hooks check" runs every hook with a made-up review, and
# "drevik hooks check tracker" runs that one alone. A repository's own file may
# define hooks only once it is trusted, as with [vcs].
[hooks]
#   [hooks.journal]
#   kind = "command"
#   command = ["sh", "-c", "cat >> ~/reviews.jsonl"]
#
#   [hooks.notify]
#   kind = "command"
#   on = ["opened"]
#   command = ["notify-send", "--app-name=drevik", "Review open in {repo_root}"]
#
#   [hooks.tracker]
#   kind = "command"
#   on = ["submitted"]
#   command = ["/usr/local/bin/post-review", "{decision}"]
#   timeout = 30

# ----------------------------------------------------------------------------
# Version control
# ----------------------------------------------------------------------------

# A profile is four commands, a marker directory and two revision expressions.
# The placeholders ("{revset}", "{rev}", "{from}", "{to}", "{path}" and
# "{branch}") are substituted into single arguments, with no shell.
#
# Each command says how its output is cut into records and read: the output is
# cut at record_separator (default: a line feed), and the patterns are tried in
# order; the first that matches names the fields. With an empty
# record_separator the patterns cut the records themselves: each is tried
# where the last record ended. A record that nothing matches is an error, and
# "drevik vcs check" shows it. The fields that mean something:
#   log:   id, short_id, author, timestamp, parents, refs, description, files
#   files: status, path, old_path
# status is read by its first letter (A added, D deleted, M or T modified, R or
# C renamed), and old_path only for R and C.
#
# A description, an author's name and a path can hold anything but a NUL
# (U+0000), line feeds and U+001E or U+001F included, and they are written by
# whoever made the commits. So the commands below end every field and every
# path with a NUL and read their output with empty record_separator: a record
# is read field by field, and no text inside a field can start a field or a
# record of its own. The ids are read by their shape (hexadecimal for git),
# and a revision that begins with "-" is never passed to a command.

# Profiles are tried lowest rank first, so a colocated repository, which has
# both markers, is taken as jj. branch_revset is what "--branch NAME" opens.
# "--ignore-working-copy" keeps a review from changing the repository.
# parent names the old side of a commit. "{first_parent}" is the first of the
# parents its log record names ("{rev}-" would name every parent of a merge,
# where one revision is wanted), so a merge is read against its first parent,
# as git reads merges.
[vcs.jj]
marker = ".jj"
rank = 10
default_revset = "trunk()..@"
parent = "{first_parent}"
branch_revset = "{branch}..@"

# The files reader inside log lets one jj (or git) process list the files of
# every commit. jj names the source and the target of a change separately, so
# a rename arrives as two paths. A record ends with an empty field where the
# next file's status would stand.
[vcs.jj.log]
command = [
  "jj", "log", "-r", "{revset}", "--no-graph", "--color", "never", "--ignore-working-copy", "-T",
  'change_id.short(12) ++ "\0" ++ commit_id.short(8) ++ "\0" ++ author.name() ++ "\0" ++ author.timestamp().format("%Y-%m-%d %H:%M") ++ "\0" ++ parents.map(|parent| parent.change_id().short(12)).join(" ") ++ "\0" ++ separate(" ", bookmarks, tags) ++ "\0" ++ description ++ "\0" ++ diff.files().map(|file| file.status_char() ++ "\0" ++ file.source().path() ++ "\0" ++ file.target().path() ++ "\0").join("") ++ "\0"',
]
record_separator = ""
patterns = [
  '(?s)^(?<id>[k-z]+)\x00(?<short_id>[0-9a-f]+)\x00(?<author>[^\x00]*)\x00(?<timestamp>[^\x00]*)\x00(?<parents>[k-z ]*)\x00(?<refs>[^\x00]*)\x00(?<description>[^\x00]*)\x00(?<files>(?:[^\x00]\x00[^\x00]*\x00[^\x00]+\x00)*)\x00',
]

[vcs.jj.log.files]
record_separator = ""
patterns = ['^(?<status>[^\x00])\x00(?<old_path>[^\x00]*)\x00(?<path>[^\x00]+)\x00']

[vcs.jj.files]
command = [
  "jj", "diff", "-r", "{rev}", "--color", "never", "--ignore-working-copy", "-T",
  'self.status_char() ++ "\0" ++ self.source().path() ++ "\0" ++ self.target().path() ++ "\0"',
]
record_separator = ""
patterns = ['^(?<status>[^\x00])\x00(?<old_path>[^\x00]*)\x00(?<path>[^\x00]+)\x00']

# The range needs the combined listing, not the union of the per-commit ones.
[vcs.jj.files_between]
command = [
  "jj", "diff", "--from", "{from}", "--to", "{to}", "--color", "never", "--ignore-working-copy", "-T",
  'self.status_char() ++ "\0" ++ self.source().path() ++ "\0" ++ self.target().path() ++ "\0"',
]
record_separator = ""
patterns = ['^(?<status>[^\x00])\x00(?<old_path>[^\x00]*)\x00(?<path>[^\x00]+)\x00']

# The output of show is the file itself and is not cut. "--" keeps a path that
# begins with "-" from being taken for an option.
[vcs.jj.show]
command = ["jj", "file", "show", "-r", "{rev}", "--ignore-working-copy", "--", "{path}"]

# The fallbacks are tried only when "master..HEAD" fails to resolve, not when
# it resolves to no commits. "--end-of-options" keeps a revision from being
# taken for an option (git 2.24 or newer), and "-z" prints every path as it
# is, ended by a NUL, instead of quoting the unusual ones.
# The repository's settings are written by whoever made the commits, so every
# command reads the objects as they are and runs no program they name: no
# replace refs, no commit graph (a cache of the commits' fields that nothing
# checks against them), no signature checks, the log in UTF-8, no external diff or
# textconv, no fsmonitor, no pager, and no fetch of a missing object, which is
# then an error that says so. drevik runs every command with GIT_GRAFT_FILE,
# GIT_NO_REPLACE_OBJECTS and an empty GIT_ALLOW_PROTOCOL too: grafts have no
# option of their own, and a repository's protocol.*.allow cannot widen that;
# the caller's own GIT_* variables are not passed on. The listings name every
# submodule change ("--ignore-submodules=none"), whatever .gitmodules or
# diff.ignoreSubmodules say: a setting would not beat .gitmodules. "-O/dev/null"
# keeps the files in git's own order, whatever file diff.orderFile names (one
# that is missing fails the log; a pipe would hold it for ever).
[vcs.git]
marker = ".git"
rank = 20
default_revset = "master..HEAD"
default_revset_fallbacks = ["main..HEAD"]
parent = "{rev}^"
branch_revset = "{branch}..HEAD"

# Each record is the commit's fields, each ended by a NUL, the message behind
# an "m" so that an empty one still ends in a NUL of its own; then the NUL git
# ends the commit with, and after a line feed the raw lines of its files, which
# give each side's mode and object id beside the status. A
# merge lists its files against its first parent, and a commit that changes
# nothing captures an empty list: every commit's files come with the log, and
# no command runs per commit.
# Naming the refs to decorate with keeps a bare HEAD, each remote's HEAD and
# the refs jj leaves in a colocated repository out of the list. Branch and tag
# names need git 2.43 or newer. "--root" lists a root commit's files whatever
# log.showRoot says.
[vcs.git.log]
command = [
  "git", "--no-pager", "--no-replace-objects", "-c", "core.quotePath=false", "-c", "core.fsmonitor=false",
  "-c", "log.showSignature=false", "-c", "i18n.logOutputEncoding=UTF-8", "-c", "protocol.allow=never",
  "-c", "core.commitGraph=false",
  "log", "-z", "--no-color", "--no-ext-diff", "--no-textconv", "--root",
  "--date=format:%Y-%m-%d %H:%M", "--ignore-submodules=none", "-O/dev/null",
  "--decorate-refs=refs/heads", "--decorate-refs=refs/remotes", "--decorate-refs=refs/tags",
  "--decorate-refs-exclude=refs/remotes/*/HEAD",
  "--format=%H%x00%h%x00%an%x00%ad%x00%P%x00%(decorate:prefix=,suffix=,separator=%x20,tag=)%x00m%B%x00",
  "--raw", "-M", "--diff-merges=first-parent", "--end-of-options", "{revset}",
]
record_separator = ""
patterns = [
  '(?s)^(?<id>[0-9a-f]{40}(?:[0-9a-f]{24})?)\x00(?<short_id>[0-9a-f]{4,64})\x00(?<author>[^\x00]*)\x00(?<timestamp>[^\x00]*)\x00(?<parents>(?:[0-9a-f]{40}(?:[0-9a-f]{24})?(?: [0-9a-f]{40}(?:[0-9a-f]{24})?)*)?)\x00(?<refs>[^\x00]*)\x00m(?<description>[^\x00]*)\x00\x00\n?(?<files>(?::[0-7]{6} [0-7]{6} [0-9a-f]{4,64} [0-9a-f]{4,64} (?:[RC]\d*\x00[^\x00]+\x00[^\x00]+\x00|[A-Z]\d*\x00[^\x00]+\x00))*)',
]

# Two patterns, because a raw line has one path for a change and two for a
# rename. The log cuts the object ids as it cuts its short ids: only the other
# listings, which give them whole, name them.
[vcs.git.log.files]
record_separator = ""
patterns = [
  '^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) [0-9a-f]{4,64} [0-9a-f]{4,64} (?<status>[RC])\d*\x00(?<old_path>[^\x00]+)\x00(?<path>[^\x00]+)\x00',
  '^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) [0-9a-f]{4,64} [0-9a-f]{4,64} (?<status>[A-Z])\d*\x00(?<path>[^\x00]+)\x00',
]

[vcs.git.files]
command = [
  "git", "--no-pager", "--no-replace-objects", "-c", "core.quotePath=false", "-c", "core.fsmonitor=false",
  "-c", "log.showSignature=false", "-c", "i18n.logOutputEncoding=UTF-8", "-c", "protocol.allow=never",
  "-c", "core.commitGraph=false",
  "diff-tree", "-r", "--root", "-z", "--no-commit-id", "--raw", "--no-abbrev", "-M", "--no-color",
  "--ignore-submodules=none", "-O/dev/null",
  "--no-ext-diff", "--no-textconv", "--end-of-options", "{rev}",
]
record_separator = ""
patterns = [
  '^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) (?<old_id>[0-9a-f]{40,64}) (?<new_id>[0-9a-f]{40,64}) (?<status>[RC])\d*\x00(?<old_path>[^\x00]+)\x00(?<path>[^\x00]+)\x00',
  '^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) (?<old_id>[0-9a-f]{40,64}) (?<new_id>[0-9a-f]{40,64}) (?<status>[A-Z])\d*\x00(?<path>[^\x00]+)\x00',
]

[vcs.git.files_between]
command = [
  "git", "--no-pager", "--no-replace-objects", "-c", "core.quotePath=false", "-c", "core.fsmonitor=false",
  "-c", "log.showSignature=false", "-c", "i18n.logOutputEncoding=UTF-8", "-c", "protocol.allow=never",
  "-c", "core.commitGraph=false",
  "diff", "-z", "--raw", "--no-abbrev", "-M", "--no-color", "--no-ext-diff", "--no-textconv",
  "--ignore-submodules=none", "-O/dev/null",
  "--end-of-options", "{from}", "{to}",
]
record_separator = ""
patterns = [
  '^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) (?<old_id>[0-9a-f]{40,64}) (?<new_id>[0-9a-f]{40,64}) (?<status>[RC])\d*\x00(?<old_path>[^\x00]+)\x00(?<path>[^\x00]+)\x00',
  '^:(?<old_mode>[0-7]{6}) (?<new_mode>[0-7]{6}) (?<old_id>[0-9a-f]{40,64}) (?<new_id>[0-9a-f]{40,64}) (?<status>[A-Z])\d*\x00(?<path>[^\x00]+)\x00',
]

[vcs.git.show]
command = [
  "git", "--no-pager", "--no-replace-objects", "-c", "core.quotePath=false", "-c", "core.fsmonitor=false",
  "-c", "log.showSignature=false", "-c", "i18n.logOutputEncoding=UTF-8", "-c", "protocol.allow=never",
  "-c", "core.commitGraph=false",
  "show", "--no-ext-diff", "--no-textconv", "--end-of-options", "{rev}:{path}",
]
)toml";

}  // namespace

// The view points into a string literal, so it's valid for the whole run and each call returns the
// same bytes without a copy. The literal is raw: `\x00` in a pattern is four characters here, not
// a NUL, and TOML's single quotes keep it that way for the pattern's reader, where double quotes
// would treat the backslash as an escape. The text starts right behind the opening delimiter, so
// its first byte is `#` with no blank line before it. It must not contain the closing delimiter, a
// parenthesis followed by `toml` and a double quote, which would end it early.
std::string_view builtin_config_text() { return text; }

}  // namespace drevik::config
