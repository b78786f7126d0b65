#pragma once
// The one game world: it owns everything that lives during a run of the
// program — the layer stack, the object table with its id counter and the
// object messages, the current level, and the services every subsystem
// reaches through it (render context, input, sound, resources, fonts, cursor,
// AI, network).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/input/UIInputEvent.h"
#include "framework/world/AIManagerInterface.h"
#include "framework/world/GameObject.h"
#include "framework/world/LevelSource.h"
#include "net/ObjectMessage.h"
#include "platform/window/Window.h"

class CGameActionLayer;
class CGameLevel;
class CLevelWeather;
class CGameSettings;
class CRenderContext;
class CInputMan;
class CSoundMan;
class CResourceTable;
class CFontManager;
class CTextureFontManager;
class CMouseCursor;
class CMatchmakerInterface;
class CParamManager;
class CNetClient;
class CNetServer;
class CStringTable;
class CSessionManager;
class CPlayer;
class COctree;
class CLightList;
class CFogState;
class CD3DRasterizer;
class CReflectionManager;
class CWindController;
class CCamera;
struct CSurfaceLock;
struct UIInputEvent;

using HWND = plat::window::HWND;
using HINSTANCE = plat::window::HINSTANCE;

// Network modes of the world.
inline constexpr uint32_t kNetworkSinglePlayer = 1;
inline constexpr uint32_t kNetworkHost = 2;
inline constexpr uint32_t kNetworkClient = 4;

// Class ids of objects made by type (the network's class ids).
inline constexpr uint32_t kClassSessionManager = 1;
inline constexpr uint32_t kClassLevel = 2;
inline constexpr uint32_t kClassPlayer = 3;
inline constexpr uint32_t kClassTeam = 4;
inline constexpr uint32_t kClassCreature = 6;

using LayerStack = std::vector<CGameActionLayer*>;

class CGameWorld : public CMessageReceiver {
 public:
  CGameWorld(HWND window, HINSTANCE instance, CGameSettings* settings, bool useCursor);
  ~CGameWorld() override;
  CGameWorld(const CGameWorld&) = delete;
  CGameWorld& operator=(const CGameWorld&) = delete;

  // --- virtual operations, in the world's order ---
  void HandleMessage(ObjectId sender, const ObjectMessage* message) override;
  void OnNetworkEvent(const NetworkEvent& event) override;
  virtual void DrawCursor(CRenderContext* context, CSurfaceLock** lockWord);
  virtual void RenderOverlay(CRenderContext* context, CSurfaceLock** lockWord);
  virtual void PostTick(float seconds);
  virtual void HandleInput(const UIInputEvent& event);
  virtual void Reset(uint32_t networkMode);
  virtual bool StartMatchmaker();
  // Closes the current level and opens a new one from the source.
  virtual void LoadLevel(const LevelSource& source);
  // The same for a file name and argument, its kind told by LevelSource.
  void LoadLevel(const char* name, const char* argument) { LoadLevel(LevelSource::Named(name, argument)); }
  virtual void Clear(bool flush);
  virtual void CloseLevel(bool flush);
  virtual bool Tick(float seconds);
  virtual bool Render(CRenderContext* context, float seconds);
  virtual void HandlePlayerDisconnect(uint32_t connectionId);
  virtual CGameObject* CreateObjectByType(uint32_t classId);
  virtual CGameObject* CreateAvatar(CPlayer* player, const ObjectMessage* description);
  // The session's game info from the host; the framework's world takes only
  // none.
  virtual bool SetGameInfo(const void* data, uint32_t size);
  virtual void RegisterAIScripts();
  // The AI manager, made on the first tick; none in the framework's own world.
  virtual std::unique_ptr<CAIManagerInterface> CreateAIManager();
  // A new level's weather; none in the framework's own world.
  virtual std::unique_ptr<CLevelWeather> CreateLevelWeather();
  virtual void ScanDataFolders();
  virtual void EditProfile(int argument);

  // --- frame ---
  uint32_t RunFrame(uint32_t elapsed, uint32_t real, uint32_t minStep, uint32_t maxStep, uint32_t budget);
  void UpdateCursor();

