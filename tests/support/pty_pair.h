#pragma once
// A pseudo-terminal pair standing in for hardware on a serial line or a
// MIDI port: the code under test opens the far end by its path (path()), as
// it would open the device; the test writes what the hardware would send
// into the near end (send) and reads what the code sent (receive).
//
// The pair keeps its own descriptor on the far end, in raw mode, so that the
// line stays up while the code opens and closes it, and so that send can
// wait until the bytes have crossed (the kernel moves them on a worker
// thread): after send returns, a non-blocking read on the far end finds them.
// Between two sends the code is expected to read what came before.
#include <cstddef>
#include <string>

namespace sylvo_test {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return near_ >= 0 && far_ >= 0; }
    // The far end's device path, e.g. "/dev/pts/7".
    const std::string& path() const { return path_; }
    // Writes the bytes as the hardware would and waits (up to two seconds)
    // until all of them are readable on the far end. Sends of more than
    // 4000 bytes are refused: the line's input buffer holds about 4 KiB.
    bool send(const std::string& bytes);
    // What the code wrote into the far end, waiting up to timeout_ms for
    // the first byte and taking whatever follows within 50 ms.
    std::string receive(int timeout_ms = 1000);

private:
    int near_ = -1; // the master side
    int far_ = -1;  // our descriptor on the slave side
    std::string path_;
};

} // namespace sylvo_test
