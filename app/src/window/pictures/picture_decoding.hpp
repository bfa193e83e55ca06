#pragma once

// The pictures of a changed picture file: decoded, brought to one canvas and compared on a
// thread of their own, and kept in the window for the very diff they were made from.

#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "model/file_diff.hpp"
#include "pictures/picture.hpp"
#include "window/model/decoded.hpp"
#include "window/model/inbox.hpp"
#include "window/model/message.hpp"
#include "window/model/state.hpp"

namespace drevik::window {

/// One side's bytes decoded; none when the side is absent. Never throws.
[[nodiscard]] std::optional<Result<pictures::Picture>> decode_picture_side(
    const std::optional<std::string>& bytes) noexcept;

/// The whole record for a diff that carries pictures: the old side on a scoped thread while
/// this one decodes the new, then the common canvas, the comparison and the caption.
[[nodiscard]] pictures::DecodedPictures decode_pictures(
    const std::shared_ptr<const model::FileDiff>& file);

/// What is sent when decoding fails or never starts: neither side, the caption saying so.
[[nodiscard]] pictures::DecodedPictures undecoded_pictures(
    const std::shared_ptr<const model::FileDiff>& file);

/// The thread body: sends the record as `Message::PicturesReady`; anything thrown on the way
/// leaves `sender` unsent, and dropped it sends `undecoded_pictures`.
void decode_picture_pair(const std::shared_ptr<const model::FileDiff>& file,
                         OneShot<Message> sender) noexcept;

/// After a background result is merged, before its effects run: pictures of another diff are
/// dropped, and with no picture diff shown the decode in work is forgotten too.
void drop_stale_pictures(ReviewWindow& window);

/// After the effects: when the diff shown carries pictures and nothing is decoded or being
/// decoded for it, marks it as being decoded and returns it, for `start_decode`.
[[nodiscard]] std::shared_ptr<const model::FileDiff> wanted_decode(ReviewWindow& window);

/// Starts the decode of the file's pictures through `spawner`. The answer, with neither side when
/// the decode fails or cannot start, comes back through `inbox`.
void start_decode(std::shared_ptr<const model::FileDiff> file, const Spawner& spawner,
                  const std::shared_ptr<Inbox<Message>>& inbox);

/// `Message::PicturesReady`: kept only while the very diff it was made from is shown.
void receive_pictures(ReviewWindow& window,
                      const std::shared_ptr<const pictures::DecodedPictures>& pictures);

}  // namespace drevik::window
