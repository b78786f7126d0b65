// Object-space lighting and reflection: lights, the camera and the cube
// map frame arrive already moved into the instance's local space.

@fragment f_create_objectspace_eyevector_local_viewer
@reads r_objpos
@writes r_eye
@constants c_objectspace_eyeposition
  vec3 d = c_objectspace_eyeposition.xyz - r_objpos.xyz;
  r_eye = vec4(d, length(d));
@end

@fragment f_calculate_objectspace_reflection
@reads r_eye r_objnormal
@writes r_reflection
  vec3 e = r_eye.xyz / max(r_eye.w, 1e-6);
  r_reflection = vec4(reflect(-e, r_objnormal.xyz), 0.0);
@end

@fragment f_calculate_cubereflection_vector_t1
@reads r_reflection
@constants c_cubematrix_0 c_cubematrix_1 c_cubematrix_2
  oT1 = vec4(dot(r_reflection.xyz, c_cubematrix_0.xyz), dot(r_reflection.xyz, c_cubematrix_1.xyz),
             dot(r_reflection.xyz, c_cubematrix_2.xyz), 1.0);
@end

@fragment f_calculate_cubereflection_vector_t2
@reads r_reflection
@constants c_cubematrix_0 c_cubematrix_1 c_cubematrix_2
  oT2 = vec4(dot(r_reflection.xyz, c_cubematrix_0.xyz), dot(r_reflection.xyz, c_cubematrix_1.xyz),
             dot(r_reflection.xyz, c_cubematrix_2.xyz), 1.0);
@end

@fragment f_calculate_objectspace_directionallight_diffuse_intensity
@reads r_objnormal
@writes r_intensity
@constants c_dirlight_direction
  r_intensity = vec4(dot(r_objnormal.xyz, c_dirlight_direction.xyz));
@end

@fragment f_calculate_objectspace_pointlight_vector
@reads r_objpos
@writes r_lightvector
@constants c_pointlight_position
  vec3 d = c_pointlight_position.xyz - r_objpos.xyz;
  float l = max(length(d), 1e-6);
  // w: the power of the distance the light falls off with (0 constant,
  // 1 linear, 2 quadratic); the vector's w carries the attenuation.
  float attenuation = c_pointlight_position.w > 0.0 ? 1.0 / pow(l, c_pointlight_position.w) : 1.0;
  r_lightvector = vec4(d / l, attenuation);
@end

@fragment f_calculate_objectspace_pointlight_diffuse_intensity
@reads r_objnormal r_lightvector
@writes r_intensity
  r_intensity = vec4(dot(r_objnormal.xyz, r_lightvector.xyz) * r_lightvector.w);
@end
