// A replay's recorded window input played back: the recording client's keys and mouse fed to the
// game's window procedure during playback.
#pragma once

// Registers the receiver of the recorded input with the network's client side.
void InstallReplayInputReceiver();
