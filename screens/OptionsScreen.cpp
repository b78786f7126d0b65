#include "screens/OptionsScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/settings/GameSettings.h"
#include "platform/fs/FileSystem.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "screens/EndScreenText.h"
#include "screens/MainScreen.h"
#include "sound/SoundMan.h"
#include "ui/ArtSet.h"
#include "ui/FontManager.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"

namespace {

// The bar's step for a volume: the nearest twelfth.
int BarLevel(float volume) {
  return static_cast<int>(volume * 12.0f + 0.5f);
}

void LightBar(const std::array<CUIElement*, COptionsScreen::kBarSteps>& bar, int level) {
  for (int i = 0; i < COptionsScreen::kBarSteps; ++i) {
    if (bar[size_t(i)] != nullptr) bar[size_t(i)]->m_State = i <= level ? kUIClicked : kUINormal;
  }
}

// The detail values a preset sets together; the second one stays at 1.0
// under every preset, as the start-up presets leave it.
void SetDetail(CSettingsData& data, float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  data.m_TerrainDetail = value;
  data.m_LightingDetail = value;
  data.m_Detail4 = value;
  data.m_Detail5 = value;
  data.m_TextureDetail = value;
}

}  // namespace

CUIButtonGroup* COptionsScreen::AddGroup(std::initializer_list<std::pair<int32_t, const char*>> buttons) {
  auto group = std::make_unique<CUIButtonGroup>();
  // A choice stays made: clicking it again does not clear it.
  group->SetExclusiveKeepOne();
  for (const auto& [id, sprite] : buttons) {
    if (CSprite* picture = m_ArtSet->CreateSprite(sprite))
      group->AddElement(std::make_unique<CUIButton>(id, picture, m_Ox, m_Oy, -1, m_Click, m_Rollover));
  }
  return m_UIManager->AddElement(std::move(group));
}

void COptionsScreen::AddBar(Bar& bar, int32_t firstId, const char* format) {
  for (int i = 0; i < kBarSteps; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), format, i);
    bar[size_t(i)] = AddButton(firstId + i, name, true, -1, m_Click, m_Rollover);
  }
}

CUIElement* COptionsScreen::GetBarButton(int32_t bar, int i) const {
  if (i < 0 || i >= kBarSteps) return nullptr;
  switch (bar) {
    case kSoundBar:
      return m_SoundBar[size_t(i)];
    case kMusicBar:
      return m_MusicBar[size_t(i)];
    case kAmbientBar:
      return m_AmbientBar[size_t(i)];
    default:
      return nullptr;
  }
}

void COptionsScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/OptionsMenu/OptionsMenu.bin");
  m_Rollover = RegisterSound(kShellRolloverSound);
  m_Click = RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  RegisterSound(kShellInGameRolloverSound);
  m_ClearFirst = 1;
  AddBackground("background");
  AddButton(kBack, "back", true, kHotKeyEnter, back, m_Rollover);

  CSettings* settings = GetSettings();
  const CSettingsData data = settings != nullptr ? settings->GetData() : CSettingsData();
  const CAudioSettingsData audio = settings != nullptr ? settings->GetAudio() : CAudioSettingsData();

  m_ShadowGroup = AddGroup({{kShadowVertex, "shadowvertex"}, {kShadowMap, "shadowmap"}});
  m_ShownShadow = (data.m_FeatureFlags & kFeatureOption) != 0 ? kShadowMap : kShadowVertex;

  m_ResolutionGroup =
      AddGroup({{kScreen800, "screen800"}, {kScreen1024, "screen1024"}, {kScreen1280, "screen1280"}});
  m_ShownResolution = data.m_Width == 800    ? kScreen800
                      : data.m_Width == 1024 ? kScreen1024
                      : data.m_Width == 1280 ? kScreen1280
                                             : -1;

  m_DetailGroup =
      AddGroup({{kDetailLow, "detaillow"}, {kDetailMedium, "detailmed"}, {kDetailHigh, "detailhigh"}});
  const int detail = static_cast<int>(data.m_TerrainDetail * 10.0f);
  m_ShownDetail = detail == 0 ? kDetailLow : detail == 5 ? kDetailMedium : detail == 10 ? kDetailHigh : -1;

  m_ColourGroup = AddGroup({{kColourHigh, "colorhigh"}, {kColourTrue, "colortrue"}});
  m_ShownColour = data.m_BitsPerPixel == 32 ? kColourTrue : kColourHigh;

  for (auto [group, shown] :
       {std::pair{m_ShadowGroup, m_ShownShadow}, std::pair{m_ResolutionGroup, m_ShownResolution},
        std::pair{m_DetailGroup, m_ShownDetail}, std::pair{m_ColourGroup, m_ShownColour}}) {
    group->SelectById(shown);
    // The group keeps this choice should the player's press not end on a
    // button of it.
    group->m_LastSelectedId = shown;
  }

  AddBar(m_AmbientBar, kAmbientBar, "Ambient%.2d");
  AddBar(m_SoundBar, kSoundBar, "Sound%.2d");
  AddBar(m_MusicBar, kMusicBar, "Music%.2d");
  LightBar(m_AmbientBar, BarLevel(audio.m_Volume3));
  LightBar(m_SoundBar, BarLevel(audio.m_Volume1));
  LightBar(m_MusicBar, BarLevel(audio.m_Volume2));
  // Empty until a save fails: the page then says so at its foot.
  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  CFont* font = fonts != nullptr ? fonts->GetFont("Comic Sans MS", false, 16) : nullptr;
  m_Notice = m_UIManager->AddElement(
      std::make_unique<CUITextField>(-1, font, nullptr, m_Ox + 40, m_Oy + 548, m_Ox + 760, m_Oy + 592));
  m_Notice->SetNumLines(4);
}

