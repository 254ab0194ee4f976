/*
 * Swaps the engine's device source for one that serves the scripted table. The constructor shuts
 * the engine down and installs the source, and each open records the device key unless it is
 * refused. The destructor detaches the source before deleting it.
 */
#include "support/ScriptedOutputDevices.h"

#include "platform/audio/Engine.h"
#include "platform/audio/PacedOutput.h"

namespace valdorin::audio {

using detail::Engine;

struct ScriptedOutputDevices::Source final : detail::DeviceSource {
    explicit Source(ScriptedOutputDevices& owner) : owner(owner) {}
    std::vector<OutputDevice> devices() override { return owner.devices; }
    std::unique_ptr<detail::Output> open(Engine& engine, const OutputDevice* device) override {
        const std::string key = device != nullptr ? deviceKey(*device) : kDefaultOutput;
        // A refused key yields nullptr and is not recorded in opened.
        if (owner.refusing.count(key) != 0)
            return nullptr;
        owner.opened.push_back(key);
        // The default output and devices without a positive rate run at 44100 Hz; a device at
        // 48000 gets a 48000 Hz paced output.
        const int rate =
            device != nullptr && device->rate > 0 ? static_cast<int>(device->rate) : 44100;
        auto out = std::make_unique<detail::PacedOutput>(engine, OutputKind::PacedCapture, rate,
                                                         detail::kSubBlock, false);
        out->description = "scripted " + key + ", " + std::to_string(rate) + " Hz";
        return out;
    }
    ScriptedOutputDevices& owner;
};

ScriptedOutputDevices::ScriptedOutputDevices(std::vector<OutputDevice> list)
    : devices(std::move(list)), source_(new Source(*this)) {
    Engine::get().shutdown();
    Engine::get().setDeviceSource(source_);
}

ScriptedOutputDevices::~ScriptedOutputDevices() {
    // Skipped once the engine is gone, so that only the source is deleted.
    if (Engine::alive()) {
        Engine::get().shutdown();
        Engine::get().setDeviceSource(nullptr);
    }
    delete source_;
}

void ScriptedOutputDevices::stopCurrentDevice() {
    Engine& e = Engine::get();
    e.ensureOutput();
    e.output()->failed.store(true);
}

}  // namespace valdorin::audio
