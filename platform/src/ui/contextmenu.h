// Which context menus the window shows and what stays in them: the menu appears only over
// editable fields, selections and scroll bars, and keeps only editing actions there. Pure
// decisions; any thread.
#pragma once

namespace plat::ui::detail {

struct HitFlags {
  bool editable = false;
  bool selection = false;
  bool scrollbar = false;
};

bool ShouldShowContextMenu(const HitFlags& hit);

// Whether a menu item with this engine action (WebKitContextMenuAction) stays: editing,
// clipboard, spelling and input-method items do; navigation, reload, inspection, links, images
// and media go.
bool KeepContextMenuAction(int action);

}  // namespace plat::ui::detail
