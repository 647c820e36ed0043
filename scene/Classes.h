#pragma once

namespace SG {

// Registers the stored classes of namespace SG with the class factory, each
// under its class name without the namespace. Runs after the core and
// mathematics registrations.
void registerClasses();

} // namespace SG
