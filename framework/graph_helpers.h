// What several parts ask of a filter graph and of the registry where filters
// are listed: the graph's filters, the media file it plays, a GUID in the
// registry's form and a string value read from there.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "framework/com_ptr.h"
#include "platform/text.h"

namespace zorvi {

// The graph's filters in enumeration order, each with a reference; empty for
// a null graph or one that cannot be enumerated. The one walk over a graph's
// filters: a caller that changes the graph keeps walking its own list.
std::vector<CComPtr<IBaseFilter>> GraphFilters(IFilterGraph* graph);

// The file of the first source filter in `graph` that reports one; empty when
// none does.
Text GraphMediaFileName(IFilterGraph* graph);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
Text GuidToString(const GUID& guid);

// A REG_SZ or REG_EXPAND_SZ value (unexpanded) under `root`\`subkey`; empty when
// missing, of another type, not terminated or 64 Ki characters and more.
Text ReadRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* value);

}  // namespace zorvi
