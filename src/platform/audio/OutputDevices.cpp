/*
 * Forwards the UI thread's calls to the engine singleton. The key and description calls first have
 * the engine ensure an output exists, and pollOutput returns no notices without calling
 * Engine::get() while Engine::alive() is false.
 */
#include "platform/audio/OutputDevices.h"

#include "platform/audio/Engine.h"

namespace valdorin::audio {

using detail::Engine;

std::vector<OutputDevice> outputDevices() {
    return Engine::get().devices();
}

std::string currentOutputKey() {
    Engine& e = Engine::get();
    e.ensureOutput();
    return e.output()->key;
}

std::string currentOutputDescription() {
    Engine& e = Engine::get();
    e.ensureOutput();
    return e.output()->description;
}

void reopenOutput() {
    Engine::get().reopenOutput();
}

std::vector<std::string> pollOutput() {
    if (!Engine::alive())
        return {};
    return Engine::get().pollOutput();
}

}  // namespace valdorin::audio
