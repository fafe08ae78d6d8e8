#pragma once
// The coat of arms printed at the top of each receipt copy: a black-and-white picture of
// 60 x 80 pixels. The town hall may put its own picture in the data folder as Stema.png
// (or Stema.bmp); without one, a plain emblem of our own is drawn.

#include <QImage>

#include <filesystem>

namespace kadrela::collections::print {

inline constexpr int ArmsWidth = 60;
inline constexpr int ArmsHeight = 80;

// The file of the data folder that overrides the drawn emblem, or an empty path. A data
// folder whose files are kept on a server gives a copy fetched into its local folder.
std::filesystem::path coatOfArmsFile(const std::filesystem::path &dataDir);

// The picture: the data folder's file scaled into 60 x 80 and made black and white, or the
// drawn emblem when there is no readable file.
QImage coatOfArms(const std::filesystem::path &dataDir);

// The emblem drawn by the program.
QImage drawnEmblem();

} // namespace kadrela::collections::print
