/*
 * Turns MIDI note-ons from other programs into MidiNote callbacks through the ALSA sequencer.
 * open() makes a client with one writable port, subscribes it to the system announce port, and
 * starts a reader thread that waits on the sequencer and on an eventfd. listenTo() chooses which
 * readable ports feed that port, either named ones or every one, including ports that appear
 * later. The mutex guards the sequencer handle, listensToAll and connected, which both the reader
 * thread and the caller's thread use. Callbacks run on the reader thread.
 */
#include "platform/MidiInput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace valdorin::platform {

namespace {

// Used both as the client's name and as its port's name.
constexpr const char* kName = "Valdorin";
constexpr const char* kSequencerDevice = "/dev/snd/seq";

// The form a source's address takes and listenTo matches, such as client 20 port 0 giving "20:0".
std::string addressText(int client, int port) {
    return std::to_string(client) + ":" + std::to_string(port);
}

}  // namespace

struct MidiInput::Impl {
    snd_seq_t* seq = nullptr;
    int client = -1;
    int port = -1;
    int wake = -1;
    std::function<void(const MidiNote&)> onNote;

    std::mutex lock;  // the sequencer handle and what follows
    bool listensToAll = false;
    // Subscriptions that listenTo made and undoes when it is called again.
    std::vector<snd_seq_addr_t> connected;

    std::atomic<bool> stopping{false};
    std::thread reader;

    // The reader is woken through the eventfd and joined before the sequencer closes, so it never
    // polls or reads a closed handle.
    ~Impl() {
        if (reader.joinable()) {
            stopping = true;
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
            reader.join();
        }
        if (wake >= 0)
            ::close(wake);
        if (seq != nullptr)
            snd_seq_close(seq);
    }

    // The readable ports of other clients. Under the lock.
    std::vector<std::pair<snd_seq_addr_t, MidiSource>> listSources() const {
        std::vector<std::pair<snd_seq_addr_t, MidiSource>> found;
        snd_seq_client_info_t* clientInfo;
        snd_seq_port_info_t* portInfo;
        snd_seq_client_info_alloca(&clientInfo);
        snd_seq_port_info_alloca(&portInfo);
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(seq, clientInfo) >= 0) {
            const int c = snd_seq_client_info_get_client(clientInfo);
            // Our own port and the system client's ports are never offered as sources.
            if (c == client || c == SND_SEQ_CLIENT_SYSTEM)
                continue;
            snd_seq_port_info_set_client(portInfo, c);
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(seq, portInfo) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(portInfo);
                constexpr unsigned wanted = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
                // A port must allow both reading and read subscription; ports marked not for
                // export stay hidden.
                if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                    continue;
                const snd_seq_addr_t addr{
                    static_cast<unsigned char>(c),
                    static_cast<unsigned char>(snd_seq_port_info_get_port(portInfo))};
                found.push_back({addr,
                                 {addressText(addr.client, addr.port),
                                  std::string(snd_seq_client_info_get_name(clientInfo)) + ": " +
                                      snd_seq_port_info_get_name(portInfo)}});
            }
        }
        return found;
    }

    // Under the lock.
    void connect(snd_seq_addr_t from) {
        if (snd_seq_connect_from(seq, port, from.client, from.port) >= 0)
            connected.push_back(from);
    }

    // Polls the sequencer's descriptors plus one extra slot for the wake eventfd, then drains
    // every queued event after each wake-up.
    void readEvents() {
        const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(count), POLLIN);
        fds.back() = {wake, POLLIN, 0};
        std::vector<MidiNote> notes;
        while (!stopping) {
            // An interrupted poll is retried; any other poll failure ends the thread without
            // telling anyone.
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            notes.clear();
            {
                std::lock_guard guard(lock);
                snd_seq_event_t* ev = nullptr;
                // The handle is nonblocking, so this returns a negative value once the queue is
                // empty.
                while (snd_seq_event_input(seq, &ev) >= 0 && ev != nullptr)
                    take(*ev, notes);
            }
            // Callbacks run after the lock is released, so onNote may call listenTo or sources
            // without deadlocking.
            for (const MidiNote& n : notes)
                onNote(n);
        }
    }

    // Under the lock.
    void take(const snd_seq_event_t& ev, std::vector<MidiNote>& notes) {
        switch (ev.type) {
            case SND_SEQ_EVENT_NOTEON:
                // A note-on with velocity 0 stands for a note-off and is dropped; ALSA channels 0
                // to 15 become 1 to 16.
                if (ev.data.note.velocity > 0)
                    notes.push_back(
                        {ev.data.note.channel + 1, ev.data.note.note, ev.data.note.velocity});
                break;
            case SND_SEQ_EVENT_PORT_START:
                // Arrives through the announce subscription. Listing again applies the same
                // capability filter before the new port is connected.
                if (listensToAll)
                    for (const auto& [addr, source] : listSources())
                        if (addr.client == ev.data.addr.client && addr.port == ev.data.addr.port)
                            connect(addr);
                break;
            default:
                break;
        }
    }
};

