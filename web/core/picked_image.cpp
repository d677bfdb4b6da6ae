/*
 * Puts a picked image through the update's acceptance rules without needing a port, and turns a
 * refusal into the page's words.
 */
#include "web/core/picked_image.h"

#include "operations/update_text.h"

namespace tarvel::web {

PickedImageCheck CheckPickedImage(std::span<const std::uint8_t> image,
                                  const std::optional<ImageManifest>& manifest,
                                  std::string_view sha256) {
  PickedImageCheck check;
  // With false, a foreign image is refused here as well, which is what brings up the question
  // below.
  const ImageAcceptance accepted = AcceptImage(image, false, manifest, sha256);
  if (accepted) {
    return check;
  }
  check.problem = accepted.error().problem;
  if (accepted.error().problem == ImageProblem::kForeign) {
    check.question = accepted.error().text;
  }
  CheckedUpdateResult refused;  // the update's own words for an image it refuses
  refused.image = accepted;
  check.result = {false, CheckedUpdateText(refused)};
  return check;
}

}  // namespace tarvel::web
