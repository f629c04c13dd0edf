/*
 * Builds one arena on the first call and hands that same arena to every caller.
 */
#include "discovery/discovery_arena.h"

#include "common/arena.h"

Arena& DiscoveryArena() {
  static Arena arena;
  return arena;
}
