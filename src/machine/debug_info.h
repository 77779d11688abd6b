/*
 * Holds one table of written addresses and three of first PCs, which the emulator fills while it
 * runs and a reader queries afterwards. The note methods do not look at the enabled flag; the
 * emulator tests it before calling them.
 */
#pragma once

#include <array>
#include <cstdint>

namespace tonecast {

// What debug mode observes while the player runs: memory read before it was
// written, and ports the emulated machine does not decode. Each entry keeps
// the PC of its first occurrence.
class DebugInfo {
public:
    DebugInfo();
    virtual ~DebugInfo();

    void reset();

    void set_enabled(bool value) { enabled = value; }
    bool is_enabled() const { return enabled; }
    // When false, the emulator notes reads of the sound chip's port too, not just undecoded ones.
    void set_port_read_allowed(bool value) { port_read_allowed = value; }
    bool is_port_read_allowed() const { return port_read_allowed; }

    void mark_written(int address) { written[address & 0xFFFF] = true; }
    bool is_written(int address) const { return written[address & 0xFFFF]; }

    void note_uninit_read(int address, int pc);
    bool has_uninit_reads() const { return any_uninit_read; }
    bool is_uninit_read(int address) const { return uninit_read_pc[address & 0xFFFF] != -1; }
    // Ask is_uninit_read first: an empty entry's -1 comes back as 0xFFFF, which is also a possible
    // PC.
    uint16_t get_uninit_read_pc(int address) const { return static_cast<uint16_t>(uninit_read_pc[address & 0xFFFF]); }

    // The emulator passes the port's high byte, so a write to 0x12FF lands in entry 0x12.
    void note_port_write(int port, int pc);
    bool has_port_writes() const { return any_port_write; }
    bool is_port_written(int port) const { return port_write_pc[port & 0xFF] != -1; }
    uint16_t get_port_write_pc(int port) const { return static_cast<uint16_t>(port_write_pc[port & 0xFF]); }

    void note_port_read(int port, int pc);
    bool has_port_reads() const { return any_port_read; }
    bool is_port_read(int port) const { return port_read_pc[port & 0xFF] != -1; }
    uint16_t get_port_read_pc(int port) const { return static_cast<uint16_t>(port_read_pc[port & 0xFF]); }

private:
    bool enabled;
    bool port_read_allowed;
    std::array<bool, 65536> written;
    // Wider than the 16-bit PC so that -1 stays distinct from every address.
    std::array<int32_t, 65536> uninit_read_pc;
    std::array<int32_t, 256> port_write_pc;
    std::array<int32_t, 256> port_read_pc;
    bool any_uninit_read;
    bool any_port_write;
    bool any_port_read;
};

}  // namespace tonecast
