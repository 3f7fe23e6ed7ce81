// A client's mirror of the host's command lists: each committed node arrives as message 400 and
// its texts as 408; the client appends and commits the node to the object's list for display.
#pragma once
#include <cstdint>

namespace km {

struct CCmdNode;

// Message 400 without its id: i16 host object number, the 92-byte node image. False (with a
// network-log line) when the object is unknown or gone or the image is short.
bool ReceiveAddCommandToList(const uint8_t* payload, int32_t size);
// Message 404 without its id: i16 host object number, i16 index, the 92-byte node image. Inserts
// the node after the one at that index (counted from the first as 0); it becomes the node the
// next 408 names. False (with a network-log line) for an unknown object, index or short image.
bool ReceiveInsertCommandAfter(const uint8_t* payload, int32_t size);
// Message 408 without its id: i16 text slot (1 or 2), i16 n, n bytes ending in a zero. Sets that
// text of the node the last 400 brought; false without such a node, for a slot other than 1 or
// 2, a length above 256 or a text that does not end inside its length.
bool ReceiveSetCmdString(const uint8_t* payload, int32_t size);
// The node the last 400 or 404 brought while it is still in its object's list; else null.
CCmdNode* LastReceivedCmd();
// Forgets the last received node (level start, tests).
void ResetCmdListMirror();
// Enters the client's receivers of 400, 404 and 408.
void InstallCmdListMirror();

} // namespace km
