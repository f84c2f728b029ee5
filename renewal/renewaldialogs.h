#pragma once

// Installs the message-box prompter as Renewal's default (GUI programs only; link vizIruvidiDialogs).
void installRenewalDialogs();
