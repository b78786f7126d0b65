#pragma once
// What a world object takes from damage: the damage taken so far and the
// damage it can take. It lives while the first is below the second. Teams
// count their living avatars by it.

class CDamageInfo {
 public:
  virtual ~CDamageInfo() = default;
  virtual void OnDamage() {}
  bool IsAlive() const { return m_Damage < m_MaxDamage; }

  float m_Damage = 0.0f;
  float m_MaxDamage = 1.0f;
};
