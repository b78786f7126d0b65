// Wind sway and refraction. v15 carries the vertex's warp weights (the
// colour input's x); each wind layer moves the vertex along its amount
// vector by a wave running along its direction.

@fragment f_wavewarp
@reads r_objpos
@writes r_objpos
@constants c_wavewarp_dir1 c_wavewarp_ref1 c_wavewarp_amt1 c_wavewarp_dir2 c_wavewarp_ref2 c_wavewarp_amt2
  float s1 = sin(6.2831853 * (dot(r_objpos.xyz, c_wavewarp_dir1.xyz) * c_wavewarp_dir1.w + c_wavewarp_ref1.w));
  float s2 = sin(6.2831853 * (dot(r_objpos.xyz, c_wavewarp_dir2.xyz) * c_wavewarp_dir2.w + c_wavewarp_ref2.w));
  r_objpos.xyz += (c_wavewarp_amt1.xyz * s1 + c_wavewarp_amt2.xyz * s2) * v15.x;
@end

// c_refraction_const = (0.75, 0.1 * refraction, 0.7, 0): screen coordinates
// bent by the normal.
@fragment f_refraction
@reads r_clip r_objnormal
@constants c_refraction_const
  vec2 screen = r_clip.xy / max(r_clip.w, 1e-6) * vec2(0.5, -0.5) + 0.5;
  oT0 = vec4(screen + r_objnormal.xy * c_refraction_const.y, 0.0, 1.0);
@end
