// How the world comes into being, resets, loads and closes levels, runs its
// network mode, and is torn down.

#include <limits>
#include <string>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/math/Camera.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/BindingTarget.h"
#include "core/spatial/Octree.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/input/InputMan.h"
#include "framework/level/GameLevel.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameActionLayer.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "framework/world/WorldSettings.h"
#include "net/MatchmakerInterface.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "physics/CreatureConstantsDef.h"
#include "physics/VehicleConstantsDef.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "platform/time/Time.h"
#include "platform/window/PointerCapture.h"
#include "render/device/D3DRasterizer.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemParamDef.h"
#include "render/scene/LightList.h"
#include "render/scene/RenderContext.h"
#include "sound/SoundMan.h"
#include "ui/FontManager.h"
#include "ui/StringTable.h"
#include "ui/TextureFontManager.h"

namespace {

// The settings hand their key bindings to whatever takes bindings; the input
// manager takes them through this.
class CInputBindings : public CBindingTarget {
 public:
  explicit CInputBindings(CInputMan& input) : m_Input(input) {}
  void ClearBindings() override { m_Input.ClearBindings(); }
  void SetMouseSensitivityX(float sensitivity) override { m_Input.SetMouseSensitivityX(sensitivity); }
  void SetMouseSensitivityY(float sensitivity) override { m_Input.SetMouseSensitivityY(sensitivity); }
  void AddBinding(uint32_t slot, uint32_t code, uint32_t control) override {
    m_Input.AddBinding(slot, code, control);
  }

 private:
  CInputMan& m_Input;
};

constexpr const char* kCursorArtSet = "data/ui/global/mousecursor.bin";

// Resource folders in the order their files are registered; the resource
// indexes, and with them the sound ids, follow this order.
struct ScanEntry {
  const char* folder;
  const char* pattern;
};
constexpr ScanEntry kDataFolders[] = {
    {"data/textures", "*.tga"},
    {"data/textures/particles", "*.tga"},
    {"data/textures/particles", "*.psys"},
    {"data/sounds", "*.wav"},
    {"data/bodies", "*.mesh"},
    {"data/scenery", "*.mesh"},
    {"data/vehicles", "*.mesh"},
    {"data/creatures", "*.mesh"},
    {"data/terrain", "*.mesh"},
    {"data/items", "*.mesh"},
};

}  // namespace

CGameWorld::CGameWorld(HWND window, HINSTANCE instance, CGameSettings* settings, bool useCursor) {
  m_Objects.reserve(100);
  SetWindow(window, instance);
  m_WindowActive = (window != nullptr && plat::window::GetFocus() == window) ? 1 : 0;
  MakeProcessSettings(settings);
  ParseDebugSwitches();
  SetGameWorld(this);

  // The engine core finds the world's table and parameter manager through
  // its host (the program's composition root).
  m_ResourceTable = std::make_unique<CResourceTable>();
  CGameWorld::ScanDataFolders();

  m_InputMan = std::make_unique<CInputMan>();
  m_InputMan->Init(instance, window);
  CInputBindings bindings(*m_InputMan);
  ApplySettingsBindings(settings, bindings);

  m_RenderContext = std::make_unique<CRenderContext>();

  m_SoundMan = std::make_unique<CSoundMan>();
  m_SoundMan->Init(m_ResourceTable.get(), window, settings);

  if (m_Cursor == nullptr && plat::fs::Exists(kCursorArtSet))
    m_Cursor = std::make_unique<CMouseCursor>(kCursorArtSet, useCursor);
  m_InputMan->SetMouseRecenter(!useCursor);

  m_TextureFontManager = std::make_unique<CTextureFontManager>();
  m_FontManager = std::make_unique<CFontManager>();
  m_FontManager->SetTextureFontManager(m_TextureFontManager.get());

  m_ParamManager = std::make_unique<CParamManager>();
  m_ParamManager->RegisterBasicTypes();
  // The creature constants are physics' own type, which core's basic types
  // cannot name.
  CCreatureConstantsDef::Build(m_ParamManager.get());
  CVehicleConstantsDef::Build(m_ParamManager.get());
  CEnumParamDef::Create("Characters", {}, m_ParamManager.get());
  RegisterParticleTypes(m_ParamManager.get());

  Reset(kNetworkSinglePlayer);
}

