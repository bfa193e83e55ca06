// The window as a screen reader reads it through Qt's accessibility layer: every button, tick,
// list row and diff line with its role, name and state, and the actions of the stock controls.
#include <gtest/gtest.h>

#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <QtGui/private/qguiapplication_p.h>

#include <fmt/format.h>

#include <iostream>
#include <string>
#include <vector>

#include "review/cursors.hpp"
#include "window/kit/access.hpp"
#include "window/kit/widgets.hpp"
#include "window/qt_app.hpp"
#include "window/runtime/runtime.hpp"
#include "window/view_model/panels_view.hpp"

namespace drevik::window {
namespace {

using Change = review::ReviewChange;

// A file of four rows: an unchanged line folded away, then a hunk of a changed line, an added one
// and an unchanged one.
std::shared_ptr<model::FileDiff> reader_diff() {
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "src/main.c";
  const auto side = [](std::uint32_t number, bool changed, std::string text) {
    return model::RowSide{.line_number = number,
                          .changed = changed,
                          .runs = {{.text = std::move(text), .changed = changed}}};
  };
  diff->rows.push_back({side(1, false, "int a;"), side(1, false, "int a;")});
  diff->rows.push_back({side(2, true, "int b;"), side(2, true, "int c;")});
  diff->rows.push_back({std::nullopt, side(3, true, "int d;")});
  diff->rows.push_back({side(3, false, "int e;"), side(4, false, "int e;")});
  diff->hunks.push_back({.start = 1, .end = 4, .key = "h1"});
  return diff;
}

// Three commits in a chain: the first read, the second keyed, the third not keyed yet; two files
// in the first, one remark on it, and the first file's diff shown.
ReviewWindow reader_window() {
  ReviewWindow w;
  w.theme = ToolkitTheme::Light;
  w.review.keymap =
      keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  review::CommitList::Loaded loaded;
  loaded.log = {.repo_root = "/src/proj", .vcs = "git", .revset = "main.."};
  for (int i = 0; i < 3; ++i) {
    model::Commit c;
    c.id = fmt::format("{:040}", i);
    c.short_id = c.id.substr(33);
    c.subject = fmt::format("subject {}", i);
    if (i > 0) {
      c.parents = {fmt::format("{:040}", i - 1)};
    }
    loaded.links.push_back(i > 0);
    loaded.log.commits.push_back(std::move(c));
    w.review.progress.commits.emplace_back();
  }
  w.review.progress.commits[0].commit_key = "k0";
  w.review.progress.commits[1].commit_key = "k1";
  w.review.progress.read->insert("k0");
  loaded.log.commits[0].files = {{.path = "src/main.c", .status = model::ChangeStatus::Modified},
                                 {.path = "README", .status = model::ChangeStatus::Added}};
  loaded.heads = {2};
  w.review.commit_list = loaded;
  w.review.file_list = review::FileList::Listed{loaded.log.commits[0].files};
  records::Remark remark;
  remark.ident = "c1";
  remark.commits.push_back({loaded.log.commits[0].id, "0000", "s"});
  remark.body = "a remark on the run";
  w.review.remarks.push_back(std::move(remark));
  w.review.selected_file = 0;
  w.review.file_view = review::FileView::Ready{reader_diff()};
  review::relayout_keeping_cursor(w.review);
  w.outcome = std::make_shared<OutcomeCell>();
  w.session = std::make_shared<session::DiffSession>();
  return w;
}

struct ReaderWindow {
  QApplication& app = test::qt_app();
  std::unique_ptr<Runtime> runtime;

