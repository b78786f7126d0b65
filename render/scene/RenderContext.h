#pragma once
// The one object between the game's drawing code and the renderer. It keeps
// the current camera with the projection constants derived from it, the
// world transform of the object being drawn, the environment (fog and
// lights) and the frame number, and runs its own vertex pipeline: points are
// carried into view space, projected into pre-transformed screen vertices,
// clipped at the near plane, collected in staging arrays and handed to the
// renderer as indexed triangle lists or lines. Blended work is kept as batch
// records and drawn back to front by Flush.
//
// View space: x along the view direction (depth), y to the left, z up.
// Every staging vector keeps its storage from frame to frame; counts are
// reset instead, so drawing allocates nothing once the vectors have grown.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Camera.h"
#include "core/math/Matrix4x4.h"
#include "core/math/Orientation.h"
#include "render/device/RasterizerInterface.h"

class CD3DRasterizer;
class CEnvironmentContext;
class CLightList;
class CFogState;
class CMeshInstance;
class CMeshLayer;
class CRenderableInstance;
class CShadedMesh;
class CTexture;

// The pre-transformed vertex the renderer draws: {sx, sy, sz, rhw, diffuse,
// specular (alpha: fog factor, 255 no fog), tu0, tv0, tu1, tv1}.
using ScreenVertex = CTLVertex;
static_assert(sizeof(ScreenVertex) == 40, "the renderer reads 40-byte screen vertices");

// The rhw of a point at or behind the near plane: the most negative float.
inline constexpr uint32_t kBehindNearRhwBits = 0xFF7FFFFFu;
// Its sz: the smallest normal float.
inline constexpr uint32_t kBehindNearSzBits = 0x00800000u;
inline constexpr uint32_t kNoScreenVertex = 0xFFFFFFFFu;
// Specular colour of unfogged points.
inline constexpr uint32_t kNoFogSpecular = 0xFF000000u;

// One transformed point.
struct ViewVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  uint32_t screenIndex = kNoScreenVertex;
  float sx = 0.0f, sy = 0.0f, sz = 0.0f, rhw = 0.0f;
  uint32_t specular = kNoFogSpecular;

  bool IsBehindNear() const;
};

struct ProjectionConstants {
  float halfWidth = 0.0f;
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float centreX = 0.0f, centreY = 0.0f;
  float far = 0.0f, near = 0.0f;
  float invFar = 0.0f, invNear = 0.0f;
  float depthScale = 0.0f;
  float farTimesNear = 0.0f;
  float invTanHalfFov = 0.0f;
  float focal = 0.0f;
  float invFocal = 0.0f;
  float orthoScale = 0.0f;
  float zMin = 0.0f;
  float nearScale = 0.0f;
  float sizeScale = 0.0f;
  float aspectFix = 0.0f;
};

// A face of a section to draw back to front.
struct SortedPart {
  uint32_t section = 0;
  uint32_t face = 0;
  float depth = 0.0f;
};

enum BatchKind : uint32_t {
  kBatchQuad = 1,
  kBatchTriangle = 2,
  kBatchSectionFace = 5,
  kBatchInstance = 6,
};

// A deferred piece of drawing, kept until Flush or the next scene.
struct BatchRecord {
  uint32_t kind = 0;
  float depth = 0.0f;  // larger is farther
  // Quads: the first of four deferred vertices; triangles: three of them.
  uint32_t vertices[3] = {0, 0, 0};
  CTexture* texture = nullptr;
  CTexture* secondTexture = nullptr;
  CRenderableInstance* instance = nullptr;
  uint32_t section = 0;
  uint32_t face = 0;
  // Instances and section faces: the vertex-animation frame of the source
  // mesh when it was deferred (the mesh may show another one by then).
  uint32_t frame = 0;
};

// A vertex of DrawScreenPolygon.
struct ScreenPolygonVertex {
  float x = 0.0f, y = 0.0f;
  float tu0 = 0.0f, tv0 = 0.0f, tu1 = 0.0f, tv1 = 0.0f;
  uint32_t colour = 0;
};

