#pragma once

namespace tonecast {

// The sound chip's view of its host: a notice before any register change
// (so the host can render the samples due under the old settings) and the
// two 8-bit I/O ports. Port values are bytes carried in ints.
class Ay38910CbInterface {
public:
    virtual ~Ay38910CbInterface() = default;
    virtual void before_register_change() = 0;
    virtual void write_port_a(int value) = 0;
    virtual int read_port_a() = 0;
    virtual void write_port_b(int value) = 0;
    virtual int read_port_b() = 0;
};

}  // namespace tonecast
