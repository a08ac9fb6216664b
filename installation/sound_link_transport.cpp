// The link's transports: a serial line, connected UDP sockets, or the data
// file. A message is built byte by byte between SD_link_msg_start and
// SD_link_msg_end; the serial line and the file take each byte as it comes,
// UDP sends the message as one datagram to every connected host.
#include "installation/sound_link.h"
#include "installation/sound_link_transport.h"

#include "installation/serial_port.h"
#include "report/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

SD_SerialPort g_serial;
int g_serial_ok = 1; // cleared by a failed write
FILE* g_file = nullptr;
std::string g_packet;       // the message so far, in the packet form
int g_packet_bytes = 0;     // bytes in it
long g_bytes_sent = 0;
bool g_message_verbose = false;
// Per host: a failure has been told; the last datagram went out. A refusal
// tells of the datagram before it, so one that goes out proves nothing;
// two in a row do.
struct HostState {
    bool failed = false;
    bool last_sent = false;
};
HostState g_hosts[SD_LINK_MAX_HOSTS];

// A datagram socket connected to host:port: the kernel then takes datagrams
// only from that peer (the link reads none) and tells when it is not there.
int udp_connect(const std::string& host, int port)
{
    if (host.empty() || port <= 0 || port > 65535)
        return -1;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

bool serial_open(const SD_LinkSettings& s)
{
    const char* path = s.serial_device.c_str();
    if (!SD_serial_speed_known(s.serial_speed) || s.serial_speed == 0) {
        Report_out("can't set line '%s' to speed %d !!!\n", path, s.serial_speed);
        return false;
    }
    if (!SD_serial_open_output(&g_serial, path, s.serial_speed))
        return false;
    if (!SD_serial_is_terminal(&g_serial)) {
        Report_out("can't use '%s' as a serial line: not a terminal !!!\n", path);
        SD_serial_close(&g_serial);
        return false;
    }
    g_serial_ok = 1;
    return true;
}

bool hosts_connect(SD_LinkSettings& s)
{
    for (int i = 0; i < s.host_count; ++i) {
        SD_LinkHost& h = s.hosts[i];
        Report_out("connect to host: %s port: %d\n", h.name.c_str(), h.port);
        h.handle = udp_connect(h.name, h.port);
        g_hosts[i] = HostState {};
        if (h.handle < 0) {
            Report_out("can't connect to host %s port %d\n", h.name.c_str(), h.port);
            return false;
        }
        Report_out("connection esthablished\n");
    }
    return true;
}

bool file_open(const SD_LinkSettings& s)
{
    Report_out("writing to file: %s\n", s.file_name.c_str());
    g_file = std::fopen(s.file_name.c_str(), "w");
    if (!g_file) {
        Report_out("can't open file %s !!!\n", s.file_name.c_str());
        return false;
    }
    return true;
}

void packet_send()
{
    SD_LinkSettings& s = *SD_link_settings();
    if (s.transport != SD_LINK_UDP || g_packet.empty())
        return;
    for (int i = 0; i < s.host_count; ++i) {
        SD_LinkHost& h = s.hosts[i];
        if (h.handle < 0)
            continue;
        const ssize_t n = send(h.handle, g_packet.data(), g_packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        HostState& state = g_hosts[i];
        if (n == static_cast<ssize_t>(g_packet.size())) {
            // Told once until the peer is back: two datagrams in a row went out.
            if (state.last_sent)
                state.failed = false;
            state.last_sent = true;
        } else {
            if (!state.failed)
                Report_out("can't send to host %s port %d: %s\n", h.name.c_str(), h.port,
                           n < 0 ? std::strerror(errno) : "datagram cut short");
            state.failed = true;
            state.last_sent = false;
        }
    }
}

} // namespace

int SD_link_transport_open()
{
    SD_LinkSettings& s = *SD_link_settings();
    SD_link_transport_close();
    switch (s.transport) {
    case SD_LINK_SERIAL: return serial_open(s) ? 1 : 0;
    case SD_LINK_UDP: return hosts_connect(s) ? 1 : 0;
    case SD_LINK_FILE: return file_open(s) ? 1 : 0;
    default: return 0;
    }
}

void SD_link_transport_close()
{
    SD_serial_close(&g_serial);
    SD_LinkSettings& s = *SD_link_settings();
    for (SD_LinkHost& h : s.hosts)
        if (h.handle >= 0) {
            close(h.handle);
            h.handle = -1;
        }
    if (g_file) {
        std::fclose(g_file);
        g_file = nullptr;
    }
    g_packet.clear();
    g_packet_bytes = 0;
}

void SD_link_transport_flush()
{
    if (g_file)
        std::fflush(g_file);
}

long SD_link_bytes_sent()
{
    return g_bytes_sent;
}

void SD_link_message_begin(bool dynamic)
{
    const SD_LinkSettings& s = *SD_link_settings();
    g_message_verbose = s.verbose && (!dynamic || s.verbose_dynamic);
    g_packet.clear();
    g_packet_bytes = 0;
    SD_link_send_byte(SD_LINK_START_BYTE, "start");
}

void SD_link_msg_start()
{
    SD_link_message_begin(false);
}

void SD_link_send_byte(int byte, const char* label)
{
    const SD_LinkSettings& s = *SD_link_settings();
    const unsigned char b = static_cast<unsigned char>(byte);
    const char* what = label ? label : "";
    switch (s.transport) {
    case SD_LINK_SERIAL:
        if (g_message_verbose)
            Report_out("%s: %d\n", what, static_cast<int>(static_cast<signed char>(b)));
        ++g_bytes_sent;
        if (SD_serial_is_open(&g_serial)) {
            // A receiver that stops reading is told once, not once a byte,
            // until a byte goes through again.
            if (SD_serial_write(&g_serial, &b, 1) == 1)
                g_serial_ok = 1;
            else if (g_serial_ok) {
                Report_out("\n Error: %s : writing byte %0x (%s) !\n", s.serial_device.c_str(), b, what);
                g_serial_ok = 0;
            }
        }
        break;
    case SD_LINK_UDP:
        if (g_message_verbose)
            Report_out("%s: %d\n", what, b);
        if (s.binary)
            g_packet.push_back(static_cast<char>(b));
        else
            g_packet += (g_packet_bytes ? " " : "") + std::to_string(b);
        ++g_packet_bytes;
        ++g_bytes_sent;
        break;
    case SD_LINK_FILE:
        if (g_message_verbose)
            Report_out("%s: %d\n", what, b);
        ++g_bytes_sent;
        if (g_file)
            std::fputc(b, g_file);
        break;
    default: break;
    }
}

void SD_link_msg_end()
{
    packet_send();
    if (g_message_verbose)
        Report_out("------------------------------------\n");
}

const std::string& SD_link_packet()
{
    return g_packet;
}
