#pragma once
// The world's reads of the settings, kept apart from the input headers (the
// settings and the device samplers each name the device slots).

class CGameSettings;
class CBindingTarget;

// Makes them the process-wide settings.
void MakeProcessSettings(CGameSettings* settings);
// The settings' texture detail, 1.0 without settings.
float GetTextureDetailSetting(CGameSettings* settings);
// The settings fill the target's binding table; nothing without settings.
void ApplySettingsBindings(CGameSettings* settings, CBindingTarget& target);
