/*
 * Lets assistive tools read the kit's texts and the rows of its painted lists, which are not
 * widgets of their own, through Qt's accessibility interfaces. A factory gives each such widget a
 * face; a PaintedItems face makes child interfaces on demand, registers them with Qt and keeps
 * their ids for reuse until forget_items deletes them. An item stores just its widget and index
 * and asks the face again at each question. The tell functions send the matching change events,
 * naming a row by its child index. expose_kit installs the factory, and should run before Qt first
 * asks for a face.
 */
#include "window/kit/access.hpp"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <mutex>
#include <optional>

#include "window/kit/painted_list.hpp"
#include "window/kit/widgets.hpp"

namespace drevik::window::kit {
namespace {

// One item of a painted widget: it asks the widget's face for what it is at each question, so
// that it always tells what is painted now.
class Item : public QAccessibleInterface {
 public:
  // An item stands for a position, not for the content of a row. If the list shrinks, the
  // interface at a lost index turns invalid, and if the list grows again the same interface
  // describes whatever is then at that index.
  Item(QWidget* widget, std::size_t index) : widget_(widget), index_(index) {}

  [[nodiscard]] std::size_t index() const { return index_; }

  bool isValid() const override {
    const PaintedItems* face = owner();
    return face != nullptr && index_ < face->item_count();
  }
  // There is no QObject behind an item, so Qt cannot drop its interface when an object is
  // destroyed. The owning face's forget_items does that instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const QWidget* widget = widget_.data();
    return widget != nullptr ? widget->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override { return owner(); }
  QAccessibleInterface* child(int index) const override {
    const auto all = children();
    return index >= 0 && static_cast<std::size_t>(index) < all.size()
               ? all[static_cast<std::size_t>(index)]
               : nullptr;
  }
  int childCount() const override { return static_cast<int>(children().size()); }
  // Compares pointers, so it relies on item_children handing out the same interfaces each time, as
  // note_child does for a repeated pair of index and number.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto all = children();
    const auto found = std::find(all.begin(), all.end(), child);
    return found != all.end() ? static_cast<int>(found - all.begin()) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (QAccessibleInterface* child : children()) {
      // Both the point and the child's rectangle are in screen coordinates. A Note reports its
      // item's whole rectangle, so the first of several notes is the one found.
      if (child->rect().contains(x, y)) {
        return child;
      }
    }
    return nullptr;
  }

