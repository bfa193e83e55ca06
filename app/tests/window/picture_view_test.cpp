// The picture view in the real diff panel, offscreen: the note while the decode is in work, then
// the pictures, the ways of showing them walked by the key, the file's tick, and the file's
// remarks and whole-file draft above the controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QTest>
#include <QTextCursor>
#include <QWindow>

#include "window/diff/diff_panel.hpp"
#include "window/pictures/picture_pane.hpp"
#include "window/png.hpp"
#include "window/qt_app.hpp"
#include "window/runtime/runtime.hpp"
#include "window/view_model/panels_view.hpp"

namespace drevik::window {
namespace {

using review::PictureMode;

using test::png;

bool close_to(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
         std::abs(a.blue() - b.blue()) <= 2;
}

// Whether a text of the kit under `root` shows `text`.
bool shows_text(const QWidget& root, const QString& text) {
  for (auto* widget : root.findChildren<QWidget*>()) {
    const auto* found = dynamic_cast<const kit::Text*>(widget);
    if (found != nullptr && found->isVisible() && found->wording().text == text) {
      return true;
    }
  }
  return false;
}

// The window on its real panels with one commit of one picture file, selected and keyed; its
// rendering is still to come. Decodes wait in `bodies` until the test runs them. `remarks` go
// into the review as it starts.
struct PictureRun {
  QApplication& app = test::qt_app();
  std::vector<std::function<void()>> bodies;
  std::unique_ptr<Runtime> runtime;

  explicit PictureRun(std::vector<records::Remark> remarks = {}) {
    ReviewWindow window;
    window.theme = ToolkitTheme::Light;
    window.review.keymap =
        keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
    const model::FileChange file{.path = "logo.png", .status = model::ChangeStatus::Modified};
    model::Commit commit{.id = "c1", .short_id = "c1", .subject = "a new logo"};
    commit.files = {file};
    window.review.commit_list = review::CommitList::Loaded{
        .log = {.repo_root = "/r", .vcs = "git", .revset = "@", .commits = {commit}},
        .links = {false},
        .heads = {0}};
    window.review.progress.commits.emplace_back();
    window.review.progress.spans[progress::Span{0, 0}]["logo.png"] =
        progress::FileKeyEntry{.change = file, .file_key = "fk", .line_ids = {}};
    window.review.file_list = review::FileList::Listed{{file}};
    window.review.selected_file = 0;
    window.review.file_view = review::FileView::Rendering{};
    window.review.focus = review::Panel::DiffPanel;
    window.review.remarks = std::move(remarks);
    window.outcome = std::make_shared<OutcomeCell>();
    window.session = std::make_shared<session::DiffSession>();
    Services services;
    services.spawner = [this](threads::Priority, std::function<void()> body) {
      bodies.push_back(std::move(body));
      return true;
    };
    runtime = std::make_unique<Runtime>(
        std::move(window),
        [](const Post& post, const ReviewWindow& w) {
          return view_model::make_panels_view(post, w);
        },
        std::move(services));
    runtime->start({});
    runtime->top().activateWindow();
    (void)QTest::qWaitForWindowActive(&runtime->top());
    runtime->top().setFocus();
    settle();
  }

  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      runtime->drain();
    }
  }
  void rendered(std::optional<std::string> old_bytes, std::optional<std::string> new_bytes) {
    auto diff = std::make_shared<model::FileDiff>();
    diff->path = "logo.png";
    diff->pictures = model::PicturePair{.old_picture = std::move(old_bytes),
                                        .new_picture = std::move(new_bytes)};
    runtime->post(Message::QueryDone{
        .result = review::QueryResult::RenderDiff{
            .file_generation = runtime->state().review.file_generation, .diff = std::move(diff)}});
    settle();
  }
  void decode() {
    for (auto& body : std::exchange(bodies, {})) {
      body();
    }
    settle();
  }
  void type(const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
      QTest::keyClick(runtime->top().windowHandle(), *c);
    }
    settle();
  }

  DiffPanel& panel() {
    for (auto* widget : runtime->top().findChildren<QWidget*>()) {
      if (auto* found = dynamic_cast<DiffPanel*>(widget)) {
        return *found;
      }
    }
    throw std::runtime_error("no diff panel");
  }
  // The pane, checked to be what the panel shows; null while the note is.
  PicturePane* pane() {
    DiffPanel& p = panel();
    EXPECT_NE(p.picture, nullptr);
    if (p.picture == nullptr) {
      return nullptr;
    }
    EXPECT_EQ(p.stack->currentWidget(), p.picture);
    EXPECT_TRUE(p.picture->isVisible());
    return p.picture->pane();
  }
  QImage shot() {
    PictureCanvas& canvas = *pane()->canvas();
    return canvas.grab().toImage();
  }
};

