#pragma once
// A renderer that keeps what reaches it: every triangle batch and line with
// copies of its vertices and indices, the buffered-source draws, and one text
// line per frame call (BeginScene, Clear, SetCamera, ...) in a call record
// that the tests' own doubles can share (CallRecord.h), so that a test reads
// the order of a whole frame. Its back buffer is described as 800 x 600.
// Header only: the support library links below the renderer.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Camera.h"
#include "render/device/RasterizerInterface.h"
#include "render/scene/RenderContext.h"

class CRecordingRasterizer : public CRasterizerInterface {
 public:
  struct Batch {
    std::vector<CTLVertex> vertices;
    std::vector<uint16_t> indices;
    uint32_t triangles = 0;
    CTexture* texture = nullptr;
    CTexture* secondTexture = nullptr;
    // The corners of triangle t.
    const CTLVertex& Corner(uint32_t t, int i) const { return vertices[indices[3 * t + i]]; }
  };
  struct Line {
    CTLVertex from, to;
  };
  struct SourceDraw {
    CRenderableInstance* instance = nullptr;
    // One section (DrawSource), or the {section, face, word} list of
    // DrawSourceTriangles.
    int32_t section = -1;
    std::vector<uint32_t> triangles;
  };

  CRecordingRasterizer();

  CSurfaceLock* GetSurfaceLock() override { return &m_Surface; }
  CSurfaceLock* LockBackBuffer() override { return nullptr; }
  void* Reserved7() override { return nullptr; }
  void SetEnvironment(CRenderEnvironment* environment) override;
  bool BeginScene() override;
  void SetCamera(CCamera* camera, const CBox* viewport) override;
  void SetViewport(const CBox* viewport) override;
  void DrawPrimitives(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                      uint32_t triangleCount, CTexture* texture, CTexture* secondTexture,
                      uint32_t reserved) override;
  void DrawLines(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                 uint32_t lineCount) override;
  void DrawSource(CRenderableInstance* instance, uint32_t part) override;
  void DrawSourceTriangles(CRenderableInstance* instance, const std::vector<uint32_t>& triangles) override;
  void Clear(bool depth, bool target, uint32_t colour) override;
  void EndScene() override;
  void SetFogColor(uint32_t colour) override;
  void EnableBufferWrites(bool on) override;
  void SetZCompareFunction(uint32_t function) override;
  void SetWireframe(bool on) override;
  bool IsSourceUnbuffered(const CRenderableSource* source) override;
  bool HasBlendOverride() const override { return m_BlendOverridden; }

  // Forgets everything recorded.
  void Reset();
  // The triangles of all batches.
  uint32_t CountTriangles() const;
  // Lines and triangle batches whose vertices carry the colour.
  size_t CountLinesOfColour(uint32_t colour) const;

  CSurfaceLock m_Surface;
  std::vector<Batch> m_Batches;
  std::vector<Line> m_Lines;
  std::vector<SourceDraw> m_SourceDraws;
  // The call record (the stand-ins' record when shared).
  std::vector<std::string> m_OwnCalls;
  std::vector<std::string>* m_Calls = &m_OwnCalls;
  // BeginScene answers this.
  bool m_BeginSceneResult = true;
  bool m_DepthWrites = true;
  uint32_t m_ZCompare = 4;
  std::vector<bool> m_WireframeSwitches;
  uint32_t m_FogColour = 0;
  CRenderEnvironment* m_Environment = nullptr;
  // IsSourceUnbuffered answers this.
  bool m_SourcesUnbuffered = false;
  // HasBlendOverride answers this.
  bool m_BlendOverridden = false;

 private:
  void Note(const std::string& line) { m_Calls->push_back(line); }
};

// The view-space point (x depth, y left, z up) that a screen vertex of the
// context's current projection stands for.
C3DVector UnprojectToView(const CRenderContext& context, const CTLVertex& vertex);
// The world point that a screen vertex stands for.
C3DVector UnprojectToWorld(const CRenderContext& context, const CTLVertex& vertex);

// A render context bound to a recording renderer (800 x 600, the default
// camera), with a scene begun; the camera sits at the given point looking
// along +x.
struct CRecordingScene {
  explicit CRecordingScene(const C3DVector& eye = C3DVector(-100.0f, 0.0f, 0.0f));

  // The world end points of every recorded line, in order.
  struct WorldLine {
    C3DVector from, to;
    uint32_t colour;
  };
  std::vector<WorldLine> WorldLines() const;

  CRecordingRasterizer rasterizer;
  CRenderContext context;
};

// --- implementation

inline CRecordingRasterizer::CRecordingRasterizer() {
  m_Surface.m_Width = 800;
  m_Surface.m_Height = 600;
}

inline void CRecordingRasterizer::SetEnvironment(CRenderEnvironment* environment) {
  m_Environment = environment;
  Note(environment != nullptr ? "SetEnvironment" : "SetEnvironment none");
}

inline bool CRecordingRasterizer::BeginScene() {
  Note(m_BeginSceneResult ? "BeginScene" : "BeginScene failed");
  return m_BeginSceneResult;
}

