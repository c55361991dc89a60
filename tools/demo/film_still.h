// A still of a played film as the mixing renderer shows it at one moment: the
// decoded video frame due then, and the overlay frame of the extra stream due
// then blended over it the way the mixer blends, both from the samples the
// renderer model recorded.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/graph_support/test_video_renderer.h"
#include "render/video_frame.h"

namespace zorvi {

// The video subtypes a still can be made of, for the renderer's video pin.
std::vector<GUID> ReadableVideoSubtypes();

// The layout of a video connection type; false for a subtype that is not read.
bool LayoutOfType(const AM_MEDIA_TYPE& type, VideoFrameLayout& layout);

// Pixels of the overlay whose opacity is above 0; right and bottom exclusive.
struct OverlayBounds {
  int left = 0, top = 0, right = 0, bottom = 0;
  int maxOpacity = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

struct FilmStill {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> film;     // the decoded frame alone, B, G, R, A
  std::vector<std::uint8_t> blended;  // with the overlay frame over it
  REFERENCE_TIME videoStart = 0;      // stamps of the two samples used
  REFERENCE_TIME overlayStart = 0;
  REFERENCE_TIME overlayStop = 0;
  bool overlayIsAyuv = false;
  OverlayBounds bounds;
};

// The still at stream time `at` from the video on pin 0 and the overlay on pin
// `overlayPin` of a renderer that recorded whole samples. False with a reason
// when either stream has no usable sample at that time.
bool MakeFilmStill(zorvi::test::CTestVideoRenderer& renderer, int overlayPin, REFERENCE_TIME at,
                   FilmStill& still, std::string& error);

}  // namespace zorvi