  explicit ReaderWindow(bool active = false) {
    Services services{.spawner = [](threads::Priority, std::function<void()>) { return true; },
                      .inbox = nullptr};
    runtime = std::make_unique<Runtime>(
        reader_window(),
        [](const Post& post, const ReviewWindow& w) {
          return view_model::make_panels_view(post, w);
        },
        std::move(services));
    runtime->start({});
    (void)QTest::qWaitForWindowExposed(&runtime->top());
    if (active) {
      runtime->top().activateWindow();
      (void)QTest::qWaitForWindowActive(&runtime->top());
    }
    settle();
  }
  void settle() const {
    QCoreApplication::processEvents();
    runtime->drain();
  }
};

// One node as the tree prints it.
struct Node {
  QAccessible::Role role;
  std::string name;
  QAccessible::State state;
  QAccessibleInterface* face;
};

std::string role_word(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
      return "button";
    case QAccessible::CheckBox:
      return "check box";
    case QAccessible::List:
      return "list";
    case QAccessible::ListItem:
      return "list item";
    case QAccessible::Heading:
      return "heading";
    case QAccessible::StaticText:
      return "text";
    case QAccessible::EditableText:
      return "text box";
    default:
      return fmt::format("role {:#x}", static_cast<int>(role));
  }
}

std::string state_words(const QAccessible::State& s) {
  std::string out;
  if (s.checkable) {
    out += s.checked ? " [ticked]" : " [not ticked]";
  }
  if (s.selected) {
    out += " [selected]";
  }
  if (s.disabled) {
    out += " [unavailable]";
  }
  return out;
}

// Every shown node under `face` that a reader names or acts on, printed as it is walked.
void walk(QAccessibleInterface* face, int depth, std::vector<Node>& out, std::string& printed) {
  if (face == nullptr || face->state().invisible) {
    return;
  }
  const QAccessible::Role role = face->role();
  const std::string name = face->text(QAccessible::Name).toStdString();
  const bool shown = role == QAccessible::PushButton || role == QAccessible::CheckBox ||
                     role == QAccessible::ListItem || role == QAccessible::Heading ||
                     role == QAccessible::List || !name.empty();
  if (shown) {
    out.push_back({role, name, face->state(), face});
    printed += fmt::format("{:{}}{} \"{}\"{}\n", "", depth * 2, role_word(role), name,
                           state_words(face->state()));
  }
  for (int i = 0; i < face->childCount(); ++i) {
    walk(face->child(i), depth + (shown ? 1 : 0), out, printed);
  }
}

std::vector<Node> tree_of(QWidget& top, bool print) {
  std::vector<Node> nodes;
  std::string printed;
  walk(QAccessible::queryAccessibleInterface(&top), 0, nodes, printed);
  if (print) {
    std::cout << printed;
  }
  return nodes;
}

const Node* find_node(const std::vector<Node>& nodes, QAccessible::Role role,
                      const std::string& name) {
  for (const Node& n : nodes) {
    if (n.role == role && n.name == name) {
      return &n;
    }
  }
  return nullptr;
}

TEST(Accessibility, TheWindowReadsAsItIsDrawnRowsLinesButtonsAndTicks) {
  ReaderWindow r;
  const auto nodes = tree_of(r.runtime->top(), true);
  const struct Case {
    QAccessible::Role role;
    std::string name;
    bool checkable;
    bool checked;
    bool selected;
  } cases[] = {
      // The commits: short id and subject; the read one ticked, the unkeyed one not checkable.
      {QAccessible::ListItem, "0000000 subject 0", true, true, true},
      {QAccessible::ListItem, "0000001 subject 1", true, false, false},
      {QAccessible::ListItem, "0000002 subject 2", false, false, false},
      // The files, the picked one selected.
      {QAccessible::ListItem, "commit description", true, false, false},
      {QAccessible::ListItem, "M src/main.c", false, false, true},
      {QAccessible::ListItem, "A README", false, false, false},
      // The diff: its fold, the hunk's header with its tick, then each side of each line.
      {QAccessible::Heading, "new lines 2–4", true, false, false},
      {QAccessible::StaticText, "1 unchanged line(s)", false, false, false},
      {QAccessible::ListItem, "old line 2, removed: int b;", false, false, false},
      {QAccessible::ListItem, "new line 2, added: int c;", false, false, true},
      {QAccessible::ListItem, "new line 3, added: int d;", false, false, false},
      {QAccessible::ListItem, "old line 3, unchanged: int e;", false, false, false},
      {QAccessible::ListItem, "new line 4, unchanged: int e;", false, false, false},
      // The painted views by what they show.
      {QAccessible::List, "commits", false, false, false},
      {QAccessible::List, "files", false, false, false},
      {QAccessible::List, "diff", false, false, false},
      // Stock buttons name themselves by their labels.
      {QAccessible::PushButton, "Submit review", false, false, false},
      {QAccessible::PushButton, "settings", false, false, false},
  };
  for (const auto& c : cases) {
    const Node* node = find_node(nodes, c.role, c.name);
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_EQ(node->state.checkable, c.checkable) << c.name;
    EXPECT_EQ(node->state.checked, c.checked) << c.name;
    EXPECT_EQ(node->state.selected, c.selected) << c.name;
    EXPECT_FALSE(node->face->rect().isEmpty()) << c.name;
  }
  // No button or row goes without a name.
  for (const Node& n : nodes) {
    if (n.role == QAccessible::PushButton || n.role == QAccessible::ListItem ||
        n.role == QAccessible::CheckBox) {
      EXPECT_FALSE(n.name.empty()) << role_word(n.role);
    }
  }
  // A row is found where it is drawn.
  const Node* row = find_node(nodes, QAccessible::ListItem, "0000001 subject 1");
  ASSERT_NE(row, nullptr);
  const QPoint centre = row->face->rect().center();
  EXPECT_EQ(row->face->parent()->childAt(centre.x(), centre.y()), row->face);

  // A decision reads as picked or not, and its toggle action does what a click does.
  const Node* decide = nullptr;
  for (const Node& n : nodes) {
    if (n.role == QAccessible::CheckBox && n.name.starts_with("Approve")) {
      decide = &n;
    }
  }
  ASSERT_NE(decide, nullptr);
  EXPECT_FALSE(decide->state.checked);
  ASSERT_NE(decide->face->actionInterface(), nullptr);
  decide->face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(QTest::qWaitFor([&] {
    r.settle();
    return r.runtime->state().review.decision == review::Decision::Approve;
  }));
  EXPECT_TRUE(decide->face->state().checked);
}

TEST(Accessibility, ATickAsksForItsChangeAndShowsOnlyTheStateItIsGiven) {
  (void)test::qt_app();
  kit::expose_kit();
  kit::Look look;
  struct Case {
    kit::TickState state;
    bool checked;
    bool disabled;
    int toggles;  // after the reader's toggle
  };
  const Case cases[] = {{kit::TickState::Ticked, true, false, 1},
                        {kit::TickState::Unticked, false, false, 1},
                        {kit::TickState::Unknown, false, true, 0}};
  for (const auto& c : cases) {
    QWidget window;
    auto* tick = new kit::Tick(look, c.state, &window);
    tick->setAccessibleName(QStringLiteral("looked at"));
    int toggles = 0;
    tick->on_toggle = [&toggles] { ++toggles; };
    window.show();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tick);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("looked at"));
    EXPECT_EQ(face->state().checked, c.checked) << static_cast<int>(c.state);
    EXPECT_EQ(face->state().disabled, c.disabled) << static_cast<int>(c.state);
    ASSERT_NE(face->actionInterface(), nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(11, 6));
    EXPECT_EQ(toggles, 2 * c.toggles) << static_cast<int>(c.state);
    // Until the view gives it another state, it shows the one it had.
    EXPECT_EQ(tick->isChecked(), c.checked) << static_cast<int>(c.state);
    EXPECT_EQ(tick->state(), c.state);
  }
}