CGameWorld::~CGameWorld() {
  BeginDestruction();
  // Layers from the bottom up; a kept layer only leaves the stack.
  while (!m_Layers.empty()) {
    CGameActionLayer* layer = m_Layers.front();
    m_Layers.erase(m_Layers.begin());
    ReleaseLayer(layer);
  }
  Clear(true);

  m_Cursor.reset();
  m_FontManager.reset();
  m_TextureFontManager.reset();
  m_AIManager.reset();
  m_ParamManager.reset();

  CloseNetwork();
  m_Matchmaker.reset();
  m_MessageBuffer.clear();
  m_MessageBuffer.shrink_to_fit();

  if (m_SoundMan != nullptr) m_SoundMan->StopAllSounds(false);
  m_SoundMan.reset();

  m_InputMan.reset();
  m_ResourceTable.reset();

  if (m_RenderContext != nullptr) m_RenderContext->SetRasterizer(nullptr);
  m_RenderContext.reset();
  m_DeviceRasterizer.reset();

  m_StringTable.reset();
  SetGameWorld(nullptr);
}

CD3DRasterizer* CGameWorld::EnsureDeviceRasterizer() {
  if (m_DeviceRasterizer == nullptr) m_DeviceRasterizer = std::make_unique<CD3DRasterizer>();
  return m_DeviceRasterizer.get();
}

void CGameWorld::ScanDataFolders() {
  if (m_ResourceTable == nullptr) return;
  std::vector<std::string> names;
  names.reserve(1000);
  for (const ScanEntry& entry : kDataFolders) {
    names.clear();
    ScanDirectorySorted(entry.folder, entry.pattern, names, true);
    for (const std::string& name : names) {
      if (m_ResourceTable->Register(name.c_str()) == -1) m_ResourceTable->Register(name.c_str());
    }
  }
}

void CGameWorld::Reset(uint32_t networkMode) {
  Clear(true);
  m_NextNetworkId = 1;
  std::unique_ptr<CGameObject> session(CreateObjectByType(kClassSessionManager));
  if (session != nullptr) {
    InsertObject(session.get(), kInvalidObjectId);
    // The table holds it now; should it already hold id 1, the new one has no
    // home and goes.
    if (LookupTable(session->GetId()) == session.get()) static_cast<void>(session.release());
  }
  m_TickCount = 0;
  m_TotalGameTime = 0.0;
  SetNetworkMode(networkMode);
}

void CGameWorld::Clear(bool flush) {
  CloseLevel(true);
  // Unlinked before deletion: destructors look controllers up in the table.
  std::unordered_map<ObjectId, std::unique_ptr<CGameObject>> objects;
  objects.swap(m_Objects);
  for (auto& entry : objects) entry.second.reset();
  CloseNetwork();
  if (flush) {
    CD3DRasterizer* renderer = m_RenderContext != nullptr ? m_RenderContext->GetDeviceRasterizer() : nullptr;
    if (renderer != nullptr) renderer->ReleaseAllTextures();
    if (m_SoundMan != nullptr) m_SoundMan->StopAllSounds(true);
    if (m_ResourceTable != nullptr) m_ResourceTable->Mininuke();
  }
}

void CGameWorld::CloseLevel(bool flush) {
  if (m_ParamManager != nullptr && m_ParamManager->IsEditorOpen()) m_ParamManager->CloseEditor();
  // The world has no level while the old one goes; what the table keeps
  // leaves the level's scene first.
  std::unique_ptr<CGameLevel> level = std::move(m_Level);
  if (COctree* octree = level != nullptr ? level->GetOctree() : nullptr) {
    for (auto& entry : m_Objects) {
      auto* bounded = dynamic_cast<CBoundedObject*>(entry.second.get());
      if (bounded != nullptr && (bounded->GetFlags() & kBoundedRegistered) != 0) octree->Remove(bounded);
    }
  }
  level.reset();
  // The menus let the pointer go where the player takes it.
  plat::window::SetPointerCaptured(m_Window, false);
  if (!flush) return;
  CD3DRasterizer* renderer = m_RenderContext != nullptr ? m_RenderContext->GetDeviceRasterizer() : nullptr;
  if (renderer != nullptr) renderer->ReleaseAllTextures();
  if (m_SoundMan != nullptr) m_SoundMan->StopAllSounds(true);
  if (m_ResourceTable != nullptr) m_ResourceTable->Mininuke();
  if (m_AIManager != nullptr) {
    m_AIManager->ClearScripts();
    m_AIManager->ClearPaths();
  }
  if (renderer != nullptr && !m_Destroying) {
    renderer->ReleaseDeviceObjects();
    renderer->RestoreDeviceObjects();
    // The font textures lost their device copies with the rest.
    if (m_TextureFontManager != nullptr) m_TextureFontManager->RebuildAll();
  }
}