  QString text(QAccessible::Text kind) const override {
    const auto item = now();
    if (!item) {
      return {};
    }
    switch (kind) {
      case QAccessible::Name:
        return item->name;
      case QAccessible::Description:
        return item->description;
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    QWidget* widget = widget_.data();
    const PaintedItems* face = owner();
    if (widget == nullptr || face == nullptr || index_ >= face->item_count()) {
      return {};
    }
    const QRect local = face->item_rect(index_);
    // item_rect is relative to the widget, while Qt wants screen coordinates. Only the corner is
    // mapped: a row at (4, 40) sized 200 by 20, in a widget at (100, 300) on the screen, becomes
    // (104, 340) with the same size.
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override {
    const auto item = now();
    return item ? item->role : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    QWidget* widget = widget_.data();
    const PaintedItems* face = owner();
    // The item may have gone since the caller got this interface, so the index is checked before
    // the face is asked about it.
    if (widget == nullptr || face == nullptr || index_ >= face->item_count()) {
      state.invalid = true;
      return state;
    }
    const ItemAccess item = face->item(index_);
    state.selectable = true;
    state.selected = item.selected;
    state.checkable = item.checkable;
    state.checked = item.checked;
    state.expandable = item.collapsed;
    state.collapsed = item.collapsed;
    state.focusable = true;
    // An empty current_item compares unequal to every index, so without a current row no item is
    // focused. The current row also reads as unfocused while the widget lacks the keyboard.
    state.focused = widget->hasFocus() && face->current_item() == index_;
    // A row that is partly in view still counts as on screen; it must miss the widget's rectangle
    // entirely to be offscreen.
    state.offscreen = !widget->isVisible() || !widget->rect().intersects(face->item_rect(index_));
    return state;
  }

 private:
  std::vector<QAccessibleInterface*> children() const {
    const PaintedItems* face = owner();
    return face != nullptr && index_ < face->item_count() ? face->item_children(index_)
                                                          : std::vector<QAccessibleInterface*>{};
  }
  // What the item is now; none once it is gone.
  [[nodiscard]] std::optional<ItemAccess> now() const {
    const PaintedItems* face = owner();
    if (face == nullptr || index_ >= face->item_count()) {
      return std::nullopt;
    }
    return face->item(index_);
  }
  // Looks the face up through the widget each time instead of storing a pointer to it. The result
  // is null once the widget is gone, or if its interface is not a PaintedItems, and callers must
  // check for that.
  [[nodiscard]] PaintedItems* owner() const {
    QWidget* widget = widget_.data();
    return widget != nullptr
               ? dynamic_cast<PaintedItems*>(QAccessible::queryAccessibleInterface(widget))
               : nullptr;
  }

  QPointer<QWidget> widget_;
  std::size_t index_;
};

// A text under an item that nothing paints: it reads as the name it was last given.
class Note : public QAccessibleInterface {
 public:
  Note(QWidget* widget, std::size_t item, QString name)
      : widget_(widget), item_(item), name_(std::move(name)) {}
  void set_name(const QString& name) { name_ = name; }

  // Depends on the widget alone: a note whose item has gone still calls itself valid, but its
  // parent is then null and its rectangle empty.
  bool isValid() const override { return widget_ != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return widget_ != nullptr ? widget_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    QAccessibleInterface* face =
        widget_ != nullptr ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    // Goes through child(), which checks the index and creates the item's interface if it had not
    // been asked for yet.
    return face != nullptr ? face->child(static_cast<int>(item_)) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? name_ : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QAccessibleInterface* above = parent();
    return above != nullptr ? above->rect() : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invalid = widget_ == nullptr;
    return state;
  }

 private:
  QPointer<QWidget> widget_;
  std::size_t item_;
  QString name_;
};

const char* const alert_property = "drevik.alert";
const char* const label_property = "drevik.label_for";

// A text of the kit reads as its words; an alert as an alert, a caption as its box's label.
class TextFace : public QAccessibleWidget {
 public:
  // The role is fixed when the face is made, so mark_alert has to run before Qt first asks about
  // this widget. The label property is different: relations() reads it at each call.
  explicit TextFace(Text* text)
      : QAccessibleWidget(text, text->property(alert_property).toBool() ? QAccessible::AlertMessage
                                                                        : QAccessible::StaticText) {
  }

  QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto all = QAccessibleWidget::relations(match);
    QObject* box = widget()->property(label_property).value<QObject*>();
    // The relation describes the returned box: it is labelled by this text. The base class's
    // relations are kept, and the box is added only when the caller's mask asks for that kind.
    if ((match & QAccessible::Labelled) != 0 && box != nullptr) {
      if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box)) {
        all.push_back({face, QAccessible::Labelled});
      }
    }
    return all;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      const QString own = widget()->accessibleName();
      // A name set on the widget wins over the words it shows.
      return own.isEmpty() ? static_cast<const Text*>(widget())->wording().text : own;
    }
    return QAccessibleWidget::text(kind);
  }
};

// A painted list's rows.
class ListFace : public PaintedItems {
 public:
  explicit ListFace(PaintedList* list) : PaintedItems(list, QAccessible::List), list_(list) {}

  std::size_t item_count() const override { return list_->rows().row_count(); }
  ItemAccess item(std::size_t index) const override { return list_->rows().row_access(index); }
  QRect item_rect(std::size_t index) const override {
    const QRect rect = list_->row_rect(index);
    // row_rect is relative to the viewport, while PaintedItems works in the coordinates of the
    // whole widget. With the viewport at (1, 1), a row at (0, 40) is reported at (1, 41).
    return rect.translated(list_->viewport()->pos());
  }
  std::optional<std::size_t> current_item() const override { return list_->current_row(); }

 private:
  PaintedList* list_;
};

// Decides by the object's C++ type and ignores the class name Qt passes. Null means the kit has no
// face for the object, and Qt goes on to its other sources.
QAccessibleInterface* kit_face(const QString&, QObject* object) {
  if (auto* text = dynamic_cast<Text*>(object)) {
    return new TextFace(text);
  }
  if (auto* list = dynamic_cast<PaintedList*>(object)) {
    return new ListFace(list);
  }
  return nullptr;
}

}  // namespace

PaintedItems::PaintedItems(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

PaintedItems::~PaintedItems() { forget_items(); }

// Each map is emptied before its interfaces are deleted, so a lookup made meanwhile cannot find an
// id that is being removed. Pointers handed out earlier by child() or note_child() must not be
// used after this call.
void PaintedItems::forget_items() const {
  for (const auto& [index, id] : std::exchange(notes_, {})) {
    QAccessible::deleteAccessibleInterface(id);
  }
  for (const auto& [index, id] : std::exchange(items_, {})) {
    QAccessible::deleteAccessibleInterface(id);
  }
}

// Gives the k-th note under an item, made at the first request and renamed at later ones, so a
// reader keeps the same interface while its words change. Qt owns the registered note; notes_
// holds only its id.
QAccessibleInterface* PaintedItems::note_child(std::size_t index, std::size_t k,
                                               const QString& name) const {
  if (const auto found = notes_.find({index, k}); found != notes_.end()) {
    auto* note = static_cast<Note*>(QAccessible::accessibleInterface(found->second));
    note->set_name(name);
    return note;
  }
  auto* note = new Note(widget(), index, name);
  notes_.emplace(std::pair{index, k}, QAccessible::registerAccessibleInterface(note));
  return note;
}

int PaintedItems::childCount() const { return static_cast<int>(item_count()); }

QAccessibleInterface* PaintedItems::child(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= item_count()) {
    return nullptr;
  }
  const auto at = static_cast<std::size_t>(index);
  const auto found = items_.find(at);
  if (found != items_.end()) {
    // Handing back the registered interface keeps one per index, so a caller may compare pointers
    // between calls.
    return QAccessible::accessibleInterface(found->second);
  }
  auto* item = new Item(widget(), at);
  items_.emplace(at, QAccessible::registerAccessibleInterface(item));
  return item;
}

