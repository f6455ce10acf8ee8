#pragma once
// The race on the level-map loader: its map behind the race's map interface, the finish module
// registered with it, and the two readers through which cars and map objects recognise each other.
namespace game::race {

/// Installs the loader, the "finish" module and the contact readers; safe to call again.
void installPlankMap();

} // namespace game::race
