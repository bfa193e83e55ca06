// The callers' reference (the README's and the manual page's) against the JSON the program
// prints: every field printed is described there with its type and whether it can be null, and
// nothing is described that is not printed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "document/output.hpp"
#include "hooks/document.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace drevik::review {
namespace {

using Json = nlohmann::ordered_json;

// What a reference says of one field.
struct Described {
  std::string type;
  bool nullable = false;
};
using Reference = std::map<std::string, Described>;

// What the samples printed at each field: the JSON kinds seen, null included.
using Printed = std::map<std::string, std::set<std::string>>;

std::string kind_of(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_string()) return "text";
  if (value.is_boolean()) return "true or false";
  if (value.is_number_integer()) return "integer";
  if (value.is_array()) return "list";
  if (value.is_object()) return "object";
  return value.type_name();
}

// Every field under `value`, named as the references name them: "a.b", a list's elements "a[].b".
void collect(const Json& value, const std::string& at, Printed& printed) {
  if (!at.empty()) {
    printed[at].insert(kind_of(value));
  }
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      collect(member, at.empty() ? key : at + "." + key, printed);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) {
      Printed inner;
      collect(element, "", inner);
      for (const auto& [name, kinds] : inner) {
        printed[at + "[]." + name].insert(kinds.begin(), kinds.end());
      }
    }
  }
}

// The README's table under the heading: "| `field` | type | null when | what |".
Reference readme_reference(const std::string& heading) {
  const std::string readme = test::read_file(test::source_dir() + "/README.md");
  const auto start = readme.find("\n### " + heading + "\n");
  EXPECT_NE(start, std::string::npos) << heading;
  const auto end = readme.find("\n#", start + 1);
  const std::string section = readme.substr(start, end - start);
  static const std::regex row(R"(\n\| `([^`]+)` \| ([^|]+) \| ([^|]+) \|)");
  Reference reference;
  for (std::sregex_iterator it(section.begin(), section.end(), row), stop; it != stop; ++it) {
    reference[(*it)[1]] = {(*it)[2], (*it)[3] != "never"};
  }
  return reference;
}

// The manual page's tagged paragraphs under the subsection: ".BR field " (type[ or null])"".
Reference manual_reference(const std::string& heading) {
  std::string page = test::read_file(test::source_dir() + "/app/desktop/drevik.1");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  const auto start = page.find("\n.SS \"" + heading + "\"\n");
  EXPECT_NE(start, std::string::npos) << heading;
  const auto end = page.find("\n.S", start + 1);
  const std::string section = page.substr(start, end - start);
  static const std::regex tagged("\\n\\.TP\\n\\.BR (\\S+) \" \\(([^)]+)\\)\"\\n");
  Reference reference;
  for (std::sregex_iterator it(section.begin(), section.end(), tagged), stop; it != stop; ++it) {
    std::string type = (*it)[2];
    const bool nullable = type.ends_with(" or null");
    if (nullable) type.resize(type.size() - std::string(" or null").size());
    reference[(*it)[1]] = {type, nullable};
  }
  return reference;
}

// Each printed field is described, as the kind it was printed as, nullable exactly when a
// sample printed it null; each described field was printed.
void expect_described(const Printed& printed, const Reference& reference,
                      const std::string& where) {
  for (const auto& [name, kinds] : printed) {
    const auto found = reference.find(name);
    if (found == reference.end()) {
      ADD_FAILURE() << where << " does not describe the printed field " << name;
      continue;
    }
    const Described& described = found->second;
    EXPECT_EQ(described.nullable, kinds.contains("null")) << where << ": " << name;
    for (const std::string& kind : kinds) {
      if (kind != "null") {
        EXPECT_TRUE(described.type.starts_with(kind))
            << where << ": " << name << " is printed as " << kind << ", described as "
            << described.type;
      }
    }
  }
  for (const auto& [name, described] : reference) {
    EXPECT_TRUE(printed.contains(name)) << where << " describes " << name << ", never printed";
  }
  EXPECT_GE(reference.size(), 6u) << where << " was not read";
}

