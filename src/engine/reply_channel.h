// The engine's workers answer their callers over the one-value channel of
// support/reply_channel.h; the names stay reachable from here.
#ifndef TARNWICK_ENGINE_REPLY_CHANNEL_H_
#define TARNWICK_ENGINE_REPLY_CHANNEL_H_

#include "support/reply_channel.h"

namespace tarnwick::engine {

using support::ReplyChannel;
using support::ReplySender;

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_REPLY_CHANNEL_H_
