// Whether a text mentions a ticket key as a whole token.
//
// A key glued to an ASCII letter or digit on either side is part of a longer
// token (TW-12kx, xTW-12k, TW-12k9 are not TW-12k); any other neighbour,
// punctuation, white space or a non-ASCII character included, leaves it a
// mention. Pure; any thread may call it.
#ifndef TARNWICK_CORE_REFERENCES_KEY_MENTION_H_
#define TARNWICK_CORE_REFERENCES_KEY_MENTION_H_

#include <string_view>

namespace tarnwick::core::references {

// True when some occurrence of `key` in `text` (byte for byte, case-sensitive,
// searched from the start, each search resuming after the occurrence before)
// has no ASCII letter or digit just before or just after it. The start and
// the end of the text are no neighbour. An empty key is mentioned nowhere.
// On UTF-8 text, looking at the neighbouring byte is looking at the
// neighbouring character: every byte of a multi-byte character is above
// ASCII.
bool mentions_key(std::string_view text, std::string_view key);

}  // namespace tarnwick::core::references

#endif  // TARNWICK_CORE_REFERENCES_KEY_MENTION_H_
