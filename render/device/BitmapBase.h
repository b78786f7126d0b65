#pragma once
// What every bitmap of a texture has: the device object that the device
// texture cache made for it, released when the bitmap goes.

class CDDTexture;

class CBitmapBase {
 public:
  CBitmapBase() = default;
  CBitmapBase(const CBitmapBase&) = delete;
  CBitmapBase& operator=(const CBitmapBase&) = delete;
  virtual ~CBitmapBase();

  CDDTexture* GetDeviceTexture() const { return m_DeviceTexture; }
  void SetDeviceTexture(CDDTexture* texture) { m_DeviceTexture = texture; }
  // Releases the device object through its own release operation.
  void ReleaseDeviceTexture();

 protected:
  CDDTexture* m_DeviceTexture = nullptr;
};
