/*
 * Pins the exact bytes of the JSON that hook_document_json builds as a hook's input. An opened
 * document leaves its optional parts out and a submitted one fills them; whole strings are
 * compared, so key order, the lack of spaces and the choice between null and an empty list all
 * count. The documents hold plain pointers to the review and the spell-check status, which must
 * outlive the calls.
 */
#include "hooks/document.hpp"

#include <gtest/gtest.h>

namespace drevik::hooks {
namespace {

TEST(HookDocument, CompactBytesOfEachKind) {
  // Built with a reason, the status is not checking: both asked names are also listed as missing
  // and the dictionaries stay empty.
  const spelling::SpellCheckStatus off = spelling::spell_status_new({"en_US", "xx"}, "none here");
  // The tab must come out escaped as \t, while the two bytes of é pass through unchanged. The
  // expected text puts those bytes in an ordinary literal because a raw one would not read \x
  // escapes.
  HookDocument opened{.event = config::HookEvent::Opened,
                      .vcs = "jj",
                      .repo_root = "/r\t\xc3\xa9",
                      .revset = std::nullopt,
                      .review = nullptr,
                      .spell_check = &off,
                      .misspelled = std::nullopt};
  EXPECT_EQ(
      hook_document_json(opened).value(),
      R"({"event":"opened","vcs":"jj","repo_root":"/r\t)"
      "\xc3\xa9"
      R"(","revset":null,)"
      R"("review":null,"spell_check":{"checking":false,"asked":["en_US","xx"],"dictionaries":[],)"
      R"("missing":["en_US","xx"],"reason":"none here","misspelled":null}})");

  review::Review review{.decision = review::Decision::Approve,
                        .summary = std::nullopt,
                        .vcs = "jj",
                        .revset = "@-",
                        .commit_ids = {"abc", "abd"},
                        .repo_root = "/r",
                        .comments = {}};
  review.comments.push_back(review::ReviewComment{
      .id = "c1",
      .commits = {{"abc", "a", "subj \"q\""}},
      .location = review::Location{"f", review::QuotedLines{review::Side::New, 1, 2, "x\ny\x1b"}},
      .body = "b/\x7f",
      .first_sent = std::nullopt});
  const spelling::SpellCheckStatus checking{.checking = true,
                                            .asked = {"en_US"},
                                            .dictionaries = {"en_US"},
                                            .missing = {},
                                            .reason = std::nullopt};
  HookDocument submitted{.event = config::HookEvent::Submitted,
                         .vcs = "jj",
                         .repo_root = "/r",
                         .revset = "@-",
                         .review = &review,
                         .spell_check = &checking,
                         .misspelled = std::vector<spelling::Misspelling>{}};
  EXPECT_EQ(
      hook_document_json(submitted).value(),
      R"({"event":"submitted","vcs":"jj","repo_root":"/r","revset":"@-","review":{)"
      R"("decision":"approve","summary":null,"vcs":"jj","revset":"@-",)"
      R"("commit_ids":["abc","abd"],"repo_root":"/r",)"
      R"("comments":[{"id":"c1","commits":[{"id":"abc","short_id":"a","subject":"subj \"q\""}],)"
      R"("location":{"path":"f","lines":{"side":"new","start":1,"end":2,"quoted":"x\ny\u001b"}},)"
      R"("body":"b/)"
      "\x7f"
      R"(","first_sent":null}]},"spell_check":{"checking":true,)"
      R"("asked":["en_US"],"dictionaries":["en_US"],"missing":[],"reason":null,"misspelled":[]}})");

  // The empty list above gave [], not null. Here start 0 and end 3 enclose the three letters of
  // teh, so the end is exclusive.
  submitted.misspelled = std::vector<spelling::Misspelling>{{"summary", 2, 0, 3, "teh"}};
  const auto bytes = hook_document_json(submitted).value();
  EXPECT_NE(
      bytes.find(R"("misspelled":[{"in":"summary","line":2,"start":0,"end":3,"word":"teh"}]}})"),
      std::string::npos)
      << bytes;
}

}  // namespace
}  // namespace drevik::hooks