// Typed at the window, as the platform delivers keys.
void type_into(QWindow* window, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    QTest::keyClick(window, *c);
  }
}

// What a screen reader is told: each event Qt's bridge is given, with the name and state of the
// object or item it is about, read when it is sent.
struct Told {
  QAccessible::Event type;
  std::string name;
  QAccessible::State state;
  QAccessible::State changed;
  bool item;  // about an item of a widget, not the widget itself
};

std::vector<Told>& told() {
  static std::vector<Told> events;
  return events;
}

void record(QAccessibleEvent* event) {
  QAccessibleInterface* face = event->accessibleInterface();
  if (face == nullptr) {
    return;
  }
  Told t{event->type(),
         face->text(QAccessible::Name).toStdString(),
         face->state(),
         {},
         event->child() >= 0};
  if (event->type() == QAccessible::StateChanged) {
    t.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
  }
  told().push_back(std::move(t));
}

// The accessibility layer on, as a desktop's bridge turns it on, with the events recorded here.
struct Listening {
  Listening() {
    told().clear();
    QAccessible::installUpdateHandler(record);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
  }
  ~Listening() {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
};

std::string printed(const std::vector<Told>& events) {
  std::string out;
  for (const Told& t : events) {
    out += fmt::format("  {:#x} \"{}\"{}\n", static_cast<int>(t.type), t.name,
                       t.item ? " (item)" : "");
  }
  return out;
}

TEST(Accessibility, EveryKeyOfAReviewTellsTheScreenReaderWhereItIsAndWhatChanged) {
  (void)test::qt_app();
  const Listening listening;
  ReaderWindow r(true);
  QWindow* window = r.runtime->top().windowHandle();
  const auto press = [&](std::initializer_list<std::pair<int, Qt::KeyboardModifiers>> keys) {
    told().clear();
    for (const auto& [key, mods] : keys) {
      QTest::keyClick(window, static_cast<Qt::Key>(key), mods);
    }
    r.settle();
    return told();
  };
  const auto focus_on = [](const std::vector<Told>& events) -> std::string {
    for (auto t = events.rbegin(); t != events.rend(); ++t) {
      if (t->type == QAccessible::Focus) {
        return t->name;
      }
    }
    return "(none)";
  };
  const auto state_of = [](const std::vector<Told>& events,
                           const std::string& name) -> const Told* {
    for (const Told& t : events) {
      if (t.type == QAccessible::StateChanged && t.name == name) {
        return &t;
      }
    }
    return nullptr;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;

  // Ticking the commit under the cursor: its row's tick, on the row.
  auto events = press({{Qt::Key_X, none}});
  const Told* tick = state_of(events, "0000000 subject 0");
  ASSERT_NE(tick, nullptr) << printed(events);
  EXPECT_TRUE(tick->item && tick->changed.checked && !tick->state.checked);

  // Panels: the files list takes the keyboard, on the file shown.
  events = press({{Qt::Key_Tab, Qt::ControlModifier}});
  EXPECT_EQ(focus_on(events), "M src/main.c") << printed(events);
  // The next file: the pick that moved; the keyboard goes with it to the diff.
  events = press({{Qt::Key_BracketRight, none}});
  const Told* picked = state_of(events, "A README");
  ASSERT_NE(picked, nullptr) << printed(events);
  EXPECT_TRUE(picked->changed.selected && picked->state.selected);
  events = press({{Qt::Key_BracketLeft, none}});
  // Its job answered, and back in the diff from the files: the line the cursor is on.
  r.runtime->post(Message::QueryDone{review::answer::RenderDiff{
      .file_generation = r.runtime->state().review.file_generation, .diff = reader_diff()}});
  r.settle();
  events = press({{Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier}});
  EXPECT_EQ(focus_on(events), "M src/main.c") << printed(events);
  events = press({{Qt::Key_Tab, Qt::ControlModifier}});
  EXPECT_EQ(focus_on(events), "new line 2, added: int c;") << printed(events);
  EXPECT_TRUE(std::ranges::any_of(events, [](const Told& t) {
    return t.type == QAccessible::Focus && t.item && t.state.focused;
  })) << printed(events);
  events = press({{Qt::Key_J, none}});
  EXPECT_EQ(focus_on(events), "new line 3, added: int d;") << printed(events);
  // The hunk's tick, on its heading.
  events = press({{Qt::Key_X, none}});
  const Told* hunk = state_of(events, "new lines 2–4");
  ASSERT_NE(hunk, nullptr) << printed(events);
  EXPECT_TRUE(hunk->changed.checked && hunk->state.checked);

  // The decision: the picked button is checked, the one before it no longer.
  events = press({{Qt::Key_D, Qt::ShiftModifier}, {Qt::Key_A, none}});
  ASSERT_EQ(r.runtime->state().review.decision, review::Decision::Approve);
  const auto decision = [&](std::string_view label) -> const Told* {
    for (const Told& t : events) {
      if (t.type == QAccessible::StateChanged && t.name.starts_with(label)) {
        return &t;
      }
    }
    return nullptr;
  };
  ASSERT_NE(decision("Approve"), nullptr) << printed(events);
  EXPECT_TRUE(decision("Approve")->state.checkable && decision("Approve")->state.checked);
  ASSERT_NE(decision("Comment"), nullptr) << printed(events);
  EXPECT_FALSE(decision("Comment")->state.checked);

  // A remark: its box has the keyboard, named for its line, its placeholder as description.
  events = press({{Qt::Key_C, none}});
  EXPECT_EQ(focus_on(events), "remark on new line 3") << printed(events);
  auto* box = qobject_cast<QTextEdit*>(QApplication::focusWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->accessibleDescription(), "what should change here?");
  // Filed, the keyboard is back on the line, and the card is read under it.
  type_into(window, "fix");
  events = press({{Qt::Key_Return, Qt::ControlModifier}});
  EXPECT_EQ(focus_on(events), "new line 3, added: int d;") << printed(events);
  const auto nodes = tree_of(r.runtime->top(), false);
  const Node* line = find_node(nodes, QAccessible::ListItem, "new line 3, added: int d;");
  ASSERT_NE(line, nullptr);
  std::vector<std::string> under;
  for (int i = 0; i < line->face->childCount(); ++i) {
    under.push_back(line->face->child(i)->text(QAccessible::Name).toStdString());
  }
  EXPECT_EQ(under, std::vector<std::string>{"remark c2 · new line 3: fix"});

  // Submitting asks first: the key-hint bar's question is announced.
  const auto alert = [](const std::vector<Told>& seen) -> std::string {
    for (const Told& t : seen) {
      if (t.type == QAccessible::Alert) {
        return t.name;
      }
    }
    return "(none)";
  };
  events = press({{Qt::Key_Return, Qt::ControlModifier}});
  EXPECT_TRUE(alert(events).starts_with("press Ctrl+Enter again")) << printed(events);

  // A draft put aside is read under its line, and the bar's word of it is announced.
  (void)press({{Qt::Key_C, none}});
  type_into(window, "half");
  events = press({{Qt::Key_Escape, none}, {Qt::Key_Escape, none}});
  EXPECT_TRUE(alert(events).starts_with("draft kept")) << printed(events);
  const auto after = tree_of(r.runtime->top(), false);
  line = find_node(after, QAccessible::ListItem, "new line 3, added: int d;");
  ASSERT_NE(line, nullptr);
  under.clear();
  for (int i = 0; i < line->face->childCount(); ++i) {
    under.push_back(line->face->child(i)->text(QAccessible::Name).toStdString());
  }
  EXPECT_EQ(under,
            (std::vector<std::string>{"draft, not filed: half", "remark c2 · new line 3: fix"}));
}

}  // namespace
}  // namespace drevik::window