TEST(PictureView, TheNoteThenThePicturesAndTheKeyWalksTheirWays) {
  PictureRun r;
  r.rendered(png(60, 40, Qt::red), png(60, 40, Qt::blue));
  ASSERT_EQ(r.bodies.size(), 1U);
  EXPECT_EQ(r.pane(), nullptr) << "the note shows while the decode is in work";
  ASSERT_NE(r.panel().picture, nullptr);
  EXPECT_TRUE(shows_text(*r.panel().picture, "opening the picture…"));

  r.decode();
  PicturePane* pane = r.pane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->canvas()->captions(), (std::vector<QString>{"before", "after"}));
  EXPECT_TRUE(pane->mode_button(PictureMode::Blend)->isVisible());
  EXPECT_FALSE(pane->slider()->isVisible());
  EXPECT_EQ(pane->tick()->state(), kit::TickState::Unticked);
  EXPECT_TRUE(shows_text(*pane, "w p walks these"));
  QImage shot = r.shot();
  EXPECT_TRUE(close_to(shot.pixelColor(30, 40), Qt::red))
      << shot.pixelColor(30, 40).name().toStdString();
  EXPECT_TRUE(close_to(shot.pixelColor(110, 40), Qt::blue));

  // The key walks side by side, blend, difference and round again.
  const QColor moved = r.runtime->state().pictures->difference->pixelColor(0, 0);
  struct Step {
    PictureMode mode;
    QString caption;
    QColor sample;
    bool slider;
  };
  const Step steps[] = {
      {PictureMode::Blend, "the new one over the old", QColor(127, 0, 128), true},
      {PictureMode::Difference, "what moved", moved, false},
      {PictureMode::SideBySide, "before", Qt::red, false},
  };
  for (const Step& step : steps) {
    r.type("wp");
    EXPECT_EQ(r.runtime->state().review.picture_mode, step.mode);
    ASSERT_EQ(r.pane(), pane) << "the same pane, brought in line";
    EXPECT_EQ(pane->canvas()->captions().front(), step.caption);
    EXPECT_EQ(pane->mode_button(step.mode)->kind(), palette::ButtonKind::Primary);
    EXPECT_EQ(pane->slider()->isVisible(), step.slider) << step.caption.toStdString();
    shot = r.shot();
    EXPECT_TRUE(close_to(shot.pixelColor(30, 40), step.sample))
        << step.caption.toStdString() << ": " << shot.pixelColor(30, 40).name().toStdString();
  }

  // The file's key ticks "looked at".
  r.type("Xf");
  EXPECT_EQ(pane->tick()->state(), kit::TickState::Ticked);
}

TEST(PictureView, PicturesThatCannotBeDrawnLeaveTheTickAndTheCaption) {
  struct Case {
    const char* what;
    std::optional<std::string> old_bytes, new_bytes;
    bool run_decode;
    QString caption;
  };
  const Case cases[] = {
      {"added", std::nullopt, png(8, 8, Qt::red), true, "added"},
      {"neither decodes", std::string("not a picture"), std::string("nor this"), true,
       "neither side could be drawn"},
      {"the decode ends unsent", png(8, 8, Qt::red), png(8, 8, Qt::blue), false,
       "neither side could be drawn"},
  };
  for (const Case& c : cases) {
    PictureRun r;
    r.rendered(c.old_bytes, c.new_bytes);
    if (c.run_decode) {
      r.decode();
    } else {
      r.bodies.clear();  // dropped unrun, as a thread that fails early drops its sender
      r.settle();
    }
    PicturePane* pane = r.pane();
    ASSERT_NE(pane, nullptr) << c.what;
    EXPECT_EQ(pane->canvas()->captions(), std::vector<QString>{c.caption}) << c.what;
    EXPECT_TRUE(pane->tick()->isVisible()) << c.what;
    EXPECT_FALSE(pane->mode_button(PictureMode::SideBySide)->isVisible()) << c.what;
    EXPECT_FALSE(pane->slider()->isVisible()) << c.what;
  }
}