int32_t COptionsScreen::TakeChoice(CUIButtonGroup* group, int32_t& shown) {
  // While a button is held the group shows none; the choice is made when it
  // is let go over a button.
  const int32_t chosen = group->GetClickedId();
  if (chosen == -1 || chosen == shown) return -1;
  shown = chosen;
  return chosen;
}

bool COptionsScreen::ApplyChoices() {
  CSettings* settings = GetSettings();
  if (settings == nullptr) return false;
  CSettingsData& data = settings->GetData();
  CAudioSettingsData& audio = settings->GetAudio();
  bool changed = false;

  switch (TakeChoice(m_ColourGroup, m_ShownColour)) {
    case kColourHigh:
      data.m_BitsPerPixel = 16;
      changed = true;
      break;
    case kColourTrue:
      data.m_BitsPerPixel = 32;
      changed = true;
      break;
    default:
      break;
  }
  const struct {
    int32_t id;
    float detail;
    uint8_t reduced;
    float scale;
  } presets[] = {{kDetailLow, 0.0f, 1, 0.4f}, {kDetailMedium, 0.5f, 1, 0.5f}, {kDetailHigh, 1.0f, 0, 1.0f}};
  const int32_t detail = TakeChoice(m_DetailGroup, m_ShownDetail);
  for (const auto& preset : presets) {
    if (preset.id != detail) continue;
    SetDetail(data, preset.detail);
    audio.m_ReducedDetail = preset.reduced;
    audio.m_OverallDetail = preset.scale;
    changed = true;
  }
  switch (TakeChoice(m_ShadowGroup, m_ShownShadow)) {
    case kShadowMap:
      data.m_FeatureFlags |= kFeatureOption;
      changed = true;
      break;
    case kShadowVertex:
      data.m_FeatureFlags &= ~kFeatureOption;
      changed = true;
      break;
    default:
      break;
  }
  const struct {
    int32_t id;
    uint32_t width, height;
  } sizes[] = {{kScreen800, 800, 600}, {kScreen1024, 1024, 768}, {kScreen1280, 1280, 960}};
  const int32_t size = TakeChoice(m_ResolutionGroup, m_ShownResolution);
  for (const auto& s : sizes) {
    if (s.id != size) continue;
    data.m_Width = s.width;
    data.m_Height = s.height;
    changed = true;
  }
  return changed;
}

void COptionsScreen::UpdateVolumes() {
  CSettings* settings = GetSettings();
  const struct {
    Bar* bar;
    float* volume;
  } bars[] = {{&m_AmbientBar, settings != nullptr ? &settings->GetAudio().m_Volume3 : nullptr},
              {&m_SoundBar, settings != nullptr ? &settings->GetAudio().m_Volume1 : nullptr},
              {&m_MusicBar, settings != nullptr ? &settings->GetAudio().m_Volume2 : nullptr}};
  for (const auto& b : bars) {
    for (int i = 0; i < kBarSteps; ++i) {
      const CUIElement* button = (*b.bar)[size_t(i)];
      if (button == nullptr || (button->m_State != kUIDown && button->m_State != kUIDownOnClicked)) continue;
      LightBar(*b.bar, i);
      if (b.volume == nullptr) return;
      const float volume = static_cast<float>(i) * (1.0f / 12.0f);
      if (*b.volume != volume) m_VolumeChanged = true;
      *b.volume = volume;
      if (CSoundMan* sound = GetSoundMan()) sound->SetVolumes(dynamic_cast<CGameSettings*>(settings));
      return;
    }
  }
}

void COptionsScreen::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  // Lit bar buttons and chosen group buttons are all "clicked", so the back
  // button is asked by itself rather than through the manager's search.
  CUIElement* back = m_UIManager->FindElement(kBack);
  if (!IsDead() && back != nullptr && back->IsClicked()) {
    back->m_State = kUIOver;
    CVarnholtLevel* level = GetVarnholtLevel();
    if (CGameLogic* logic = level != nullptr ? level->GetGameLogic() : nullptr) {
      // Opened over a running scenario: play goes on below.
      MarkDead();
      logic->SetPaused(false);
    } else {
      SwitchTo(std::make_unique<CMainScreen>());
    }
  }
  bool changed = ApplyChoices();
  m_VolumeChanged = false;
  UpdateVolumes();
  changed = changed || m_VolumeChanged;
  // Written as each choice is made, so the file always holds what the page
  // shows, without rewriting it every frame while nothing changes.
  CSettings* settings = GetSettings();
  if (changed && settings != nullptr) {
    plat::fs::ClearLastError();
    const bool saved = settings->Save();
    const int error = plat::fs::GetLastError();
    if (m_Notice != nullptr) {
      // Told where the choice was made, not only in the log: a full disk or
      // a settings file that cannot be replaced keeps the choice for this
      // session alone. (A settings file kept aside at start is not written on
      // purpose; the log said so then.)
      m_Notice->Reset();
      m_Notice->SetNumLines(4);
      if (!saved && error != 0) {
        m_Notice->AddLine(Translated("Settings_Not_Saved"));
        m_Notice->AddLine(std::strerror(error));
      }
    }
  }
}
