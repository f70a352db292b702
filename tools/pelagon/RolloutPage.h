// The rollout page as a person sees it, on Windows: the page made from the
// dialog resource of the map's module, inside a window of its own size, each
// row's edit box showing its spinner's value, drawn on the display and read back
// into a picture.
#pragma once

#include <string>

#include "sdk/ParamMap.h"
#include "tools/pelagon/RolloutImage.h"

namespace pelagon::tool {

// The text a row's edit box shows for value: an integer for the integer rows,
// otherwise the shortest decimal with at least one digit after the point
// ("200.0", "0.01", "0.0008").
std::string SpinnerText(EditSpinnerType type, float value);

// Draws the page of map (its module, dialog and rows) and reads it back. The
// host's custom controls must be registered (InitCustomControls). False with
// a one-line error when the page cannot be made or read.
bool CaptureRolloutPage(IParamMap& map, RolloutImage& image, std::string& error);

}  // namespace pelagon::tool