void CGameWorld::LoadLevel(const LevelSource& source) {
  CloseLevel(false);
  std::unique_ptr<CGameObject> made(CreateObjectByType(kClassLevel));
  auto* level = dynamic_cast<CGameLevel*>(made.get());
  if (level == nullptr) {
    // A factory that answers something other than a level has no use here.
    made.reset();
    DebugPrintf("CGameWorld: no level could be made for '%s'\n", source.path.c_str());
    return;
  }
  static_cast<void>(made.release());
  level->SetSource(source);
  // The level is a replicated object with the next id; a client's own load
  // has none, its levels come with their ids from the host.
  if (m_NetworkMode != kNetworkClient) {
    level->SetId(m_NextNetworkId);
    ++m_NextNetworkId;
  }
  StartLevel(level);
  // The peers already joined load it too.
  if (m_NetworkMode == kNetworkHost && m_Level != nullptr) {
    if (ObjectMessage* message = m_Level->GetStateMessage(true)) {
      message->m_Kind = kMsgCreateActive;
      SendMessage(kTargetAllPeers, message, true, true);
    }
  }
}

void CGameWorld::StartLevel(CGameLevel* level) {
  m_Level.reset(level);
  m_Level->Open(m_Level->GetSource(), true);
  // The level's camera scrolls when the pointer touches a screen edge: the
  // pointer stays in the window while the level runs (the window system
  // confines it; the game never moves it).
  plat::window::SetPointerCaptured(m_Window, true);
}

bool CGameWorld::StartMatchmaker() {
  m_Matchmaker.reset();
  m_Matchmaker = std::make_unique<CMatchmakerInterface>();
  const MatchmakerSettings& settings = GetMatchmakerSettings();
  m_Matchmaker->Start(settings.m_GameName.c_str(), settings.m_Address, settings.m_Port, false);
  return true;
}

// --- network mode ---

void CGameWorld::CloseNetwork() {
  if (m_NetClient != nullptr) {
    m_NetClient->Close();
    m_NetClient.reset();
  }
  if (m_NetServer != nullptr) {
    m_NetServer->Close();
    m_NetServer.reset();
  }
  m_NetworkMode = kNetworkSinglePlayer;
}

void CGameWorld::StartHost() {
  CloseNetwork();
  m_NetServer = std::make_unique<CNetServer>();
  m_NetServer->SetWorld(this);
  m_NetworkMode = kNetworkHost;
  // A hosted game is what the match-maker would announce; it is ticked from
  // now on with the network.
  StartMatchmaker();
}

void CGameWorld::StartClient() {
  CloseNetwork();
  m_NetClient = std::make_unique<CNetClient>();
  m_NetClient->SetWorld(this);
  m_NetworkMode = kNetworkClient;
}

void CGameWorld::SetNetworkMode(uint32_t mode) {
  switch (mode) {
    case kNetworkSinglePlayer:
      CloseNetwork();
      break;
    case kNetworkHost:
      StartHost();
      break;
    case kNetworkClient:
      StartClient();
      break;
    default:
      break;
  }
}

