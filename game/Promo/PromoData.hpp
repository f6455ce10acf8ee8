#pragma once
// The rotation state file "promodata.json" in the documents folder.

namespace game::PromoData {

inline constexpr const char* kFileName = "promodata.json";

/// Globals at 0, 1, 1, then `load`.
void init();
/// Reads the file; a missing one is written by the next save, an undecodable one is left as it is.
void load();
/// Writes the three globals whole; nothing when the file cannot be written.
void save();

} // namespace game::PromoData
