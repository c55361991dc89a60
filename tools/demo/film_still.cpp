/*
 * Turns the samples recorded by the renderer model into one picture. MakeFilmStill first decodes
 * the video frame due at the given time, which also fixes the picture's size, then reads the
 * overlay frame at that size, measures its visible part and blends it over a copy of the film
 * frame. A single table of subtypes serves both the list offered to the renderer and the decoding,
 * so what the video pin is told to accept can also be read. When a step fails, the error text says
 * why and the still may be partly filled.
 */
#include "tools/demo/film_still.h"

#include <uuids.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "tools/preview/frame_blend.h"

namespace zorvi {
namespace {

using test::BitmapHeaderOf;
using test::RecordedSample;

// 'I420', which the SDK headers do not name (IYUV is the same layout).
constexpr GUID kSubtypeI420 = {
    0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct SubtypeFormat {
  GUID subtype;
  VideoFormat format;
};

// A new row is at once offered to the renderer through ReadableVideoSubtypes, so FrameToBgra must
// be able to read its format. Several subtypes may share one format.
const SubtypeFormat kReadableSubtypes[] = {
    {MEDIASUBTYPE_RGB32, VideoFormat::kBgrx32}, {MEDIASUBTYPE_ARGB32, VideoFormat::kBgrx32},
    {MEDIASUBTYPE_RGB24, VideoFormat::kBgr24},  {MEDIASUBTYPE_YUY2, VideoFormat::kYuy2},
    {MEDIASUBTYPE_UYVY, VideoFormat::kUyvy},    {MEDIASUBTYPE_IYUV, VideoFormat::kI420},
    {kSubtypeI420, VideoFormat::kI420},         {MEDIASUBTYPE_YV12, VideoFormat::kYv12},
    {MEDIASUBTYPE_NV12, VideoFormat::kNv12},
};

// The last sample with data that starts at or before `at`; null if none.
const RecordedSample* SampleAt(const std::vector<RecordedSample>& samples, REFERENCE_TIME at) {
  // The result points into `samples`, so the caller must keep that vector alive while using it;
  // both callers hold it in a local.
  const RecordedSample* found = nullptr;
  for (const RecordedSample& sample : samples) {
    // A later match replaces an earlier one, which relies on samples being in time order: with
    // starts 0, 400000 and 800000, a time of 500000 gives the second. The stop time plays no part.
    if (SUCCEEDED(sample.timeResult) && sample.start <= at && !sample.data.empty()) found = &sample;
  }
  return found;
}

OverlayBounds BoundsOf(const std::uint8_t* frame, std::size_t stride, int width, int height) {
  // Starts inside out, so the first visible pixel sets all four edges. Visible columns 600 to 1319
  // give left 600 and right 1320.
  OverlayBounds bounds{width, height, 0, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = frame + stride * y;
    for (int x = 0; x < width; ++x) {
      const int opacity = row[4 * x + 3];
      if (opacity == 0) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.right = std::max(bounds.right, x + 1);
      bounds.top = std::min(bounds.top, y);
      bounds.bottom = std::max(bounds.bottom, y + 1);
      bounds.maxOpacity = std::max(bounds.maxOpacity, opacity);
    }
  }
  // With nothing visible the box is still inside out, so zeros are returned instead.
  return bounds.maxOpacity == 0 ? OverlayBounds{} : bounds;
}

bool DecodeVideo(zorvi::test::CTestVideoRenderer& renderer, REFERENCE_TIME at, FilmStill& still,
                 std::string& error) {
  VideoFrameLayout layout;
  if (!LayoutOfType(renderer.GetPin(0)->CurrentMediaType(), layout)) {
    error = "the video connection has a type the still cannot read";
    return false;
  }
  const std::vector<RecordedSample> video = renderer.Samples(0);
  const RecordedSample* frame = SampleAt(video, at);
  if (frame == nullptr) {
    error = "no video frame at that time (" + std::to_string(video.size()) + " received)";
    return false;
  }
  if (!FrameToBgra(frame->data.data(), frame->data.size(), layout, still.film)) {
    error = "the video frame is shorter than its format says";
    return false;
  }
  // Set only after decoding succeeded; MakeFilmStill reads the overlay at this size.
  still.width = layout.width;
  still.height = layout.height;
  still.videoStart = frame->start;
  return true;
}

}  // namespace

std::vector<GUID> ReadableVideoSubtypes() {
  std::vector<GUID> subtypes;
  for (const SubtypeFormat& entry : kReadableSubtypes) subtypes.push_back(entry.subtype);
  return subtypes;
}

bool LayoutOfType(const AM_MEDIA_TYPE& type, VideoFrameLayout& layout) {
  const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
  if (header == nullptr) return false;
  for (const SubtypeFormat& entry : kReadableSubtypes) {
    if (!IsEqualGUID(entry.subtype, type.subtype)) continue;
    layout.format = entry.format;
    layout.width = header->biWidth;
    // The sign of biHeight gives the row order, not the size: -1080 becomes height 1080 with
    // bottomUp false, 1080 the same height with bottomUp true.
    layout.height = std::abs(header->biHeight);
    layout.bottomUp = header->biHeight > 0;
    return true;
  }
  return false;
}

bool MakeFilmStill(zorvi::test::CTestVideoRenderer& renderer, int overlayPin, REFERENCE_TIME at,
                   FilmStill& still, std::string& error) {
  if (!DecodeVideo(renderer, at, still, error)) return false;
  const std::vector<RecordedSample> overlays = renderer.Samples(overlayPin);
  const RecordedSample* overlay = SampleAt(overlays, at);
  if (overlay == nullptr) {
    error = "no overlay frame with data at that time (" + std::to_string(overlays.size()) +
            " received)";
    return false;
  }
  // The frame as the renderer's surface holds it, read back top row first.
  const std::vector<std::uint32_t> pixels =
      test::OverlayPixels(*overlay, still.width, still.height);
  if (pixels.empty()) {
    error = "the overlay frame does not hold a picture of the video's size";
    return false;
  }
  const auto* frame = reinterpret_cast<const std::uint8_t*>(pixels.data());
  // The rows are packed without padding, so a width of 1920 gives 7680 bytes.
  const std::size_t stride = static_cast<std::size_t>(still.width) * 4;
  still.overlayIsAyuv = IsEqualGUID(overlay->subtype, MEDIASUBTYPE_AYUV);
  still.overlayStart = overlay->start;
  still.overlayStop = overlay->stop;
  still.bounds = BoundsOf(frame, stride, still.width, still.height);
  // Blending writes in place, so it works on a copy and `film` stays the bare frame that
  // --film-frame saves.
  still.blended = still.film;
  BlendOverlayFrame(frame, static_cast<std::ptrdiff_t>(stride), still.width, still.height,
                    still.overlayIsAyuv, still.blended.data());
  return true;
}

}  // namespace zorvi
