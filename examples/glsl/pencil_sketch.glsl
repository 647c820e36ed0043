#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// Pencil on paper: edges from the neighbouring pixels (Size is the viewport in
// pixels), hatching from Pattern1 where the frame is dark, the paper Pattern2.
uniform sampler2D Texture;
uniform sampler2D Pattern1;
uniform sampler2D Pattern2;
uniform vec4 Color;
uniform float Treshold;
uniform vec2 Size;
float luma(vec2 c) { return dot(texture2D(Texture, c).rgb, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec2 c = gl_TexCoord[0].xy;
    vec2 px = 1.0 / max(Size, vec2(1.0));
    float gx = luma(c + vec2(px.x, 0.0)) - luma(c - vec2(px.x, 0.0));
    float gy = luma(c + vec2(0.0, px.y)) - luma(c - vec2(0.0, px.y));
    float edge = clamp(length(vec2(gx, gy)) * 4.0, 0.0, 1.0);
    vec2 tile = c * Size / 64.0;
    float hatch = luma(c) < Treshold ? 1.0 - texture2D(Pattern1, tile).r : 0.0;
    vec3 paper = texture2D(Pattern2, tile).rgb;
    float ink = clamp(edge + hatch * 0.5, 0.0, 1.0);
    gl_FragColor = vec4(mix(paper, Color.rgb * 0.2, ink), Color.a);
}
