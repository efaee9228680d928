// The capture daemon as its clients and its seat can drive it. The input is a script: up to four
// clients connect (from the active session, another one or none), send valid requests, broken
// frames, garbage and frames cut anywhere, read their replies slowly or never, shut a side of the
// socket or hang up, while the captured keyboard types, the program injects through the virtual
// device and the seat's active session changes. The daemon's loop runs on this thread, one step at
// a time, over the in-memory kernel.
//
// Once the loop is idle after a step, the daemon's promises are checked:
// - what it holds for a client stays bounded (replies not taken, a frame not complete, reads);
// - a key event reaches only the connection that held the table when the key came, and only a key
//   that connection may hear: one the table held back, any while it recorded, the release of a
//   press it was told of;
// - held-back keys never reach the system, and the system sees every other key as it is;
// - the virtual device exists exactly while somebody is served, nothing stays down on it once
//   every client has gone or the table's holder has ended, and nothing a session injected
//   reaches the device after that session stopped being the active one.
#include <linux/input.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "control_server.h"
#include "daemon.h"
#include "memory_input_backend.h"
#include "contract/filter_contract.h"
#include "contract/vhidflt_protocol.h"
#include "support/vhidflt_rig.h"
#include "virtual_hid.h"

namespace {

using namespace vhidflt;
using tavelin::vhidflt::kMaxPayload;
using tavelin::vhidflt::kRequestHeaderBytes;
using tavelin::vhidflt::Reply;
using tavelin::vhidflt::ReplyKind;
using tavelin::vhidflt::Request;
using tavelin::vhidflt::RequestKind;

[[noreturn]] void Broken(const char* promise) {
    std::fprintf(stderr, "fuzz_vhidflt_control: broken: %s\n", promise);
    std::abort();
}

void Expect(bool holds, const char* promise) {
    if (!holds) Broken(promise);
}

constexpr const char* kNode = "/dev/input/event4";
constexpr size_t kSlots = 4;
// The keyboard's keys the script types: A to F, HID usages 0x04 to 0x09.
constexpr uint16_t kKeys[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F};
constexpr size_t kKeyCount = std::size(kKeys);
uint16_t UsageOf(size_t key) { return static_cast<uint16_t>(0x04 + key); }

// What the seat can switch to: two sessions of the test's user, one of another user, nobody.
struct SessionChoice {
    const char* id;
    int uidOffset;  // -1: nobody is served
};
constexpr SessionChoice kSessions[] = {{"c1", 0}, {"c2", 0}, {"c3", 1}, {"", -1}};
// The session a connecting client belongs to ("" for none: the user's service manager).
constexpr const char* kPeerSessions[] = {"c1", "c2", "", "c9"};

// Each served session injects keyboard usages of its own, 0x10 + its number (mod kTags): a report
// with another session's usage down was injected for a session that is not active any more.
constexpr uint32_t kTags = 200;
constexpr size_t kKeyboardReportBytes = 34;

// The fuzz input, read from the front; past its end every read is 0.
class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return size_ == 0; }
    uint8_t Byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    uint16_t U16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | uint32_t(U16()) << 16;
    }
    std::vector<uint8_t> Bytes(size_t count) {
        count = std::min(count, size_);
        std::vector<uint8_t> bytes(data_, data_ + count);
        data_ += count;
        size_ -= count;
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

struct Slot {
    std::unique_ptr<rig::RawClient> raw;
    int serverFd = -1;  // the connection's descriptor in the daemon while it may still be served
    uint64_t serial = 0;
    uint32_t nextId = 1;
    uint32_t lastId = 0;
    std::vector<uint8_t> unsent;  // bytes the client means to send that its socket has not taken
    // Key events this connection may still be told of: (usage, pressed) -> how many.
    std::map<std::pair<uint16_t, bool>, int> owed;
};

class World {
public:
    explicit World(uint8_t firstSession) {
        EvdevCapabilities capabilities;
        capabilities.codes[EV_KEY] = std::vector<unsigned>(std::begin(kKeys), std::end(kKeys));
        capabilities.codes[EV_MSC] = {MSC_SCAN};
        kernel_.AddNode(kNode, {BUS_USB, kKeyboardVendor, kWiredProduct, 1, "keyboard"}, capabilities);
        kernel_.SetReportSink([this](std::span<const uint8_t> report) { OnReport(report); }, nullptr);
        SetSession(firstSession);
        Options options;
        options.socketPath.clear();
        options.sessions = seat_;
        options.log = [](const std::string&) {};
        daemon_ = std::make_unique<Daemon>(options, kernel_);
        std::string error;
        if (!daemon_->Start(&error)) {
            std::fprintf(stderr, "fuzz_vhidflt_control: the daemon does not start: %s\n", error.c_str());
            std::abort();
        }
        Expect(kernel_.Grabbed(kNode), "the keyboard is captured");
        Settle();
    }

    ~World() {
        daemon_.reset();
        kernel_.SetReportSink(nullptr, nullptr);
    }

    void Step(Script& script) {
        const uint8_t op = script.Byte();
        Slot& slot = slots_[(op >> 4) % kSlots];
        switch (op & 0x0F) {
            case 0: return Connect(slot, script.Byte());
            case 1: slot.raw.reset(); return;  // hangs up
            case 2:
                if (slot.raw) ::shutdown(slot.raw->fd(), script.Byte() & 1 ? SHUT_WR : SHUT_RD);
                return;
            case 3:
            case 4: {
                const auto frame = RequestFrame(slot, script);
                return Send(slot, frame, script.Byte());
            }
            case 5: {  // the same request many times over
                const auto frame = RequestFrame(slot, script);
                const size_t times = 1 + script.U16() % 4096;
                std::vector<uint8_t> bytes;
                bytes.reserve(frame.size() * times);
                for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
                return Send(slot, bytes, 0xFF);
            }
            case 6: {  // garbage
                const auto bytes = script.Bytes(script.Byte());
                return Send(slot, bytes, script.Byte());
            }
            case 7: return Send(slot, {}, script.Byte());  // more of what is left to send
            case 8: return Receive(slot, static_cast<size_t>(script.U16()));
            case 9: {
                const uint8_t key = script.Byte();
                return Key(key % kKeyCount, (key >> 4) % 3);
            }
            case 10: return SetSession(script.Byte());
            case 11: return Inject(script.Byte());
            case 12: return Settle();
            default: return Settle();
        }
    }

    // Everyone reads what is left and hangs up, every key comes up: nothing may stay down.
    void Finish() {
        Settle();
        for (Slot& slot : slots_) Receive(slot, SIZE_MAX);
        for (Slot& slot : slots_) slot.raw.reset();
        Settle();
        Expect(daemon_->server()->clientCount() == 0, "a connection the client closed is still served");
        for (size_t key = 0; key < kKeyCount; ++key)
            if (down_[key]) Key(key, 0);
        Expect(kernel_.PassThroughKeysDown().empty(), "a key stays down on the pass-through device");
        Expect(daemon_->server()->queued() == 0, "events are queued with nobody to read them");
    }

private:
    Slot* SlotOfServerFd(int fd) {
        if (fd < 0) return nullptr;
        for (Slot& slot : slots_)
            if (slot.serverFd == fd) return &slot;
        return nullptr;
    }

    void Connect(Slot& slot, uint8_t how) {
        slot.raw.reset();
        const std::string peer = kPeerSessions[how % std::size(kPeerSessions)];
        seat_->SetPeerSession(peer);
        int ends[2];
        Expect(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
        if (how & 0x10) {
            // A slow reader: little fits into the socket, so the daemon's replies back up early.
            const int small = 4096;
            ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        // A descriptor the daemon hands out again belonged to a connection it has closed.
        for (Slot& other : slots_)
            if (other.serverFd == ends[0]) other.serverFd = -1;
        const bool room = daemon_->server()->clientCount() < kMaxClients;
        daemon_->Adopt(ends[0]);
        bool served = false;
        for (const auto& state : daemon_->server()->clientStates()) served |= state.fd == ends[0];
        // The active session's processes and the user's processes in no session are served.
        const ServedUsers current = seat_->Current();
        const bool mayServe = room && current.Serves(::getuid()) && (current.session.empty() || peer.empty() || peer == current.session);
        Expect(served == mayServe, served ? "a client outside the active session is served"
                                          : "a client of the active session is refused");
        slot = Slot{};
        slot.raw = std::make_unique<rig::RawClient>(ends[1]);
        slot.serverFd = served ? ends[0] : -1;
        slot.serial = ++serials_;
    }

    uint32_t NextId(Slot& slot, Script& script) {
        const uint8_t choice = script.Byte();
        if (choice < 0x20) return slot.lastId;  // the id of a request that may still be open
        if (choice < 0x28) return script.U32();
        return slot.lastId = slot.nextId++;
    }

    std::vector<uint8_t> RequestFrame(Slot& slot, Script& script) {
        const uint8_t kind = script.Byte();
        const uint32_t id = NextId(slot, script);
        auto issue = [&](uint32_t code, std::vector<uint8_t> input, uint32_t output = 0) {
            return tavelin::vhidflt::EncodeRequest(Request{RequestKind::Issue, id, code, output, std::move(input)});
        };
        auto table = [&](size_t bytes) {
            const uint8_t mask = script.Byte();
            std::vector<tavelin::HeldKey> keys;
            for (size_t key = 0; key < kKeyCount; ++key)
                if (mask & (1u << key)) keys.push_back({0x07, UsageOf(key)});
            if (mask & 0x80) {
                const auto page = static_cast<uint8_t>(script.Byte());
                keys.push_back({page, script.U16()});
            }
            return tavelin::EncodeKeyTable(keys, bytes);
        };
        switch (kind % 16) {
            case 0: return issue(tavelin::IOCTL_FLT_SET_KEYS, table(tavelin::kKeyTableBytes));
            case 1: return issue(tavelin::IOCTL_FLT_SET_KEYS, table(4 * (1 + script.Byte() % 8)));
            case 2: return issue(tavelin::IOCTL_FLT_SET_KEYS, std::vector<uint8_t>(script.U16() % (kMaxPayload + 1), 0x07));
            case 3: return issue(tavelin::IOCTL_FLT_SET_RECORD, rig::Word(1));
            case 4: return issue(tavelin::IOCTL_FLT_SET_RECORD, rig::Word(0));
            case 5: return issue(tavelin::IOCTL_FLT_SET_RECORD, std::vector<uint8_t>(script.Byte() % 8, 1));
            case 6: return issue(tavelin::IOCTL_FLT_RESTART_1, {});
            case 7: return issue(tavelin::IOCTL_FLT_RESTART_2, {});
            case 8: return issue(tavelin::IOCTL_FLT_SET_WORD, rig::Word(script.U32()));
            case 9:
            case 10: return issue(tavelin::IOCTL_FLT_READ_EVENT, {}, tavelin::kKeyEventBytes);
            case 11: return issue(tavelin::IOCTL_FLT_READ_EVENT, {}, script.U16() % (kMaxPayload + 1));
            case 12: {
                const uint32_t code = script.U32();
                auto input = script.Bytes(script.Byte() % 16);
                return issue(code, std::move(input), script.Byte());
            }
            case 13: return tavelin::vhidflt::EncodeRequest(Request{RequestKind::Cancel, id, 0, 0, {}});
            case 14: {
                // Keys the daemon replaces itself, by the session's own usage: one it pressed must
                // never reach a later session's device, nor stay down.
                const uint8_t mask = script.Byte();
                std::vector<tavelin::KeyMapEntry> map;
                for (size_t key = 0; key < kKeyCount; ++key) {
                    if (!(mask & (1u << key))) continue;
                    tavelin::KeyMapEntry entry{0x07, static_cast<uint8_t>(UsageOf(key)), std::nullopt};
                    if (!(mask & 0x80)) entry.replacement = static_cast<uint8_t>(0x10 + era_ % kTags);
                    map.push_back(entry);
                }
                return issue(tavelin::IOCTL_FLT_SET_KEYMAP, tavelin::EncodeKeyMap(map));
            }
            default: {
                // A header with any fields at all, and the input it announces (or less of it).
                std::vector<uint8_t> frame;
                for (int i = 0; i < 5; ++i) {
                    const auto word = rig::Word(i == 0 ? script.Byte() % 4 : i == 3 ? script.U16() % (kMaxPayload + 64) : script.U32());
                    frame.insert(frame.end(), word.begin(), word.end());
                }
                const auto input = script.Bytes(script.Byte());
                frame.insert(frame.end(), input.begin(), input.end());
                return frame;
            }
        }
    }

    // Adds `bytes` to what the client sends and sends at most `chunk` (scaled) of it now: frames
    // end up cut anywhere.
    void Send(Slot& slot, const std::vector<uint8_t>& bytes, uint8_t chunk) {
        if (!slot.raw) return;
        slot.unsent.insert(slot.unsent.end(), bytes.begin(), bytes.end());
        constexpr size_t kUnsentBound = 1 << 20;  // the client's own memory, not the daemon's
        if (slot.unsent.size() > kUnsentBound) slot.unsent.resize(kUnsentBound);
        size_t most = chunk == 0xFF ? slot.unsent.size() : static_cast<size_t>(chunk) * 8;
        size_t sent = 0;
        while (sent < most && sent < slot.unsent.size()) {
            const ssize_t n = slot.raw->SendSome(std::span(slot.unsent).subspan(sent, std::min(most, slot.unsent.size()) - sent));
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        slot.unsent.erase(slot.unsent.begin(), slot.unsent.begin() + static_cast<std::ptrdiff_t>(sent));
    }

    // The client reads up to `most` bytes of replies that are there, and checks the key events.
    void Receive(Slot& slot, size_t most) {
        if (!slot.raw) return;
        size_t taken = 0;
        while (taken < most) {
            const ssize_t n = slot.raw->ReceiveSome(std::min<size_t>(most - taken, 4096));
            if (n <= 0) break;
            taken += static_cast<size_t>(n);
        }
        while (auto reply = slot.raw->Decoded()) {
            if (reply->kind != ReplyKind::Completed || reply->output.empty()) continue;
            Expect(reply->output.size() == tavelin::kKeyEventBytes, "a completed request carries something but a key event");
            const auto event = tavelin::DecodeKeyEvent(reply->output);
            Expect(event && event->usagePage == 0x07, "a key event of a page the keyboard did not send");
            auto owed = slot.owed.find({event->usage, event->pressed});
            Expect(owed != slot.owed.end() && owed->second > 0, "a key event reached a connection it was not for");
            --owed->second;
        }
        Expect(!slot.raw->decoderFailed(), "the daemon sent a frame that does not decode");
    }

    bool TableHolds(uint16_t usage) const {
        for (const tavelin::HeldKey& held : daemon_->server()->table())
            if (held.usagePage == 0x07 && static_cast<uint8_t>(held.usage) == usage) return true;
        return false;
    }

    // The keyboard sends one key: 0 up, 1 down, 2 repeat. Who may hear of it is taken from the
    // daemon's state when the key comes, so the loop is idle before and after.
    void Key(size_t key, int value) {
        Settle();
        ControlServer& server = *daemon_->server();
        Slot* holder = SlotOfServerFd(server.holderFd());
        Expect(server.holderFd() < 0 || holder, "the table is held by a connection nobody made");
        const bool recording = server.holderRecording();
        const uint16_t usage = UsageOf(key);
        if (value == 1 && !down_[key]) {
            down_[key] = true;
            heldAtPress_[key] = TableHolds(usage);
            toldOfPress_[key] = 0;
            if (holder && (heldAtPress_[key] || recording)) {
                ++holder->owed[{usage, true}];
                toldOfPress_[key] = holder->serial;
            }
        } else if (value == 0 && down_[key]) {
            down_[key] = false;
            // A release goes where its press went; the holder that was told of the press is owed it.
            if (holder && (heldAtPress_[key] || recording || toldOfPress_[key] == holder->serial)) ++holder->owed[{usage, false}];
            toldOfPress_[key] = 0;
        }
        kernel_.QueueEvents(kNode, rig::KeyFrame(kKeys[key], usage, value));
        Settle();
    }

    void SetSession(uint8_t choice) {
        const SessionChoice& pick = kSessions[choice % std::size(kSessions)];
        ServedUsers users;
        if (pick.uidOffset >= 0) users = ServedUsers{pick.id, {::getuid() + static_cast<uid_t>(pick.uidOffset)}};
        if (users == seat_->Current()) return;
        if (!users.uids.empty()) ++era_;
        seat_->Set(std::move(users));
        if (!daemon_) return;
        Expect(daemon_->server()->clientCount() == 0, "a connection of the session that ended is still served");
        for (uint64_t& told : toldOfPress_) told = 0;
    }

    // The program writes a carrier to the virtual device's hidraw node.
    void Inject(uint8_t what) {
        std::vector<uint8_t> carrier(kCarrierBytes, 0);
        carrier[0] = kCarrierReportId;
        carrier[1] = static_cast<uint8_t>(1 + what % 5);  // 5: no report of the device
        const uint32_t tag = 0x10 + era_ % kTags;
        if (what & 0x80) {  // presses something; otherwise lets go of everything of that report
            switch (carrier[1]) {
                case 1: carrier[3 + tag / 8] = static_cast<uint8_t>(1u << (tag % 8)); break;
                case 2: carrier[2] = static_cast<uint8_t>(1u << (what >> 4 & 7)); carrier[3] = 5; break;
                case 3: carrier[2] = 0x81; break;
                case 4: carrier[2] = 0xE9; break;
                default: break;
            }
        }
        if (kernel_.QueueOutput(carrier)) carrierSinceSettle_ = true;
    }

    void OnReport(std::span<const uint8_t> report) {
        if (report.empty() || report[0] < 1 || report[0] > 4) Broken("the virtual device sent a report it does not have");
        if (report[0] == 1) {
            Expect(report.size() == kKeyboardReportBytes, "a keyboard report of the wrong size");
            for (uint32_t usage = 0; usage < 256; ++usage) {
                if (!(report[2 + usage / 8] & (1u << (usage % 8)))) continue;
                Expect(usage == 0x10 + era_ % kTags, "a key injected for a session that is no longer active reached the device");
            }
        }
        lastReport_[report[0]].assign(report.begin(), report.end());
    }

    bool AllReleased() const {
        for (size_t id = 1; id <= 4; ++id) {
            const auto& report = lastReport_[id];
            if (report.size() < 2) continue;
            const size_t end = id == 2 ? 2 : report.size();  // the mouse's axes are movements, not state
            for (size_t i = 1; i < end; ++i)
                if (report[i] && !(id == 1 && i == 1)) return false;  // byte 1 of the keyboard's is constant
        }
        return true;
    }

    // Runs the daemon's loop until nothing is ready, then checks its promises.
    void Settle() {
        for (int passes = 0;; ++passes) {
            const int ran = daemon_->loop().RunReady();
            Expect(ran >= 0, "the loop cannot wait");
            if (ran == 0) break;
            Expect(passes < 100000, "the daemon's loop never goes idle");
        }
        ControlServer& server = *daemon_->server();
        size_t reads = 0;
        for (const auto& state : server.clientStates()) {
            Expect(!state.broken, "a client that broke a bound is still connected once the loop is idle");
            Expect(state.outboxBytes <= kMaxOutboxBytes, "replies not taken pile up past their bound");
            Expect(state.decoderBytes < kRequestHeaderBytes + kMaxPayload, "more than one incomplete frame is kept");
            Expect(state.pendingReads <= kMaxPendingReadsPerClient, "event reads pile up past their bound");
            Expect(state.pendingReads == 0 || state.fd == server.holderFd(), "a connection without the table has a read pending");
            Expect(SlotOfServerFd(state.fd) != nullptr, "a connection nobody made is served");
            reads += state.pendingReads;
        }
        Expect(server.clientCount() <= kMaxClients, "more clients than the bound");
        Expect(server.pendingReads() == reads, "reads are pending for connections that are gone");
        Expect(server.queued() <= ControlServer::kDefaultQueueBound + kKeyCount, "the event queue passes its bound");
        if (server.holderFd() < 0) {
            Expect(server.table().empty(), "keys are held back with nobody holding the table");
            Expect(server.queued() == 0, "events are queued with nobody holding the table");
        }
        Expect(kernel_.VirtualCreated() == !seat_->Current().uids.empty(),
               "the virtual device exists while nobody is served, or is missing while somebody is");
        if (server.clientCount() == 0) Expect(AllReleased(), "something injected stays down with no client connected");
        Slot* holder = SlotOfServerFd(server.holderFd());
        const uint64_t holderSerial = holder ? holder->serial : 0;
        if (holderSerial_ && holderSerial != holderSerial_ && !carrierSinceSettle_)
            Expect(AllReleased(), "something injected stays down after the table's holder ended");
        holderSerial_ = holderSerial;
        carrierSinceSettle_ = false;
        // The system sees every key the daemon did not hold back, as it is, and no other.
        std::set<unsigned> expected;
        for (size_t key = 0; key < kKeyCount; ++key)
            if (down_[key] && !heldAtPress_[key]) expected.insert(kKeys[key]);
        Expect(kernel_.PassThroughKeysDown() == expected, "the system does not see the keys the daemon passed on as they are");
    }

    MemoryInputBackend kernel_;
    std::shared_ptr<rig::TestSeat> seat_ = std::make_shared<rig::TestSeat>();
    std::unique_ptr<Daemon> daemon_;
    std::array<Slot, kSlots> slots_;
    uint64_t serials_ = 0;
    uint32_t era_ = 0;  // counts the sessions served so far
    std::array<bool, kKeyCount> down_{};
    std::array<bool, kKeyCount> heldAtPress_{};
    std::array<uint64_t, kKeyCount> toldOfPress_{};  // the connection told of the press (its serial)
    std::array<std::vector<uint8_t>, 5> lastReport_;  // by report id
    bool carrierSinceSettle_ = false;
    uint64_t holderSerial_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!data || size == 0) return 0;
    Script script(data + 1, size - 1);
    World world(data[0]);
    for (int steps = 0; steps < 4096 && !script.done(); ++steps) world.Step(script);
    world.Finish();
    return 0;
}
