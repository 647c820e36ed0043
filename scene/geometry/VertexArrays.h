#pragma once

namespace SG {

// Points the vertex, normal and texture-coordinate arrays (unit 0) at
// Mesh::Vertex records from the start of the bound array buffer, and enables
// the three; disable turns them off again. For nodes that draw from buffers
// of their own.
void enableVertexRecordArrays();
void disableVertexRecordArrays();

} // namespace SG
