#include "diff/engine.hpp"

#include <fmt/format.h>

#include "diff/line_diff.hpp"

namespace drevik::diff {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string DiffEngineError::text() const {
  return std::visit(
      Overloaded{
          [](const EngineMissing& e) { return fmt::format("{} is not installed, or not on PATH", e.engine); },
          [](const EngineFailed& e) { return fmt::format("{} failed on {}: {}", e.engine, e.path, e.stderr_text); },
          [](const Unparsable& e) {
            return fmt::format(
                "could not read what {} printed for {} ({}); its output format is explicitly unstable and "
                "may have changed shape",
                e.engine, e.path, e.version);
          },
      },
      value);
}

std::string DiffEngineError::debug_text() const {
  return std::visit(
      Overloaded{
          [](const EngineMissing& e) { return fmt::format("EngineMissing {{ engine: {:?} }}", e.engine); },
          [](const EngineFailed& e) {
            return fmt::format("EngineFailed {{ engine: {:?}, path: {:?}, stderr: {:?} }}", e.engine, e.path,
                               e.stderr_text);
          },
          [](const Unparsable& e) {
            return fmt::format("Unparsable {{ engine: {:?}, path: {:?}, version: {:?}, source: {:?} }}", e.engine,
                               e.path, e.version, e.source.one_line());
          },
      },
      value);
}

Error DiffEngineError::to_error() const {
  Error error(text());
  if (const auto* unparsable = std::get_if<Unparsable>(&value)) {
    error.causes.push_back(unparsable->source.message);
    error.causes.insert(error.causes.end(), unparsable->source.causes.begin(), unparsable->source.causes.end());
  }
  return error;
}

EngineChoice::EngineChoice(std::string label, std::optional<DifftProbe> probe, DifftCommand command)
    : label_(std::move(label)), probe_(std::move(probe)), command_(std::move(command)) {}

std::string EngineChoice::engine_label() const { return label_; }

bool EngineChoice::engine_enabled() const { return true; }

EngineResult EngineChoice::engine_diff(std::string_view /*path*/, std::string_view old_text,
                                       std::string_view new_text) const {
  return diff_lines(old_text, new_text);
}

EngineChoice choose_diff_engine(const DifftCommand& command) {
  auto probe = probe_difft_languages(command);
  std::string label =
      probe ? fmt::format("{} with {} beside it", probe->version, line_engine_label) : std::string(line_engine_label);
  return EngineChoice(std::move(label), std::move(probe), command);
}

std::optional<DifftProbe> probe_difft_languages(const DifftCommand& /*command*/) { return std::nullopt; }

std::optional<DifftLanguages> read_difft_languages(std::string_view /*output*/) { return std::nullopt; }

bool difft_takes(const DifftProbe& probe, std::string_view /*path*/) { return !probe.languages; }

}  // namespace drevik::diff
