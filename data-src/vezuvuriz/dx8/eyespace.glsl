// Fog from the eye distance: oFog 1 is no fog.

// c_fogconst = (0, visibility, 1 / visibility, 0): 1 - d / visibility.
@fragment f_calculate_linear_range_fog
@reads r_eye
@constants c_fogconst
  oFog = clamp(1.0 - r_eye.w * c_fogconst.z, 0.0, 1.0);
@end

// c_heightfogplane gives 1 at the fog's start elevation and 0 at its end;
// c_heightfogconst = (the camera's fog offset, 1 / visibility, 0, 0): the fog
// grows with the distance inside the layer and is never below the offset.
@fragment f_calculate_height_fog
@reads r_eye r_objpos
@constants c_heightfogconst c_heightfogplane
  float h = clamp(dot(r_objpos, c_heightfogplane), 0.0, 1.0);
  oFog = clamp(1.0 - max(r_eye.w * c_heightfogconst.y * h, c_heightfogconst.x), 0.0, 1.0);
@end
