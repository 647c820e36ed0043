#pragma once

namespace TestSupport {

// Destroys the process-wide singletons and resets the process-wide generator
// state, so that every test starts from a fresh process state whatever ran
// before it. Each subsystem that adds a singleton or generator adds its reset here.
void resetProcessState();

} // namespace TestSupport
