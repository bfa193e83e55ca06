// drevik with a scripted window in place of the real one, for the tests of the review path.
//
// DREVIK_WINDOW_SCRIPT names a JSON file that says how the window ends:
//   {"outcome": "submitted", "review": {...as --format json prints it...}, "store": true}
//   {"outcome": "closed"}
//   {"outcome": "error", "error": "..."}
// and, optionally, how the desktop answers the question of its appearance:
//   "appearance": {"answer": "light" | "dark" | "none", "after_ms": 100}, or "desktop" for the real
//   reader
// (without it the desktop never answers). With "store", each remark of the review is first
// saved as a stored remark of the scope "scripted", as the review model would; with "kept", the
// review's summary is kept under that scope as a text not sent yet, and handed back as the
// scope to forget once the review was delivered. The window
// writes the start record it got as JSON to the file named by DREVIK_WINDOW_RECORD.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "config/records.hpp"
#include "document/json.hpp"
#include "entry/entry.hpp"
#include "window/model/start.hpp"
#include "window/platform/appearance.hpp"

namespace drevik::scripted {
namespace {

using Json = nlohmann::ordered_json;

Json read_json(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr) {
    return Json::object();
  }
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

std::optional<std::string> optional_text(const Json& value) {
  return value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
}

review::Review review_from_json(const Json& json) {
  review::Review review;
  const std::string decision = json.at("decision").get<std::string>();
  review.decision = decision == "approve"           ? review::Decision::Approve
                    : decision == "request_changes" ? review::Decision::RequestChanges
                                                    : review::Decision::Comment;
  review.summary = optional_text(json.at("summary"));
  review.vcs = json.at("vcs").get<std::string>();
  review.revset = json.at("revset").get<std::string>();
  review.repo_root = json.at("repo_root").get<std::string>();
  for (const auto& item : json.at("comments")) {
    review::ReviewComment comment;
    comment.id = item.at("id").get<std::string>();
    for (const auto& commit : item.at("commits")) {
      comment.commits.push_back({commit.at("id").get<std::string>(),
                                 commit.at("short_id").get<std::string>(),
                                 commit.at("subject").get<std::string>()});
    }
    if (const auto& location = item.at("location"); !location.is_null()) {
      review::Location place{location.at("path").get<std::string>(), std::nullopt};
      if (const auto& lines = location.at("lines"); !lines.is_null()) {
        place.lines = review::QuotedLines{
            lines.at("side") == "old" ? review::Side::Old : review::Side::New,
            lines.at("start").get<std::uint32_t>(), lines.at("end").get<std::uint32_t>(),
            lines.at("quoted").get<std::string>()};
      }
      comment.location = std::move(place);
    }
    comment.body = item.at("body").get<std::string>();
    comment.first_sent = optional_text(item.at("first_sent"));
    review.comments.push_back(std::move(comment));
  }
  return review;
}

// Files the review's remarks as the review model stores them while a review is written.
Result<void> store_remarks(cache::Notebook& notebook, const review::Review& review) {
  std::vector<cache::NoteRow> rows;
  for (const auto& comment : review.comments) {
    const auto& location = comment.location;
    const auto* lines = location && location->lines ? &*location->lines : nullptr;
    rows.push_back(cache::NoteRow{
        .scope = "scripted",
        .ident = comment.id,
        .path = location ? std::optional(location->path) : std::nullopt,
        .side = lines ? std::optional(std::string(review::side_word(lines->side))) : std::nullopt,
        .start = lines ? lines->start : 0,
        .finish = lines ? lines->end : 0,
        .quoted = lines ? lines->quoted : std::string(),
        .body = comment.body,
        .sent = comment.first_sent});
  }
  auto held = notebook.lock();
  return cache::save_scope_notes(held.connection(), "scripted", review.repo_root, rows);
}

Json status_json(const spelling::SpellCheckStatus& status) {
  return Json{{"checking", status.checking},
              {"asked", status.asked},
              {"dictionaries", status.dictionaries},
              {"missing", status.missing},
              {"reason", status.reason ? Json(*status.reason) : Json(nullptr)}};
}

Json start_json(const session::DiffSession& session, const window::WindowStart& start) {
  const window::WindowSettings& settings = start.settings;
  const window::ConfigSummary& summary = settings.config_summary;
  const window::FixedSettings& fixed = settings.fixed;
  const auto theme_word = [](window::ToolkitTheme theme) {
    return theme == window::ToolkitTheme::Light ? "light" : "dark";
  };
  return Json{
      {"theme", theme_word(start.theme)},
      {"key_map",
       {{"bindings", start.key_map.bindings.size()},
        {"edit_style", config::edit_style_word(start.key_map.edit_style)}}},
      {"settings",
       {{"theme_dark", settings.theme_dark},
        {"theme_light", settings.theme_light},
        {"message_color", settings.message_color},
        {"config_summary",
         {{"layers", summary.layers},
          {"notices", summary.notices},
          {"origins", summary.origins},
          {"rows", summary.rows}}},
        {"repo_dir", path_text(settings.repo_dir)},
        {"vcs", settings.vcs ? Json(*settings.vcs) : Json(nullptr)},
        {"languages", Json(std::map<std::string, std::string>(settings.languages.begin(),
                                                              settings.languages.end()))},
        {"notebook", settings.notebook != nullptr},
        {"font_size", settings.font_size},
        {"ui_scale", settings.ui_scale},
        {"fixed",
         {{"appearance", fixed.appearance},
          {"view", fixed.view},
          {"font_size", fixed.font_size},
          {"theme_dark", fixed.theme_dark},
          {"theme_light", fixed.theme_light},
          {"ui_scale", fixed.ui_scale}}},
        {"appearance", config::appearance_word(settings.appearance)},
        {"view", config::view_word(settings.view)}}},
      {"dictionaries", start.dictionaries},
      {"revset", start.revset ? Json(*start.revset) : Json(nullptr)},
      {"speller", start.speller ? status_json(start.speller->status) : Json(nullptr)},
      {"review_notebook", start.review_notebook != nullptr},
      // Not part of the record: the syntax theme the diff session was opened with.
      {"session_theme", session.highlighter->theme_name()},
  };
}

Result<std::optional<window::Submission>> scripted_window(
    const Json& script, std::shared_ptr<session::DiffSession> session,
    const window::WindowStart& start) {
  if (const char* record = std::getenv("DREVIK_WINDOW_RECORD")) {
    std::ofstream(record) << start_json(*session, start).dump(2);
  }
  const std::string outcome = script.value("outcome", "closed");
  if (outcome == "error") {
    return fail(Error(script.at("error").get<std::string>()));
  }
  if (outcome != "submitted") {
    return std::nullopt;
  }
  review::Review review = review_from_json(script.at("review"));
  if (script.value("store", false) && start.review_notebook) {
    if (auto stored = store_remarks(*start.review_notebook, review); !stored) {
      return fail(std::move(stored.error()));
    }
  }
  std::vector<std::string> kept_scopes;
  if (script.value("kept", false) && start.review_notebook) {
    auto held = start.review_notebook->lock();
    const model::DraftRow summary{
        .scope = "scripted", .kind = "summary", .body = review.summary.value_or("")};
    if (auto kept = cache::save_draft(held.connection(), summary, review.repo_root); !kept) {
      return fail(std::move(kept.error()));
    }
    kept_scopes.emplace_back("scripted");
  }
  return window::Submission{.review = std::move(review), .kept_scopes = std::move(kept_scopes)};
}

std::future<window::AppearanceAnswer> scripted_appearance(const Json& script) {
  auto promise = std::make_shared<std::promise<window::AppearanceAnswer>>();
  auto future = promise->get_future();
  if (!script.contains("appearance")) {
    // The desktop never answers: the promise is kept for the whole run.
    static std::vector<std::shared_ptr<std::promise<window::AppearanceAnswer>>> unanswered;
    unanswered.push_back(promise);
    return future;
  }
  const Json& appearance = script.at("appearance");
  if (appearance == "desktop") {
    return window::spawn_appearance_reader();  // the real reader, asking the session bus
  }
  const std::string word = appearance.value("answer", "none");
  const window::AppearanceAnswer answer =
      word == "light"  ? window::AppearanceAnswer(window::ToolkitTheme::Light)
      : word == "dark" ? window::AppearanceAnswer(window::ToolkitTheme::Dark)
                       : std::nullopt;
  const auto after = std::chrono::milliseconds(appearance.value("after_ms", 0));
  std::thread([promise, answer, after] {
    std::this_thread::sleep_for(after);
    promise->set_value(answer);
  }).detach();
  return future;
}

}  // namespace
}  // namespace drevik::scripted

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  using namespace drevik;
  const auto script = scripted::read_json("DREVIK_WINDOW_SCRIPT");
  const auto result = entry::review_main(
      argc, argv,
      [&](std::shared_ptr<session::DiffSession> session, const window::WindowStart& start) {
        return scripted::scripted_window(script, std::move(session), start);
      },
      [&] { return scripted::scripted_appearance(script); });
  int status = 0;
  if (!result) {
    const std::string report = fatal_report(result.error());
    (void)!::write(STDERR_FILENO, report.data(), report.size());
    status = 1;
  }
  // As the real program: an appearance reader may still be held in its bus call.
  std::fflush(nullptr);
  ::_exit(status);
}