inline void CRecordingRasterizer::SetCamera(CCamera* camera, const CBox* viewport) {
  char text[96];
  std::snprintf(text, sizeof(text), "SetCamera depth %.3f-%.3f far %.1f",
                viewport != nullptr ? static_cast<double>(viewport->min.z) : 0.0,
                viewport != nullptr ? static_cast<double>(viewport->max.z) : 0.0,
                camera != nullptr ? static_cast<double>(camera->m_Far) : 0.0);
  Note(text);
}

inline void CRecordingRasterizer::SetViewport(const CBox* viewport) {
  char text[64];
  std::snprintf(text, sizeof(text), "SetViewport depth %.3f-%.3f",
                viewport != nullptr ? static_cast<double>(viewport->min.z) : 0.0,
                viewport != nullptr ? static_cast<double>(viewport->max.z) : 0.0);
  Note(text);
}

inline void CRecordingRasterizer::DrawPrimitives(const CTLVertex* vertices, uint32_t vertexCount,
                                                 const uint16_t* indices, uint32_t triangleCount,
                                                 CTexture* texture, CTexture* secondTexture, uint32_t) {
  Batch batch;
  batch.vertices.assign(vertices, vertices + vertexCount);
  batch.indices.assign(indices, indices + 3 * triangleCount);
  batch.triangles = triangleCount;
  batch.texture = texture;
  batch.secondTexture = secondTexture;
  m_Batches.push_back(std::move(batch));
  m_TriangleCount += triangleCount;
}

inline void CRecordingRasterizer::DrawLines(const CTLVertex* vertices, uint32_t, const uint16_t* indices,
                                            uint32_t lineCount) {
  for (uint32_t i = 0; i < lineCount; ++i)
    m_Lines.push_back({vertices[indices[2 * i]], vertices[indices[2 * i + 1]]});
}

inline void CRecordingRasterizer::DrawSource(CRenderableInstance* instance, uint32_t part) {
  m_SourceDraws.push_back({instance, static_cast<int32_t>(part), {}});
}

inline void CRecordingRasterizer::DrawSourceTriangles(CRenderableInstance* instance,
                                                      const std::vector<uint32_t>& triangles) {
  m_SourceDraws.push_back({instance, -1, triangles});
}

inline void CRecordingRasterizer::Clear(bool depth, bool target, uint32_t colour) {
  std::string line = "Clear";
  if (depth) line += " depth";
  if (target) line += " colour";
  char text[16];
  std::snprintf(text, sizeof(text), " 0x%08X", colour);
  Note(line + text);
}

inline void CRecordingRasterizer::EndScene() {
  Note("EndScene");
}

inline void CRecordingRasterizer::SetFogColor(uint32_t colour) {
  m_FogColour = colour;
  char text[32];
  std::snprintf(text, sizeof(text), "SetFogColor 0x%08X", colour);
  Note(text);
}

inline void CRecordingRasterizer::EnableBufferWrites(bool on) {
  m_DepthWrites = on;
  Note(on ? "EnableBufferWrites 1" : "EnableBufferWrites 0");
}

inline void CRecordingRasterizer::SetZCompareFunction(uint32_t function) {
  m_ZCompare = function;
  Note("SetZCompareFunction " + std::to_string(function));
}

inline void CRecordingRasterizer::SetWireframe(bool on) {
  m_WireframeSwitches.push_back(on);
}

inline bool CRecordingRasterizer::IsSourceUnbuffered(const CRenderableSource*) {
  return m_SourcesUnbuffered;
}

inline void CRecordingRasterizer::Reset() {
  m_Batches.clear();
  m_Lines.clear();
  m_SourceDraws.clear();
  m_Calls->clear();
}

inline uint32_t CRecordingRasterizer::CountTriangles() const {
  uint32_t count = 0;
  for (const Batch& batch : m_Batches) count += batch.triangles;
  return count;
}

inline size_t CRecordingRasterizer::CountLinesOfColour(uint32_t colour) const {
  size_t count = 0;
  for (const Line& line : m_Lines) count += line.from.diffuse == colour ? 1 : 0;
  return count;
}

inline C3DVector UnprojectToView(const CRenderContext& context, const CTLVertex& v) {
  const ProjectionConstants& p = context.GetProjection();
  if (context.GetCamera().m_Orthographic != 0) {
    const float x = (v.z - p.zMin) / p.depthScale + p.near;
    return {x, (p.centreX - v.x) / p.orthoScale, (p.centreY - v.y) / (p.aspectFix * p.orthoScale)};
  }
  const float x = 1.0f / v.rhw;
  const float s = v.rhw * p.focal;
  return {x, (p.centreX - v.x) / s, (p.centreY - v.y) / (p.aspectFix * s)};
}

inline C3DVector UnprojectToWorld(const CRenderContext& context, const CTLVertex& v) {
  return context.GetCamera().m_Orientation.TransformPoint(UnprojectToView(context, v));
}

inline CRecordingScene::CRecordingScene(const C3DVector& eye) {
  context.m_Camera.m_Orientation.position = eye;
  context.Init(&rasterizer, nullptr);
  context.BeginScene(nullptr, nullptr, true);
}

inline std::vector<CRecordingScene::WorldLine> CRecordingScene::WorldLines() const {
  std::vector<WorldLine> lines;
  for (const CRecordingRasterizer::Line& line : rasterizer.m_Lines)
    lines.push_back(
        {UnprojectToWorld(context, line.from), UnprojectToWorld(context, line.to), line.from.diffuse});
  return lines;
}
