#pragma once
// Without a web view runtime the player is told what is missing and where to get it.

// Offers the runtime's download page in a message box owned by the main window, and opens it when
// the player says Yes.
void offer_web_view_runtime();
