#include "vcs/commands.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include "threads/at_once.hpp"

#include "base/escape.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "process/process.hpp"

namespace drevik::vcs {

std::vector<std::string> substitute_placeholders(const std::vector<std::string>& command_template,
                                                 const Placeholders& placeholders) {
  std::vector<std::string> argv;
  argv.reserve(command_template.size());
  for (const auto& argument : command_template) {
    std::string text = argument;
    for (const auto& [placeholder, value] : placeholders) {
      if (placeholder.empty()) {
        continue;
      }
      std::string replaced;
      std::size_t from = 0;
      for (std::size_t at = text.find(placeholder); at != std::string::npos;
           at = text.find(placeholder, from)) {
        replaced.append(text, from, at - from);
        replaced += value;
        from = at + placeholder.size();
      }
      replaced.append(text, from, std::string::npos);
      text = std::move(replaced);
    }
    argv.push_back(std::move(text));
  }
  return argv;
}

const std::vector<std::pair<std::string, std::string>>& object_reading_environment() {
  static const std::vector<std::pair<std::string, std::string>> environment{
      {"GIT_NO_REPLACE_OBJECTS", "1"},
      // A file that cannot exist: no grafts, and no hint that they are deprecated either
      // (git gives one for every graft file it opens, /dev/null included).
      {"GIT_GRAFT_FILE", "/dev/null/grafts"},
      // A list of the protocols allowed, and this one is empty.
      {"GIT_ALLOW_PROTOCOL", ""},
  };
  return environment;
}

std::vector<std::string> dropped_variables() {
  std::vector<std::string> names = process::inherited_names(dropped_variable_prefix);
  std::erase_if(names, [](const std::string& name) {
    return std::ranges::any_of(object_reading_environment(),
                               [&](const auto& set) { return set.first == name; });
  });
  std::ranges::sort(names);
  return names;
}

Result<CommandOutput> run_command_template(const VcsBackend& backend,
                                           const std::vector<std::string>& command_template,
                                           const Placeholders& placeholders) {
  std::vector<std::string> argv = substitute_placeholders(command_template, placeholders);
  if (argv.empty()) {
    return fail("empty command template");
  }
  const std::string program = argv.front();
  process::Options options;
  options.argv = std::move(argv);
  options.cwd = backend.root;
  options.env = object_reading_environment();
  options.drop_inherited = {std::string(dropped_variable_prefix)};
  auto outcome = process::run(options);
  if (!outcome) {
    return fail(std::move(outcome.error()).context(fmt::format("failed to run {}", program)));
  }
  return CommandOutput{outcome->exit_code, std::move(outcome->stdout_bytes),
                       std::move(outcome->stderr_bytes)};
}

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ms_since(Clock::time_point start) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed);
}

// The run as the log keeps it; records are filled in by the caller for parsed commands.
CommandRun make_run(std::string_view name, std::vector<std::string> argv,
                    const CommandOutput& output, std::string_view stdout_text,
                    std::string_view stderr_text) {
  CommandRun run;
  run.name = std::string(name);
  run.argv = std::move(argv);
  run.exit_code = output.exit_code;
  run.stdout_bytes = output.stdout_bytes.size();
  run.stdout_text = cut_text(stdout_text);
  run.stderr_text = cut_text(trim_white_space(stderr_text));
  return run;
}

}  // namespace

