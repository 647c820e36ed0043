/*
 * Passes runApplication a callback that makes a Player when called.
 */
#include "player/Entry.h"
#include "player/Player.h"

int main() {
    return runApplication([] { return std::make_unique<Player>(); });
}
