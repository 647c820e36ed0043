#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// A filter for "FilterEffect": bright edges (a Sobel operator over the texture's
// texels) on black, tinted.
uniform sampler2D Texture0;
uniform vec4 Color;
uniform vec2 TexelSize;
float luma(vec2 c) { return dot(texture2D(Texture0, c).rgb, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec2 c = gl_TexCoord[0].xy, t = TexelSize;
    float tl = luma(c + vec2(-t.x, t.y)), tm = luma(c + vec2(0.0, t.y)), tr = luma(c + t);
    float ml = luma(c - vec2(t.x, 0.0)), mr = luma(c + vec2(t.x, 0.0));
    float bl = luma(c - t), bm = luma(c - vec2(0.0, t.y)), br = luma(c + vec2(t.x, -t.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tm + tr) - (bl + 2.0 * bm + br);
    gl_FragColor = vec4(vec3(clamp(length(vec2(gx, gy)), 0.0, 1.0)), 1.0) * Color;
}
