#pragma once
// The options page: screen size, colour depth, detail preset, shadow
// technique and the three volume bars. Every choice goes straight into the
// user's settings and "settings.dat"; the volumes are heard at once, the
// display choices at the next start of the video mode.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "screens/ShellScreen.h"

class CUIButtonGroup;
class CUIElement;
class CUITextField;

class COptionsScreen : public CShellScreen {
 public:
  enum ButtonId {
    kBack = 0,
    kShadowMap = 1,
    kShadowVertex = 2,
    kScreen800 = 3,
    kScreen1024 = 4,
    kScreen1280 = 5,
    kDetailLow = 6,
    kDetailMedium = 7,
    kDetailHigh = 8,
    kColourHigh = 9,
    kColourTrue = 10,
  };
  // The first button of each volume bar; the bar's thirteen buttons follow.
  enum BarId { kSoundBar = 100, kAmbientBar = 200, kMusicBar = 300 };
  static constexpr int kBarSteps = 13;

  const char* GetName() override { return "OptionsScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  // A bar button held down sets its bar's volume to its step and lights the
  // bar up to it; the sound manager takes the volumes at once.
  void UpdateVolumes();

  CUIButtonGroup* GetShadowGroup() const { return m_ShadowGroup; }
  CUIButtonGroup* GetResolutionGroup() const { return m_ResolutionGroup; }
  CUIButtonGroup* GetDetailGroup() const { return m_DetailGroup; }
  CUIButtonGroup* GetColourGroup() const { return m_ColourGroup; }
  // Button i of a bar (null without its sprite).
  CUIElement* GetBarButton(int32_t bar, int i) const;
  // The line at the foot of the page that tells the player the settings
  // could not be saved (empty while they were).
  CUITextField* GetNotice() const { return m_Notice; }

 private:
  using Bar = std::array<CUIElement*, kBarSteps>;

  CUIButtonGroup* AddGroup(std::initializer_list<std::pair<int32_t, const char*>> buttons);
  void AddBar(Bar& bar, int32_t firstId, const char* format);
  // The group's newly chosen button, -1 when the choice did not change.
  static int32_t TakeChoice(CUIButtonGroup* group, int32_t& shown);
  // Applies the choices made since the last tick; true when one changed a
  // setting.
  bool ApplyChoices();

  CUIButtonGroup* m_ShadowGroup = nullptr;
  CUIButtonGroup* m_ResolutionGroup = nullptr;
  CUIButtonGroup* m_DetailGroup = nullptr;
  CUIButtonGroup* m_ColourGroup = nullptr;
  Bar m_SoundBar{};
  Bar m_MusicBar{};
  Bar m_AmbientBar{};
  // The choice each group showed at the last tick.
  int32_t m_ShownShadow = -1;
  int32_t m_ShownResolution = -1;
  int32_t m_ShownDetail = -1;
  int32_t m_ShownColour = -1;
  bool m_VolumeChanged = false;
  SoundId m_Rollover = -1;
  SoundId m_Click = -1;
  CUITextField* m_Notice = nullptr;
};