// Mode bits of DrawRenderableInstance.
inline constexpr uint32_t kDrawOpaqueNow = 1;
inline constexpr uint32_t kDrawBlendedSorted = 2;
inline constexpr uint32_t kDeferTransparentInstance = 4;
inline constexpr uint32_t kDeferBlendedFaces = 8;

// Statistics slots of m_Stats.
enum RenderStat : uint32_t {
  kStatMeshVertices = 0,
  kStatMeshScreenVertices = 1,
  kStatVerticesLit = 2,
  kStatVerticesInterpolated = 3,
  kStatTrianglesDrawn = 4,
  kStatDeferredQuads = 5,
};

// out = (x, y, z, 1) x matrix, the fourth column ignored.
void TransformPointAffine(const C3DVector& point, C3DVector& out, const CMatrix4x4& matrix);
// out = (x, y, z, w) x matrix.
float* TransformVector4(const float in[4], float out[4], const CMatrix4x4& matrix);
// Largest absolute component + 0.25 x the sum of the other two.
float ApproximateLength(const C3DVector& v);

class CRenderContext {
 public:
  CRenderContext();
  ~CRenderContext();
  CRenderContext(const CRenderContext&) = delete;
  CRenderContext& operator=(const CRenderContext&) = delete;

  // --- the renderer, the environment and the frame
  // Binds the renderer as default and current, installs the environment and
  // sets the own camera with the whole back buffer as viewport.
  bool Init(CRasterizerInterface* rasterizer, CEnvironmentContext* environment);
  // Only while a renderer is current: it becomes default and current (null
  // at shutdown).
  void SetRasterizer(CRasterizerInterface* rasterizer);
  CRasterizerInterface* GetRasterizer() const { return m_pRasterizer; }
  CRasterizerInterface* GetDefaultRasterizer() const { return m_pDefaultRasterizer; }
  // The default renderer when it is the device renderer, else null.
  CD3DRasterizer* GetDeviceRasterizer() const;
  void SetEnvironment(CEnvironmentContext* environment);
  CEnvironmentContext* GetEnvironment() const { return m_pEnvironment; }
  // Replaces the environment's fog (a sky or a backdrop with fog of its
  // own); nothing without an environment.
  void SetFog(CFogState* fog);
  // The environment's fog state, or null.
  CFogState* GetFogState() const;

  // viewport: six floats {x0, y0, zmin, x1, y1, zmax}, or null for the whole
  // back buffer; rasterizer: null for the default one. Answers the
  // renderer's BeginScene.
  bool BeginScene(const float* viewport, CRasterizerInterface* rasterizer, bool draw);
  bool EndScene();
  void SetCamera(const CCamera& camera, const float* viewport);
  void SetDepthRange(float zmin, float zmax);
  void Clear(bool depth, bool target, uint32_t colour);
  void SetWorldTransform(const CMatrix4x4& world);
  void SetDeferTransparent(bool defer);
  // Whether a camera and viewport have given this context its scales (what
  // GetProjectedSize needs).
  bool HasProjection() const { return IsPerspective() ? m_Projection.focal > 0.0f : m_Projection.orthoScale > 0.0f; }
  float GetProjectedSize(const C3DVector& point, float size) const;
  // Whether a particle of the size made at the point would be seen through
  // the camera: inside its view frustum (when it has one) widened by
  // size + extraRange, and at least about a pixel and a half across at this
  // context's scales (when it has been given a view).
  bool IsVisibleForEmit(const CCamera& camera, const C3DVector& point, float size, float extraRange) const;

  const CCamera& GetCamera() const { return m_Camera; }
  C3DVector GetViewDirection() const { return m_Camera.m_Orientation.rows[0]; }
  uint32_t GetFrameNumber() const { return m_FrameNumber; }
  const ProjectionConstants& GetProjection() const { return m_Projection; }
  const CMatrix4x4& GetViewMatrix() const { return m_ViewMatrix; }
  ViewVertex& GetStagingVertex(uint32_t index) { return m_ViewVertices[index]; }
  uint32_t GetViewVertexCount() const { return m_ViewVertexCount; }
  uint32_t GetScreenVertexCount() const { return m_ScreenVertexCount; }
  uint32_t GetTriangleCount() const { return m_TriangleCount; }
  size_t GetBatchCount() const { return m_Batches.size(); }
  uint32_t GetSerial() const { return m_Serial; }

