#pragma once
// A texture's device entry that keeps every size asked of it, for the tests
// of how drawing asks for texture sizes. Header only.

#include <vector>

#include "render/device/DDTexture.h"

class SizeRecordingTexture : public CDDTexture {
 public:
  uint32_t& SampleColour(uint32_t& colour, float, float, int32_t) override { return colour; }
  void SetWeight(float) override {}
  void RequestSize(float texels) override { requests.push_back(texels); }
  void Release() override {}
  plat::gfx::BaseTexture* GetD3DTexture(CFixedTextureCache*) override { return nullptr; }
  std::vector<float> requests;
};
