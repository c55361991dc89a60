// The per-user store of the subtitle settings: one registry value per field,
// named after it, under HKEY_CURRENT_USER\<base>\Options.
#pragma once

#include "platform/text.h"
#include "render/subtitle_settings.h"

namespace zorvi {

inline constexpr const TextUnit* kDefaultSettingsKeyBase = ZT("Software\\Brenwick\\Zorvi");

// The base key path, process-wide. Set once at module start (tests point it at
// a key of their own) before any settings are loaded or saved.
void SetSettingsKeyBase(TextView base);
Text SettingsKeyBase();

// Overlays the record with the stored values. A field whose stored value is
// not usable (key missing, wrong type or size, outside the field's range)
// keeps what it held, or gets its default where that too is out of range: the
// record comes back valid. cbSize is never read nor touched.
void LoadSettings(SubtitleSettings& settings);

// The defaults overlaid with the stored values: what the output pin's
// renderer starts with.
SubtitleSettings StoredSettings();

// Writes the nine stored fields, silently giving up when the key cannot be
// created. cbSize is never stored.
void SaveSettings(const SubtitleSettings& settings);

}  // namespace zorvi