  // --- the vertex pipeline
  uint32_t AllocViewVertex();
  uint32_t AllocScreenVertex();
  uint32_t AllocTriangle();
  void ProjectViewVertex(ViewVertex& vertex, float x, float y, float z, uint32_t specular) const;
  // A world point carried by the view matrix into a new view vertex.
  uint32_t ProjectWorldPoint(const C3DVector& point, uint32_t specular);
  // An object point carried by the model-view matrix, fogged and projected.
  void TransformVertex(uint32_t viewIndex, const C3DVector& point, float fogScale);
  // A new screen vertex at the view vertex's projection, recorded as the
  // view vertex's screen vertex; the colour passes the colour filter.
  uint32_t EmitScreenVertex(uint32_t viewIndex, uint32_t colour, const float uv[4]);
  // A triangle of three view vertices that have screen vertices, clipped at
  // the near plane.
  void EmitTriangle(uint32_t a, uint32_t b, uint32_t c);
  void ClipTriangleNear(const uint32_t v[3]);
  void InterpolateVertex(uint32_t screenIndex, const ViewVertex& a, const ViewVertex& b, float t);
  void ApplyDepthBias(float bias);
  void FlushImmediate(CTexture* texture, CTexture* secondTexture);

  // --- immediate drawing
  void DrawLine3D(const C3DVector& from, const C3DVector& to, uint32_t colour);
  void DrawArrowLine(const C3DVector& from, const C3DVector& to, uint32_t colour, float barbLength);
  void DrawTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, uint32_t colour,
                    bool twoSided, CTexture* texture);
  // uv0 and uv1: four (u, v) pairs each, one per corner.
  void EmitTexturedQuad(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& p3,
                        uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool twoSided, CTexture* texture,
                        CTexture* secondTexture, const float uv0[8], const float uv1[8]);
  // The same quad kept for FlushQuadBatches, which draws the kept quads in
  // one call per texture pair (and opacity), the pairs in the order they
  // first came, each pair's quads in the order given. For many small quads
  // whose order matters only among quads of one pair (the ground layers of
  // one type, which never overlap); nothing is drawn until the flush.
  void BatchTexturedQuad(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& p3,
                         uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool twoSided, CTexture* texture,
                         CTexture* secondTexture, const float uv0[8], const float uv1[8]);
  void FlushQuadBatches();
  size_t GetBatchedQuadCount() const { return m_KeptQuads.size(); }
  void DrawQuad(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& p3,
                uint32_t colour, bool twoSided, CTexture* texture, CTexture* secondTexture,
                const float uv[8]);
  void DrawQuadCorners(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& p3,
                       uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool twoSided, CTexture* texture,
                       CTexture* secondTexture, const float uv[8]);
  void DrawTexturedQuad(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& p3,
                        uint32_t colour, bool twoSided, CTexture* texture, CTexture* secondTexture);
  void DrawQuadUV(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& p3,
                  uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, bool twoSided, CTexture* texture,
                  CTexture* secondTexture);
  void DrawSprite(float x0, float y0, float x1, float y1, CTexture* texture, uint32_t colour);
  // A part of a sprite: the screen rectangle shows the texture's rectangle
  // uv (left u, top v, right u, bottom v); the texture is asked for the
  // size the whole sprite has on the screen (texels).
  void DrawSpritePart(float x0, float y0, float x1, float y1, const float uv[4], float texels,
                      CTexture* texture, uint32_t colour);
  void DrawScreenPolygon(const ScreenPolygonVertex* vertices, CTexture* texture, uint32_t count,
                         CTexture* secondTexture);

  // --- billboards (deferred when the texture is of class 0x300)
  void DrawPointSprite(const C3DVector& centre, float radius, CTexture* texture, uint32_t colour);
  void DrawPointSpriteAxes(const C3DVector& centre, const float axisA[2], const float axisB[2],
                           CTexture* texture, uint32_t colour);
  // Half axes in view space (y left, z up).
  void DrawBillboard(const C3DVector& centre, const C3DVector& axisA, const C3DVector& axisB,
                     CTexture* texture, uint32_t colour);
  // Half axes in world space.
  void DrawBeam3D(const C3DVector& centre, const C3DVector& axisA, const C3DVector& axisB, CTexture* texture,
                  uint32_t colour, float leftU, float topV, float rightU, float bottomV);
  void DrawBeamSegment(const C3DVector& from, const C3DVector& to, float width, CTexture* texture,
                       uint32_t colour, uint32_t edgeColour, float leftU, float topV, float rightU,
                       float bottomV);

  // --- particle primitives (deferred with the other transparent work,
  // blended by the texture's blend-mode bits)
  // A camera-facing square of half size `size` metres.
  void DrawParticleBatch(const C3DVector& position, float size, CTexture* texture, uint32_t colour);
  // A quad spanned by two half axes in the camera's frame (x forward, y
  // left, z up).
  void DrawParticleQuads(const C3DVector& position, const C3DVector& axisA, const C3DVector& axisB,
                         CTexture* texture, uint32_t colour);
  // A quad spanned by two half axes in the screen plane, in metres at the
  // particle's depth.
  void DrawParticleQuadsSorted(const C3DVector& position, const float axisA[2], const float axisB[2],
                               CTexture* texture, uint32_t colour);
  // A strip of the width from one point to another, coloured from end to
  // end; rect: left u, top v, right u, bottom v.
  void DrawParticleStrip(const C3DVector& from, const C3DVector& to, float width, CTexture* texture,
                         uint32_t fromColour, uint32_t toColour, const float rect[4]);

  // --- deferred batches
  void DeferTriangles(CTexture* texture, CTexture* secondTexture);
  void Flush();
  void ResetBatches();

  // --- renderable instances
  // While set (screen pixels of the viewport: x and y of min and max), the
  // sections of renderable instances whose boxes lie wholly beside the
  // rectangle are not drawn: a pass whose pixels are limited to it (the
  // renderer's scissor) would draw nothing of them. Null lifts it.
  void SetCullRect(const CBox* rect);
  // Draws an instance through its source's sections (mode: kDraw... bits);
  // false when it was not drawn here (not ready, hidden, invisible, or
  // deferred whole).
  bool DrawRenderableInstance(CRenderableInstance* instance, uint32_t mode);

  // --- the mesh drawing path
  // Skips an instance that has an imposter entry while imposters are
  // active; otherwise DrawMeshInstance.
  void DrawMesh(CMeshInstance* instance);
  // Draws the chosen level-of-detail step through the renderer's buffers,
  // or through the context's own pipeline when the renderer has none for
  // its source, then the ordinary attached instances (also of a hidden one).
  void DrawMeshInstance(CMeshInstance* instance);
  // The step to draw by projected size (null: too small or a bad step);
  // also sets the relighting interval of a lit root instance.
  CMeshInstance* SelectDrawLod(CMeshInstance* instance);
  // Texture size requests of the instance's registered sections, at most
  // once per tick of the renderer's texture clock.
  bool RequestSectionTextureSizes(CMeshInstance* instance);
  // The environment's lights that reach the view volume become the light
  // list's active ones at full weight, for a renderable drawn as one whole
  // (the terrain's patch grid, mode 3; the imposter set, mode 5).
  void UpdateInstanceLighting(const void* instance, int mode);
  // The decal layers laid onto the instance, in its current pose, each with
  // its texture and fade, pulled slightly towards the camera.
  void DrawMeshLayers(CMeshInstance* instance);
  // One of them (a layer the instance need not list: the trails' strips
  // drawn into the ground texture).
  void DrawMeshLayer(CMeshInstance* instance, CMeshLayer* layer);
  // Steps that reached one of the two drawing paths.
  uint32_t m_MeshesDrawn = 0;

  // --- fields
  float m_LastProjectedSize = 0.0f;
  float m_DetailFullSize = 200.0f;
  float m_DetailMinSize = 5.0f;
  float m_DetailScale = 1.0f / (5.0f - 200.0f);
  float m_PrimitiveWeight = 1.0f;
  uint8_t m_bInScene = 0;
  // While set, DrawMesh skips instances that have an imposter entry.
  uint8_t m_bImpostersActive = 0;
  uint8_t m_bSortTransparent = 1;
  float m_DetailLodScale = 1.0f;
  uint8_t m_bUpdatePatchLods = 1;
  // {x0, y0, zmin, x1, y1, zmax}
  float m_Viewport[6] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  // The context's own camera record: "the camera" of all drawing.
  CCamera m_Camera;
  // Bit 0: defer transparent sections.
  uint32_t m_Flags = 0;
  uint32_t m_Stats[6] = {0, 0, 0, 0, 0, 0};

 private:
  // The fog factor (0..1, 1 no fog) of a point at a view position and world
  // height; fogScale weighs the distance term.
  float FogFactor(const C3DVector& view, float worldHeight, float fogScale, bool useHeight) const;
  uint32_t FilterColour(uint32_t colour) const;
  bool IsPerspective() const { return m_Camera.m_Orthographic == 0; }
  // The larger of invFar and the rhw of the pending screen vertices.
  float LargestPendingRhw() const;
  // Creates the texture's device entry when missing and asks for the size.
  void RequestTextureSize(CTexture* texture, float texels);
  // A quad's screen vertices and triangles added to the pending ones; false
  // (nothing added) when it lies wholly behind the near plane. texels: the
  // size to ask of its texture.
  bool AppendTexturedQuad(const C3DVector* const corners[4], const uint32_t colours[4], bool twoSided,
                          const float uv0[8], const float uv1[8], float& texels);
  // A quad kept by BatchTexturedQuad, and the quads of one texture pair.
  struct KeptQuad {
    C3DVector corners[4];
    uint32_t colours[4] = {};
    float uv0[8] = {}, uv1[8] = {};
    float texels = 0.0f;
    bool twoSided = false;
    uint32_t next = 0xFFFFFFFFu;
  };
  struct QuadBatch {
    CTexture* texture = nullptr;
    CTexture* secondTexture = nullptr;
    bool opaque = true;
    uint32_t first = 0, last = 0;
  };
  std::vector<KeptQuad> m_KeptQuads;
  std::vector<QuadBatch> m_QuadBatches;
  // A quad of four projected corners (screen vertices already set) deferred
  // or drawn at once, by the texture's class.
  void SubmitBillboard(const uint32_t corners[4], float depth, CTexture* texture, float extent);
  void StageBillboardCorner(uint32_t corner, const ViewVertex& v, uint32_t colour, uint32_t specular, float u,
                            float v2);
  uint32_t BillboardSpecular(const C3DVector& view, const C3DVector& world) const;
  // A quad around a view-space centre with view-space half axes, fogged at
  // the centre; rect: left u, top v, right u, bottom v. With cut, the quad
  // may be cut to the part of its texture that can show.
  void DrawViewQuad(const C3DVector& worldCentre, const C3DVector& view, const C3DVector& a,
                    const C3DVector& b, CTexture* texture, uint32_t colour, const float rect[4], bool cut);
  // DrawBeam3D's quad.
  void DrawBeamQuad(const C3DVector& centre, const C3DVector& axisA, const C3DVector& axisB, CTexture* texture,
                    uint32_t colour, const float rect[4], bool cut);
  uint32_t AllocDeferredVertices(uint32_t count);
  // The software mesh path: the charts of the step's source in groups of one
  // texture pair, drawn at once or deferred.
  struct ChartGroup {
    uint32_t faceCount = 0;
    const uint32_t* faces = nullptr;
  };
  void DrawMeshSoftware(CMeshInstance* step);
  // Has the renderer's buffers of a mesh with vertex-animation frames
  // rewritten with the mesh's current frame when they hold another one.
  void WriteCurrentFrameToBuffers(CShadedMesh& mesh);
  // Before a deferred instance or face of a source mesh is drawn: the mesh
  // is set to the frame it had when deferred, and its buffers follow.
  void ShowDeferredFrame(const BatchRecord& record);
  // The camera's position and view direction in the frame of the last
  // world transform.
  void UpdateLocalCamera();
  void DrawChartGroup(CMeshInstance* step, CTexture* texture, CTexture* secondTexture, uint32_t material,
                      bool immediate);
  // Refreshes the corner colours of a lighting vertex whose stamp is due.
  void LightVertex(CMeshInstance* step, uint32_t group);
  std::vector<ChartGroup> m_ChartGroups;
  // The environment's light list, or null without an environment.
  CLightList* EnvironmentLights() const;
  // The list whose active lights light the step being drawn; null while no
  // step is drawn or without lights (full light).
  CLightList* m_pMeshLights = nullptr;

  // Flush's calls of deferred quads: the quads of one texture and
  // translucency that may be drawn together, in a list through m_QuadNext,
  // with the screen rectangle they cover.
  struct QuadCall {
    CTexture* texture = nullptr;
    bool translucent = false;
    // Added into the target without writing depth: in any order among
    // others that are, the sum is the same.
    bool adds = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    uint32_t first = 0, last = 0;
  };
  // The quads of m_BatchOrder from `begin` up to the first record of
  // another kind gathered into m_QuadCalls; answers where that run ends.
  size_t GatherQuadCalls(size_t begin);
  // Draws m_QuadCalls in order.
  void DrawQuadCalls();
  std::vector<QuadCall> m_QuadCalls;
  // Whether the section's box, carried by the world transform, lies wholly
  // beside m_CullRect on the screen (never for a box reaching behind the
  // near plane).
  bool IsCulledByRect(const CBox& box, const COrientation& world) const;
  bool m_HasCullRect = false;
  CBox m_CullRect;
  std::vector<uint32_t> m_QuadNext;

  std::vector<SortedPart> m_SortedParts;
  std::vector<uint32_t> m_SortedWords;
  std::vector<ViewVertex> m_ViewVertices;
  uint32_t m_ViewVertexCount = 0;
  std::vector<ScreenVertex> m_ScreenVertices;
  uint32_t m_ScreenVertexCount = 0;
  std::vector<uint16_t> m_Indices;
  uint32_t m_TriangleCount = 0;
  std::vector<BatchRecord> m_Batches;
  std::vector<uint32_t> m_BatchOrder;
  std::vector<ScreenVertex> m_DeferredVertices;
  uint32_t m_DeferredVertexCount = 0;
  CMatrix4x4 m_ViewMatrix;
  ProjectionConstants m_Projection;
  CMatrix4x4 m_ModelViewMatrix;
  C3DVector m_LodCentre;
  // The world transform of the last SetWorldTransform, and the camera in
  // its frame, worked out on first use after it (UpdateLocalCamera).
  CMatrix4x4 m_WorldMatrix;
  bool m_LocalCameraCurrent = false;
  C3DVector m_LocalCameraPos;
  C3DVector m_LocalCameraDir;
  uint32_t m_Serial = 0;
  uint32_t m_WorldSerial = 0;
  uint32_t m_SceneSerial = 0;
  CEnvironmentContext* m_pEnvironment = nullptr;
  CRasterizerInterface* m_pDefaultRasterizer = nullptr;
  CRasterizerInterface* m_pRasterizer = nullptr;
  uint32_t m_FrameNumber = 1000;
};

// A two-sided textured square lying in the ground plane through the centre,
// pulled toward the viewer and up by the lift against depth fighting.
void DrawGroundQuad(CRenderContext& context, const C3DVector& centre, const C3DVector& normal,
                    CTexture* texture, float halfSize, uint32_t colour, float lift);
