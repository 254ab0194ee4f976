// The mixer on its own, driven by the test as an output would drive it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/WavePrep.h"

namespace valdorin::audio::detail {
namespace {

class MixerDrop : public ::testing::Test {
  protected:
    MixerDrop() {
        click_->channels = 1;
        click_->rate = 44100;
        click_->frames = 4;
        click_->samples = {1.0f, 1.0f, 1.0f, 1.0f};
    }
    ~MixerDrop() override {
        mixer_.releaseAll();
        Retained* keep = nullptr;
        while (mixer_.garbage.pop(keep))
            delete keep;
    }

    void startAt(std::int64_t frame) {
        Command c;
        c.type = Command::Type::StartVoice;
        c.frame = frame;
        c.wave = click_.get();
        c.keep = new Retained(click_);
        ASSERT_TRUE(mixer_.commands.push(c));
    }

    // The first frame of the next `frames` rendered that is not silent; -1 if all are.
    int firstSound(int frames) {
        std::vector<float> out(2 * static_cast<std::size_t>(frames));
        mixer_.render(out.data(), frames);
        for (int i = 0; i < frames; ++i)
            if (out[2 * static_cast<std::size_t>(i)] != 0.0f)
                return i;
        return -1;
    }

    Mixer mixer_;
    std::shared_ptr<PreparedWave> click_ = std::make_shared<PreparedWave>();
};

// Dropping frames (a new device buffer taking over) never cuts off a sound's beginning: it
// stops short of a start that waits, whether that start is queued already or still on its way
// in the command queue.
TEST_F(MixerDrop, StopsShortOfAWaitingStart) {
    struct Case {
        std::int64_t start;   // frame of the waiting start
        std::int64_t before;  // frames rendered before the drop: the start is queued by then
        std::int64_t drop;
        std::int64_t dropped;
    };
    for (const Case c : {Case{1000, 0, 5000, 1000}, Case{1000, 100, 5000, 900},
                         Case{6000, 100, 5000, 5000}, Case{0, 0, 300, 0}}) {
        SCOPED_TRACE(c.start);
        mixer_.reset();
        startAt(c.start);
        if (c.before > 0) {
            EXPECT_EQ(firstSound(static_cast<int>(c.before)), -1);
        }
        EXPECT_EQ(mixer_.drop(c.drop), c.dropped);
        EXPECT_EQ(mixer_.frame(), c.before + c.dropped);
        // The sound begins where it was due, whole.
        EXPECT_EQ(firstSound(8192), c.start - c.before - c.dropped);
    }
}

}  // namespace
}  // namespace valdorin::audio::detail
