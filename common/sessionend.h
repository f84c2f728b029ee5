#pragma once

// Why a session a plug-in served is over, shared by the client's and the admin panel's plug-in
// interfaces. LinkEnded: the link went and the same user may come back, so his own unsaved edits
// stay. UserChanged: another user logged in at the same desk, who may see none of the last one's.

namespace Session {
enum class SessionEnd { UserChanged, LinkEnded };
} // namespace Session
