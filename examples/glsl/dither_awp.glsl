#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// Weighted patterns: Pattern1 (a 32 x 32 tile) thresholds the brightness, and
// Pattern2's matching cell picks between two tints of Color.
uniform sampler2D Texture;
uniform sampler2D Pattern1;
uniform sampler2D Pattern2;
uniform vec4 Color;
uniform float Treshold;
uniform vec2 Size;
void main() {
    vec2 c = gl_TexCoord[0].xy;
    vec3 rgb = texture2D(Texture, c).rgb;
    float l = dot(rgb, vec3(0.299, 0.587, 0.114));
    vec2 cell = c * Size;
    float limit = texture2D(Pattern1, cell).r + Treshold - 0.5;
    float weight = texture2D(Pattern2, cell).r;
    vec3 tint = mix(Color.rgb, Color.rgb * rgb * 2.0, weight);
    gl_FragColor = vec4(l > limit ? tint : vec3(0.0), Color.a);
}
