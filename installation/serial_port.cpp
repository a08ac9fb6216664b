/*
 * Opens device paths as non-blocking descriptors and moves bytes through them without waiting.
 * Both opens share open_line: the path is opened with O_NOCTTY, O_NONBLOCK and O_CLOEXEC, the
 * output open is refused unless the path is a character device, and a terminal is put into raw
 * mode at a speed taken from the speed table. The port gets its descriptor only after every step
 * has succeeded. Reads and writes retry on EINTR and report a would-block as 0. A hard read error
 * closes the port; a write error leaves it open.
 */
#include "installation/serial_port.h"

#include "report/report.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SpeedEntry {
    int value;
    speed_t code;
};

// Only these speeds are accepted; any other value makes make_raw fail and SD_serial_speed_known
// return 0.
const SpeedEntry speeds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800},
    {500000, B500000}, {921600, B921600}, {1000000, B1000000}, {2000000, B2000000},
};

bool speed_code(int value, speed_t* code)
{
    for (const SpeedEntry& s : speeds)
        if (s.value == value) {
            *code = s.code;
            return true;
        }
    return false;
}

// Raw bytes in, nothing echoed, nothing translated; reads return at once.
bool make_raw(int fd, int speed, const char* path)
{
    termios t {};
    if (tcgetattr(fd, &t) != 0) {
        Report_out("can't set up line '%s': %s !!!\n", path, std::strerror(errno));
        return false;
    }
    // CLOCAL ignores the modem control lines and CREAD enables the receiver. VMIN and VTIME set to
    // 0 make a read return at once with whatever has arrived.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // Speed 0 keeps the line's speed. An unknown speed fails before tcsetattr, so the line's
    // settings stay as they were.
    if (speed != 0) {
        speed_t code;
        if (!speed_code(speed, &code)) {
            Report_out("can't set line '%s' to speed %d !!!\n", path, speed);
            return false;
        }
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        Report_out("can't set up line '%s': %s !!!\n", path, std::strerror(errno));
        return false;
    }
    return true;
}

int open_line(SD_SerialPort* port, const char* path, int speed, int flags, bool device_only)
{
    if (!port)
        return 0;
    // The port reads as closed after any failure below.
    port->fd = -1;
    if (!path || !*path) {
        Report_out("can't open line '': no device named !!!\n");
        return 0;
    }
    const int fd = open(path, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Report_out("can't open line '%s': %s !!!\n", path, std::strerror(errno));
        return 0;
    }
    struct stat st {};
    // The check uses fstat on the opened descriptor, so it tests the file that was actually
    // opened.
    if (device_only && (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))) {
        Report_out("can't open line '%s': not a character device !!!\n", path);
        close(fd);
        return 0;
    }
    // Only terminals are made raw; a fifo or another character device is used as it is.
    if (isatty(fd) && !make_raw(fd, speed, path)) {
        close(fd);
        return 0;
    }
    port->fd = fd;
    return 1;
}

} // namespace

int SD_serial_open(SD_SerialPort* port, const char* path, int speed)
{
    return open_line(port, path, speed, O_RDONLY, false);
}

int SD_serial_open_output(SD_SerialPort* port, const char* path, int speed)
{
    // No O_CREAT and no O_TRUNC: a name that is not a device is never made or emptied.
    return open_line(port, path, speed, O_WRONLY, true);
}

long SD_serial_write(SD_SerialPort* port, const void* bytes, long size)
{
    if (!port || port->fd < 0 || !bytes || size <= 0)
        return 0;
    for (;;) {
        // A single write: a short count goes back to the caller, who has to send the rest later.
        const ssize_t n = write(port->fd, bytes, static_cast<size_t>(size));
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

int SD_serial_is_terminal(const SD_SerialPort* port)
{
    return port && port->fd >= 0 && isatty(port->fd) ? 1 : 0;
}

int SD_serial_speed_known(int speed)
{
    speed_t code;
    // Speed 0 counts as known because it means keeping the line's speed.
    return speed == 0 || speed_code(speed, &code) ? 1 : 0;
}

long SD_serial_read(SD_SerialPort* port, char* buffer, long size)
{
    if (!port || port->fd < 0 || !buffer || size <= 0)
        return 0;
    for (;;) {
        const ssize_t n = read(port->fd, buffer, static_cast<size_t>(size));
        if (n >= 0)
            return static_cast<long>(n); // 0: nothing there, or the far end is gone for now
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO)
            return 0; // EIO: a pseudo-terminal whose other side is closed for now
        Report_out("can't read line: %s !!!\n", std::strerror(errno));
        // The port is closed, so later reads return 0 through the fd < 0 check until it is opened
        // again.
        SD_serial_close(port);
        return -1;
    }
}

void SD_serial_close(SD_SerialPort* port)
{
    if (!port || port->fd < 0)
        return;
    close(port->fd);
    port->fd = -1;
}

int SD_serial_is_open(const SD_SerialPort* port)
{
    return port && port->fd >= 0;
}
