/*
 * Takes a snapshot of what a subtitle filter in a graph reports about itself and turns it into
 * indented text. ReadFilterReport asks the filter for its file, settings and streams through its
 * COM interfaces, and takes its output link from a graph listing made beforehand. An interface
 * that is not offered leaves its part of the report at the defaults, so the rest is still read.
 * FilterReportText works from the report alone and does not touch the filter again.
 */
#include "tools/demo/filter_report.h"

#include <wrl/client.h>

#include <cstdio>

#include "filter/subtitle_control.h"
#include "platform/utf8.h"

namespace zorvi {
namespace {

using Microsoft::WRL::ComPtr;

std::string Utf8(const std::wstring& text) { return TextToUtf8(text); }

void ReadControl(IBaseFilter* filter, FilterReport& report) {
  ComPtr<ISubtitleControl> control;
  if (FAILED(filter->QueryInterface(IID_ISubtitleControl,
                                    reinterpret_cast<void**>(control.GetAddressOf()))))
    return;
  // Starts as null so that freeing it is harmless when the call fails without setting it;
  // CoTaskMemFree ignores null. The path is copied into the report before it is freed.
  LPWSTR path = nullptr;
  report.fileResult = control->GetSubtitleFile(&path);
  if (SUCCEEDED(report.fileResult) && path != nullptr) report.subtitleFile = path;
  CoTaskMemFree(path);
  // Filled in before the call, by the Windows convention that cbSize tells the callee which
  // structure it was given.
  report.settings.cbSize = kSubtitleSettingsSize;
  report.settingsResult = control->GetSettings(&report.settings);
}

void ReadStreams(IBaseFilter* filter, FilterReport& report) {
  ComPtr<IAMStreamSelect> select;
  if (FAILED(filter->QueryInterface(IID_IAMStreamSelect,
                                    reinterpret_cast<void**>(select.GetAddressOf()))))
    return;
  // Set before Count, so a failing Count reads as "0 streams" and not as an interface that is not
  // offered.
  report.offersStreamSelect = true;
  DWORD count = 0;
  if (FAILED(select->Count(&count))) return;
  for (DWORD i = 0; i < count; ++i) {
    DWORD flags = 0;
    WCHAR* name = nullptr;
    // A stream whose Info fails is skipped, so the numbers StreamsText prints are positions in the
    // report: if stream 1 of 0 to 2 fails, stream 2 is printed as 1.
    if (FAILED(select->Info(static_cast<long>(i), nullptr, &flags, nullptr, nullptr, &name, nullptr,
                            nullptr)))
      continue;
    // Any nonzero flag counts as selected, whether the stream is enabled alone or with others.
    report.streams.push_back({name != nullptr ? name : L"", flags != 0});
    CoTaskMemFree(name);
  }
}

// Filters are compared by pointer, so `filter` should come from the same listing, as it does in
// BuildGraph. Without a match the peer fields stay as they were.
void ReadOutput(IBaseFilter* filter, const test::GraphListing& listing, FilterReport& report) {
  for (const test::GraphConnection* connection : listing.ConnectionsFrom(filter)) {
    if (connection->fromFilter.Get() != filter || connection->fromPin != L"Subtitle Output")
      continue;
    report.outputPeerFilter = connection->toFilterName;
    report.outputPeerPin = connection->toPin;
    report.outputType = connection->type;
  }
}

std::string SettingsText(const FilterReport& report) {
  if (FAILED(report.settingsResult))
    return "  settings: GetSettings " + HresultText(report.settingsResult);
  const SubtitleSettings& s = report.settings;
  // The choices are in brackets because ?: binds more loosely than +. A style that is neither
  // outline nor shadow prints as plain, and a position other than kPositionBottom as top.
  return "  settings: face \"" + TextToUtf8(FontNameOf(s)) + "\", height " +
         std::to_string(s.FontHeight) + " per mille, " +
         (s.TextStyle == kTextStyleOutline  ? "outline"
          : s.TextStyle == kTextStyleShadow ? "shadow"
                                            : "plain") +
         ", opacity " + std::to_string(s.Alpha) + ", " +
         (s.Position == kPositionBottom ? "bottom" : "top") + " margin " +
         std::to_string(s.Margin) + " per mille";
}

std::string StreamsText(const FilterReport& report) {
  if (!report.offersStreamSelect) return "  stream selection: IAMStreamSelect not offered\n";
  std::string text = "  stream selection: " + std::to_string(report.streams.size()) + " streams\n";
  for (std::size_t i = 0; i < report.streams.size(); ++i) {
    text += "    " + std::to_string(i) + " " + Utf8(report.streams[i].name) +
            (report.streams[i].selected ? "  (selected)" : "") + "\n";
  }
  return text;
}

}  // namespace

std::string HresultText(HRESULT hr) {
  // Room for "0x", eight digits and the closing zero, 11 characters in all; E_FAIL gives
  // 0x80004005.
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

FilterReport ReadFilterReport(IBaseFilter* filter, const test::GraphListing& listing) {
  FilterReport report;
  ReadControl(filter, report);
  ReadStreams(filter, report);
  ReadOutput(filter, listing, report);
  return report;
}

std::string FilterReportText(const FilterReport& report) {
  std::string text = "  subtitle file: ";
  if (FAILED(report.fileResult))
    text += "GetSubtitleFile " + HresultText(report.fileResult);
  else
    text += report.subtitleFile.empty() ? "(none loaded)" : TextToUtf8(report.subtitleFile);
  // SettingsText ends without a line break and StreamsText with one, so a break is added only
  // after the former.
  text += "\n" + SettingsText(report) + "\n" + StreamsText(report) + "  Subtitle Output: ";
  if (report.OutputConnected())
    text += "connected to " + Utf8(report.outputPeerFilter) + "." + Utf8(report.outputPeerPin) +
            ", " + Utf8(report.outputType);
  else
    text += "not connected";
  return text + "\n";
}

}  // namespace zorvi
