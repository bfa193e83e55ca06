/*
 * Converts between UTF-8 strings and Qt's QString by explicit length, and lower-cases ASCII in a
 * copy of the text.
 */
#include "render/qt_text.hpp"

#include <QByteArray>
#include <QString>

namespace drevik::render {

std::string to_utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of non-ASCII characters lie outside this range.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace drevik::render
