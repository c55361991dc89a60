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

// Overlays the record with the stored values; fields with no usable value (key
// missing, wrong type or size) keep what they held. cbSize is never read.
void LoadSettings(SubtitleSettings& settings);

// Writes the nine stored fields, silently giving up when the key cannot be
// created. cbSize is never stored.
void SaveSettings(const SubtitleSettings& settings);

}  // namespace zorvi
