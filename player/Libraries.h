// The process-wide class registrations and libraries that the player and the
// production builder both set up, in the one order that works.
#pragma once

namespace Libraries {

// The factory and every class, the renderer's last: they refer to the others' kinds.
void registerClasses();
// The libraries, empty: images, fonts, textures, materials, meshes, scenes.
void init();
// The libraries init sets up, the scenes before the meshes their models show.
void destroyLibraries();
// Everything registerClasses and init set up, and the noise table: the scenes
// before the meshes their models show, the factory last since it closes the log.
void destroy();

} // namespace Libraries