Result<RecordsVisited> run_and_visit_records(const VcsBackend& backend, std::string_view name,
                                             const CommandReader& reader,
                                             const Placeholders& placeholders, unsigned threads,
                                             const RecordVisitor& read) {
  const auto started = Clock::now();
  auto output = run_command_template(backend, reader.command_spec.command, placeholders);
  if (!output) {
    return fail(std::move(output.error()));
  }
  const std::string stderr_text = lossy_utf8(output->stderr_bytes);
  // The run keeps the first records as they were read, and whether any printed its refs
  // unexpanded; the records themselves go to `read`.
  std::vector<regex::Captures> first(CommandRun::kept_records);
  std::atomic<bool> refs_unexpanded{false};
  RecordsVisited visited;
  CommandRun run;
  {
    const DecodedOutput decoded(output->stdout_bytes);
    visited =
        visit_records(reader, decoded, threads, [&](std::size_t index, const RecordView& record) {
          if (index < first.size()) {
            first[index] = record.captures();
          }
          if (const auto refs = record.text("refs"); refs && is_unexpanded_placeholder(*refs)) {
            refs_unexpanded.store(true, std::memory_order_relaxed);
          }
          return read(index, record);
        });
    run = make_run(name, substitute_placeholders(reader.command_spec.command, placeholders),
                   *output, decoded.text(), stderr_text);
  }
  first.resize(std::min(first.size(), visited.matched));
  run.records = std::move(first);
  run.record_count = visited.matched;
  run.refs_unexpanded = refs_unexpanded.load();
  run.unrecognised = visited.unrecognised;
  run.elapsed_ms = elapsed_ms_since(started);
  record_run(backend, std::move(run));

  if (output->exit_code != 0) {
    return fail("{} command failed: {}", backend.name, trim_white_space(stderr_text));
  }
  return visited;
}

Result<RecordsRead> run_and_read_records(const VcsBackend& backend, std::string_view name,
                                         const CommandReader& reader,
                                         const Placeholders& placeholders) {
  RecordsRead read;
  auto visited = run_and_visit_records(backend, name, reader, placeholders, 1,
                                       [&](std::size_t, const RecordView& record) {
                                         read.matched.push_back(record.captures());
                                         read.matched_bytes.push_back(record.captures_bytes());
                                         return true;
                                       });
  if (!visited) {
    return fail(std::move(visited.error()));
  }
  read.unrecognised = std::move(visited->unrecognised);
  return read;
}

bool is_unexpanded_placeholder(std::string_view capture) { return capture.starts_with("%("); }

Result<void> refuse_unrecognised(const VcsBackend& backend, std::string_view name,
                                 const std::vector<std::string>& unrecognised) {
  if (unrecognised.empty()) {
    return {};
  }
  return fail("{} {} printed a record that none of its patterns matches: {}", backend.name, name,
              preview_text(unrecognised.front()));
}

DecodedOutput::DecodedOutput(std::string_view bytes) : bytes_(bytes) {
  if (is_valid_utf8(bytes)) {
    text_ = bytes;
    return;
  }
  decoded_ = lossy_utf8(bytes, replacements_);
  text_ = decoded_;
  shift_.reserve(replacements_.size());
  std::size_t sum = 0;
  for (const Replacement& r : replacements_) {
    shift_.push_back(sum += r.byte_length);
  }
}

std::string_view DecodedOutput::bytes_of(regex::Span span) const {
  const std::size_t start = byte_offset(span.start);
  return bytes_.substr(start, byte_offset(span.end) - start);
}

std::size_t DecodedOutput::byte_offset(std::size_t text_offset) const {
  // The replacements that end at or before the offset, and what they changed in length.
  const auto after = std::ranges::partition_point(
      replacements_, [&](const Replacement& r) { return r.text_offset < text_offset; });
  const auto count = static_cast<std::size_t>(after - replacements_.begin());
  return count == 0 ? text_offset : text_offset + shift_[count - 1] - 3 * count;
}

namespace {

// The index of a group among the pattern's names, if it has one by that name.
std::optional<std::size_t> group_index(const std::vector<std::string>& names,
                                       std::string_view name) {
  const auto found = std::ranges::lower_bound(names, name);
  if (found == names.end() || *found != name) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - names.begin());
}

}  // namespace

std::optional<std::string_view> RecordView::text(std::string_view name) const {
  const auto g = group_index(*names, name);
  if (!g || !(*groups)[*g]) {
    return std::nullopt;
  }
  const regex::Span span = *(*groups)[*g];
  return output->text().substr(span.start, span.end - span.start);
}

