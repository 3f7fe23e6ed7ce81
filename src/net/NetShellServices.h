// Hands the network layer's side of the shell's services (roles, package writers, polling, the chat's
// information lines, the player table) to the application shell.
#pragma once

void net_installShellServices();