const CommitRef commit{"4db17bc273e983cbfe64666af06190089a1b32b6", "4db17bc", "Greet"};

// Every optional value there, and then as few as can be: between them each field is printed
// filled, and each that can be null is printed null.
Review full_review() {
  Review review{.decision = Decision::RequestChanges,
                .summary = "Two things.",
                .vcs = "git",
                .revset = "main..HEAD",
                .repo_root = "/src/p",
                .comments = {}};
  review.comments.push_back(
      ReviewComment{.id = "c1",
                    .commits = {commit, commit},
                    .location = Location{"a.py", QuotedLines{Side::Old, 3, 4, "x\ny"}},
                    .body = "Why?",
                    .first_sent = "2026-01-01T00:00:00Z"});
  return review;
}

Review bare_review() {
  Review review{.decision = Decision::Approve,
                .summary = std::nullopt,
                .vcs = "jj",
                .revset = "@-",
                .repo_root = "/r",
                .comments = {}};
  review.comments.push_back(ReviewComment{.id = "c1",
                                          .commits = {},
                                          .location = std::nullopt,
                                          .body = "On the commits.",
                                          .first_sent = std::nullopt});
  review.comments.push_back(ReviewComment{.id = "c2",
                                          .commits = {commit},
                                          .location = Location{"a.py", std::nullopt},
                                          .body = "On the file.",
                                          .first_sent = std::nullopt});
  return review;
}

// The review as `--format json -o FILE` writes it.
Json printed_review(const Review& review) {
  test::TempDir dir;
  const auto file = dir.path() / "review.json";
  const auto printed = print_review(review, Format::Json, file);
  EXPECT_TRUE(printed) << printed.error().one_line();
  return Json::parse(test::read_file(file));
}

TEST(CallersReference, DescribesEveryFieldOfTheJsonReview) {
  Printed printed;
  collect(printed_review(full_review()), "", printed);
  collect(printed_review(bare_review()), "", printed);
  expect_described(printed, readme_reference("The JSON review"), "the README");
  expect_described(printed, manual_reference("The JSON review"), "drevik(1)");
}

TEST(CallersReference, DescribesEveryFieldOfTheHookDocument) {
  const Review review = full_review();
  const spelling::SpellCheckStatus off{.checking = false,
                                       .asked = {"en_US"},
                                       .dictionaries = {},
                                       .missing = {"en_US"},
                                       .reason = "no dictionary for en_US"};
  const spelling::SpellCheckStatus on{.checking = true,
                                      .asked = {"en_US"},
                                      .dictionaries = {"en_US"},
                                      .missing = {},
                                      .reason = std::nullopt};
  const hooks::HookDocument submitted{
      .event = config::HookEvent::Submitted,
      .vcs = "git",
      .repo_root = "/src/p",
      .revset = review.revset,
      .review = &review,
      .spell_check = &off,
      .misspelled = std::vector<spelling::Misspelling>{{"c1", 1, 0, 4, "Whyy"}}};
  const hooks::HookDocument opened{.event = config::HookEvent::Opened,
                                   .vcs = "git",
                                   .repo_root = "/src/p",
                                   .revset = std::nullopt,
                                   .review = nullptr,
                                   .spell_check = &on,
                                   .misspelled = std::nullopt};
  Printed printed;
  for (const auto* document : {&submitted, &opened}) {
    const auto bytes = hooks::hook_document_json(*document);
    ASSERT_TRUE(bytes) << bytes.error().one_line();
    collect(Json::parse(*bytes), "", printed);
  }
  // The review inside is the JSON review, described once.
  std::erase_if(printed, [](const auto& field) { return field.first.starts_with("review."); });
  expect_described(printed, readme_reference("The hook document"), "the README");
  expect_described(printed, manual_reference("The hook document"), "drevik(1)");
}

}  // namespace
}  // namespace drevik::review
