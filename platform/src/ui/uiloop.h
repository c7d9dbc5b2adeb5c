// The UI thread's loop (GLib's default main context) as the window and the message dialogs use it.
#pragma once

namespace plat::ui::detail {

// Whether the calling thread is the one that called InitUi successfully. Any thread.
bool OnUiThread();

// One round of the default main context, waiting for an event or a posted task. UI thread only.
void IterateUiLoop();

}  // namespace plat::ui::detail
