#pragma once
// The sound link's transport as its messages and its life cycle use it
// (see sound_link.h): opened by the configuration, closed by a stop or a
// reset. Messages reach the transport through SD_link_msg_start,
// SD_link_send_byte and SD_link_msg_end.
#include <string>

// Opens the configured transport (closing what was open); 0, with a
// message, when it cannot be opened (UDP: at the first host that cannot be
// reached; the hosts before it stay connected).
int SD_link_transport_open();
void SD_link_transport_close();
// What the data file holds so far goes to the disk.
void SD_link_transport_flush();
// Starts a message; a DYNAMIC one is shown in verbose mode only with
// "VERBOUS DYNAMIC".
void SD_link_message_begin(bool dynamic);
// The last message in its packet form (kept until the next one starts).
const std::string& SD_link_packet();
long SD_link_bytes_sent();
