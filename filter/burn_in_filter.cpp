/*
 * Blends subtitles into decoded video frames in place, between decoder and renderer.
 * BurnInLayoutOf turns a media type into a frame layout: CheckInputType uses it to accept or
 * refuse a connection, StartStreaming to set the current layout, and Transform to follow a type
 * change on a sample. For each sample, Transform adds the buffer to a copy of that layout, works
 * out the media time and asks the source slot to blend. The slot can be empty, and a frame that
 * cannot be blended is passed on.
 */
#include "filter/burn_in_filter.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "filter/media_time_source.h"
#include "framework/exception_guard.h"
#include "framework/media_type.h"

namespace zorvi {
namespace {

// 'I420', which the SDK headers do not name (IYUV is the same layout).
constexpr GUID kSubtypeI420 = {
    0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct SubtypeLayout {
  GUID subtype;
  VideoFormat format;
  WORD bitCount;
};

// The uncompressed layouts decoders hand renderers, which the blender writes.
const SubtypeLayout kBlendableSubtypes[] = {
    {kSubtypeI420, VideoFormat::kI420, 12},         {MEDIASUBTYPE_IYUV, VideoFormat::kI420, 12},
    {MEDIASUBTYPE_YV12, VideoFormat::kYv12, 12},    {MEDIASUBTYPE_NV12, VideoFormat::kNv12, 12},
    {MEDIASUBTYPE_YUY2, VideoFormat::kYuy2, 16},    {MEDIASUBTYPE_UYVY, VideoFormat::kUyvy, 16},
    {MEDIASUBTYPE_RGB32, VideoFormat::kBgrx32, 32}, {MEDIASUBTYPE_RGB24, VideoFormat::kBgr24, 24},
};

// Bits 12..14 of VIDEOINFOHEADER2's control flags: the extended format's
// nominal range, valid with AMCONTROL_COLORINFO_PRESENT.
constexpr DWORD kNominalRangeShift = 12;
constexpr DWORD kNominalRangeMask = 7;
constexpr DWORD kNominalRangeFull = 1;  // DXVA_NominalRange_0_255

// `header` points into the format block of the media type it was read from, so these fields must
// not outlive that type.
struct FormatFields {
  const BITMAPINFOHEADER* header = nullptr;
  RECT target{};
  DWORD controlFlags = 0;
};

// The size of the block is checked before it is viewed as either structure. The older header has
// no control flags, so it reports 0, which BurnInLayoutOf later takes as limited range.
bool ReadFormat(const AM_MEDIA_TYPE& type, FormatFields& fields) {
  if (type.pbFormat == nullptr) return false;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    fields = {&info->bmiHeader, info->rcTarget, 0};
    return true;
  }
  if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
    fields = {&info->bmiHeader, info->rcTarget, info->dwControlFlags};
    return true;
  }
  return false;
}

const SubtypeLayout* BlendableSubtype(const GUID& subtype) {
  for (const SubtypeLayout& entry : kBlendableSubtypes) {
    if (IsEqualGUID(entry.subtype, subtype)) return &entry;
  }
  return nullptr;
}

}  // namespace

// The lock is held for the whole call into the source, not just while the pointer is read. Detach
// therefore waits for a blend in progress, and once it returns the slot no longer uses the source.
bool CBurnInSourceSlot::Blend(std::uint32_t mediaMs, const BurnInFrame& frame,
                              CFrameBlender& blender) {
  std::lock_guard<std::mutex> lock(lock_);
  return source_ != nullptr && source_->BlendDueOverlay(mediaMs, frame, blender);
}

// The slot does not own the source: whoever attaches it must call Detach before destroying it. As
// the slot lock comes before the render lock, neither call may be made with the render lock held.
void CBurnInSourceSlot::Attach(BurnInSource* source) {
  std::lock_guard<std::mutex> lock(lock_);
  source_ = source;
}

void CBurnInSourceSlot::Detach() {
  std::lock_guard<std::mutex> lock(lock_);
  source_ = nullptr;
}