  // --- objects ---
  CGameObject* LookupTable(ObjectId id) const;
  CSessionManager* GetSessionManager() const;
  CGameObject* FindObject(ObjectId id) const;
  // True for the id the current level was replicated with.
  bool IsLevelId(ObjectId id) const;
  ObjectId InsertObject(CGameObject* object, ObjectId requestedId);
  void InsertIntoTable(CGameObject* object, ObjectId id);
  bool RemoveFromTable(ObjectId id);
  void RemoveObject(ObjectId id);
  ObjectId NotifyNewObject(CGameObject* object, ObjectId requestedId);
  // The ids of the level's registered objects, then the world's, that have
  // any of the flags; out keeps its storage between calls.
  void CollectObjectIds(std::vector<ObjectId>& out, uint32_t flags) const;
  // Whether a host takes a message from a remote connection.
  bool AcceptsFromPeer(uint32_t sender, const ObjectMessage* message, CGameObject* object) const;
  size_t GetObjectCount() const { return m_Objects.size(); }
  uint32_t GetNextNetworkId() const { return m_NextNetworkId; }

  // --- messages ---
  ObjectMessage* AllocMessage(uint32_t size);
  void SendMessage(MessageTarget target, ObjectMessage* message, bool reliable, bool critical);

  // --- layers ---
  void AddLayer(CGameActionLayer* layer);
  void InsertLayerAtBottom(CGameActionLayer* layer);
  void InsertLayerBelowCurrent(CGameActionLayer* layer);
  bool BringCurrentLayerToTop();
  void RemoveAllLayers();
  // Ends the layers marked dead now rather than in the next frame's pass
  // (a run that loads level after level between two frames would otherwise
  // keep every closed level's layers). The layer whose tick is running stays
  // for that pass.
  void ReleaseDeadLayers();
  CGameActionLayer* FindLayerByName(const char* name) const;
  bool IsRunning() const { return !m_Layers.empty(); }
  void TickLayers(std::vector<UIInputEvent>& events, float seconds);
  // The one place a layer that left the stack ends: a kept layer lives on
  // (no longer marked dead), any other is deleted.
  static void ReleaseLayer(CGameActionLayer* layer);
  const LayerStack& GetLayers() const { return m_Layers; }
  uint32_t GetCurrentLayerIndex() const { return m_CurrentLayer; }

  // --- network ---
  void SetNetworkMode(uint32_t mode);
  void CloseNetwork();
  void StartHost();
  void StartClient();
  void UpdateNetwork(float seconds);
  uint32_t GetNetworkMode() const { return m_NetworkMode; }

  // --- services ---
  void SetActive(bool active);
  bool IsActive() const { return m_WindowActive != 0; }
  void SetWindow(HWND window, HINSTANCE instance);
  HWND GetWindow() const { return m_Window; }
  int GetScreenWidth() const;
  int GetScreenHeight() const;
  CLightList* GetLightList() const;
  CFogState* GetFogState() const;
  COctree* GetOctree() const;
  CReflectionManager* GetReflectionManager() const;
  // The current level's wind controller (null without a level or weather).
  virtual CWindController* GetWeather() const;
  CCamera* GetCurrentCamera() const;
  void* GetLevelObjectRegistry() const;

  CGameLevel* GetLevel() const { return m_Level.get(); }
  CRenderContext* GetRenderContext() const { return m_RenderContext.get(); }
  // The device renderer that the render context is bound to; the world owns
  // it. Made on first use.
  CD3DRasterizer* GetDeviceRasterizer() const { return m_DeviceRasterizer.get(); }
  CD3DRasterizer* EnsureDeviceRasterizer();
  CInputMan* GetInputMan() const { return m_InputMan.get(); }
  CSoundMan* GetSoundMan() const { return m_SoundMan.get(); }
  CResourceTable* GetResourceTable() const { return m_ResourceTable.get(); }
  CFontManager* GetFontManager() const { return m_FontManager.get(); }
  CTextureFontManager* GetTextureFontManager() const { return m_TextureFontManager.get(); }
  CMouseCursor* GetMouseCursor() const { return m_Cursor.get(); }
  CAIManagerInterface* GetAIManager() const { return m_AIManager.get(); }
  CParamManager* GetParamManager() const { return m_ParamManager.get(); }
  CStringTable* GetStringTable() const { return m_StringTable.get(); }
  CNetServer* GetNetServer() const { return m_NetServer.get(); }
  CNetClient* GetNetClient() const { return m_NetClient.get(); }
  CMatchmakerInterface* GetMatchmaker() const { return m_Matchmaker.get(); }

