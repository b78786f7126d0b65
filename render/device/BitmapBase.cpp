/*
 * The pointer is cleared before the release, so a repeated call does nothing.
 */
#include "render/device/BitmapBase.h"

#include "render/device/DDTexture.h"

CBitmapBase::~CBitmapBase() {
  ReleaseDeviceTexture();
}

void CBitmapBase::ReleaseDeviceTexture() {
  CDDTexture* texture = m_DeviceTexture;
  m_DeviceTexture = nullptr;
  if (texture != nullptr) texture->Release();
}
