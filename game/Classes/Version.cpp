namespace game {
/// The build's version, as the stores show it.
const char* appVersion() {
    return "3.0";
}
} // namespace game