void CGameWorld::UpdateNetwork(float seconds) {
  auto report = [this](const char* header, uint64_t tcpSent, uint64_t tcpReceived, uint64_t udpSent,
                       uint64_t udpReceived) {
    uint32_t now = plat::time::GetTimeMs();
    if (now - m_LastNetReportTime <= 10000) return;
    m_LastNetReportTime = now;
    uint64_t totals[4] = {tcpSent, tcpReceived, udpSent, udpReceived};
    uint32_t rates[4];
    for (int i = 0; i < 4; ++i) {
      rates[i] =
          (static_cast<uint32_t>(totals[i] * 1000) - static_cast<uint32_t>(m_LastNetTotals[i] * 1000)) /
          10000u;
      m_LastNetTotals[i] = totals[i];
    }
    plat::debug::OutputDebugString(header);
    DebugPrintf("TCP Send: %d, TCP Rec: %d, UDP Send: %d, UDP Rec: %d, Total: %d In BytesPerSecond\n",
                static_cast<int>(rates[0]), static_cast<int>(rates[1]), static_cast<int>(rates[2]),
                static_cast<int>(rates[3]), static_cast<int>(rates[0] + rates[1] + rates[2] + rates[3]));
  };
  uint32_t milliseconds = static_cast<uint32_t>(seconds * 1000.0f);
  if (m_NetClient != nullptr) {
    m_NetClient->Tick(milliseconds);
    report("<********************* Network Use Report (Client) ********************>\n",
           m_NetClient->GetTcpBytesSent(), m_NetClient->GetTcpBytesReceived(), m_NetClient->GetUdpBytesSent(),
           m_NetClient->GetUdpBytesReceived());
  }
  if (m_NetServer != nullptr) {
    m_NetServer->Tick(milliseconds);
    report("<********************** Network Use Report (Server) *********************>\n",
           m_NetServer->GetTcpBytesSent(), m_NetServer->GetTcpBytesReceived(), m_NetServer->GetUdpBytesSent(),
           m_NetServer->GetUdpBytesReceived());
  }
  if (m_Matchmaker != nullptr) m_Matchmaker->Tick(seconds);
}

// --- services ---

void CGameWorld::SetActive(bool active) {
  m_WindowActive = active ? 1 : 0;
  plat::debug::OutputDebugString(active ? "GGameWorld: Activating Window.\n"
                                        : "GGameWorld: Deactivating Window.\n");
  if (m_SoundMan != nullptr) m_SoundMan->RefreshAllSounds();
  CD3DRasterizer* renderer = m_RenderContext != nullptr ? m_RenderContext->GetDeviceRasterizer() : nullptr;
  if (renderer != nullptr) renderer->CheckDevice();
}

void CGameWorld::SetWindow(HWND window, HINSTANCE instance) {
  m_Window = window;
  m_Instance = instance;
}

int CGameWorld::GetScreenWidth() const {
  CRasterizerInterface* renderer = m_RenderContext != nullptr ? m_RenderContext->GetDefaultRasterizer() : nullptr;
  return renderer != nullptr ? renderer->GetSurfaceLock()->m_Width : 0;
}

int CGameWorld::GetScreenHeight() const {
  CRasterizerInterface* renderer = m_RenderContext != nullptr ? m_RenderContext->GetDefaultRasterizer() : nullptr;
  return renderer != nullptr ? renderer->GetSurfaceLock()->m_Height : 0;
}

CLightList* CGameWorld::GetLightList() const {
  return m_Level != nullptr ? m_Level->GetLightList() : nullptr;
}
CFogState* CGameWorld::GetFogState() const {
  return m_Level != nullptr ? m_Level->GetFogState() : nullptr;
}
COctree* CGameWorld::GetOctree() const {
  return m_Level != nullptr ? m_Level->GetOctree() : nullptr;
}
CReflectionManager* CGameWorld::GetReflectionManager() const {
  return m_Level != nullptr ? m_Level->GetReflectionManager() : nullptr;
}
CWindController* CGameWorld::GetWeather() const {
  return m_Level != nullptr ? m_Level->GetWeather() : nullptr;
}
CCamera* CGameWorld::GetCurrentCamera() const {
  return m_Level != nullptr ? m_Level->GetCurrentCamera() : nullptr;
}
void* CGameWorld::GetLevelObjectRegistry() const {
  return m_Level != nullptr ? m_Level->GetRegistry() : nullptr;
}

const char* GetString(const char* key) {
  CGameWorld* world = GetGameWorld();
  CStringTable* table = world != nullptr ? world->GetStringTable() : nullptr;
  return table != nullptr ? table->GetText(key) : nullptr;
}
