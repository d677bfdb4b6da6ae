#include "web/core/picked_image.h"

#include "operations/update_text.h"

namespace tarvel::web {

PickedImageCheck CheckPickedImage(std::span<const std::uint8_t> image,
                                  const std::optional<ImageManifest>& manifest,
                                  std::string_view sha256) {
  PickedImageCheck check;
  const ImageAcceptance accepted =
      manifest ? AcceptImage(image, false, *manifest, sha256) : AcceptImage(image, false);
  check.verdict = accepted.verdict;
  if (accepted.accepted()) {
    return check;
  }
  if (accepted.verdict == ImageVerdict::kForeign) {
    check.question = accepted.problem;
  }
  CheckedUpdateResult refused;  // the update's own words for an image it refuses
  refused.image = accepted;
  check.result = {false, CheckedUpdateText(refused)};
  return check;
}

}  // namespace tarvel::web
