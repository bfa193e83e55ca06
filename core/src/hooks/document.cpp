/*
 * Turns one event's HookDocument into the JSON text that hooks read. hook_document_json builds the
 * object, spell-check part included, and turns an exception from building or printing it into an
 * error result. Keys come out in the order they are assigned, because ordered_json keeps insertion
 * order, so moving an assignment changes the bytes.
 */
#include "hooks/document.hpp"

#include <exception>

#include "document/json.hpp"

namespace drevik::hooks {

namespace {

using Json = nlohmann::ordered_json;

Json spell_check_json(const HookDocument& document) {
  static const spelling::SpellCheckStatus nothing;
  // Without a status, a default-constructed one fills these keys, so the object keeps its shape.
  const spelling::SpellCheckStatus& status =
      document.spell_check != nullptr ? *document.spell_check : nothing;
  Json object = Json::object();
  object["checking"] = status.checking;
  object["asked"] = status.asked;
  object["dictionaries"] = status.dictionaries;
  object["missing"] = status.missing;
  object["reason"] = status.reason ? Json(*status.reason) : Json(nullptr);
  // An absent list becomes null and an empty one becomes [], so a hook can tell them apart.
  if (document.misspelled) {
    Json list = Json::array();
    for (const auto& word : *document.misspelled) {
      Json entry = Json::object();
      entry["in"] = word.in;
      entry["line"] = word.line;
      entry["start"] = word.start;
      entry["end"] = word.end;
      entry["word"] = word.word;
      list.push_back(std::move(entry));
    }
    object["misspelled"] = std::move(list);
  } else {
    object["misspelled"] = nullptr;
  }
  return object;
}

}  // namespace

Json hook_document_object(const HookDocument& document) {
  Json object = Json::object();
  object["event"] = config::hook_event_word(document.event);
  object["vcs"] = document.vcs;
  object["repo_root"] = document.repo_root;
  object["revset"] = document.revset ? Json(*document.revset) : Json(nullptr);
  object["review"] =
      document.review != nullptr ? review::review_json(*document.review) : Json(nullptr);
  object["spell_check"] = spell_check_json(document);
  return object;
}

Result<std::string> hook_document_json(const HookDocument& document) {
  try {
    return review::compact_json(hook_document_object(document));
  } catch (const std::exception& error) {
    return fail("{}", error.what());
  }
}

}  // namespace drevik::hooks
