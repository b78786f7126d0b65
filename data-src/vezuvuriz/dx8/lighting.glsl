// Light accumulation: each light's intensity is clamped and its colour,
// already scaled by the instance colour, added to the diffuse sum.

@fragment f_clamp_diffuse_exponentiate_specular
@reads r_intensity
@writes r_intensity
  r_intensity = max(r_intensity, vec4(0.0));
@end

@fragment f_dirlight_accumulate_diffuse
@reads r_intensity r_diffuse
@writes r_diffuse
@constants c_dirlight_diffuse
  r_diffuse.rgb += c_dirlight_diffuse.rgb * r_intensity.x;
@end

@fragment f_pointlight_accumulate_diffuse
@reads r_intensity r_diffuse
@writes r_diffuse
@constants c_pointlight_diffuse
  r_diffuse.rgb += c_pointlight_diffuse.rgb * r_intensity.x;
@end
