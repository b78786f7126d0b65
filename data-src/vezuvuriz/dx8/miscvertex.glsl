// Vertex fragments: decoding the packed layouts, moving unskinned vertices,
// the clip-space position, colours and texture coordinates.
//
// Packed layout A (32 bytes): v0 = position x and y as u16 (low, high bytes),
// v1 = position z, v2 = texture u and v as u16, v3 = normal bytes and 128,
// v4 = basis bytes, v11/v12 = bone indices and weights, v15 = warp weights.
// Packed layout B (24 bytes): v0 = position floats, v3 = normal bytes,
// v2 = texture u and v as u16, v14 = lightmap u and v as u16 or the colour.
// c_decompress_object_scale = (R, R, R, T): positions were stored as
// (p + R) * 32767.5 / R, texture pairs likewise with T.

@fragment f_decompress_position
@writes r_pos
@constants c_decompress_object_scale
  vec3 q = vec3(v0.x + v0.y * 256.0, v0.z + v0.w * 256.0, v1.x + v1.y * 256.0) * 255.0;
  vec3 range = c_decompress_object_scale.xyz;
  r_pos = vec4(q * (range / 32767.5) - range, 1.0);
@end

@fragment f_move_uncompressed_position
@writes r_pos
  r_pos = vec4(v0.xyz, 1.0);
@end

@fragment f_decompress_texture0
@writes r_uv0
@constants c_decompress_object_scale
  vec2 q = vec2(v2.x + v2.y * 256.0, v2.z + v2.w * 256.0) * 255.0;
  float range = c_decompress_object_scale.w;
  r_uv0 = vec4(q * (range / 32767.5) - range, 0.0, 1.0);
@end

@fragment f_decompress_texture1
@writes r_uv1
  vec2 q = vec2(v14.x + v14.y * 256.0, v14.z + v14.w * 256.0) * 255.0;
  r_uv1 = vec4(q / 65535.0, 0.0, 1.0);
@end

@fragment f_decompress_normal
@writes r_normal
  r_normal = vec4(v3.xyz * (255.0 / 127.5) - 1.0, 0.0);
@end

@fragment f_move_fixed_localposition
@reads r_pos
@writes r_objpos
  r_objpos = r_pos;
@end

@fragment f_move_fixed_localnormal
@reads r_normal
@writes r_objnormal
  r_objnormal = vec4(normalize(r_normal.xyz + vec3(0.0, 0.0, 1e-6)), 0.0);
@end

@fragment f_outputobjectpos_clipspace
@reads r_objpos
@writes r_clip
@constants c_worldviewprojection_0 c_worldviewprojection_1 c_worldviewprojection_2 c_worldviewprojection_3
  r_clip = vec4(dot(r_objpos, c_worldviewprojection_0), dot(r_objpos, c_worldviewprojection_1),
                dot(r_objpos, c_worldviewprojection_2), dot(r_objpos, c_worldviewprojection_3));
  oPos = r_clip;
@end

@fragment f_set_ambient
@writes r_diffuse
@constants c_ambient_light
  r_diffuse = c_ambient_light;
@end

@fragment f_set_vertexcolor
@writes r_diffuse
@constants c_ambient_light
  r_diffuse = v14 * c_ambient_light;
@end

@fragment f_write_diffuse_result
@reads r_diffuse
  oD0 = clamp(r_diffuse, 0.0, 1.0);
@end

@fragment f_write_default_texture
@reads r_uv0
  oT0 = r_uv0;
@end

@fragment f_write_default_texture_uv_xform
@reads r_uv0
@constants c_uvxform_0 c_uvxform_1
  oT0 = vec4(dot(r_uv0, c_uvxform_0), dot(r_uv0, c_uvxform_1), 0.0, 1.0);
@end

@fragment f_write_default_texture1
@reads r_uv1
  oT1 = r_uv1;
@end