MidiInput::MidiInput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MidiInput::~MidiInput() = default;

std::unique_ptr<MidiInput> MidiInput::open(std::function<void(const MidiNote&)> onNote,
                                           std::string* reason) {
    const auto fail = [&](std::string why) -> std::unique_ptr<MidiInput> {
        if (reason != nullptr)
            *reason = std::move(why);
        return nullptr;
    };
    // Without the device ALSA would only print its complaint on the terminal.
    std::error_code ec;
    // Without this check ALSA would print its own complaint on the terminal.
    if (!std::filesystem::exists(kSequencerDevice, ec))
        return fail(std::string("No MIDI input: ") + kSequencerDevice + " is missing");
    auto impl = std::make_unique<Impl>();
    impl->onNote = std::move(onNote);
    if (const int err = snd_seq_open(&impl->seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
        err < 0) {
        // Cleared so that the Impl destructor does not close a handle that never opened.
        impl->seq = nullptr;
        return fail(std::string("No MIDI input: ") + snd_strerror(err));
    }
    snd_seq_set_client_name(impl->seq, kName);
    impl->client = snd_seq_client_id(impl->seq);
    impl->port = snd_seq_create_simple_port(
        impl->seq, kName, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (impl->port < 0)
        return fail(std::string("No MIDI input: ") + snd_strerror(impl->port));
    // Told of ports that appear, so that listening to all takes them too.
    snd_seq_connect_from(impl->seq, impl->port, SND_SEQ_CLIENT_SYSTEM,
                         SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    impl->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake < 0)
        return fail("No MIDI input: no event descriptor");
    // The thread holds a plain pointer; this is sound because the Impl destructor joins it before
    // the Impl goes away.
    Impl* raw = impl.get();
    impl->reader = std::thread([raw] { raw->readEvents(); });
    return std::unique_ptr<MidiInput>(new MidiInput(std::move(impl)));
}

std::string MidiInput::address() const {
    return addressText(impl_->client, impl_->port);
}

std::vector<MidiSource> MidiInput::sources() const {
    std::lock_guard guard(impl_->lock);
    std::vector<MidiSource> out;
    for (auto& [addr, source] : impl_->listSources())
        out.push_back(std::move(source));
    return out;
}

// nullopt listens to every source, now and later. Earlier subscriptions are always dropped first,
// and false means no listed source matched the name given.
bool MidiInput::listenTo(const std::optional<std::string>& source) {
    std::lock_guard guard(impl_->lock);
    for (const snd_seq_addr_t& from : impl_->connected)
        snd_seq_disconnect_from(impl_->seq, impl_->port, from.client, from.port);
    impl_->connected.clear();
    impl_->listensToAll = !source.has_value();
    bool found = impl_->listensToAll;
    for (const auto& [addr, listed] : impl_->listSources()) {
        // A source matches by address or by name, so two ports with the same name are both
        // connected.
        if (impl_->listensToAll || listed.address == *source || listed.name == *source) {
            impl_->connect(addr);
            found = true;
        }
    }
    return found;
}

}  // namespace valdorin::platform
