#pragma once

// The diff panel: the file header, the find bar while the search is open, and one of a note, the
// commits view, the text view (the diff canvas) or the picture view. Its controls post messages;
// each pass changes only what differs from the last one.

#include <QColor>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/diff/diff_canvas.hpp"
#include "window/diff/file_header.hpp"
#include "window/diff/find_bar.hpp"
#include "window/diff/row_widgets.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/message.hpp"
#include "window/model/registry.hpp"
#include "window/model/state.hpp"
#include "window/pictures/diff_panel_picture.hpp"

namespace drevik::window {

/// The descriptions of the selected commits.
struct CommitsViewLook {
  struct Entry {
    QString short_id;
    QString subject;
    QString body;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  /// Several commits: "{} commits" and one entry each; else the one commit's fields below.
  bool several = false;
  QString title;
  std::vector<Entry> entries;
  QString subject;
  std::vector<QString> refs;
  QString body;
  QString full_id;
  /// "{} · {}": the author and the timestamp.
  QString byline;
  QColor ink;
  double font_size = 13;
  friend bool operator==(const CommitsViewLook&, const CommitsViewLook&) = default;
};

/// What the panel shows below its header.
enum class DiffContent : std::uint8_t { Note, Commits, Text, Picture };

/// The plain model of the panel for one pass (the text view's rows come apart, see
/// `canvas_content`).
struct DiffPanelLook {
  FileHeaderLook header;
  /// Only in file mode while the search is open.
  std::optional<FindBarLook> find;
  DiffContent content = DiffContent::Note;
  QString note;
  bool note_danger = false;
  CommitsViewLook commits;
  /// The tick of the commits view: "reviewed" / "all reviewed".
  kit::TickState messages_tick = kit::TickState::Unknown;
  friend bool operator==(const DiffPanelLook&, const DiffPanelLook&) = default;
};

[[nodiscard]] DiffPanelLook diff_panel_look(const ReviewWindow& window);

/// What the text view draws for the shown file; an empty content without a ready diff.
[[nodiscard]] CanvasContent canvas_content(const ReviewWindow& window);

class DiffPanel : public QWidget {
 public:
  DiffPanel(const kit::Look& look, Post post, QWidget* parent = nullptr);
  ~DiffPanel() override;

  /// Brings the panel in line with the look and, for the rows and pictures, the state, and
  /// registers "diff", the hunk headers ("hunk {}"), the fold rows ("fold"), the cursor's line
  /// ("line here") and the find box ("search").
  void apply(const DiffPanelLook& look, const ReviewWindow& window, WidgetRegistry& registry);
  /// As above with the look made from the state.
  void apply(const ReviewWindow& window, WidgetRegistry& registry);

  /// How many passes handed the canvas a new content (a new search alone does not).
  [[nodiscard]] std::size_t canvas_updates() const { return canvas_updates_; }
  [[nodiscard]] const DiffPanelLook& shown() const { return shown_; }

  FileHeader* header;
  FindBar* find;
  QStackedWidget* stack;
  kit::Text* note;
  QScrollArea* commits;
  DiffCanvas* canvas;
  /// The canvas's remark cards, selection bar and remark editor.
  std::unique_ptr<RowWidgets> rows;
  /// Made when a picture file is first shown.
  PictureView* picture = nullptr;

  /// The commits view's cards of the remarks on the run, in list order.
  [[nodiscard]] const std::vector<RemarkCardBox*>& commit_cards() const { return commit_cards_; }
  /// The commits view's remark editor, made when a draft on the commits is first open.
  [[nodiscard]] RemarkEditorBox* commit_editor() const { return commit_editor_; }
  /// The note page's remark editor: a draft on the file or its lines while no diff is shown (the
  /// diff still being drawn, or failed), made when first needed.
  [[nodiscard]] RemarkEditorBox* note_editor() const { return note_editor_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct CanvasKey;

  void send(Message message) const;
  /// Tells the review how many columns of the diff font the panel holds, when that changes
  /// whether two sides fit.
  void report_columns();
  void build_commits(const CommitsViewLook& look);
  void update_canvas(const ReviewWindow& window);
  void update_commit_remarks(const ReviewWindow& window, WidgetRegistry& registry);
  void update_note_editor(const ReviewWindow& window, WidgetRegistry& registry, bool shown);
  /// Shows the editor `look` asks for in `box` (made and placed when first needed) and registers
  /// its parts; hides it when there is none.
  void show_editor(RemarkEditorBox*& box, const std::optional<RemarkEditorLook>& look,
                   const ReviewWindow& window, WidgetRegistry& registry,
                   const std::function<void(RemarkEditorBox*)>& place);

  const kit::Look& look_;
  Post post_;
  QWidget* note_page_;
  kit::Tick* messages_tick_ = nullptr;
  // The texts of the one commit's column last built, and what it was built for: a commit of the
  // same shape (its refs, a body or none) takes their texts instead of a new column.
  struct OneCommitTexts {
    kit::Text* subject = nullptr;
    kit::Text* body = nullptr;
    kit::Text* full_id = nullptr;
    kit::Text* byline = nullptr;
  };
  std::optional<OneCommitTexts> one_commit_;
  CommitsViewLook built_commits_;
  // The commits view's remarks: kept across rebuilds of its column, so that the draft box keeps
  // its focus and caret.
  QWidget* commit_remarks_;
  std::vector<RemarkCardBox*> commit_cards_;
  RemarkEditorBox* commit_editor_ = nullptr;
  RemarkEditorBox* note_editor_ = nullptr;
  DiffPanelLook shown_;
  bool built_ = false;
  std::unique_ptr<CanvasKey> canvas_key_;
  /// The search generation and openness the canvas last drew.
  std::pair<std::uint64_t, bool> canvas_search_{0, false};
  /// The pinned header the row widgets were last told of.
  std::optional<std::size_t> pinned_told_;
  std::uint64_t colour_generation_ = 0;
  std::size_t canvas_updates_ = 0;
  double font_size_ = 13;
  std::optional<std::size_t> columns_told_;
};

}  // namespace drevik::window
