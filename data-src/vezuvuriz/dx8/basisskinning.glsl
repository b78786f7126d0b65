// Basis vectors: stored as layout A's fifth group. No key asks for them
// today; the fragments keep the normal as decoded.

@fragment f_decompress_basis
@writes r_normal r_basis
  r_normal = vec4(v3.xyz * (255.0 / 127.5) - 1.0, 0.0);
  r_basis = vec4(v4.xyz * (255.0 / 127.5) - 1.0, 0.0);
@end

@fragment f_move_fixed_basisvectors
@reads r_normal
@writes r_objnormal
  r_objnormal = r_normal;
@end

@fragment f_calculate_normal_from_inputbasisvectors
@reads r_objnormal
@writes r_objnormal
  r_objnormal = vec4(normalize(r_objnormal.xyz + vec3(0.0, 0.0, 1e-6)), 0.0);
@end
