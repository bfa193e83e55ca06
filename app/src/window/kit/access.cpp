#include "window/kit/access.hpp"

#include <QPointer>
#include <QWidget>
#include <QWindow>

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
  Item(QWidget* widget, std::size_t index) : widget_(widget), index_(index) {}

  [[nodiscard]] std::size_t index() const { return index_; }

  bool isValid() const override {
    const PaintedItems* face = owner();
    return face != nullptr && index_ < face->item_count();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const QWidget* widget = widget_.data();
    return widget != nullptr ? widget->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override { return owner(); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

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
    if (widget == nullptr || face == nullptr || index_ >= face->item_count()) {
      state.invalid = true;
      return state;
    }
    const ItemAccess item = face->item(index_);
    state.selectable = true;
    state.selected = item.selected;
    state.checkable = item.checkable;
    state.checked = item.checked;
    state.offscreen = !widget->isVisible() || !widget->rect().intersects(face->item_rect(index_));
    return state;
  }

 private:
  // What the item is now; none once it is gone.
  [[nodiscard]] std::optional<ItemAccess> now() const {
    const PaintedItems* face = owner();
    if (face == nullptr || index_ >= face->item_count()) {
      return std::nullopt;
    }
    return face->item(index_);
  }
  [[nodiscard]] PaintedItems* owner() const {
    QWidget* widget = widget_.data();
    return widget != nullptr
               ? dynamic_cast<PaintedItems*>(QAccessible::queryAccessibleInterface(widget))
               : nullptr;
  }

  QPointer<QWidget> widget_;
  std::size_t index_;
};

// A text of the kit reads as its words.
class TextFace : public QAccessibleWidget {
 public:
  explicit TextFace(Text* text) : QAccessibleWidget(text, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      const QString own = widget()->accessibleName();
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
    return rect.translated(list_->viewport()->pos());
  }

 private:
  PaintedList* list_;
};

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

PaintedItems::~PaintedItems() {
  for (const auto& [index, id] : items_) {
    QAccessible::deleteAccessibleInterface(id);
  }
}

int PaintedItems::childCount() const { return static_cast<int>(item_count()); }

QAccessibleInterface* PaintedItems::child(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= item_count()) {
    return nullptr;
  }
  const auto at = static_cast<std::size_t>(index);
  const auto found = items_.find(at);
  if (found != items_.end()) {
    return QAccessible::accessibleInterface(found->second);
  }
  auto* item = new Item(widget(), at);
  items_.emplace(at, QAccessible::registerAccessibleInterface(item));
  return item;
}

int PaintedItems::indexOfChild(const QAccessibleInterface* child) const {
  const auto* item = dynamic_cast<const Item*>(child);
  return item != nullptr && item->parent() == this ? static_cast<int>(item->index()) : -1;
}

QAccessibleInterface* PaintedItems::childAt(int x, int y) const {
  const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
  for (std::size_t i = 0; i < item_count(); ++i) {
    if (item_rect(i).contains(at)) {
      return child(static_cast<int>(i));
    }
  }
  return nullptr;
}

void expose_kit() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(kit_face); });
}

}  // namespace drevik::window::kit
