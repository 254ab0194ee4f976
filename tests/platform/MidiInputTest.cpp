/*
 * Tests the MIDI input against a sequencer client the test makes itself. The input lists the
 * sources, listens either to one chosen address or to all, and passes each note to a callback on
 * its own thread. Received gathers those callbacks under a mutex, so the test thread can wait with
 * a timeout for a count. Pad stands in for a controller and sends note-on events straight to its
 * subscribers. Without /dev/snd/seq the fixture skips, and a separate test checks that opening
 * then fails quietly with a reason.
 */
#include "platform/MidiInput.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace valdorin::platform {
namespace {

using namespace std::chrono_literals;

// Notes as the input's thread delivers them.
struct Received {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<MidiNote> notes;

    void add(const MidiNote& n) {
        std::lock_guard guard(lock);
        notes.push_back(n);
        // Every waiter wakes and checks the count again under the lock.
        arrived.notify_all();
    }
    std::vector<MidiNote> waitFor(std::size_t count) {
        std::unique_lock guard(lock);
        // Waits at most five seconds and then returns a copy of whatever arrived, so callers must
        // check the size themselves.
        arrived.wait_for(guard, 5s, [&] { return notes.size() >= count; });
        return notes;
    }
};

// A pad of our own: a sequencer client with one output port, as a controller's driver has.
class Pad {
  public:
    Pad() {
        // If the sequencer cannot be opened, seq_ stays null and port_ stays -1.
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
            return;
        snd_seq_set_client_name(seq_, "Test Pad");
        port_ = snd_seq_create_simple_port(seq_, "Pads",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    }
    ~Pad() {
        if (seq_ != nullptr)
            snd_seq_close(seq_);
    }
    std::string address() const {
        // A sequencer address written as "client:port", the form listenTo takes.
        return std::to_string(snd_seq_client_id(seq_)) + ":" + std::to_string(port_);
    }
    void note(int channel, int note, int velocity) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, port_);
        // Sent to every subscriber of the port, with no queue, so the event goes out at once.
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        // The channel here counts from 1; the event stores it counting from 0.
        snd_seq_ev_set_noteon(&ev, channel - 1, note, velocity);
        snd_seq_event_output_direct(seq_, &ev);
    }

  private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

class MidiInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/dev/snd/seq"))
            GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq is missing)";
        // The callback runs on the input's thread, so it goes through Received's lock.
        input = MidiInput::open([this](const MidiNote& n) { received.add(n); });
        ASSERT_NE(input, nullptr);
    }
    Received received;
    std::unique_ptr<MidiInput> input;
};

TEST(MidiInputWithoutSequencer, SaysWhyAndPrintsNothing) {
    if (std::filesystem::exists("/dev/snd/seq"))
        GTEST_SKIP() << "this machine has a sequencer";
    std::string reason;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MidiInput::open([](const MidiNote&) {}, &reason), nullptr);
    // A missing sequencer must print nothing; the reason goes only to the out-parameter.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reason, "No MIDI input: /dev/snd/seq is missing");
}

TEST_F(MidiInputTest, HearsTheChosenSourceOnlyAndEveryOneWhenListeningToAll) {
    Pad chosen, other;
    bool listed = false;
    for (const MidiSource& s : input->sources())
        listed = listed || (s.address == chosen.address() && s.name == "Test Pad: Pads");
    EXPECT_TRUE(listed);

    ASSERT_TRUE(input->listenTo(chosen.address()));
    other.note(10, 36, 100);
    chosen.note(10, 38, 64);
    // A note-on with velocity 0 is not delivered, so exactly one note is expected from the chosen
    // pad.
    chosen.note(1, 60, 0);  // a note-off in disguise
    auto notes = received.waitFor(1);
    std::this_thread::sleep_for(100ms);  // give the other pad's note its chance to arrive
    // Reading again after the pause would catch a note from the other pad that came late.
    notes = received.waitFor(1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].channel, 10);
    EXPECT_EQ(notes[0].note, 38);
    EXPECT_EQ(notes[0].velocity, 64);

    ASSERT_TRUE(input->listenTo(std::nullopt));
    other.note(10, 36, 100);
    Pad later;  // a controller plugged in while listening to all
    std::this_thread::sleep_for(100ms);
    later.note(2, 61, 127);
    // The three notes are the one from the chosen pad before, the other pad's, and the one from
    // the pad made later.
    EXPECT_EQ(received.waitFor(3).size(), 3u);

    // An address that matches no source is refused.
    EXPECT_FALSE(input->listenTo("Nobody: Nothing"));
}

}  // namespace
}  // namespace valdorin::platform