std::optional<std::string_view> RecordView::bytes(std::string_view name) const {
  const auto g = group_index(*names, name);
  if (!g || !(*groups)[*g]) {
    return std::nullopt;
  }
  return output->bytes_of(*(*groups)[*g]);
}

regex::Captures RecordView::captures() const {
  regex::Captures captures;
  for (std::size_t g = 0; g < names->size(); ++g) {
    if (const auto& span = (*groups)[g]) {
      captures.emplace((*names)[g],
                       std::string(output->text().substr(span->start, span->end - span->start)));
    }
  }
  return captures;
}

regex::Captures RecordView::captures_bytes() const {
  regex::Captures captures;
  for (std::size_t g = 0; g < names->size(); ++g) {
    if (const auto& span = (*groups)[g]) {
      captures.emplace((*names)[g], std::string(output->bytes_of(*span)));
    }
  }
  return captures;
}

namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Where a record lies in the text, and the pattern that reads it.
struct Cut {
  std::size_t from = 0;
  std::size_t to = 0;
  std::size_t pattern = 0;
};

// The records of the text, cut as `read_records` says, each with the first pattern that reads
// it; the records no pattern reads go to `unrecognised`. Only where the matches end is looked
// for here, which is much cheaper than reading their groups.
std::vector<Cut> cut_records(const CommandReader& reader, std::string_view text,
                             std::vector<std::string>& unrecognised) {
  std::vector<Cut> cuts;
  const std::string& separator = reader.command_spec.record_separator;
  if (separator.empty()) {
    // No separator: the patterns cut the records themselves, each tried where the last record
    // ended. A record is then never found inside another's text, so nothing a field holds can
    // start a record of its own.
    std::size_t at = 0;
    for (;;) {
      while (at < text.size() && is_line_end(text[at])) ++at;
      if (at == text.size()) {
        return cuts;
      }
      const std::string_view rest = text.substr(at);
      std::optional<Cut> taken;
      for (std::size_t p = 0; p < reader.patterns.size(); ++p) {
        if (const auto end = reader.patterns[p].match_start_end(rest); end && *end > 0) {
          taken = Cut{at, at + *end, p};
          break;
        }
      }
      if (!taken) {
        // Where no record can be read, nothing after it can be trusted to start one.
        const std::size_t last = rest.find_last_not_of("\r\n");
        unrecognised.emplace_back(rest.substr(0, last + 1));
        return cuts;
      }
      cuts.push_back(*taken);
      at = taken->to;
    }
  }
  auto take = [&](std::size_t from, std::size_t to) {
    while (from < to && is_line_end(text[from])) ++from;
    while (to > from && is_line_end(text[to - 1])) --to;
    if (from == to) {
      return;  // empty once trimmed: neither matched nor unrecognised
    }
    const std::string_view piece = text.substr(from, to - from);
    for (std::size_t p = 0; p < reader.patterns.size(); ++p) {
      if (reader.patterns[p].is_match(piece)) {
        cuts.push_back({from, to, p});
        return;
      }
    }
    unrecognised.emplace_back(piece);
  };
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, from)) {
    take(from, at);
    from = at + separator.size();
  }
  take(from, text.size());
  return cuts;
}

// Fewer records than this are read on one thread: threads would cost more than they save.
constexpr std::size_t records_per_thread = 512;

}  // namespace

