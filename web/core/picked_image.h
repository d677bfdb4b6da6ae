// The image the operator picked in the page's firmware panel, checked as the update will check
// it before anything is sent: the size rule, then, with a manifest, its size and SHA-256, then
// whether it is recognisably no raw firmware image (which the operator may still write, asked
// once more). What is refused and why is the checked update's (operations/checked_update.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "operations/checked_update.h"
#include "operations/image_manifest.h"
#include "web/core/page_session.h"

namespace tarvel::web {

struct PickedImageCheck {
  // ok when the image is accepted; else the refusal as the page says it, ending "Nothing was
  // sent." (for kForeign: what the page says when the operator does not write it anyway).
  PageResult result;
  std::optional<ImageProblem> problem;  // the rule that refused the image; nothing: accepted
  // kForeign: what the file looks like and how to make a raw image, for the question whether to
  // write it anyway; empty otherwise.
  std::string question;
};

// sha256: the page's digest of the image (hexadecimal), checked against the manifest's.
PickedImageCheck CheckPickedImage(std::span<const std::uint8_t> image,
                                  const std::optional<ImageManifest>& manifest,
                                  std::string_view sha256);

}  // namespace tarvel::web
