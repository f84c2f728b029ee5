#pragma once

// First field of the bus messages (type 204) that a server pushes to the clients of a user. The
// client plug-ins compare it with the same constant to pick out the messages meant for them.

// The chat hub (Talkhub) and the chat plug-in.
constexpr const char kChatBusIdentifier[] = "Talkhub_Chat";
// The medical check book server (Pulselog_Server) and the medical-book plug-in.
constexpr const char kPulselogBusIdentifier[] = "Pulselog_Book";
