// The classes this server hands out: one row per COM class, in the order
// registration walks them.
#pragma once

#include "framework/class_factory.h"

namespace zorvi {

FactoryTable ServerFactoryTable();

// Name of the filter's class and of its registration.
inline constexpr wchar_t kFilterName[] = L"Zorvi Filter";
// Name of the options page's class.
inline constexpr wchar_t kOptionsPageName[] = L"Zorvi Filter Option";
// Name of the pin information page's class.
inline constexpr wchar_t kPinInfoPageName[] = L"Zorvi Pin Info";
// Just above MERIT_PREFERRED, so that the graph builder tries it before the
// ordinary audio renderers' upstream filters.
inline constexpr DWORD kFilterMerit = MERIT_PREFERRED + 9;

}  // namespace zorvi