// Where a widget's top and bottom edges stand in the picture view.
std::pair<int, int> edges(const QWidget& widget, const QWidget& view) {
  const int top = widget.mapTo(&view, QPoint(0, 0)).y();
  return {top, top + widget.height()};
}

TEST(PictureView, TheFilesRemarksAndItsDraftStandAboveTheControls) {
  const records::Remark on_file{.ident = "c1",
                                .commits = {{"c1", "c1", "a new logo"}},
                                .location = records::Location{"logo.png", std::nullopt},
                                .body = "too dark",
                                .sent = std::nullopt};
  records::Remark elsewhere = on_file;
  elsewhere.ident = "c2";
  elsewhere.location->path = "other.png";
  // On lines the picture does not lay out: its card comes at the end of the rows.
  records::Remark on_lines = on_file;
  on_lines.ident = "c3";
  on_lines.location->lines =
      records::QuotedLines{.side = records::Side::New, .start = 1, .end = 2, .quoted = {}};
  PictureRun r({on_file, elsewhere, on_lines});
  r.rendered(png(60, 40, Qt::red), png(60, 40, Qt::blue));
  r.decode();
  PicturePane* pane = r.pane();
  ASSERT_NE(pane, nullptr);
  PictureView& view = *r.panel().picture;
  const auto registered = [&](const char* id) { return r.runtime->registry().find(id); };
  const auto captions = [&] {
    std::vector<QString> out;
    for (const RemarkCardBox* card : view.cards()) {
      EXPECT_TRUE(card->isVisible());
      EXPECT_LE(edges(*card, view).second, edges(*pane, view).first);
      out.push_back(card->caption->wording().text);
    }
    return out;
  };

  // The remarks on this file, in row order, above the controls; no editor.
  EXPECT_EQ(captions(), (std::vector<QString>{"c1 · on the file", "c3 · new lines 1–2"}));
  EXPECT_EQ(view.cards()[0]->body->wording().text, QStringLiteral("too dark"));
  EXPECT_EQ(view.editor(), nullptr);
  EXPECT_EQ(registered("draft"), nullptr);

  // "c" opens the draft on the whole file, which edits c1: its card goes, the editor stands
  // before c3's card and takes the keyboard.
  r.type("c");
  ASSERT_TRUE(r.runtime->state().review.draft);
  EXPECT_EQ(r.runtime->state().review.draft->scope, records::DraftScope::WholeFile);
  EXPECT_EQ(captions(), std::vector<QString>{"c3 · new lines 1–2"});
  RemarkEditorBox* editor = view.editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->file->label()->wording().text, QStringLiteral("Save remark"));
  EXPECT_LE(edges(*editor, view).second, edges(*view.cards()[0], view).first);
  ASSERT_NE(registered("draft card"), nullptr);
  EXPECT_EQ(registered("draft card")->widget, editor);
  ASSERT_NE(registered("draft"), nullptr);
  EXPECT_EQ(registered("draft")->widget, editor->box->editor());
  EXPECT_EQ(QApplication::focusWidget(), editor->box->editor());

  // Typed text, its caret and the keyboard outlast a pass that changes the pane.
  QTextCursor end_of_text = editor->box->editor()->textCursor();
  end_of_text.movePosition(QTextCursor::End);
  editor->box->editor()->setTextCursor(end_of_text);
  r.type("!");
  EXPECT_EQ(r.runtime->state().review.draft->text, "too dark!");
  QTest::mouseClick(pane->mode_button(PictureMode::Blend), Qt::LeftButton);
  r.settle();
  EXPECT_EQ(r.runtime->state().review.picture_mode, PictureMode::Blend);
  EXPECT_EQ(view.editor(), editor);
  EXPECT_EQ(editor->box->editor()->toPlainText(), QStringLiteral("too dark!"));
  EXPECT_EQ(editor->box->editor()->textCursor().position(), 9);
  EXPECT_EQ(QApplication::focusWidget(), editor->box->editor());

  // Cancelled, the editor goes and c1's card is back.
  QTest::mouseClick(editor->cancel, Qt::LeftButton);
  r.settle();
  EXPECT_FALSE(r.runtime->state().review.draft);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(captions(), (std::vector<QString>{"c1 · on the file", "c3 · new lines 1–2"}));
  EXPECT_EQ(registered("draft"), nullptr);
}

}  // namespace
}  // namespace drevik::window