bool BurnInLayoutOf(const AM_MEDIA_TYPE& type, BurnInFrame& frame) {
  if (type.majortype != MEDIATYPE_Video) return false;
  const SubtypeLayout* subtype = BlendableSubtype(type.subtype);
  FormatFields fields;
  if (subtype == nullptr || !ReadFormat(type, fields)) return false;
  const BITMAPINFOHEADER& header = *fields.header;
  // Another component's numbers: a negative width, or a bit count that is
  // not the subtype's, is no layout we know.
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biBitCount != subtype->bitCount)
    return false;
  BurnInFrame result;
  // The height is stored as a magnitude, with its sign kept as a separate flag; in a bitmap header
  // a positive height means bottom-up rows for RGB.
  result.layout = {subtype->format, header.biWidth, std::abs(header.biHeight), header.biHeight > 0};
  const RECT& target = fields.target;
  // A 1920x1088 surface with a target of 0, 0, 1920, 1080 has a 1920x1080 picture. An empty
  // target, one starting elsewhere or one reaching past the surface is ignored, and the whole
  // surface counts as picture.
  const bool ownTarget = target.left == 0 && target.top == 0 && target.right > 0 &&
                         target.bottom > 0 && target.right <= result.layout.width &&
                         target.bottom <= result.layout.height;
  result.pictureWidth = ownTarget ? target.right : result.layout.width;
  result.pictureHeight = ownTarget ? target.bottom : result.layout.height;
  const bool colourInfo = (fields.controlFlags & AMCONTROL_COLORINFO_PRESENT) != 0;
  // Flags of 0x1080 carry the colour information bit and (0x1080 >> 12) & 7 = 1, so the range is
  // full. Without that bit these positions mean nothing and the range stays limited.
  const DWORD range = (fields.controlFlags >> kNominalRangeShift) & kNominalRangeMask;
  result.range = colourInfo && range == kNominalRangeFull ? YuvRange::kFull : YuvRange::kLimited;
  // Whether a buffer holds it is asked of each sample; the numbers must be sane.
  result.data = reinterpret_cast<std::uint8_t*>(1);
  // The size the layout calls for stands in for a real buffer's during the check. Size and pointer
  // are cleared afterwards because Transform sets them for each sample, and `frame` is written
  // only on success.
  result.size = FrameSize(result.layout);
  if (!IsBlendableFrame(result)) return false;
  result.data = nullptr;
  result.size = 0;
  frame = result;
  return true;
}

// `source` must not be null, because Transform calls through it without a test; a slot with
// nothing attached is the way to have nothing blended.
CBurnInFilter* CBurnInFilter::Create(std::shared_ptr<CBurnInSourceSlot> source) {
  return NewOrNull<CBurnInFilter>(std::move(source));
}

CBurnInFilter::CBurnInFilter(std::shared_ptr<CBurnInSourceSlot> source)
    : CTransInPlaceFilter(nullptr, CLSID_ZorviBurnIn, true, L"Video Input", L"Video Output"),
      source_(std::move(source)) {}

HRESULT CBurnInFilter::CheckInputType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  BurnInFrame frame;
  return BurnInLayoutOf(*type, frame) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Replaces any layout left by a type change in an earlier run. An unreadable type does not stop
// streaming: layoutKnown_ turns false and Transform passes frames on unchanged.
HRESULT CBurnInFilter::StartStreaming() {
  layoutKnown_ = m_pInput != nullptr && BurnInLayoutOf(m_pInput->CurrentMediaType(), layout_);
  return S_OK;
}

HRESULT CBurnInFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  segmentStart_ = start;
  return CTransInPlaceFilter::NewSegment(start, stop, rate);
}

std::uint32_t CBurnInFilter::MediaTimeMsOf(IMediaSample* sample) const {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  const REFERENCE_TIME segment = segmentStart_.load();
  // Sample times count from the start of their segment in units of 100 ns. A start of 5000000 in a
  // segment at 600000000 gives 60500 ms. Only the start is used, so a sample lacking a stop time
  // still counts.
  if (SUCCEEDED(sample->GetTime(&start, &stop)))
    return static_cast<std::uint32_t>((start + segment) / 10000);
  return MediaTimeMs(m_pClock, m_State, m_tStart, segment);
}

HRESULT CBurnInFilter::Transform(IMediaSample* sample) {
  AM_MEDIA_TYPE* changed = nullptr;
  // The new layout stays in force for later samples, which carry no type of their own. The sample
  // hands over an allocated copy that must be freed here; that is fine after BurnInLayoutOf, whose
  // result keeps no pointer into it.
  if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
    // The renderer asked the decoder for another layout (a wider stride).
    layoutKnown_ = BurnInLayoutOf(*changed, layout_);
    DeleteMediaType(changed);
  }
  BYTE* data = nullptr;
  if (!layoutKnown_ || FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
  // Works on a copy, so that layout_ never holds a pointer to a buffer that goes back to its
  // allocator.
  BurnInFrame frame = layout_;
  frame.data = data;
  // Takes the smaller of the filled length and the buffer's capacity, so the blender is not told
  // of more bytes than either allows; a length of zero or below becomes 0.
  const long length = std::min(sample->GetActualDataLength(), sample->GetSize());
  frame.size = length > 0 ? static_cast<std::size_t>(length) : 0;
  const std::uint32_t mediaMs = MediaTimeMsOf(sample);
  // A drawing that runs out of memory costs this frame its subtitle, not the film.
  CallGuarded([&] { return source_->Blend(mediaMs, frame, blender_); },
              [](HRESULT) { return false; });
  return S_OK;
}

}  // namespace zorvi
