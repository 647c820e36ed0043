#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// A blender for "BlendEffect": the decal (Texture1) laid over the base
// (Texture0) with the overlay rule, weighted by the decal's alpha.
uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform vec4 Color;
void main() {
    vec2 c = gl_TexCoord[0].xy;
    vec4 base = texture2D(Texture0, c), decal = texture2D(Texture1, c);
    vec3 low = 2.0 * base.rgb * decal.rgb;
    vec3 high = 1.0 - 2.0 * (1.0 - base.rgb) * (1.0 - decal.rgb);
    vec3 over = mix(low, high, step(0.5, base.rgb));
    gl_FragColor = vec4(mix(base.rgb, over, decal.a), base.a) * Color;
}
