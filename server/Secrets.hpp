#pragma once
#include <string>

namespace server {

/// A random secret of 32 hexadecimal digits from the system's random source.
std::string newSecret();
/// Hex SHA-256 of a text: what the database keeps in place of a secret.
std::string secretHash(const std::string& secret);
/// Compares two texts in time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b);
/// A uniformly drawn number below `bound` from the system's random source.
unsigned randomBelow(unsigned bound);

} // namespace server
