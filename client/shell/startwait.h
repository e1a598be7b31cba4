#pragma once
// The one wait of a start: connecting to a team's database server. The attempt runs on a thread of
// its own while the event loop turns; when it takes longer than a moment a small window says what
// the start waits for and offers to leave.
#include <QString>
#include <functional>
#include <optional>

namespace tandrel {

// Runs `attempt` on a thread of its own and returns its result once it has ended; nothing when the
// user chose "退出" (the attempt is still waited for: it ends within its own time limit). The
// window with `text` shows only when the attempt takes longer than `showAfterMs`.
std::optional<bool> waitShowing(const QString& text, const std::function<bool()>& attempt, int showAfterMs = 300);

} // namespace tandrel
