#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// A 4 x 4 threshold matrix in Pattern1's red, one cell per pixel; Pattern2, when
// bound, is the dark tone.
uniform sampler2D Texture;
uniform sampler2D Pattern1;
uniform sampler2D Pattern2;
uniform vec4 Color;
uniform float Treshold;
uniform vec2 Size;
void main() {
    vec2 c = gl_TexCoord[0].xy;
    float l = dot(texture2D(Texture, c).rgb, vec3(0.299, 0.587, 0.114));
    float limit = texture2D(Pattern1, c * Size).r + Treshold - 0.5;
    vec4 dark = texture2D(Pattern2, c * Size) * 0.25;
    gl_FragColor = l > limit ? Color : vec4(dark.rgb, Color.a);
}
