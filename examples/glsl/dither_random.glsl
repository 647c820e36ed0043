#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// Noise thresholds from Pattern1, a 64 x 64 tile, moving with time.
uniform sampler2D Texture;
uniform sampler2D Pattern1;
uniform vec4 Color;
uniform float Treshold;
uniform vec2 Size;
uniform float time;
void main() {
    vec2 c = gl_TexCoord[0].xy;
    float l = dot(texture2D(Texture, c).rgb, vec3(0.299, 0.587, 0.114));
    float noise = texture2D(Pattern1, c * Size + vec2(fract(time * 7.13), fract(time * 3.71))).r;
    gl_FragColor = l > noise + Treshold - 0.5 ? Color : vec4(0.0, 0.0, 0.0, Color.a);
}
