#include "vcs/commands.hpp"

#include <algorithm>
#include <chrono>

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

Result<RecordsRead> run_and_read_records(const VcsBackend& backend, std::string_view name,
                                         const CommandReader& reader,
                                         const Placeholders& placeholders) {
  const auto started = Clock::now();
  auto output = run_command_template(backend, reader.command_spec.command, placeholders);
  if (!output) {
    return fail(std::move(output.error()));
  }
  const std::string stdout_text = lossy_utf8(output->stdout_bytes);
  const std::string stderr_text = lossy_utf8(output->stderr_bytes);
  RecordsRead read = read_records(reader, output->stdout_bytes);

  CommandRun run =
      make_run(name, substitute_placeholders(reader.command_spec.command, placeholders), *output,
               stdout_text, stderr_text);
  run.records = read.matched;
  run.unrecognised = read.unrecognised;
  run.elapsed_ms = elapsed_ms_since(started);
  record_run(backend, std::move(run));

  if (output->exit_code != 0) {
    return fail("{} command failed: {}", backend.name, trim_white_space(stderr_text));
  }
  return read;
}

Result<void> refuse_unrecognised(const VcsBackend& backend, std::string_view name,
                                 const std::vector<std::string>& unrecognised) {
  if (unrecognised.empty()) {
    return {};
  }
  return fail("{} {} printed a record that none of its patterns matches: {}", backend.name, name,
              preview_text(unrecognised.front()));
}

namespace {

// The output as text, with what it takes to map a piece of the text back to its bytes.
class DecodedOutput {
 public:
  explicit DecodedOutput(std::string_view bytes)
      : bytes_(bytes), text_(lossy_utf8(bytes, replacements_)) {}

  [[nodiscard]] const std::string& text() const { return text_; }

  // The bytes a span of the text was made from; a span never splits a replacement, since the
  // patterns match whole characters.
  [[nodiscard]] std::string_view bytes_of(regex::Span span) const {
    return bytes_.substr(byte_offset(span.start), byte_offset(span.end) - byte_offset(span.start));
  }

 private:
  [[nodiscard]] std::size_t byte_offset(std::size_t text_offset) const {
    // The replacements that end at or before the offset, and what they changed in length.
    const auto after = std::ranges::partition_point(
        replacements_, [&](const Replacement& r) { return r.text_offset < text_offset; });
    const auto count = static_cast<std::size_t>(after - replacements_.begin());
    return count == 0 ? text_offset : text_offset + shift_[count - 1] - 3 * count;
  }

  static std::vector<std::size_t> running_lengths(const std::vector<Replacement>& replacements) {
    std::vector<std::size_t> sums;
    sums.reserve(replacements.size());
    std::size_t sum = 0;
    for (const Replacement& r : replacements) {
      sums.push_back(sum += r.byte_length);
    }
    return sums;
  }

  std::string_view bytes_;
  std::vector<Replacement> replacements_;
  std::string text_;
  // For each replacement, the bytes that it and those before it stand for; each stands as
  // three bytes (one U+FFFD) in the text.
  std::vector<std::size_t> shift_ = running_lengths(replacements_);
};

// The captures of a match as text, and as the bytes they were read from.
void keep_match(RecordsRead& read, const DecodedOutput& output, std::size_t offset,
                const regex::Match& match) {
  regex::Captures bytes;
  for (const auto& [name, span] : match.capture_spans) {
    bytes.emplace(name, output.bytes_of({offset + span.start, offset + span.end}));
  }
  read.matched.push_back(match.captures);
  read.matched_bytes.push_back(std::move(bytes));
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

RecordsRead read_records(const CommandReader& reader, std::string_view bytes) {
  RecordsRead read;
  const DecodedOutput output(bytes);
  const std::string_view text = output.text();
  const std::string& separator = reader.command_spec.record_separator;
  if (separator.empty()) {
    // No separator: the patterns cut the records themselves, each tried where the last record
    // ended. A record is then never found inside another's text, so nothing a field holds can
    // start a record of its own.
    std::size_t at = 0;
    for (;;) {
      while (at < text.size() && is_line_end(text[at])) ++at;
      if (at == text.size()) {
        return read;
      }
      const std::string_view rest = text.substr(at);
      std::optional<regex::Match> taken;
      for (const auto& pattern : reader.patterns) {
        if (auto match = pattern.match_start(rest); match && match->span.end > 0) {
          taken = std::move(match);
          break;
        }
      }
      if (!taken) {
        // Where no record can be read, nothing after it can be trusted to start one.
        const std::size_t last = rest.find_last_not_of("\r\n");
        read.unrecognised.emplace_back(rest.substr(0, last + 1));
        return read;
      }
      keep_match(read, output, at, *taken);
      at += taken->span.end;
    }
  }
  auto take = [&](std::size_t from, std::size_t to) {
    while (from < to && is_line_end(text[from])) ++from;
    while (to > from && is_line_end(text[to - 1])) --to;
    if (from == to) {
      return;  // empty once trimmed: neither matched nor unrecognised
    }
    const std::string_view piece = text.substr(from, to - from);
    for (const auto& pattern : reader.patterns) {
      if (auto match = pattern.find(piece)) {
        keep_match(read, output, from, *match);
        return;
      }
    }
    read.unrecognised.emplace_back(piece);
  };
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, from)) {
    take(from, at);
    from = at + separator.size();
  }
  take(from, text.size());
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
