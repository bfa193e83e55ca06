/*
 * Decodes the two sides of a picture diff through a spawner and keeps the window's pictures in
 * step with the diff on show. drop_stale_pictures has to run before wanted_decode, which takes any
 * pictures still held as a reason not to decode. The diff wanted_decode returns goes to
 * start_decode, and the message that comes back ends in receive_pictures. Requests and results are
 * matched by the identity of the shared FileDiff, not by its path or content.
 */
#include "window/pictures/picture_decoding.hpp"

#include <algorithm>
#include <utility>

#include "threads/at_once.hpp"

namespace drevik::window {
namespace {

// Points at the view's own shared_ptr, so the result holds only until file_view changes. Null
// stands both for a view that is not ready and for a ready one without a diff.
const std::shared_ptr<const model::FileDiff>* shown_diff(const review::FileView& view) {
  const auto* ready = std::get_if<review::FileView::Ready>(&view);
  return ready != nullptr && ready->diff ? &ready->diff : nullptr;
}

// A side that is absent and one that failed to decode both come out empty; the error's text is
// dropped here.
std::optional<pictures::Picture> decoded(std::optional<Result<pictures::Picture>> side) {
  if (!side || !*side) {
    return std::nullopt;
  }
  return std::move(**side);
}

// A null QImage becomes an empty optional, so a value that is set can be drawn.
std::optional<QImage> image_of(std::optional<pictures::Picture> picture) {
  if (!picture) {
    return std::nullopt;
  }
  QImage image = pictures::picture_image(std::move(*picture));
  return image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image));
}

}  // namespace

// Empty means the side has no picture, while an error means its bytes could not be read as one.
// Exceptions become errors here because one leaving a noexcept function would end the program.
std::optional<Result<pictures::Picture>> decode_picture_side(
    const std::optional<std::string>& bytes) noexcept {
  if (!bytes) {
    return std::nullopt;
  }
  try {
    return pictures::decode_picture(*bytes);
  } catch (...) {
    return Result<pictures::Picture>(std::unexpected(Error("the picture could not be decoded")));
  }
}

pictures::DecodedPictures decode_pictures(const std::shared_ptr<const model::FileDiff>& file) {
  pictures::DecodedPictures record{.file = file};
  if (!file || !file->pictures) {
    return record;
  }
  const model::PicturePair& pair = *file->pictures;
  std::optional<Result<pictures::Picture>> old_result;
  std::optional<Result<pictures::Picture>> new_result;
  // The old side beside this thread, done before anything else; on this one when no thread can
  // be had.
  threads::run_at_once([&] { new_result = decode_picture_side(pair.new_picture); },
                       [&] { old_result = decode_picture_side(pair.old_picture); });
  auto old_picture = decoded(std::move(old_result));
  auto new_picture = decoded(std::move(new_result));
  std::optional<pictures::PictureComparison> comparison;
  if (old_picture && new_picture) {
    // Sides of different sizes are padded to a common canvas for blending: 100x80 and 60x120 both
    // become 100x120. blend_pair is set only when both sides padded and converted, and stays empty
    // for equal sizes.
    const std::uint32_t width = std::max(old_picture->width, new_picture->width);
    const std::uint32_t height = std::max(old_picture->height, new_picture->height);
    if (old_picture->width != new_picture->width || old_picture->height != new_picture->height) {
      auto old_padded = pictures::pad_picture(*old_picture, width, height);
      auto new_padded = pictures::pad_picture(*new_picture, width, height);
      if (old_padded && new_padded) {
        auto old_image = image_of(std::move(*old_padded));
        auto new_image = image_of(std::move(*new_padded));
        if (old_image && new_image) {
          record.blend_pair.emplace(std::move(*old_image), std::move(*new_image));
        }
      }
    }
    // Compares the pictures as decoded, not the padded copies. When this fails, the record still
    // carries both sides, just without a difference image.
    if (auto compared = pictures::compare_pictures(*old_picture, *new_picture)) {
      comparison = std::move(*compared);
    }
  }
  // The caption must be made before the conversions below, which move the pictures and the
  // comparison's image away.
  record.caption = pictures::picture_caption(pair, old_picture, new_picture, comparison);
  if (comparison) {
    record.difference = image_of(std::move(comparison->image));
  }
  record.old_picture = image_of(std::move(old_picture));
  record.new_picture = image_of(std::move(new_picture));
  return record;
}

// The record names its file, so receive_pictures accepts it like a decoded one. Being held in
// window.pictures, it then also stops wanted_decode from asking for the same failed diff again.
pictures::DecodedPictures undecoded_pictures(const std::shared_ptr<const model::FileDiff>& file) {
  pictures::DecodedPictures record{.file = file};
  if (file && file->pictures) {
    record.caption =
        pictures::picture_caption(*file->pictures, std::nullopt, std::nullopt, std::nullopt);
  }
  return record;
}

void decode_picture_pair(const std::shared_ptr<const model::FileDiff>& file,
                         OneShot<Message> sender) noexcept {
  try {
    if (!file || !file->pictures) {
      return;
    }
    // The record is complete before the send, so an exception while decoding leaves the sender
    // unsent.
    auto record = std::make_shared<const pictures::DecodedPictures>(decode_pictures(file));
    (void)sender.send(Message::PicturesReady{.pictures = std::move(record)});
  } catch (...) {
    // `sender` goes unsent: its drop says that neither side could be drawn.
  }
}

// For another picture diff only the old pictures go. `decoding` stays, as it may already name the
// diff now shown; if it does not, wanted_decode overwrites it.
void drop_stale_pictures(ReviewWindow& window) {
  const auto* shown = shown_diff(window.review.file_view);
  if (shown == nullptr || !(*shown)->pictures) {
    window.pictures.reset();
    window.decoding.reset();
  } else if (window.pictures && window.pictures->file != *shown) {
    window.pictures.reset();
  }
}

// Hands out a diff once and marks it as being decoded, so the caller must start the decode. The
// next passes get null, first because `decoding` matches and later because the pictures are there.
std::shared_ptr<const model::FileDiff> wanted_decode(ReviewWindow& window) {
  const auto* shown = shown_diff(window.review.file_view);
  if (shown == nullptr || !(*shown)->pictures || window.pictures || window.decoding == *shown) {
    return nullptr;
  }
  window.decoding = *shown;
  return *shown;
}

void start_decode(std::shared_ptr<const model::FileDiff> file, const Spawner& spawner,
                  const std::shared_ptr<Inbox<Message>>& inbox) {
  // Shared, as the spawner's body must be copyable; dropped unsent, it sends neither side.
  auto sender = std::make_shared<OneShot<Message>>(
      inbox, Message::PicturesReady{.pictures = std::make_shared<const pictures::DecodedPictures>(
                                        undecoded_pictures(file))});
  (void)spawner(threads::Priority::waited, [file, sender]() mutable {
    // The sender moves into the call's own parameter, so it is sent or dropped by the time the
    // call returns.
    decode_picture_pair(file, std::move(*sender));
    sender.reset();
  });
}

// Ignores a late result without touching `decoding`: if A's pictures arrive after B is shown and
// wanted, the mark for B must stay, or B would be decoded twice.
void receive_pictures(ReviewWindow& window,
                      const std::shared_ptr<const pictures::DecodedPictures>& pictures) {
  const auto* shown = shown_diff(window.review.file_view);
  if (!pictures || shown == nullptr || pictures->file != *shown) {
    return;
  }
  window.decoding.reset();
  window.pictures = pictures;
}

}  // namespace drevik::window
