#vertexprogram
// A bevelled model: vertices pushed out along their normal by "elevate_factor",
// and the more so the further they stand from the centre ("spike_factor");
// "inset_factor" pulls them towards the centre.
uniform float inset_factor;
uniform float elevate_factor;
uniform float spike_factor;
varying vec3 normal;
void main() {
    vec3 p = gl_Vertex.xyz * (1.0 - inset_factor);
    p += gl_Normal * (elevate_factor + spike_factor * length(gl_Vertex.xyz));
    normal = gl_NormalMatrix * gl_Normal;
    gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
}
#fragmentprogram
varying vec3 normal;
uniform float spike_factor;
// Lit from the upper left, warmer as the spikes grow.
void main() {
    float light = max(dot(normalize(normal), normalize(vec3(-0.4, 0.6, 0.7))), 0.0);
    vec3 base = mix(vec3(0.3, 0.5, 0.9), vec3(1.0, 0.6, 0.2), clamp(spike_factor, 0.0, 1.0));
    gl_FragColor = vec4(base * (0.25 + 0.75 * light), 1.0);
}
