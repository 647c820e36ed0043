/*
 * Keeps the timeline's tempo in a named variable rather than in a member, so each access looks
 * "BPM" up and checks its type. The constructor adds it, getBPM falls back to the default, and
 * setBPM puts an integer variable in place when it finds none.
 */
#include "effects/Track.h"

#include "core/Variable.h"

namespace EFX {

Track::Track() {
    Core::Ref<Core::IntegerVariable> bpm(new Core::IntegerVariable);
    add("BPM", bpm, "Beats per minute");
    bpm->setFlagA(true);
    bpm->setReinitializeOwner(false);
    bpm->setValue(kDefaultBPM);
}

int32_t Track::getBPM() const {
    // The cast gives null for a missing variable as well as for one of another type.
    const auto* bpm = dynamic_cast<const Core::IntegerVariable*>(findVariable("BPM"));
    return bpm && bpm->getValue() > 0 ? bpm->getValue() : kDefaultBPM;
}

void Track::setBPM(int32_t bpm) {
    if (bpm <= 0)
        return;
    Core::Variable* stored = findVariable("BPM");
    if (auto* integer = dynamic_cast<Core::IntegerVariable*>(stored)) {
        integer->setValue(bpm);
        return;
    }
    Core::Ref<Core::IntegerVariable> replacement(new Core::IntegerVariable);
    replacement->setName("BPM");
    if (stored) {
        // Copied before addVariable, since the replacement then takes the stored variable's place.
        replacement->setDescription(stored->getDescription());
        replacement->setFlagA(stored->flagA());
        replacement->setReinitializeOwner(stored->reinitializeOwner());
        replacement->setFlagC(stored->flagC());
    } else {
        replacement->setDescription("Beats per minute");
        replacement->setFlagA(true);
    }
    addVariable(replacement);
    replacement->setValue(bpm);
}

Sequence::Sequence() {
    setName("Sequence");
}

} // namespace EFX