  uint32_t GetTickCount() const { return m_TickCount; }
  double GetTotalGameTime() const { return m_TotalGameTime; }
  float GetTickLength() const { return m_TickLength; }
  float GetTimeScale() const { return m_TimeScale; }
  void SetTimeScale(float scale) { m_TimeScale = scale; }
  bool IsPaused() const { return m_Paused != 0; }
  void SetPaused(bool paused) { m_Paused = paused ? 1 : 0; }

  uint8_t m_TickRequested = 0;
  uint8_t m_FirstTickPending = 0;
  float m_StatusTextTimer = 0.0f;
  // The countdown of the cursor message; the tick empties the message when
  // it runs out.
  void SetCursorMessageTime(float seconds) { m_StatusTextTimer = seconds; }

  // --- frame figures kept by the tick, the render and the frame driver ---
  float GetFrameTime() const { return m_FrameTime; }
  float GetTickRate() const { return m_TickRate; }
  float GetRenderTime() const { return m_RenderTime; }
  float GetTickTime() const { return m_TickTime; }
  float GetFrameRate() const { return m_FrameRate; }
  size_t GetFrameHistorySize() const { return m_FrameTimes.size(); }

 protected:
  // Called first by the destructors: the level still closes, but the
  // renderer's device objects are not released and made again only to be
  // destroyed with the renderer.
  void BeginDestruction() { m_Destroying = true; }
  // Takes a made level as the world's level and loads it from its source.
  void StartLevel(CGameLevel* level);

  HWND m_Window = nullptr;
  HINSTANCE m_Instance = nullptr;
  uint32_t m_TickCount = 0;
  double m_TotalGameTime = 0.0;
  float m_FrameTime = 0.0f;
  float m_TickLength = 0.033f;
  float m_TickRate = 30.30303f;
  float m_TimeScale = 1.0f;
  float m_RenderTime = 0.033f;
  float m_TickTime = 0.033f;
  float m_FrameRate = 0.0f;
  // The last frames' counter readings, oldest first: a short list whose
  // storage is kept, so a frame allocates nothing for it.
  std::vector<uint64_t> m_FrameTimes;
  uint32_t m_NetworkMode = 0;
  uint8_t m_Paused = 0;
  uint8_t m_WindowActive = 0;
  std::unique_ptr<CStringTable> m_StringTable;
  std::unique_ptr<CD3DRasterizer> m_DeviceRasterizer;
  std::unique_ptr<CRenderContext> m_RenderContext;
  std::unique_ptr<CInputMan> m_InputMan;
  std::unique_ptr<CSoundMan> m_SoundMan;
  std::unique_ptr<CResourceTable> m_ResourceTable;
  std::unique_ptr<CFontManager> m_FontManager;
  std::unique_ptr<CTextureFontManager> m_TextureFontManager;
  std::unique_ptr<CMouseCursor> m_Cursor;
  std::unique_ptr<CMatchmakerInterface> m_Matchmaker;
  std::unique_ptr<CParamManager> m_ParamManager;
  std::unique_ptr<CAIManagerInterface> m_AIManager;
  bool m_AIManagerMade = false;
  bool m_Destroying = false;
  uint32_t m_NextNetworkId = 0;
  std::unordered_map<ObjectId, std::unique_ptr<CGameObject>> m_Objects;
  LayerStack m_Layers;
  uint32_t m_CurrentLayer = 0;
  // The layer whose input or tick runs in the layer pass; null outside it.
  CGameActionLayer* m_TickingLayer = nullptr;
  std::vector<uint8_t> m_MessageBuffer;
  // The tick's copy of the input events and of the object ids, kept so that
  // a tick allocates nothing once they have grown.
  std::vector<UIInputEvent> m_TickEvents;
  std::vector<ObjectId> m_TickIds;
  std::unique_ptr<CGameLevel> m_Level;
  std::unique_ptr<CNetClient> m_NetClient;
  std::unique_ptr<CNetServer> m_NetServer;
  uint32_t m_LastNetReportTime = 0;
  uint64_t m_LastNetTotals[4] = {0, 0, 0, 0};
};

// The one-line status text: the command layer sets it together with the
// world's StatusTextTimer, and the world tick empties it once the timer has
// run out.
extern std::string StatusText;

// The process-wide world pointer, set by the world's constructor and cleared
// by its destructor.
void SetGameWorld(CGameWorld* world);
CGameWorld* GetGameWorld();
// 0 without a world.
uint32_t GetNetworkMode();
COctree* GetWorldOctree();
// The game part's text for a key (the key itself when the table lacks it);
// null without a world or string table.
const char* GetString(const char* key);
