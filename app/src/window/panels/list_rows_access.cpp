// What a screen reader is told of the rows of the commit and file lists: what they show.

#include "window/panels/list_rows.hpp"

namespace drevik::window::panels {
namespace {

// The state a row's tick gives it: only a known tick can be toggled.
void tick_state(kit::ItemAccess& item, kit::TickState tick) {
  item.checkable = tick != kit::TickState::Unknown;
  item.checked = tick == kit::TickState::Ticked;
}

QString remark_count(std::size_t badge) {
  return badge == 0 ? QString() : QStringLiteral("%1 remark(s)").arg(badge);
}

}  // namespace

kit::ItemAccess CommitRows::row_access(std::size_t row) const {
  const CommitRowLook& r = rows.at(row);
  kit::ItemAccess item{.name = r.short_id + QLatin1Char(' ') + r.subject, .selected = r.in_run};
  tick_state(item, r.tick);
  QStringList more;
  for (const QString& ref : r.refs) {
    more.push_back(ref);
  }
  if (r.parents_cut) {
    more.push_back(QString::fromLatin1(parents_cut_chip));
  }
  if (r.badge > 0) {
    more.push_back(remark_count(r.badge));
  }
  item.description = more.join(QStringLiteral(", "));
  return item;
}

kit::ItemAccess FileRows::row_access(std::size_t row) const {
  const FileRowLook& r = rows.at(row);
  if (r.kind == FileRowLook::Note) {
    return {.role = QAccessible::StaticText, .name = r.text};
  }
  kit::ItemAccess item{
      .name = r.kind == FileRowLook::File ? r.letter + QLatin1Char(' ') + r.text : r.text,
      .description = r.refused ? QStringLiteral("not read: its path names another file")
                     : r.drafts.isEmpty() || r.badge == 0
                         ? remark_count(r.badge) + r.drafts
                         : remark_count(r.badge) + QStringLiteral(", ") + r.drafts,
      .selected = r.selected};
  tick_state(item, r.tick);
  return item;
}

}  // namespace drevik::window::panels