RecordsVisited visit_records(const CommandReader& reader, const DecodedOutput& output,
                             unsigned threads, const RecordVisitor& read) {
  RecordsVisited visited;
  const std::string_view text = output.text();
  const std::vector<Cut> cuts = cut_records(reader, text, visited.unrecognised);
  visited.matched = cuts.size();
  const bool by_separator = !reader.command_spec.record_separator.empty();
  // The first record refused; the records after it are not read.
  std::atomic<std::size_t> refused{cuts.size()};
  // The records are read in blocks, each taken by the next free thread.
  constexpr std::size_t block = 64;
  std::atomic<std::size_t> next_block{0};
  const auto work = [&] {
    regex::GroupSpans spans;
    std::vector<std::optional<regex::Span>> groups;
    for (std::size_t first = block * next_block++; first < cuts.size();
         first = block * next_block++) {
      for (std::size_t i = first; i < std::min(first + block, cuts.size()); ++i) {
        if (i > refused.load(std::memory_order_relaxed)) {
          return;
        }
        const Cut& cut = cuts[i];
        const regex::Regex& pattern = reader.patterns[cut.pattern];
        // The very reading the cut was found by, now with the groups: a separated record is
        // searched in its piece, one cut by the patterns is matched at the start of the rest.
        const std::string_view searched =
            by_separator ? text.substr(cut.from, cut.to - cut.from) : text.substr(cut.from);
        if (!pattern.match_groups(searched, !by_separator, spans)) {
          continue;  // cannot be: the cut was found by this pattern
        }
        groups.resize(spans.groups.size());
        for (std::size_t g = 0; g < spans.groups.size(); ++g) {
          groups[g] = spans.groups[g];
          if (groups[g]) {
            groups[g]->start += cut.from;
            groups[g]->end += cut.from;
          }
        }
        const RecordView view{
            .output = &output, .names = &pattern.group_names(), .groups = &groups};
        if (!read(i, view)) {
          std::size_t seen = refused.load();
          while (i < seen && !refused.compare_exchange_weak(seen, i)) {
          }
        }
      }
    }
  };
  const std::size_t wanted = std::min<std::size_t>(
      std::max(1U, threads), std::max<std::size_t>(1, cuts.size() / records_per_thread));
  std::vector<std::function<void()>> workers(wanted, work);
  threads::run_all_at_once(workers);
  return visited;
}

RecordsRead read_records(const CommandReader& reader, std::string_view bytes) {
  RecordsRead read;
  const DecodedOutput output(bytes);
  RecordsVisited visited =
      visit_records(reader, output, 1, [&](std::size_t, const RecordView& record) {
        read.matched.push_back(record.captures());
        read.matched_bytes.push_back(record.captures_bytes());
        return true;
      });
  read.unrecognised = std::move(visited.unrecognised);
  return read;
}

void record_run(const VcsBackend& backend, CommandRun run) {
  if (backend.runs) {
    backend.runs->record(std::move(run));
  }
}

std::vector<CommandRun> profile_commands(const VcsBackend& backend) {
  return backend.runs ? backend.runs->copy() : std::vector<CommandRun>{};
}

std::vector<std::shared_ptr<const CommandRun>> profile_runs(const VcsBackend& backend) {
  return backend.runs ? backend.runs->shared() : std::vector<std::shared_ptr<const CommandRun>>{};
}

std::string cut_text(std::string_view text) {
  constexpr std::size_t limit = 4096;
  const std::string_view head = first_chars(text, limit);
  if (head.size() == text.size()) {
    return std::string(text);
  }
  return std::string(head) + "…";
}

namespace {

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  static const auto letters = regex::Regex::compile(R"(\A[\pL\pN]\z)");
  std::string encoded;
  append_utf8(encoded, c);
  return letters && letters->is_match(encoded);
}

bool is_bare(std::string_view argument) {
  if (argument.empty()) {
    return false;
  }
  constexpr std::string_view plain = "-_./=:{}@^~+";
  for (std::size_t at = 0; at < argument.size();) {
    const char32_t c = next_code_point(argument, at);
    if (!is_letter_or_digit(c) &&
        !(c < 0x80 && plain.find(static_cast<char>(c)) != std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string shell_quote_argv(const std::vector<std::string>& argv) {
  std::string out;
  bool first = true;
  for (const auto& argument : argv) {
    if (!first) {
      out += ' ';
    }
    first = false;
    if (is_bare(argument)) {
      out += argument;
      continue;
    }
    out += '\'';
    for (const char c : escape_control(argument)) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

}  // namespace drevik::vcs
