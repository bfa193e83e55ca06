/*
 * Renders a failure in three forms: a sentence to show, a debug string and an Error for the layers
 * above. The two string forms visit the variant with one lambda per alternative, so a new kind of
 * failure does not compile until both handle it.
 */
#include "diff/engine_error.hpp"

#include <fmt/format.h>

#include "base/overloaded.hpp"

namespace drevik::diff {

// Leaves the reader's own error out of the sentence for an unreadable report, because to_error
// passes it on as a cause.
std::string DiffEngineError::text() const {
  return std::visit(Overloaded{
                        [](const EngineMissing& e) {
                          return fmt::format("{} is not installed, or not on PATH", e.engine);
                        },
                        [](const EngineFailed& e) {
                          return fmt::format("{} failed on {}: {}", e.engine, e.path,
                                             e.stderr_text);
                        },
                        [](const Unparsable& e) {
                          return fmt::format(
                              "could not read what {} printed for {} ({}); its output format is "
                              "explicitly unstable and "
                              "may have changed shape",
                              e.engine, e.path, e.version);
                        },
                    },
                    value);
}

// The {:?} fields are quoted and escaped, and the doubled braces print as single ones.
std::string DiffEngineError::debug_text() const {
  return std::visit(
      Overloaded{
          [](const EngineMissing& e) {
            return fmt::format("EngineMissing {{ engine: {:?} }}", e.engine);
          },
          [](const EngineFailed& e) {
            return fmt::format("EngineFailed {{ engine: {:?}, path: {:?}, stderr: {:?} }}",
                               e.engine, e.path, e.stderr_text);
          },
          [](const Unparsable& e) {
            return fmt::format(
                "Unparsable {{ engine: {:?}, path: {:?}, version: {:?}, source: {:?} }}", e.engine,
                e.path, e.version, e.source.one_line());
          },
      },
      value);
}

Error DiffEngineError::to_error() const {
  Error error(text());
  if (const auto* unparsable = std::get_if<Unparsable>(&value)) {
    // The reader's message comes first and its own causes follow, so the list runs from the outer
    // error inwards. The other kinds add no cause.
    error.causes.push_back(unparsable->source.message);
    error.causes.insert(error.causes.end(), unparsable->source.causes.begin(),
                        unparsable->source.causes.end());
  }
  return error;
}

}  // namespace drevik::diff