int PaintedItems::indexOfChild(const QAccessibleInterface* child) const {
  const auto* item = dynamic_cast<const Item*>(child);
  // Items of another widget's face are refused by the parent check. Null, or an interface that is
  // not an Item, fails the cast and also gives -1.
  return item != nullptr && item->parent() == this ? static_cast<int>(item->index()) : -1;
}

QAccessibleInterface* PaintedItems::focusChild() const {
  const auto at = current_item();
  return widget()->hasFocus() && at ? child(static_cast<int>(*at)) : nullptr;
}

QAccessibleInterface* PaintedItems::childAt(int x, int y) const {
  // Qt asks in screen coordinates, and item_rect answers in the widget's, so the point is
  // converted once before the scan. The first item containing it wins.
  const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
  for (std::size_t i = 0; i < item_count(); ++i) {
    if (item_rect(i).contains(at)) {
      return child(static_cast<int>(i));
    }
  }
  return nullptr;
}

namespace {

// The painted item the widget's cursor stands on, if it paints items.
std::optional<std::size_t> current_of(QAccessibleInterface* face) {
  if (const auto* items = dynamic_cast<const PaintedItems*>(face)) {
    // The cursor may point past the end after rows were removed; such a position counts as no
    // current item.
    if (const auto at = items->current_item(); at && *at < items->item_count()) {
      return at;
    }
  }
  return std::nullopt;
}

}  // namespace

// Gives the current row's index and name, or no index and the widget's own name when no row is
// current. It does not check whether the widget has the keyboard.
std::pair<std::optional<std::size_t>, QString> focus_reading(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  if (face == nullptr) {
    return {};
  }
  const auto at = current_of(face);
  QAccessibleInterface* told = at ? face->child(static_cast<int>(*at)) : face;
  return {at, told != nullptr ? told->text(QAccessible::Name) : QString()};
}

void tell_focus(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  if (face == nullptr) {
    return;
  }
  QAccessibleEvent event(widget, QAccessible::Focus);
  // With a current row the event names that child; otherwise it stays about the widget itself.
  if (const auto at = current_of(face)) {
    event.setChild(static_cast<int>(*at));
  }
  QAccessible::updateAccessibility(&event);
}

// Compares two readings of one row and sends an event only for what differs, at most three: one
// for the state, one for the name and one for the description.
void tell_item_change(QWidget* widget, std::size_t index, const ItemAccess& before,
                      const ItemAccess& after) {
  // These flags mark what flipped, not the new values: a row going from checked to unchecked sets
  // `checked` here too. Folding sets both expanded and collapsed, since one changes with the
  // other.
  QAccessible::State changed;
  changed.checked = before.checked != after.checked;
  changed.selected = before.selected != after.selected;
  changed.expanded = before.collapsed != after.collapsed;
  changed.collapsed = changed.expanded;
  const int child = static_cast<int>(index);
  if (changed.checked || changed.selected || changed.expanded) {
    QAccessibleStateChangeEvent event(widget, changed);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
  }
  if (before.name != after.name) {
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
  }
  if (before.description != after.description) {
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
  }
}

void mark_alert(QWidget* text) { text->setProperty(alert_property, true); }

void tell_alert_words(QWidget* text) {
  QAccessibleEvent named(text, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
}

void tell_alert(QWidget* text, bool shown) {
  // The alert event for those who listen for it, and the showing that a desktop reader speaks
  // an alert on.
  QAccessibleEvent alert(text, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  // With `shown` true the alert event goes out alone; the showing is added only when the caller
  // passes false.
  if (!shown) {
    QAccessibleEvent show(text, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&show);
  }
}

void mark_label(QWidget* caption, QWidget* box) {
  // Stored as a plain QObject pointer because TextFace::relations reads it back as exactly that
  // type.
  caption->setProperty(label_property, QVariant::fromValue(static_cast<QObject*>(box)));
}

void expose_kit() {
  static std::once_flag once;
  // Later calls do nothing. Qt keeps the interface it first made for an object, so a widget asked
  // about before this keeps its earlier face.
  std::call_once(once, [] { QAccessible::installFactory(kit_face); });
}

}  // namespace drevik::window::kit
