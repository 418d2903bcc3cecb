// The page's context menu: the engine's items that would treat the page as a
// web page (navigation, downloads, new windows) are taken out.
#include "shell/gtk/gtk_window.h"

namespace ombrel::shell::gtk {

// Edits the menu WebKit has built, in place, before it is shown: an entry whose stock action is in
// a fixed list is removed and the others stay as they are. Neither the window nor what lies under
// the pointer is consulted, so the same list applies wherever the menu is opened.
gboolean GtkShellWindow::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                       gpointer) {
  // The page is an application, not a web page: no navigation or download items.
  static constexpr WebKitContextMenuAction kRemoved[] = {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                                                         WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                                                         WEBKIT_CONTEXT_MENU_ACTION_STOP,
                                                         WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                                                         WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                                                         WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                                                         WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
                                                         WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
                                                         WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
                                                         WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
                                                         WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
                                                         WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
                                                         WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
                                                         WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK};
  // The list belongs to the menu and changes with each removal, so the walk goes over a copy. The
  // copy is shallow and holds no references of its own to the entries.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    // A separator or an entry without a stock action matches nothing in the list and stays.
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
    for (auto removed : kRemoved)
      if (action == removed) {
        // The menu may let go of its entry here, so it is not touched again.
        webkit_context_menu_remove(menu, entry);
        break;
      }
  }
  g_list_free(items);
  // FALSE lets WebKit show what is left; TRUE would suppress the whole menu.
  return FALSE;
}

}  // namespace ombrel::shell::gtk
