#pragma once
// The colour of a light's shadow: the light's colour by how steeply it shines
// down, scaled by the program-wide shadow intensity. The terrain's shadow
// imposters draw their silhouettes in it, and the projected and ground
// shadows start from it (render/effects/ShadowColour.h).

class CLight;

// The program-wide shadow intensity: 0.75 until the level's
// "ShadowIntensity" changes it.
void SetShadowIntensity(float intensity);
float GetShadowIntensity();

// |z of the light's forward axis| x the light's colour x the intensity.
void GetLightShadowColour(float& r, float& g, float& b, const CLight& light);
