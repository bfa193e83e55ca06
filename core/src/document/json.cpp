/*
 * Turns a review into a JSON tree, built from small helpers for commits, locations and remarks,
 * and prints such a tree in two layouts. The ordered JSON type keeps members in the order they are
 * assigned, so moving an assignment changes the output.
 */
#include "document/json.hpp"

namespace drevik::review {

namespace {

using Json = nlohmann::ordered_json;

// An absent text becomes null while an empty one stays "", so a reader can tell them apart and
// finds the key either way.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json commit_json(const CommitRef& commit) {
  Json object = Json::object();
  object["id"] = commit.id;
  object["short_id"] = commit.short_id;
  object["subject"] = commit.subject;
  return object;
}

Json location_json(const std::optional<Location>& location) {
  // A null location is a remark on the commits; an object whose "lines" is null is a remark on the
  // whole file.
  if (!location) {
    return nullptr;
  }
  Json object = Json::object();
  object["path"] = location->path;
  if (location->lines) {
    Json lines = Json::object();
    lines["side"] = side_word(location->lines->side);
    lines["start"] = location->lines->start;
    lines["end"] = location->lines->end;
    lines["quoted"] = location->lines->quoted;
    object["lines"] = std::move(lines);
  } else {
    object["lines"] = nullptr;
  }
  return object;
}

Json comment_json(const ReviewComment& comment) {
  Json object = Json::object();
  object["id"] = comment.id;
  Json commits = Json::array();
  for (const auto& commit : comment.commits) {
    commits.push_back(commit_json(commit));
  }
  object["commits"] = std::move(commits);
  object["location"] = location_json(comment.location);
  object["body"] = comment.body;
  object["first_sent"] = optional_text(comment.first_sent);
  return object;
}

}  // namespace

Json review_json(const Review& review) {
  Json object = Json::object();
  object["decision"] = decision_word(review.decision);
  object["summary"] = optional_text(review.summary);
  object["vcs"] = review.vcs;
  object["revset"] = review.revset;
  // The vector converts to an array of strings, and an empty one to [].
  object["commit_ids"] = review.commit_ids;
  object["repo_root"] = review.repo_root;
  Json comments = Json::array();
  for (const auto& comment : review.comments) {
    comments.push_back(comment_json(comment));
  }
  object["comments"] = std::move(comments);
  return object;
}

std::string pretty_json(const Json& value) {
  // The library's default handler throws on invalid UTF-8; `replace` lets a review with such bytes
  // still be printed.
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string compact_json(const Json& value) {
  // A negative indent selects the single-line layout.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace drevik::review
