// The one mapping from a logger type code to its image in the suite image list, shared by the
// report rows and the site combo boxes.
#pragma once

namespace tallorex {

// Image shown for a logger type code whose type has no image of its own.
inline constexpr int kUnknownLoggerImage = 67;

// Index of the small-icon image for a logger type; codes outside 0..255 get the unknown image.
int SiteIconIndex(int loggerType);

}  // namespace tallorex
