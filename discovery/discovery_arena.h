#pragma once
// Implemented in discovery/discovery_arena.cpp.
class Arena;

// Holds the catalogue's names and the nodes and names of every interface list: they live as
// long as the program, since the upper tree points at them from start to exit.
Arena& DiscoveryArena();
