#include "server/factory_table.h"

#include <uuids.h>

#include "filter/subtitle_control.h"
#include "filter/subtitle_filter.h"
#include "filter/subtitle_media_types.h"
#include "ui/options_page.h"
#include "ui/pin_info_page.h"
#include "ui/tray_controller.h"

namespace zorvi {
namespace {

static_assert(kFilterMerit == 0x00800009);

const AMOVIESETUP_MEDIATYPE kAudioType = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_MEDIATYPE kSubtitleType = {&MEDIATYPE_Subtitle, &MEDIASUBTYPE_NULL};

// "Subtitle Output" exists only once the renderer link made it, so it is not
// registered: the graph builder must never try to render it.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Media Input"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1,
     &kAudioType},
    {const_cast<LPWSTR>(L"Media Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1,
     &kAudioType},
    {const_cast<LPWSTR>(L"Subtitle Input"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1,
     &kSubtitleType},
};

const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_ZorviFilter, kFilterName, kFilterMerit,
                                         ARRAYSIZE(kPins), kPins};

const CFactoryTemplate kTable[] = {
    // The filter's notices go to the tray icon.
    {kFilterName, &CLSID_ZorviFilter, &CSubtitleFilter::CreateInstance<CTrayController>, nullptr,
     &kFilterSetup},
    {kOptionsPageName, &CLSID_ZorviOptionsPage, &COptionsPage::CreateInstance, nullptr, nullptr},
    {kPinInfoPageName, &CLSID_ZorviPinInfoPage, &CPinInfoPage::CreateInstance, nullptr, nullptr},
};

}  // namespace

FactoryTable ServerFactoryTable() { return kTable; }

}  // namespace zorvi
