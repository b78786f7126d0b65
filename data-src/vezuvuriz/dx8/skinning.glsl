// Skinning: the palette holds three registers a bone from register 0 (the
// rows of the bone's transposed transform). The mesh stores influence j's
// first register (palette slot x 3) in byte 2, 1, 0, 3 of the index word (v11)
// and its weight in the same byte of the weight word (v12); the colour input
// hands over bytes 2, 1, 0, 3 as x, y, z, w, so influence j is component j.
// Weight the stored bytes leave short of 1 goes to the last bone, so a vertex
// without bones (indices 0x00FF0000, weights 0) follows register 0. A register
// past the palette's end is clamped so that a bad word never reads outside
// the constants.

@fragment f_loadbone0_index
@writes r_bone
  r_bone = vec4(min(floor(v11.x * 255.0 + 0.5), 93.0), v12.x, 0.0, 0.0);
@end

@fragment f_loadbone1_index
@writes r_bone
  r_bone = vec4(min(floor(v11.y * 255.0 + 0.5), 93.0), v12.y, 0.0, 0.0);
@end

@fragment f_loadbone2_index
@writes r_bone
  r_bone = vec4(min(floor(v11.z * 255.0 + 0.5), 93.0), v12.z, 0.0, 0.0);
@end

@fragment f_loadbone3_index
@writes r_bone
  r_bone = vec4(min(floor(v11.w * 255.0 + 0.5), 93.0), v12.w, 0.0, 0.0);
@end

@fragment f_getbonepos
@reads r_bone r_pos
@writes r_bonepos
  int b = int(r_bone.x);
  r_bonepos = vec4(dot(r_pos, c[b]), dot(r_pos, c[b + 1]), dot(r_pos, c[b + 2]), 1.0);
@end

@fragment f_getbonenormal
@reads r_bone r_normal
@writes r_bonenormal
  int b = int(r_bone.x);
  r_bonenormal = vec4(dot(r_normal.xyz, c[b].xyz), dot(r_normal.xyz, c[b + 1].xyz),
                      dot(r_normal.xyz, c[b + 2].xyz), 0.0);
@end

@fragment f_accumulatebone0_pos
@reads r_bone r_bonepos
@writes r_skinpos
  r_skinpos = vec4(r_bonepos.xyz * r_bone.y, r_bone.y);
@end

@fragment f_accumulatebone1_pos
@reads r_bone r_bonepos r_skinpos
@writes r_skinpos
  r_skinpos += vec4(r_bonepos.xyz * r_bone.y, r_bone.y);
@end

@fragment f_accumulatebone2_pos
@reads r_bone r_bonepos r_skinpos
@writes r_skinpos
  r_skinpos += vec4(r_bonepos.xyz * r_bone.y, r_bone.y);
@end

@fragment f_accumulatebone3_pos
@reads r_bone r_bonepos r_skinpos
@writes r_skinpos
  r_skinpos += vec4(r_bonepos.xyz * r_bone.y, r_bone.y);
@end

@fragment f_accumulatebone0_normal
@reads r_bone r_bonenormal
@writes r_skinnormal
  r_skinnormal = r_bonenormal * r_bone.y;
@end

@fragment f_accumulatebone1_normal
@reads r_bone r_bonenormal r_skinnormal
@writes r_skinnormal
  r_skinnormal += r_bonenormal * r_bone.y;
@end

@fragment f_accumulatebone2_normal
@reads r_bone r_bonenormal r_skinnormal
@writes r_skinnormal
  r_skinnormal += r_bonenormal * r_bone.y;
@end

@fragment f_accumulatebone3_normal
@reads r_bone r_bonenormal r_skinnormal
@writes r_skinnormal
  r_skinnormal += r_bonenormal * r_bone.y;
@end

@fragment f_normalizeobject_normal
@reads r_skinpos r_bonepos r_skinnormal r_bonenormal
@writes r_objpos r_objnormal
  float rest = max(1.0 - r_skinpos.w, 0.0);
  r_objpos = vec4(r_skinpos.xyz + r_bonepos.xyz * rest, 1.0);
  vec3 n = r_skinnormal.xyz + r_bonenormal.xyz * rest;
  r_objnormal = vec4(n / max(length(n), 1e-6), 0.0);
@end
